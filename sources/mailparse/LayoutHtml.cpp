/*
 * Reads two kinds of HTML alarm mail into the result. One reader walks the source lines, strips
 * the cell markup in place and takes the line behind a label as its value; the other parses the
 * mail into a document and walks the texts of its "font" elements as pairs. Both stop at the
 * resource list, search its entries for groups and end early. An index passed along or returned
 * tells each loop how many entries a value has used up. A label with no entry behind it ends the
 * call with ParseFailure.
 */
#include "LayoutHtml.h"

#include "HtmlDocument.h"
#include "LayoutKit.h"
#include "ValueRules.h"

#include "base/CodeSearch.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

#include <optional>

namespace {

const QString kHeading = QStringLiteral("Einsatzmittelliste");

const QRegularExpression& cellOpening()
{
    // Needs at least one blank before the td tag and runs greedily to the last quote directly
    // followed by a closing bracket, so all markup up to there goes with it. A td tag with no
    // blank before it is left as it is.
    static thread_local const QRegularExpression re(QStringLiteral(" +<td.*.\">"));
    return re;
}

QString withoutBlanks(const QString& value)
{
    static thread_local const QRegularExpression blanks(QStringLiteral(" +"));
    return TextKit::replaceAll(value, blanks, QString());
}

// Where the resource list starts when a trigger entry announces it: the heading at or after
// the next entry, else (looking no further than the second-to-last entry) the last two.
qsizetype searchHeading(MailContext& c, const QStringList& entries, qsizetype trigger)
{
    // With 10 entries, the trigger at 3 and no heading, k climbs from 4 to 9, steps back to 8, and
    // entries 8 and 9 are read. A trigger in the last entry has nothing behind it, and the checked
    // access throws.
    qsizetype k = trigger + 1;
    while (!LayoutKit::at(entries, k).contains(kHeading)) {
        c.log->finest(entries.at(k));
        ++k;
        if (k + 1 >= entries.size()) {
            c.log->severe(QStringLiteral("Einsatzmittelliste nicht gefunden"));
            --k;
            break;
        }
    }
    return k;
}

// Each entry from `k` on names groups; their names go into both the vehicle and group fields.
// Lux Tabelle cleans each source line first.
void readResources(MailContext& c, QStringList& entries, qsizetype k, bool sourceLines)
{
    // A start at or past the end reads nothing. After a successful search k is the heading's own
    // entry, so that one is matched against the groups too.
    for (; k < entries.size(); ++k) {
        if (sourceLines)
            entries[k] = LayoutHtml::withoutCell(entries.at(k));
        else if (entries.at(k).isEmpty())
            continue;
        const QString& entry = entries.at(k);
        c.log->finest(entry);
        for (const int g : CodeSearch::all<BinCode>(c.groupList, entry)) {
            const QString& name = (*c.groupList)[std::size_t(g)]->name;
            ValueRules::joinName(c.r.mFhzg, name);
            ValueRules::joinName(c.r.mGruppe, name);
        }
    }
}

// Degrees, minutes and seconds out of the digits of a value such as «51°30'15''». Each digit
// run is read two digits at a time, so a lone last digit («7°5'») has no partner and fails.
// With `trace` every digit run is logged.
std::optional<QString> readDigits(const QString& value, QString& failure, MailContext* trace)
{
    // The pattern also matches the empty string between two digits, so a value falls into single
    // digits, with empty pieces possible where signs stood. That is why the loop below skips empty
    // pieces and joins neighbours.
    static thread_local const QRegularExpression nonDigits(QStringLiteral("\\D*"));
    const QStringList pieces = TextKit::split(withoutBlanks(value), nonDigits);
    if (trace)
        for (qsizetype p = 0; p < pieces.size(); ++p)
            trace->log->fine(QStringLiteral("Lat 3 : ") + QString::number(p) + QLatin1Char(' ') + pieces.at(p));
    // Parts that are not given stay 0: «51°30'» comes out as 51.5. Digits behind the third number
    // are ignored.
    int numbers[3] = {0, 0, 0};
    int found = 0;
    for (qsizetype p = 0; p < pieces.size() && found < 3; ++p) {
        if (pieces.at(p).isEmpty())
            continue;
        if (p + 1 >= pieces.size()) {
            failure = QStringLiteral("Ziffer ohne Nachfolger in '") + value + QLatin1Char('\'');
            return std::nullopt;
        }
        // «51°30'15''» gives 5+1, 3+0 and 1+5, so 51, 30 and 15, or about 51.5042 degrees. The
        // partner may be empty, which is how a single digit before a sign is read.
        const auto n = TextKit::parseInt(pieces.at(p) + pieces.at(p + 1));
        if (!n) {
            failure = QStringLiteral("keine Zahl: '") + pieces.at(p) + pieces.at(p + 1) + QLatin1Char('\'');
            return std::nullopt;
        }
        numbers[found++] = *n;
        ++p;
    }
    return LayoutKit::degrees(numbers[0], numbers[1], numbers[2]);
}

// Lux Tabelle's resource list, from the trigger's search or behind the heading.
void mailboxResources(MailContext& c, qsizetype i, bool trigger)
{
    if (trigger) {
        const qsizetype k = searchHeading(c, c.lines, i);
        c.log->fine(QString::number(c.groups.size()) + QStringLiteral(" Starting Einsatzmittelliste at ")
                    + QString::number(k));
        readResources(c, c.lines, k, true);
    } else {
        c.log->fine(QString::number(c.groups.size()) + QStringLiteral(" 2 Starting Einsatzmittel at ")
                    + QString::number(i + 1));
        readResources(c, c.lines, i + 1, true);
    }
}

} // namespace

namespace LayoutHtml {

// A value that cannot be read costs only a warning: the field keeps what it had and the mail goes
// on. A good value replaces an earlier one instead of being added to it.
void luxDegrees(MailContext& c, const SearchCode& sc, const QString& line, DegreeLog log)
{
    const bool lat = sc.type == SearchCode::scLat;
    const bool traced = log == DegreeLog::Traced;
    c.log->fine((lat ? QStringLiteral("Lat: ") : QStringLiteral("Long: ")) + line);
    QString digits = ValueRules::withoutCode(line, sc.code);
    if (traced) {
        digits = withoutBlanks(digits);
        if (lat)
            c.log->fine(QStringLiteral("Lat2: ") + digits);
    }
    QString failure;
    const auto value = readDigits(digits, failure, traced ? &c : nullptr);
    if (!value) {
        c.log->warning((lat ? QStringLiteral("Lat e: ") : QStringLiteral("Long e: ")) + failure);
        return;
    }
    (lat ? c.r.mLat : c.r.mLong) = *value;
    c.log->fine((lat ? QStringLiteral("mLat: ") : QStringLiteral("mLong: ")) + *value);
}

// Keyword and address values pile up, each followed by a blank, so several labels of one type add
// to the same field. A type without a case still returns j: its value line counts as used and is
// not read as a label.
qsizetype luxValue(MailContext& c, const SearchCode& sc, qsizetype i, qsizetype j, DegreeLog log)
{
    const QString& value = c.lines.at(j);
    switch (sc.type) {
    case SearchCode::scSTICHWORT:
        c.r.mType += cleanText(value, c.rawSeparator) + QLatin1Char(' ');
        break;
    case SearchCode::scORT:
        c.r.mAdress += cleanText(value, c.rawSeparator) + QLatin1Char(' ');
        break;
    case SearchCode::scNACHRICHT:
        ValueRules::joinText(c.r.mMessage, cleanText(value, c.rawSeparator), QString(), c.msgSep);
        break;
    case SearchCode::scGRUPPE_GANZ:
        ValueRules::joinName(c.r.mGruppe, cleanList(value, c.rawSeparator));
        break;
    case SearchCode::scFAHRZEUG_GANZ:
        ValueRules::joinName(c.r.mFhzg, cleanList(value, c.rawSeparator));
        break;
    case SearchCode::scLat:
    case SearchCode::scLong:
        luxDegrees(c, sc, c.lines.at(i), log);
        return i;
    default:
        break;
    }
    return j;
}

QString withoutCell(const QString& line)
{
    return TextKit::replaceFirst(line, cellOpening(), QString());
}

QString cleanText(QString v, const QString& sep)
{
    v.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
    v.remove(QStringLiteral("</td>"));
    return ValueRules::replaceSeparator(v, sep, QStringLiteral(" "));
}

QString cleanList(QString v, const QString& sep)
{
    // Without the Unicode properties option \s covers only ASCII white space, so \p{Zs} is added
    // for no-break spaces.
    static thread_local const QRegularExpression blanks(QStringLiteral("[\\p{Zs}\\s]+"));
    v.remove(QStringLiteral("&nbsp;"));
    v.remove(QStringLiteral("</td>"));
    // Has to come before the blanks are removed, or a separator containing white space would no
    // longer be found. With ";" as separator, "LF 10; DLK" ends as "LF10,DLK".
    v = ValueRules::replaceSeparator(v, sep, QStringLiteral(","));
    return TextKit::replaceAll(v, blanks, QString());
}

} // namespace LayoutHtml

namespace {

// The value rules of Secur: the standard rules on the next element's text as it stands (groups
// and vehicles are searched in it too), but for the geographic pair.
void securValue(MailContext& c, const SearchCode& sc, const QString& value, const QStringList& texts,
                qsizetype& i)
{
    static thread_local const QRegularExpression longitude(QStringLiteral("geogr. Länge[\\s]*"));
    static thread_local const QRegularExpression latitude(QStringLiteral("geogr. Breite[\\s]*"));
    if (sc.type != SearchCode::scKoords) {
        ValueRules::applyStandard(c, sc, value, value, CoordRule{});
        return;
    }
    // The value is the longitude; the latitude is the next element with text.
    c.r.mLong = TextKit::replaceFirst(value, longitude, QString()).replace(QLatin1Char(','), QLatin1Char('.'));
    // Empty elements between the two values are skipped. If no text follows, the checked access
    // throws, with the longitude already stored. i is the caller's index, so its loop goes on
    // behind the latitude.
    do
        ++i;
    while (TextKit::trim(LayoutKit::at(texts, i)).isEmpty());
    c.r.mLat = TextKit::replaceFirst(texts.at(i), latitude, QString()).replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace

namespace LayoutHtml {

LayoutEnd luxTable(MailContext& c)
{
    return readLuxTable(c, LuxStyle{});
}

LayoutEnd readLuxTable(MailContext& c, const LuxStyle& style)
{
    c.log->fine(QStringLiteral("mLux T"));
    QStringList& lines = c.lines;
    // i moves only at the end of a pass: to i + 1 after a plain or coordinate line, to i + 2 after
    // a label whose value was on the next line.
    for (qsizetype i = 0; i < lines.size();) {
        qsizetype j = i;
        c.log->finest(lines.at(i));
        lines[i] = withoutCell(lines.at(i));
        if (style.logCleaned)
            c.log->fine(lines.at(i));
        // Line i stays as it is while its words are handled (only the next line is cleaned).
        for (const int w : c.wordsIn(lines.at(i))) {
            const auto& sc = c.searchWords[std::size_t(w)];
            c.r.alert = true;
            j = i + 1;
            // Logs, but also guards the plain index on the next line: a label on the last line
            // throws here. That holds for coordinate labels too, although their value stands on
            // the label line.
            c.log->finest(LayoutKit::at(lines, j));
            lines[j] = withoutCell(lines.at(j));
            c.log->fine(QStringLiteral("Lux: ") + QString::number(i) + QStringLiteral(" sc: ") + sc->code
                        + QStringLiteral(" type: ") + QString::number(sc->type) + QStringLiteral(" line +1: ")
                        + lines.at(j));
            j = luxValue(c, *sc, i, j, style.degrees);
            // Whole group and vehicle values leave the line to the next word; any other
            // applying word takes it.
            if (sc->type != SearchCode::scGRUPPE_GANZ && sc->type != SearchCode::scFAHRZEUG_GANZ)
                break;
        }
        // Only line i is tested, not a value line used up by a word. If it holds both texts, the
        // trigger wins and the heading is searched for from the next line on.
        const bool trigger = lines.at(i).contains(QStringLiteral("Transportziel"));
        if (trigger || lines.at(i).contains(kHeading)) {
            if (trigger)
                c.log->warning(QStringLiteral("Transportziel gefunden, überspringe Auswertung bis Einsatzmittel."));
            if (style.resources)
                style.resources(c, i, trigger);
            else
                mailboxResources(c, i, trigger);
            return LayoutEnd::Early;
        }
        i = j + 1;
    }
    return LayoutEnd::Normal;
}

LayoutEnd secur(MailContext& c)
{
    c.log->fine(QStringLiteral("mSEC"));
    QStringList texts;
    {
        // The elements are valid only while doc lives, so their texts are taken out inside this
        // block; the tree is freed before the values are read.
        const HtmlDocument doc(c.text, c.log);
        for (const HtmlDocument::Element& font : doc.select(QStringLiteral("font")))
            texts << font.text();
    }
    c.log->fine(QStringLiteral("Doc parsed"));
    if (c.allEmails) {
        c.r.alert = true;
        c.log->fine(QStringLiteral("AllEmails = true => alert = true!"));
    }
    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& label = texts.at(i);
        if (label.isEmpty()) {
            c.log->fine(QStringLiteral("line empty"));
            continue;
        }
        if (label.contains(QLatin1Char(':'))) {
            c.log->finest(label);
            // Each label takes the next element as its value, whether or not a search word
            // matches: a label at 4 uses up 5 and the loop goes on at 6. A label with nothing
            // behind it throws.
            const QString value = LayoutKit::at(texts, ++i);
            const QString trimmed = TextKit::trim(label);
            for (const int w : c.wordsIn(trimmed))
                securValue(c, *c.searchWords[std::size_t(w)], value, texts, i);
            continue;
        }
        // Only texts without a colon get here; "Meldender:" would have been handled as a label
        // above.
        for (const QString& trigger : {QStringLiteral("Meldender"), QStringLiteral("Transportziel")}) {
            if (!label.contains(trigger))
                continue;
            c.log->warning(trigger + QStringLiteral(" gefunden, überspringe Auswertung bis Einsatzmittel."));
            readResources(c, texts, searchHeading(c, texts, i), false);
            return LayoutEnd::Early;
        }
        if (label.contains(kHeading)) {
            c.log->fine(QString::number(c.groups.size()) + QStringLiteral(" 2 Starting Einsatzmittel at ")
                        + QString::number(i + 1));
            readResources(c, texts, i + 1, false);
            return LayoutEnd::Early;
        }
    }
    return LayoutEnd::Normal;
}

} // namespace LayoutHtml
