import java.io.*;
import java.nio.charset.StandardCharsets;
import java.util.*;
import net.velmor.*;

// Reference peer for the list files: writes the fixture files with the reference stream
// implementation and dumps any list or key file in a canonical text form.
//   java ListPeer write DIR   writes t.tmp r.tmp e.tmp g.tmp f.tmp a.tmp k.tmp vector-t.tmp
//   java ListPeer dump FILE   prints the content; exit status 2 when the file cannot be read
public class ListPeer {
    static String s(String x) { return new String(x); } // a string object of its own

    static void write(File f, Object o) throws IOException {
        try (ObjectOutputStream out = new ObjectOutputStream(new FileOutputStream(f))) {
            out.writeObject(o);
        }
    }

    static ArrayList<TypeCode> keywords() {
        String zug = s("L\u00f6schzug 1"); // one object in three fields
        ArrayList<TypeCode> t = new ArrayList<>();
        t.add(new TypeCode(s("B3"), s("Feuer 2"), zug, zug));
        t.add(new TypeCode(s("B\\d"), s("Feuer"), zug, null));
        t.add(new TypeCode(s("H1"), s("Hilfeleistung \uD83D\uDE92 \u00d6lspur"), s(""), s("RTW\u0000x")));
        return t;
    }

    static void writeAll(File dir) throws IOException {
        write(new File(dir, "t.tmp"), keywords());
        write(new File(dir, "vector-t.tmp"), new Vector<>(keywords()));

        StringBuilder lang = new StringBuilder();
        for (int i = 0; i < 33000; i++) lang.append('\u00e4');
        ArrayList<TypeCode> r = new ArrayList<>();
        r.add(new TypeCode(s("1234567"), s("Probealarm"), s("G1,G2"), s("LF 10")));
        r.add(new TypeCode(lang.toString(), s("Lang"), s("\u00df"), s("\u20ac")));
        write(new File(dir, "r.tmp"), r);

        ArrayList<SearchCode> e = new ArrayList<>();
        e.add(new SearchCode(s("Stichwort:"), 1));
        e.add(new SearchCode(s("Ort:"), 2));
        e.add(new SearchCode(s("Bemerkung:"), 3));
        e.add(new SearchCode(s("12"), 10));
        e.add(new SearchCode(s("?"), 99));
        e.add(new SearchCode(s("neg"), -5));
        write(new File(dir, "e.tmp"), e);

        ArrayList<BinCode> g = new ArrayList<>();
        g.add(new BinCode(s("LZ1"), s("L\u00f6schzug 1")));
        g.add(new BinCode(s("DLK"), s("Drehleiter")));
        write(new File(dir, "g.tmp"), g);

        write(new File(dir, "f.tmp"), new ArrayList<BinCode>());

        ArrayList<AdressCode> a = new ArrayList<>();
        a.add(new AdressCode(s("Hauptstr."), s("Hauptstra\u00dfe"), false));
        a.add(new AdressCode(s("BAB"), s("Autobahn A4 \uD83D\uDE92"), true));
        write(new File(dir, "a.tmp"), a);

        write(new File(dir, "k.tmp"), new CrKey(s("AbCdEfGhIjKlMnOp"), s("0123456789QRSTUV")));
    }

    static IdentityHashMap<String, Integer> ids = new IdentityHashMap<>();

    static String text(String v) {
        if (v == null) return "null";
        StringBuilder b = new StringBuilder("\"");
        for (int i = 0; i < v.length(); i++) {
            char c = v.charAt(i);
            if (c >= 0x20 && c <= 0x7e && c != '"' && c != '\\') b.append(c);
            else b.append(String.format("\\u%04X", (int) c));
        }
        b.append('"');
        if (!v.isEmpty()) {
            Integer id = ids.get(v);
            if (id == null) { id = ids.size(); ids.put(v, id); }
            b.append('@').append(id);
        }
        return b.toString();
    }

    static String record(Object o) {
        if (o == null) return "null";
        if (o instanceof TypeCode) {
            TypeCode r = (TypeCode) o;
            return "TypeCode code=" + text(r.code) + " fahrzeug=" + text(r.fahrzeug) + " gruppe=" + text(r.gruppe)
                + " name=" + text(r.name);
        }
        if (o instanceof SearchCode) {
            SearchCode r = (SearchCode) o;
            return "SearchCode type=" + r.type + " code=" + text(r.code);
        }
        if (o instanceof BinCode) {
            BinCode r = (BinCode) o;
            return "BinCode code=" + text(r.code) + " name=" + text(r.name);
        }
        if (o instanceof AdressCode) {
            AdressCode r = (AdressCode) o;
            return "AdressCode total=" + r.total + " code=" + text(r.code) + " replace=" + text(r.replace);
        }
        if (o instanceof CrKey) {
            CrKey r = (CrKey) o;
            return "CrKey sIVx=" + text(r.sIVx) + " sKey=" + text(r.sKey);
        }
        return "object " + o.getClass().getName();
    }

    static void dump(File f, PrintStream out) throws Exception {
        Object o;
        try (ObjectInputStream in = new ObjectInputStream(new FileInputStream(f))) {
            o = in.readObject();
            if (in.read() != -1) throw new IOException("data after the object");
        }
        if (o instanceof List) {
            List<?> l = (List<?>) o;
            out.println("list " + l.size());
            for (Object e : l) out.println(record(e));
        } else {
            out.println(record(o));
        }
    }

    public static void main(String[] args) throws Exception {
        if (args.length == 2 && args[0].equals("write")) {
            writeAll(new File(args[1]));
        } else if (args.length == 2 && args[0].equals("dump")) {
            PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), true, "UTF-8");
            try {
                dump(new File(args[1]), out);
            } catch (Exception e) {
                out.println("ERROR " + e);
                System.exit(2);
            }
        } else {
            System.err.println("usage: ListPeer write DIR | dump FILE");
            System.exit(1);
        }
    }
}
