/*
 * Turns an XML alarm file into one alarm record and sends it on a separate thread. The file is
 * first flattened into a node list with an index by element name. Four readers then go over that
 * tree in a fixed order and fill the same record; the object reader must come after the first one,
 * because it extends the message set there. A problem inside one XML record is thrown as
 * RecordFailure, caught in the reader's own loop and logged, so the records after it still count.
 */
#include "GeldernParser.h"

#include "alert/AlertParser.h"
#include "base/CodeSearch.h"
#include "base/Core.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A failure inside one record: logged, and the reading goes on with the next.
class RecordFailure {
public:
    explicit RecordFailure(QString text) : description(std::move(text)) {}
    QString description;
};

// The file as a flat tree in document order: a node's descendants are the nodes after it up
// to its `end`, so nothing recurses however deep the file nests. Adjacent character data is
// one text node, as after normalising a document tree.
class XmlTree {
public:
    enum Type { Element = 1, Text = 3, ProcessingInstruction = 7, Comment = 8 };
    // For an element a holding an element b holding a text, the nodes are a = 0, b = 1 and the
    // text = 2, and `end` is 3 for all three.
    struct Node {
        Type type;
        QString name;  // elements
        QString value; // text, comment, processing-instruction data
        int end;       // one past the last descendant
    };

    // Parses `device`; a failure leaves a description for the log.
    bool parse(QIODevice& device, const QString& uri)
    {
        QXmlStreamReader xml(&device);
        xml.setNamespaceProcessing(false); // names are matched as written, prefix included
        // Indexes of the elements still open, the innermost last.
        std::vector<int> open;
        bool afterText = false;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            const bool text = token == QXmlStreamReader::Characters;
            switch (token) {
            case QXmlStreamReader::DTD:
                // Refused outright: no DTD, so no entity can be expanded or fetched.
                m_errors = {QStringLiteral("SAX: DOCTYPE ist nicht erlaubt (keine DTD, keine Entitäten).")};
                return false;
            case QXmlStreamReader::StartElement:
                open.push_back(add(Element, xml.qualifiedName().toString(), QString()));
                break;
            case QXmlStreamReader::EndElement:
                // Whatever was added since the start tag lies inside this element, so the current
                // size is one past its last descendant. The reader reports an end only after its
                // start, so `open` is not empty here.
                m_nodes[open.back()].end = int(m_nodes.size());
                open.pop_back();
                break;
            case QXmlStreamReader::Characters:
                // Character data can arrive in several pieces, for instance plain text next to a
                // CDATA section. Joined, they let value() see the whole text as the first child.
                if (afterText)
                    m_nodes.back().value += xml.text();
                else
                    add(Text, QString(), xml.text().toString());
                break;
            case QXmlStreamReader::Comment:
                add(Comment, QString(), xml.text().toString());
                break;
            case QXmlStreamReader::ProcessingInstruction:
                add(ProcessingInstruction, QString(), xml.processingInstructionData().toString());
                break;
            case QXmlStreamReader::EntityReference:
                // Only reachable through a DTD, which is refused; never expand one.
                m_errors = {QStringLiteral("SAX: Entität ") + xml.name().toString()
                            + QStringLiteral(" ist nicht erlaubt.")};
                return false;
            // An invalid token lands here too; atEnd() is true after an error, so the loop stops
            // and the check below it reports the cause.
            default:
                break;
            }
            // Any other token ends the run, even an end tag, which adds no node. Without this,
            // text following a closed element would be appended to the text inside that element.
            afterText = text && !m_nodes.empty() && m_nodes.back().type == Text;
        }
        if (xml.hasError()) {
            if (xml.error() == QXmlStreamReader::NotWellFormedError
                || xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                m_errors = {QStringLiteral("** Parsing error, line ") + QString::number(xml.lineNumber())
                                + QStringLiteral(", uri ") + uri,
                            QStringLiteral(" ") + xml.errorString()};
            else
                m_errors = {QStringLiteral("SAX: ") + xml.errorString()};
            return false;
        }
        return true;
    }

    const QStringList& errors() const { return m_errors; }

    // Every element of that name in the whole file, in document order.
    const std::vector<int>& all(const QString& name) const
    {
        // The result is a reference, so the empty list for unknown names has to outlive the call.
        static const std::vector<int> none;
        const auto it = m_byName.constFind(name);
        return it == m_byName.constEnd() ? none : *it;
    }

    // The first element of that name inside element `e`, or -1.
    int first(int e, const QString& name) const
    {
        const std::vector<int>& list = all(name);
        // The list is ascending, so the first index above `e` is the nearest candidate, and it is
        // inside `e` only when below its end. With e = 4 and end 9, the list 2, 6, 12 gives 6, and
        // the list 2, 12 gives -1.
        const auto it = std::upper_bound(list.begin(), list.end(), e);
        return it != list.end() && *it < m_nodes[e].end ? *it : -1;
    }

    // A node's `end` starts at its own index plus one and grows only when an element closes after
    // further nodes.
    bool hasChild(int e) const { return m_nodes[e].end > e + 1; }

    // The text of the element's first child node, trimmed. Fails when the element is missing,
    // has no child or its first child is an element (a node without a value).
    QString value(int e, const QString& name) const
    {
        if (e < 0)
            throw RecordFailure(QStringLiteral("kein Element ") + name);
        if (!hasChild(e))
            throw RecordFailure(QStringLiteral("Element ") + name + QStringLiteral(" ist leer"));
        // In document order the first child directly follows its parent. A comment or processing
        // instruction in that place counts as the first child, and its data is then the value.
        const Node& child = m_nodes[e + 1];
        if (child.type == Element)
            throw RecordFailure(QStringLiteral("Element ") + name + QStringLiteral(" beginnt nicht mit Text"));
        return TextKit::trim(child.value);
    }
    // The value of the first `name` inside `parent`, or "" when that element has no child.
    QString partOf(int parent, const QString& name) const
    {
        const int e = first(parent, name);
        // A missing element fails the whole record, while one without content is an ordinary empty
        // part.
        if (e < 0)
            throw RecordFailure(QStringLiteral("kein Element ") + name);
        return hasChild(e) ? value(e, name) : QString::fromLatin1("");
    }

private:
    int add(Type type, QString name, QString value)
    {
        const int index = int(m_nodes.size());
        // Indexed before the name is moved into the node below. Nodes are only ever appended,
        // which keeps each list ascending, as the binary search in first() requires.
        if (type == Element)
            m_byName[name].push_back(index);
        m_nodes.push_back({type, std::move(name), std::move(value), index + 1});
        return index;
    }

    std::vector<Node> m_nodes;
    QHash<QString, std::vector<int>> m_byName;
    QStringList m_errors;
};

Logger* log()
{
    return Core::logger();
}

QString s(const char* latin1)
{
    return QString::fromLatin1(latin1);
}

// A later record's values replace those of an earlier one, but priority is only ever raised, never
// taken back. Without a readable keyword element the record is given up as a whole; a failure in
// the message or the priority loses just that part.
void readEinsatz(const XmlTree& xml, GeldernAlarm& a)
{
    for (const int e : xml.all(s("einsatz"))) {
        try {
            const int diagnose = xml.first(e, s("diagnose"));
            if (diagnose < 0)
                throw RecordFailure(s("kein Element diagnose"));
            if (xml.hasChild(diagnose))
                a.type = xml.value(diagnose, s("diagnose"));
        } catch (const RecordFailure& f) {
            log()->warning(s("Einsatz Fehler: ") + f.description);
            continue;
        }
        try {
            const int besonderheit = xml.first(e, s("besonderheit"));
            if (besonderheit < 0)
                throw RecordFailure(s("kein Element besonderheit"));
            if (xml.hasChild(besonderheit)) {
                log()->warning(s("length 0 !!1111"));
                const QString v = xml.value(besonderheit, s("besonderheit"));
                // A text of blanks is trimmed to nothing and must not wipe the message of an
                // earlier record.
                if (!v.isEmpty())
                    a.msg = v;
            }
        } catch (const RecordFailure& f) {
            log()->warning(QStringLiteral("Besonderheit Leer?: ") + f.description);
        }
        try {
            const int signal = xml.first(e, s("sondersignal"));
            // Priority is optional: a missing or empty element is passed over without a log entry,
            // while a text that is no whole number is logged.
            if (signal >= 0 && xml.hasChild(signal)) {
                const QString v = xml.value(signal, s("sondersignal"));
                const auto n = TextKit::parseInt(v);
                if (!n)
                    throw RecordFailure(s("sondersignal ist keine ganze Zahl: '") + v + QLatin1Char('\''));
                if (*n == 1)
                    a.prio = true;
            }
        } catch (const RecordFailure& f) {
            log()->warning(f.description);
        }
    }
}

// Names are added to the message, not put in its place: "Brand" with the objects A and B becomes
// "Brand", separator, "Objekt: A", separator, "Objekt: B". With an empty message the first name
// goes in without a separator.
void readObjekt(const XmlTree& xml, GeldernAlarm& a, const QString& msgSep)
{
    for (const int o : xml.all(s("objekt"))) {
        try {
            // first() may give -1 here; value() checks for that and fails the record.
            const QString name = xml.value(xml.first(o, s("o_name")), s("o_name"));
            if (name.isEmpty())
                continue;
            if (a.msg.isEmpty())
                a.msg = s("Objekt: ") + name;
            else
                a.msg += msgSep + s("Objekt: ") + name;
        } catch (const RecordFailure& f) {
            log()->warning(s("Objekt Fehler: ") + f.description);
        }
    }
}

// Each place replaces the address and coordinates of the one before. The four address parts are
// read before the assignment, so a missing part leaves the earlier address untouched.
void readEinsatzort(const XmlTree& xml, GeldernAlarm& a)
{
    for (const int p : xml.all(s("einsatzort"))) {
        try {
            const QString ort = xml.partOf(p, s("ort"));
            const QString ortsteil = xml.partOf(p, s("ortsteil"));
            const QString strasse = xml.partOf(p, s("strasse"));
            const QString hausnummer = xml.partOf(p, s("hausnummer"));
            // Empty parts keep their blanks: town "A" and street "C" alone give "A", two blanks,
            // "C" and one blank at the end.
            a.adress = ort + QLatin1Char(' ') + ortsteil + QLatin1Char(' ') + strasse + QLatin1Char(' ') + hausnummer;
        } catch (const RecordFailure& f) {
            log()->warning(QStringLiteral("Adresse Fehler: ") + f.description);
            // A place whose address failed does not deliver coordinates either.
            continue;
        }
        try {
            // "POINT (6.3 51.5)" is stripped to "6.3 51.5" and split at the first blank, giving x
            // = 6.3 and y = 51.5.
            QString point = xml.value(xml.first(p, s("koordinaten")), s("koordinaten"));
            point.remove(s("POINT ("));
            point.remove(QLatin1Char(')'));
            const qsizetype blank = point.indexOf(QLatin1Char(' '));
            if (blank < 0)
                throw RecordFailure(s("Koordinaten ohne Leerzeichen: '") + point + QLatin1Char('\''));
            const QString x = TextKit::trim(point.left(blank));
            const QString y = TextKit::trim(point.mid(blank + 1));
            // The point names x, the longitude, first. Both fields are set only after the split
            // succeeded, so a failure cannot mix the coordinates of two places.
            a.lat = y;
            a.lon = x;
        } catch (const RecordFailure& f) {
            log()->warning(f.description);
        }
    }
}

// At most one vehicle and one group per unit: the first list entry whose code its name holds.
void readEm(const XmlTree& xml, GeldernAlarm& a)
{
    // Taken once before the loop, so all units of the file are matched against the same lists.
    const auto vehicles = Core::fahrzeugCodes.snapshot();
    const auto groups = Core::gruppeCodes.snapshot();
    // The first hit assigns and later ones append after a comma. Units matching A, nothing and B
    // give "A,B"; two units matching the same entry name it twice.
    bool anyVehicle = false;
    bool anyGroup = false;
    // Gives a plain pointer into the snapshot, valid because both snapshots live until the
    // function ends; null means that no code matched.
    auto match = [](const CodeList<BinCode>::Snapshot& list, const QString& n) -> const BinCode* {
        const int i = CodeSearch::first<BinCode>(list, n);
        return i < 0 ? nullptr : (*list)[std::size_t(i)].get();
    };
    for (const int e : xml.all(s("em"))) {
        try {
            const QString n = xml.value(xml.first(e, s("em_opta_gesprochen")), s("em_opta_gesprochen"));
            log()->fine(s("opta: ") + n);
            if (const BinCode* v = match(vehicles, n)) {
                if (!anyVehicle) {
                    log()->fine(s("vehiclefound: ") + v->code);
                    a.fhzg = v->name;
                } else {
                    log()->fine(s("additional vehicle: ") + v->code);
                    a.fhzg += QLatin1Char(',') + v->name;
                }
                anyVehicle = true;
            }
            if (const BinCode* g = match(groups, n)) {
                if (!anyGroup) {
                    log()->fine(s("grfound: ") + g->code);
                    a.gruppe = g->name;
                } else {
                    log()->fine(s("additional gr: ") + g->code);
                    a.gruppe += QLatin1Char(',') + g->name;
                }
                anyGroup = true;
            }
        } catch (const RecordFailure& f) {
            log()->warning(s("F&G: ") + f.description);
        }
    }
}

void send(const GeldernAlarm& a, const StopSignal& stop)
{
    AlertParser::alarmRepeater(a.type, a.msg, a.adress, a.gruppe, a.fhzg, a.lat, a.lon, 1, a.prio, stop);
}

} // namespace

std::optional<GeldernAlarm> GeldernParser::read(const QString& path)
{
    try {
        // Closed when this block is left, on failure as well, so the caller can delete the file
        // after the call.
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            log()->warning(s("G: ") + path + s(": ") + file.errorString());
            return std::nullopt;
        }
        XmlTree xml;
        if (!xml.parse(file, QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString())) {
            for (const QString& line : xml.errors())
                log()->warning(line);
            return std::nullopt;
        }
        GeldernAlarm a;
        // Makes the texts empty instead of null, so a file without coordinates hands over present
        // but empty ones.
        a.type = a.msg = a.adress = a.gruppe = a.fhzg = a.lat = a.lon = QString::fromLatin1("");
        readEinsatz(xml, a);
        readObjekt(xml, a, Core::msgSep.get());
        readEinsatzort(xml, a);
        readEm(xml, a);
        return a;
    } catch (const std::exception& e) {
        // RecordFailure is no std::exception and would pass this handler, so a reader must catch
        // it within its own loop.
        log()->warning(s("G: ") + QString::fromLocal8Bit(e.what()));
    }
    return std::nullopt;
}

GeldernParser::GeldernParser() : GeldernParser(fileName) {}

GeldernParser::GeldernParser(const QString& path)
{
    log()->fine(s("GeldernParser started..."));
    m_alarm = read(path);
    if (!m_alarm)
        return;
    prio = m_alarm->prio;
    // The thread is detached and may outlive this object, so the lambda captures copies and must
    // not use members.
    const GeldernAlarm alarm = *m_alarm;
    const StopSignal stop = m_stop;
    auto body = [alarm, stop] {
        // An exception leaving a thread's function would end the whole program.
        try {
            send(alarm, stop);
        } catch (...) {
            // The repeater catches and logs everything itself; this only guards the thread.
        }
    };
    try {
        std::thread(body).detach();
    } catch (const std::system_error& e) {
        // No thread to be had: send here rather than lose the alarm.
        log()->severe(s("GeldernParser: kein eigener Thread, sende direkt: ") + QString::fromLocal8Bit(e.what()));
        // The error arises while starting the thread, before the body has run, so the alarm is not
        // sent twice. The caller waits here until the send with its retries is over.
        body();
    }
}
