/*
 * Three layouts of label and value lines, each walking c.lines once. In the first the value stands
 * on the line behind the label, except for degrees; in the second it stands on the label's own
 * line unless the word's code is marked to name the next one; in the third a label may stand
 * anywhere in the line, until a remarks block turns the following lines into message text. The
 * first raises the alarm for every label it finds; the other two start with the setting that makes
 * every mail an alarm.
 */
#include "LayoutLabelled.h"

#include "LayoutKit.h"
#include "ValueRules.h"

#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

#include <algorithm>
#include <numeric>
#include <optional>

namespace {

using V = CoordVariant;

// Erfurt and Karlsruhe read a coordinate pair by these variants, pieces untrimmed, no log.
const CoordRule kPairRule{{V::Blank, V::Comma, V::Slash, V::Backslash}, false, false};

void allEmails(MailContext& c)
{
    if (!c.allEmails)
        return;
    c.r.alert = true;
    c.log->fine(QStringLiteral("AllEmails = true => alert = true!"));
}

// «51°30'15"»: degrees before "°", minutes before "'", seconds before the double quote.
std::optional<QString> readDegrees(const QString& rest, QString& failure)
{
    static thread_local const QRegularExpression degree(QStringLiteral("°"));
    static thread_local const QRegularExpression minute(QStringLiteral("'"));
    const QStringList d = TextKit::split(rest, degree);
    // «51°30'15"» splits at the degree sign into 51 and 30'15", then at the minute sign into 30
    // and 15", and gives 51 + 1815 / 3600, about 51.5042.
    const auto minutesAndMore = TextKit::piece(d, 1);
    if (!minutesAndMore) {
        failure = QStringLiteral("keine Minuten in '") + rest + QLatin1Char('\'');
        return std::nullopt;
    }
    const QStringList m = TextKit::split(*minutesAndMore, minute);
    const auto secondsAndMore = TextKit::piece(m, 1);
    // The seconds need their double quote: without it indexOf passes -1 as the end, and an empty
    // result takes the failure path below.
    const auto seconds =
        secondsAndMore ? TextKit::substring(*secondsAndMore, 0, secondsAndMore->indexOf(QLatin1Char('"')))
                       : std::nullopt;
    if (!seconds) {
        failure = QStringLiteral("keine Sekunden vor \" in '") + rest + QLatin1Char('\'');
        return std::nullopt;
    }
    const auto deg = TextKit::parseInt(d.at(0));
    const auto min = TextKit::parseInt(m.value(0));
    const auto sec = TextKit::parseInt(*seconds);
    if (!deg || !min || !sec) {
        failure = QStringLiteral("keine ganze Zahl in '") + rest + QLatin1Char('\'');
        return std::nullopt;
    }
    return LayoutKit::degrees(*deg, *min, *sec);
}

void luxLineDegrees(MailContext& c, const SearchCode& sc, const QString& line)
{
    const bool lat = sc.type == SearchCode::scLat;
    c.log->fine((lat ? QStringLiteral("CoordsLat Start:") : QStringLiteral("CoordsLng Start:")) + line);
    const QString rest = ValueRules::withoutCode(line, sc.code);
    // Without a degree sign the line is dropped with no warning and the field stays as it was, so
    // plain decimal degrees are not read here.
    if (!rest.contains(QStringLiteral("°")))
        return;
    QString failure;
    const auto value = readDegrees(rest, failure);
    if (!value) {
        c.log->warning((lat ? QStringLiteral("Lat e: ") : QStringLiteral("Long e: ")) + failure);
        return;
    }
    (lat ? c.r.mLat : c.r.mLong) = *value;
    c.log->fine((lat ? QStringLiteral("mLat: ") : QStringLiteral("mLong: ")) + *value);
}

// Lux Zeile's whole group and vehicle values: separator as ",", no white space.
QString luxList(const QString& value, const QString& sep)
{
    static thread_local const QRegularExpression space(QStringLiteral("\\s"));
    // Separators become commas before the white space goes, or one that contains white space would
    // no longer be found. With ";", "LF 10; DLK" gives "LF10,DLK".
    return TextKit::replaceAll(ValueRules::replaceSeparator(value, sep, QStringLiteral(",")), space, QString());
}

// Karlsruhe's keyword, address and message values lose the colon behind the label.
QString withoutColon(const QString& value)
{
    // Needs white space right behind the colon: " : Brand" becomes "Brand", while "12:30" keeps
    // its colon.
    static thread_local const QRegularExpression colon(QStringLiteral("\\s*:\\s"));
    return TextKit::replaceFirst(value, colon, QString());
}

} // namespace

namespace LayoutLabelled {

LayoutEnd luxLine(MailContext& c)
{
    c.log->fine(QStringLiteral("mLux Z"));
    const QStringList& lines = c.lines;
    const QString& sep = c.rawSeparator; // the Separator text, whatever UseSeparator says
    for (qsizetype i = 0; i < lines.size();) {
        qsizetype j = i;
        const QString& line = lines.at(i);
        // All words that start the line read the same value line. j is set anew for each, so the
        // last one decides whether the next line is used up (j = i + 1) or read as a line of its
        // own (j = i).
        for (const int w : c.wordsStarting(line)) {
            const auto& sc = c.searchWords[std::size_t(w)];
            c.r.alert = true;
            j = i + 1;
            // A label on the last line throws here, coordinate labels included, as this check
            // comes before the type is looked at.
            const QString& value = LayoutKit::at(lines, j);
            c.log->finest(QStringLiteral("Lux: ") + QString::number(i) + QStringLiteral(" sc: ") + sc->code
                          + QStringLiteral(" type: ") + QString::number(sc->type) + QStringLiteral(" line +1: ")
                          + value);
            switch (sc->type) {
            case SearchCode::scSTICHWORT:
                ValueRules::appendText(c.r.mType, value, sep);
                break;
            case SearchCode::scORT:
                ValueRules::appendText(c.r.mAdress, value, sep);
                break;
            case SearchCode::scNACHRICHT:
                ValueRules::joinText(c.r.mMessage, value, sep, c.msgSep);
                break;
            case SearchCode::scGRUPPE_GANZ:
                ValueRules::joinName(c.r.mGruppe, luxList(value, sep));
                break;
            case SearchCode::scFAHRZEUG_GANZ:
                ValueRules::joinName(c.r.mFhzg, luxList(value, sep));
                break;
            case SearchCode::scLat:
            case SearchCode::scLong:
                j = i; // the degrees stand on the label line; the next line is read as usual
                luxLineDegrees(c, *sc, line);
                break;
            default:
                break; // 4, 5 and 10 have no action here
            }
        }
        // Comes after the words, so a label on this line still counts; everything behind it is
        // left unread.
        if (line.contains(QStringLiteral("Transportziel"))) {
            c.log->warning(QStringLiteral("Transportziel gefunden, überspringe Auswertung bis Einsatzmittel."));
            return LayoutEnd::Early;
        }
        i = j + 1;
    }
    return LayoutEnd::Normal;
}

LayoutEnd erfurt(MailContext& c)
{
    allEmails(c);
    const QStringList& lines = c.lines;
    static const QString marker = QStringLiteral("+1!");
    // Words that name the next line are looked at on every line (each logs there); the others
    // only where the line begins with their code.
    std::vector<int> nextLineWords;
    for (std::size_t w = 0; w < c.searchWords.size(); ++w)
        if (c.searchWords[w]->code.startsWith(marker))
            nextLineWords.push_back(int(w));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.isEmpty()) {
            c.log->fine(QStringLiteral("skipping empty line"));
            continue;
        }
        c.log->finest(line);
        std::vector<int> starting;
        // Marked words are left out as they are already in nextLineWords; a line that begins with
        // the marker itself would otherwise try them twice.
        for (const int w : c.wordsStarting(line))
            if (!c.searchWords[std::size_t(w)]->code.startsWith(marker))
                starting.push_back(w);
        std::vector<int> tried(starting.size() + nextLineWords.size());
        // std::merge needs both lists in rising order. The result follows the order of the search
        // words, so fields are filled in that order whichever kind a word is.
        std::merge(starting.begin(), starting.end(), nextLineWords.begin(), nextLineWords.end(), tried.begin());
        for (const int w : tried) {
            const auto& sc = c.searchWords[std::size_t(w)];
            QString match = sc->code;
            const QString* valueLine = &line;
            // For the code "+1!Ort" the line must start with "Ort" and the value is the line
            // behind it. i does not move, so that line is also read on its own in the next pass.
            if (sc->code.startsWith(marker)) {
                c.log->fine(line + QStringLiteral(" +1! ") + sc->code);
                if (i + 1 >= lines.size()) {
                    c.log->fine(QStringLiteral("+1 on last element"));
                    break;
                }
                match.remove(marker);
                valueLine = &lines.at(i + 1);
            }
            if (!line.startsWith(match, Qt::CaseSensitive))
                continue;
            c.log->fine(line + QStringLiteral(" startsWith ") + match + QLatin1Char(' ') + *valueLine);
            ValueRules::applyStandard(c, *sc, *valueLine, ValueRules::withoutCode(*valueLine, sc->code), kPairRule);
        }
    }
    c.log->fine(QStringLiteral("Erfurt done"));
    return LayoutEnd::Normal;
}

LayoutEnd karlsruhe(MailContext& c)
{
    allEmails(c);
    bool remarks = false;
    const QString& sep = c.separator;
    for (const QString& line : std::as_const(c.lines)) {
        if (line.isEmpty())
            continue;
        c.log->finest(line);
        // Comes before the words, so labels inside the remarks are not read. Nothing clears the
        // flag: a text without the closing line is read to its end and gets no whole-text search
        // here.
        if (remarks) {
            if (line.contains(QStringLiteral("Alarmmail der ILS Karlsruhe"))) {
                ValueRules::wholeTextSearch(c);
                return LayoutEnd::Early; // the closing line: no UTM step
            }
            c.r.mMessage += ValueRules::replaceSeparator(line, sep, QStringLiteral(" ")) + c.msgSep;
            continue;
        }
        // Every word that does not apply is logged at fine: only then are all of them walked.
        const bool eachLogged = c.log->isLoggable(Level::Fine);
        std::vector<int> tried;
        // The contains test in the loop below drops the words that do not apply, so the full list
        // adds log lines but must not change which fields are filled.
        if (eachLogged) {
            tried.resize(c.searchWords.size());
            std::iota(tried.begin(), tried.end(), 0);
        } else {
            tried = c.wordsIn(line);
        }
        for (const int w : tried) {
            const auto& sc = c.searchWords[std::size_t(w)];
            // The code may stand anywhere in the line, not just at its start.
            if (!line.contains(sc->code, Qt::CaseSensitive)) {
                c.log->fine(line + QStringLiteral(" doesnt start with ") + sc->code);
                continue;
            }
            const QString value = ValueRules::withoutCode(line, sc->code);
            switch (sc->type) {
            case SearchCode::scSTICHWORT:
                c.r.alert = true;
                c.r.mType += withoutColon(ValueRules::replaceSeparator(value, sep, QStringLiteral(" ")))
                             + QLatin1Char(' ');
                break;
            case SearchCode::scORT:
                ValueRules::appendAddress(c, value, &withoutColon);
                break;
            case SearchCode::scNACHRICHT:
                c.r.mMessage += withoutColon(ValueRules::replaceSeparator(value, sep, QStringLiteral(" "))) + c.msgSep;
                break;
            default:
                ValueRules::applyStandard(c, *sc, line, value, kPairRule);
                break;
            }
        }
        // Set after the words, so a label on this line itself is still read; the block starts with
        // the next line.
        if (line.contains(QStringLiteral("BEMERKUNG")))
            remarks = true;
    }
    return LayoutEnd::Normal;
}

} // namespace LayoutLabelled
