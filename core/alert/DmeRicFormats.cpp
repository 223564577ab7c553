// Formats that first take the matched RIC out of the text and may use a second separator set
// for one RIC: Wuppertal and Mitte.
#include "alert/DmeFormatTools.h"
#include "alert/DmeFormats.h"

#include "base/Core.h"
#include "log/Logger.h"
#include "text/TextKit.h"

using namespace DmeTools;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Positions and separators for this alarm: the second set belongs to one RIC only.
struct SeparatorSet {
    // Both positions count the split pieces from 0. A p2 of 0 or less, or past the last piece,
    // means that the address is one piece only.
    int p1;
    int p2;
    QString sep;
    QString sep1;
    // Picks which setting names sepName() and sep1Name() hand on with the separators, so it has to
    // match the set the values came from.
    bool second;
    QString sepName() const { return second ? u("secondSpSeparator") : u("SpSeparator"); }
    QString sep1Name() const { return second ? u("secondSpSeparator1") : u("SpSeparator1"); }
};

// The second set needs a found RIC, the switch turned on and a RIC code equal to the configured
// one. Equality is literal: a "*" in either code is an ordinary character here, unlike in
// withoutRic().
SeparatorSet choose(const Evaluation& ev, const Settings& s)
{
    if (ev.foundRic && Core::secondSeparator.get()) {
        const QString ric = Core::secondSeparatorRIC.get();
        if (!ric.isNull() && !ev.ricCode.isNull() && ev.ricCode == ric)
            return {Core::secondSpPos1.get(), Core::secondSpPos2.get(), Core::secondSpSeparator.get(),
                Core::secondSpSeparator1.get(), true};
    }
    return {s.pos1, s.pos2, s.sep, s.sep1, false};
}

// The text without the first match of the RIC; a "*" in the RIC stands for any character.
QString withoutRic(const QString& text, const QString& ricCode)
{
    // Only "*" is translated, so "12*4" becomes "12.4" and removes "1234". Other pattern
    // characters in the code keep their regular expression meaning.
    QString p = ricCode;
    p.replace(QLatin1Char('*'), QLatin1Char('.'));
    return TextKit::replaceFirst(text, pattern(p, u("RIC")), u(""));
}

// The text without everything up to and including the first label separator.
QString withoutFirstLabel(const QString& text, const QString& sep1, const QString& name)
{
    // With an empty separator the pattern below would start with an unclosed "[^]" class, so the
    // text is passed through instead.
    if (sep1.isEmpty())
        return text;
    // With ":" as separator the pattern is "[^:]*:", which turns "Ort:Weg 3:B" into "Weg 3:B". A
    // text without the separator does not match and stays whole.
    return TextKit::replaceFirst(text, pattern(u("[^") + sep1 + u("]*") + sep1, name), u(""));
}

// The pieces named go to the message in order; the first one replaces it and marks that a
// message was cut out. With none, the message is empty and the whole text is sent.
class Collect {
public:
    // Construction already empties mMsg, so callers create this object only after the position
    // check; an early exit before it keeps the old message. The separator is held by reference and
    // must outlive the object.
    Collect(Evaluation& ev, const QString& msgSep) : m_ev(ev), m_msgSep(msgSep) { m_ev.mMsg = u(""); }
    // True for the piece that starts the message.
    bool add(const QString& piece)
    {
        // A flag of its own is needed because the first piece may be empty: testing mMsg for
        // emptiness would then take the next piece for the first and lose the separator between
        // them.
        if (!m_started) {
            m_ev.mMsg = piece;
            m_ev.msgPart = true;
            m_started = true;
            return true;
        }
        m_ev.mMsg += m_msgSep + piece;
        return false;
    }

private:
    Evaluation& m_ev;
    const QString& m_msgSep;
    bool m_started = false;
};

// A failure in these two formats: a missing piece is the "AIooBE 2" line.
void ricFailure(const QString& format, const FormatFailure& f)
{
    if (f.kind() == FormatFailure::Kind::Piece)
        log()->severe(u("AIooBE 2") + f.text());
    else
        log()->warning(format + u(": ") + f.text() + u(" - Alarm geht mit den bisherigen Werten raus."));
}

} // namespace

// Settings are read once, so one alarm uses the same positions and separators throughout. With a
// RIC, the code and the first label are cut off before splitting; without one, only the label is.
void DmeFormats::wupper(Evaluation& ev)
{
    const Settings s = Settings::read();
    const auto onFailure = [](const FormatFailure& f) { ricFailure(u("Wupper"), f); };
    log()->fine(u("AS W"));
    log()->fine(u("AS W not sR"));

    if (ev.foundRic) {
        guarded(u("Wupper"), [&] {
            const SeparatorSet set = choose(ev, s);
            log()->fine(set.second ? u("AS W fR true Second Separator") : u("AS W fR true"));
            const QString t = withoutFirstLabel(withoutRic(ev.cleanString, ev.ricCode), set.sep1, set.sep1Name());
            const QStringList pieces = split(t, set.sep, set.sepName());
            const qsizetype n = pieces.size();
            // Leaves before Collect exists, so address, message and msgPart keep their earlier
            // values.
            if (set.p1 >= n)
                return;
            Collect msg(ev, s.msgSep);
            // For p1 = 1, p2 = 2 and the pieces X, Weg, Ort, Y the address becomes "Weg Ort" and
            // the message X and Y joined by msgSep. Index 0 can never be the second address piece.
            if (set.p2 > 0 && set.p2 < n) {
                ev.adress = at(pieces, set.p1) + QLatin1Char(' ') + at(pieces, set.p2);
                for (qsizetype i = 0; i < n; ++i) {
                    // Empty pieces, as two adjacent separators leave them, are skipped so that the
                    // message gets no doubled msgSep. A piece of blanks still counts as text.
                    if (i == set.p1 || i == set.p2 || pieces.at(i).isEmpty())
                        continue;
                    if (msg.add(pieces.at(i)))
                        log()->fine(u("123 foundMsg=true first MsgPart: ") + pieces.at(i));
                }
            } else {
                ev.adress = at(pieces, set.p1);
                log()->fine(u("tempAdress:AS W fR true e tA:") + ev.adress);
                for (qsizetype i = 0; i < n; ++i) {
                    if (i == set.p1 || pieces.at(i).isEmpty())
                        continue;
                    if (msg.add(pieces.at(i)))
                        log()->fine(u("AS W fR true e1 foundMsg=true first MsgPart: ") + pieces.at(i));
                }
            }
        }, onFailure);
        // Also reached after the early exit above, because that return leaves only the lambda.
        toStdout(u("cleanstring: ") + ev.cleanString);
        return;
    }

    guarded(u("Wupper"), [&] {
        log()->fine(u("AS W fR else"));
        const QString t = withoutFirstLabel(ev.cleanString, s.sep1, u("SpSeparator1"));
        const QStringList pieces = split(t, s.sep, u("SpSeparator"));
        const qsizetype n = pieces.size();
        if (s.pos1 >= n) {
            log()->warning(u("AS Wupper: Position 1 Wert zu groß."));
            return;
        }
        log()->fine(u("AS W fR else i1"));
        Collect msg(ev, s.msgSep);
        if (s.pos2 > 0 && s.pos2 < n) {
            log()->fine(u("AS W fR else i2 spPos2"));
            ev.adress = at(pieces, s.pos1) + QLatin1Char(' ') + at(pieces, s.pos2);
            for (qsizetype i = 0; i < n; ++i) {
                // Unlike the RIC branch, empty pieces are added here: with msgSep "/" the
                // remaining pieces "" and "A" give "/A".
                if (i == s.pos1 || i == s.pos2)
                    continue;
                if (msg.add(pieces.at(i)))
                    log()->fine(u("AS W fR else i2 foundMsg=true first MsgPart: ") + pieces.at(i));
            }
        } else {
            ev.adress = at(pieces, s.pos1);
            log()->fine(u("AS W fR else e1 + tA: ") + ev.adress);
            for (qsizetype i = 0; i < n; ++i) {
                if (i == s.pos1)
                    continue;
                if (msg.add(pieces.at(i)))
                    log()->fine(u("AS W fR else e2 foundMsg=true first MsgPart: ") + pieces.at(i));
            }
        }
    }, onFailure);
}

// With a RIC, piece 0 supplies the keyword and the label separator is looked for inside the second
// address piece. Without one, the keyword comes from the pieces in front of position 1.
void DmeFormats::mitte(Evaluation& ev)
{
    // Both patterns are static, so they are built on the first call and reused for later alarms.
    static const QRegularExpression leadingNumber = fixedPattern("\\d+\\s");
    static const QRegularExpression timeAndNumber = fixedPattern("[0-2][0-9]:[0-6][0-9] \\d*");
    const Settings s = Settings::read();
    const auto onFailure = [](const FormatFailure& f) { ricFailure(u("Mitte"), f); };
    log()->fine(u("AS M"));

    if (ev.foundRic) {
        guarded(u("Mitte"), [&] {
            const SeparatorSet set = choose(ev, s);
            log()->fine(set.second ? u("AS M fR true Second Separator") : u("AS M fR true ") + s.sep);
            const QStringList pieces = split(withoutRic(ev.cleanString, ev.ricCode), set.sep, set.sepName());
            const qsizetype n = pieces.size();
            // Past this check at least one piece exists, which the keyword step at the end relies
            // on when it takes piece 0.
            if (set.p1 >= n) {
                log()->warning(u("Position1 = ") + QString::number(set.p1) + u(" größer als Anzahl Elemente = ")
                    + QString::number(n));
                return;
            }
            Collect msg(ev, s.msgSep);
            // Kept in a variable because the message loop must leave out piece p2 only when it
            // went into the address.
            const bool pair = set.p2 > 0 && set.p2 < n;
            if (pair) {
                const QString& second = at(pieces, set.p2);
                if (!s.sep1.isEmpty() && second.contains(s.sep1)) {
                    // A label inside the second address piece: its name stays with the
                    // address, what follows each label goes to the message.
                    const QStringList labels = split(second, s.sep1, u("SpSeparator1"));
                    ev.adress = at(pieces, set.p1) + QLatin1Char(' ') + at(labels, 0);
                    // With ":" as label separator, "Ort:Info:X" adds "Ort" to the address and
                    // ":Info" and ":X" to the message. These come before the remaining pieces, so
                    // they start the message and the loop below then logs no first part.
                    for (qsizetype j = 1; j < labels.size(); ++j)
                        msg.add(s.sep1 + labels.at(j));
                } else {
                    ev.adress = at(pieces, set.p1) + QLatin1Char(' ') + second;
                }
            } else {
                ev.adress = at(pieces, set.p1);
                log()->fine(u("tempAdress:AS M fR true e tA:") + ev.adress);
            }
            // Starts at 1 because piece 0 is the keyword.
            for (qsizetype i = 1; i < n; ++i) {
                const QString& piece = pieces.at(i);
                // Blank pieces are dropped after trimming, but a kept piece is added untrimmed.
                if (i == set.p1 || (pair && i == set.p2) || TextKit::trim(piece).isEmpty())
                    continue;
                if (msg.add(piece))
                    log()->fine((pair ? u("123 foundMsg=true first MsgPart: ")
                                      : u("AS M fR true e1 foundMsg=true first MsgPart: "))
                        + piece);
            }
            // A first piece "12 B_Feuer" loses "12 " and then its underscores, giving "B Feuer".
            // This comes last, so the exit for a position that is too large leaves the type
            // unchanged.
            QString keyword = TextKit::replaceFirst(at(pieces, 0), leadingNumber, u(""));
            ev.type = keyword.replace(QLatin1Char('_'), QLatin1Char(' '));
        }, onFailure);
        toStdout(u("cleanstring: ") + ev.cleanString);
        return;
    }

    guarded(u("Mitte"), [&] {
        log()->fine(u("AS M fR else"));
        const QStringList pieces = split(ev.cleanString, s.sep, u("SpSeparator"));
        const qsizetype n = pieces.size();
        if (s.pos1 >= n) {
            log()->warning(u("AS Mitte: Position 1 Wert zu groß."));
            return;
        }
        log()->fine(u("AS M fR else i1"));
        const bool pair = s.pos2 > 0 && s.pos2 < n;
        if (pair) {
            log()->fine(u("AS W fR else i2 spPos2"));
            ev.adress = at(pieces, s.pos1) + QLatin1Char(' ') + at(pieces, s.pos2);
        } else {
            ev.adress = at(pieces, s.pos1);
            log()->fine(u("AS W fR else e1 + tA: ") + ev.adress);
        }
        Collect msg(ev, s.msgSep);
        for (qsizetype k = 0; k < n; ++k) {
            const QString& piece = pieces.at(k);
            if (TextKit::trim(piece).isEmpty())
                continue;
            if (k < s.pos1) {
                // Each piece before position 1 overwrites the type, so the last one that is not
                // blank wins. "12:34 567 Feuer" becomes " Feuer", with the blank after the number
                // kept.
                ev.type = TextKit::replaceFirst(piece, timeAndNumber, u(""));
                continue;
            }
            // Pieces of a single character are left out of the message. The size is taken
            // untrimmed, so " A" with its two characters stays.
            if (k == s.pos1 || (pair && k == s.pos2) || piece.size() <= 1)
                continue;
            if (msg.add(piece))
                log()->fine((pair ? u("AS W fR else i2 foundMsg=true first MsgPart: ")
                                  : u("AS W fR else e2 foundMsg=true first MsgPart: "))
                    + piece);
        }
    }, onFailure);
}
