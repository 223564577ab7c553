/*
 * Reads the labelled text of an alarm document line by line; the second layout only clears the
 * alarm flag. The main loop lends its line index by reference, so a keyword can use up the next
 * line, and a remarks block moves the same index on to its end marker. Running past the last line
 * in either case throws ParseFailure.
 */
#include "LayoutKahla.h"

#include "LayoutKit.h"
#include "ValueRules.h"

#include "base/CodeSearch.h"
#include "log/Logger.h"
#include "text/TextKit.h"

namespace {

using V = CoordVariant;

const CoordRule kPairRule{{V::Blank, V::Comma, V::Slash, V::Backslash}, true, false};

// A keyword too long for the keyword field is repeated in the message.
constexpr qsizetype kLongKeyword = 30;

// The keyword line's head ("Einsatzart: B2 Datum: ...") and the next line's tail
// ("Stichwort: Brand"), joined by ":". Consumes the next line.
void keyword(MailContext& c, const SearchCode& sc, const QString& line, qsizetype& i)
{
    // The date and all behind it are dropped: "Einsatzart: B2 Datum: ..." with the code
    // "Einsatzart:", followed by "Stichwort: Brand", adds "B2:Brand". Without a date the whole
    // line counts.
    const qsizetype date = line.indexOf(QStringLiteral("Datum:"));
    const QString head = TextKit::trim(ValueRules::replaceSeparator(
        ValueRules::withoutCode(date < 0 ? line : line.left(date), sc.code), c.separator, QStringLiteral(" ")));
    QString tail = LayoutKit::at(c.lines, ++i);
    tail.remove(QStringLiteral("Stichwort:"));
    c.r.mType += head + QLatin1Char(':') + TextKit::trim(tail);
    // The length is that of the whole field, earlier keywords included: 30 units stay out of the
    // message, 31 are repeated in it.
    if (c.r.mType.size() > kLongKeyword)
        c.r.mMessage += QStringLiteral("Einsatz: ") + c.r.mType + c.msgSep;
    c.r.alert = true;
}

void kahlaValue(MailContext& c, const SearchCode& sc, const QString& line, qsizetype& i)
{
    const QString value = ValueRules::withoutCode(line, sc.code);
    const QString& sep = c.separator;
    switch (sc.type) {
    case SearchCode::scSTICHWORT:
        keyword(c, sc, line, i);
        break;
    case SearchCode::scORT:
        ValueRules::appendAddress(c, value, &TextKit::trim);
        break;
    case SearchCode::scNACHRICHT: // the label stays
        c.r.mMessage += TextKit::trim(ValueRules::replaceSeparator(line, sep, QStringLiteral(" "))) + c.msgSep;
        break;
    case SearchCode::scGRUPPE:
        // Groups are looked for in the whole line, label included. Each hit raises the alarm; a
        // group line without a known name raises none here.
        for (const int g : CodeSearch::all<BinCode>(c.groupList, line)) {
            ValueRules::joinName(c.r.mGruppe, (*c.groupList)[std::size_t(g)]->name);
            c.r.alert = true;
        }
        break;
    case SearchCode::scFAHRZEUG:
        ValueRules::searchNames(c.vehicleList, line, c.r.mFhzg);
        break;
    case SearchCode::scFAHRZEUG_GANZ:
        ValueRules::appendWhole(c.r.mFhzg, value, sep);
        break;
    case SearchCode::scLat:
        c.r.mLat = TextKit::trim(value);
        break;
    case SearchCode::scLong:
        c.r.mLong = TextKit::trim(value);
        break;
    case SearchCode::scKoords:
        ValueRules::coordinatePair(c, value, kPairRule, line);
        c.log->fine(QStringLiteral("mLat: ") + c.r.mLat + QStringLiteral(" mLong: ") + c.r.mLong);
        break;
    default:
        break; // 6 has no action here
    }
}

} // namespace

namespace LayoutKahla {

LayoutEnd kahla(MailContext& c)
{
    if (c.allEmails) {
        c.r.alert = true;
        c.log->fine(QStringLiteral("AllEmails = true => alert = true!"));
    }
    const QStringList& lines = c.lines;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i);
        const QString trimmed = TextKit::trim(line);
        if (trimmed.isEmpty())
            continue;
        c.log->fine(line);
        // Tested before the search words, so no label inside the block is read. Text on this line
        // itself is not kept, and the end line is skipped as well. The end marker must stand at
        // the very start of its line, without blanks.
        if (line.contains(QStringLiteral("BEMERKUNGEN:"))) {
            // Up to the list of alerted units; a text that ends inside the block fails.
            while (!LayoutKit::at(lines, ++i).startsWith(QStringLiteral("ALARMIERTE EINHEITEN:"))) {
                QString remark = lines.at(i);
                remark.remove(QStringLiteral("->"));
                remark = TextKit::trim(remark);
                if (!remark.isEmpty())
                    c.r.mMessage += remark + c.msgSep;
            }
            continue;
        }
        // Words are matched on the trimmed line, but values are cut from the untrimmed one. That
        // was fetched before i moves, so a keyword that takes the next line does not change what
        // later words of this line see.
        for (const int w : c.wordsStarting(trimmed))
            kahlaValue(c, *c.searchWords[std::size_t(w)], line, i);
    }
    return LayoutEnd::Normal;
}

LayoutEnd geldern(MailContext& c)
{
    c.r.alert = false;
    c.log->fine(QStringLiteral("Geldern, no alert."));
    return LayoutEnd::Normal;
}

} // namespace LayoutKahla
