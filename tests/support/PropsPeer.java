// Reference peer for "settings.txt": the JDK's own properties reader and writer.
//   java PropsPeer.java store <in.hex> <out.properties>
//   java PropsPeer.java load <in.properties> <out.hex> [<in2> <out2> ...]
// A hex file has one entry per line: key and value as UTF-16 units, four hex digits each,
// separated by one blank ("-" for an empty text). A file the reader refuses gives "ERROR <text>".
import java.io.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.util.*;

public class PropsPeer {
    static String toHex(String s) {
        if (s.isEmpty()) return "-";
        StringBuilder b = new StringBuilder();
        for (char c : s.toCharArray()) b.append(String.format("%04X", (int) c));
        return b.toString();
    }

    static String fromHex(String h) {
        if (h.equals("-")) return "";
        StringBuilder b = new StringBuilder();
        for (int i = 0; i + 4 <= h.length(); i += 4) b.append((char) Integer.parseInt(h.substring(i, i + 4), 16));
        return b.toString();
    }

    public static void main(String[] args) throws Exception {
        if (args.length >= 3 && args[0].equals("store")) {
            Properties p = new Properties();
            for (String line : Files.readAllLines(Paths.get(args[1]), StandardCharsets.US_ASCII)) {
                if (line.isEmpty()) continue;
                String[] kv = line.split(" ", 2);
                p.setProperty(fromHex(kv[0]), fromHex(kv[1]));
            }
            try (OutputStream out = new FileOutputStream(args[2])) {
                p.store(out, "FilePreferences");
            }
            return;
        }
        if (args.length >= 3 && args[0].equals("load")) {
            for (int i = 1; i + 1 < args.length; i += 2) {
                StringBuilder out = new StringBuilder();
                Properties p = new Properties();
                try (InputStream in = new FileInputStream(args[i])) {
                    p.load(in);
                    TreeMap<String, String> sorted = new TreeMap<>();
                    for (String k : p.stringPropertyNames()) sorted.put(k, p.getProperty(k));
                    for (Map.Entry<String, String> e : sorted.entrySet())
                        out.append(toHex(e.getKey())).append(' ').append(toHex(e.getValue())).append('\n');
                } catch (IllegalArgumentException e) {
                    out.setLength(0);
                    out.append("ERROR ").append(e.getMessage()).append('\n');
                }
                Files.write(Paths.get(args[i + 1]), out.toString().getBytes(StandardCharsets.US_ASCII));
            }
            return;
        }
        System.err.println("usage: PropsPeer store <in.hex> <out> | load <in> <out.hex> ...");
        System.exit(2);
    }
}
