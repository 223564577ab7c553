/*
 * Fills the result from mails whose values are found by line start, by line number or by labels
 * within a single line. The search words of the context decide which field a piece of text goes
 * to, and ValueRules does the joining and the separator replacement. The numbered layouts share
 * one walk over the lines and differ only in the callback they pass. A code that is no valid
 * pattern, or a missing value in the one-line layout, throws ParseFailure and ends the whole
 * evaluation.
 */
#include "TextLayouts.h"

#include "ValueRules.h"

#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

namespace {

// Lines named by number: the code of a search word is the line's number, counted from 1.
template <class OnWord>
void numberedLines(MailContext& c, const QString& logTag, OnWord onWord)
{
    for (qsizetype i = 0; i < c.lines.size(); ++i) {
        const QString& line = c.lines.at(i);
        const QString number = QString::number(i + 1);
        for (const int w : c.wordsStarting(number)) {
            const auto& sc = c.searchWords[std::size_t(w)];
            if (sc->code != number)
                continue;
            // The logged index counts from 0, so the line for code "12" appears as 11.
            c.log->finest(logTag + QString::number(i) + QStringLiteral(" sc: ") + sc->code + QStringLiteral(" line: ")
                          + line + QLatin1Char(' ') + sc->getTypeName());
            onWord(*sc, line);
        }
    }
}

// A search word's code read as a pattern; one that does not compile ends the evaluation.
QRegularExpression codePattern(const QString& code)
{
    QRegularExpression re(code);
    if (!re.isValid())
        throw ParseFailure(QStringLiteral("Suchwort ist kein gültiger regulärer Ausdruck: ") + code + QStringLiteral(" (")
                           + re.errorString() + QLatin1Char(')'));
    return re;
}

// Splits the text at each match of the code and returns one piece: 0 is what stands before the
// first match, 1 what follows it up to the next match. "Nr 7 Ort: Jena" with the code "Ort:" gives
// "Nr 7 " and " Jena". Empty pieces at the end are dropped, so a label with nothing behind it has
// no piece 1 and throws.
QString pieceOf(const QString& text, const QString& code, qsizetype index)
{
    const auto piece = TextKit::piece(TextKit::split(text, codePattern(code)), index);
    if (!piece)
        throw ParseFailure(QStringLiteral("Kein Wert bei Suchwort ") + code + QStringLiteral(" in: ") + text);
    return *piece;
}

} // namespace

namespace TextLayouts {

// The alert is set before any line is read, so it stands even if no search word fits. A line that
// begins with the codes of several message words is appended once for each.
void dmeMessage(MailContext& c)
{
    c.r.alert = true;
    for (const QString& line : std::as_const(c.lines)) {
        c.log->finest(line);
        for (const int w : c.wordsStarting(line)) {
            const auto& sc = c.searchWords[std::size_t(w)];
            if (sc->type != SearchCode::scNACHRICHT)
                continue;
            c.log->fine(QStringLiteral("mMsg line: ") + line);
            ValueRules::appendText(c.r.mMessage, ValueRules::withoutCode(line, sc->code), c.separator);
        }
    }
}

// Appends the text unchanged: no separator is replaced and no search word is consulted.
void dmeWhole(MailContext& c)
{
    c.r.alert = true;
    c.r.mMessage += c.text;
}

void dmeFixedLine(MailContext& c)
{
    c.r.alert = true;
    numberedLines(c, QStringLiteral("DME FesteZeile: "), [&](const SearchCode& sc, const QString& line) {
        if (sc.type == SearchCode::scNACHRICHT)
            ValueRules::joinText(c.r.mMessage, line, c.separator, c.msgSep);
    });
}

void fixedLines(MailContext& c)
{
    fixedLines(c, FixedLineTypes::All);
}

// The code of a word is only a line number here, so the whole line is the value and nothing has to
// be cut off. Latitude and longitude are overwritten by a later match, while the text and name
// fields grow.
void fixedLines(MailContext& c, FixedLineTypes types)
{
    static const CoordRule coords{
        {CoordVariant::Blank, CoordVariant::Comma, CoordVariant::Slash, CoordVariant::Backslash}, false, false};
    c.r.alert = true;
    numberedLines(c, QStringLiteral("FesteZeile: "), [&](const SearchCode& sc, const QString& line) {
        const bool unread = types == FixedLineTypes::NoGroupSearchNoPairs
                            && (sc.type == SearchCode::scGRUPPE || sc.type == SearchCode::scKoords);
        // Types to be left out become 0 and so reach the default branch. This holds only while
        // none of the case constants is 0.
        switch (unread ? 0 : sc.type) {
        case SearchCode::scSTICHWORT:
            ValueRules::appendText(c.r.mType, line, c.separator);
            break;
        case SearchCode::scORT:
            ValueRules::appendText(c.r.mAdress, line, c.separator);
            break;
        case SearchCode::scNACHRICHT:
            ValueRules::joinText(c.r.mMessage, line, c.separator, c.msgSep);
            break;
        case SearchCode::scGRUPPE:
            ValueRules::searchNames(c.groupList, line, c.r.mGruppe);
            break;
        case SearchCode::scGRUPPE_GANZ:
            ValueRules::appendWhole(c.r.mGruppe, line, c.separator);
            break;
        case SearchCode::scFAHRZEUG_GANZ:
            ValueRules::appendWhole(c.r.mFhzg, line, c.separator);
            break;
        case SearchCode::scLat:
            c.r.mLat = line;
            break;
        case SearchCode::scLong:
            c.r.mLong = line;
            break;
        case SearchCode::scKoords:
            ValueRules::coordinatePair(c, line, coords, line);
            break;
        default: // vehicles by search, unknown types and those `types` leaves out
            c.log->severe(QStringLiteral("sC.type not implemented ") + sc.getTypeName());
            break;
        }
    });
}

void oneLine(MailContext& c)
{
    for (const QString& line : std::as_const(c.lines)) {
        // Set per line, so the flag keeps its old value when there are no lines.
        c.r.alert = true;
        // The codes are found as literal text but used as patterns by pieceOf, so a code has to
        // work as both.
        for (const int w : c.wordsIn(line)) {
            const auto& sc = c.searchWords[std::size_t(w)];
            // The value runs from behind the label up to the next label of any search word. It
            // only ever gets shorter, so the words it holds are among those it held at first.
            QString value = pieceOf(line, sc->code, 1);
            // For "Nr 7 Ort: Jena Info: Tor 2 Stichwort: Brand" and the word "Ort:", the value
            // starts as everything behind that label. Cutting at "Stichwort:" and then "Info:"
            // leaves " Jena ". In the other order, the first cut already removes "Stichwort:",
            // which the contains test then skips, and the result is the same.
            for (const int o : c.wordsIn(value)) {
                const auto& other = c.searchWords[std::size_t(o)];
                if (value.contains(other->code, Qt::CaseSensitive))
                    value = pieceOf(value, other->code, 0);
            }
            c.log->finest(QStringLiteral("mEineZeile: ") + value + QStringLiteral(" sC.t:") + QString::number(sc->type));
            // Except for the message, the fields use rawSeparator, so the separator is replaced in
            // them even when its use is switched off in the settings.
            switch (sc->type) {
            case SearchCode::scSTICHWORT:
                ValueRules::appendText(c.r.mType, value, c.rawSeparator);
                break;
            case SearchCode::scORT:
                ValueRules::appendText(c.r.mAdress, value, c.rawSeparator);
                break;
            case SearchCode::scNACHRICHT:
                ValueRules::joinText(c.r.mMessage, value, c.separator, c.msgSep);
                break;
            case SearchCode::scGRUPPE_GANZ:
                ValueRules::appendWhole(c.r.mGruppe, value, c.rawSeparator);
                break;
            case SearchCode::scFAHRZEUG_GANZ:
                ValueRules::appendWhole(c.r.mFhzg, value, c.rawSeparator);
                break;
            // Coordinates and the group and vehicle searches are not read by this layout and pass
            // without a log line.
            default:
                break;
            }
        }
    }
}

} // namespace TextLayouts
