// Formats that cut the text into parts and take keyword, address and message by position:
// Hamburg (after the last time stamp), Mitte Ein, Laatzen (words), Quick and Witt.
#include "alert/DmeFormatTools.h"
#include "alert/DmeFormats.h"

#include "log/Logger.h"
#include "text/TextKit.h"

using namespace DmeTools;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// Prefix for `addressEdit`: the code must follow at least one character that is not a letter, so
// it does not match in the middle of a word.
const QString notLetters = QStringLiteral("\\P{L}+");

// Logs a piece of the Quick and Witt loops; true when it is blank and passed over.
bool passOver(qsizetype i, const QString& piece)
{
    log()->fine(QString::number(i) + QLatin1Char(' ') + piece);
    return TextKit::trim(piece).isEmpty();
}

} // namespace

void DmeFormats::hh(Evaluation& ev)
{
    static const QRegularExpression time = fixedPattern("[0-2][0-9]:[0-6][0-9]");
    const Settings s = Settings::read();
    guarded(u("HH"), [&] {
        ev.mMsg = u("");
        startLine(ev, u("HH started: "));
        addressEdit(ev, u(" "));
        removeNull(ev);
        const QStringList stamps = TextKit::split(ev.cleanString, time);
        // A text without a time stamp is a single piece and is used whole.
        const QStringList a = split(at(stamps, stamps.size() - 1), s.sep1, u("SpSeparator1"));
        // Filled before `positional` runs, so message pieces follow behind it. If the label
        // separator is missing, `at` throws before the assignment and `endStep` is not reached,
        // which leaves the edited text whole in `cleanString`.
        ev.mMsg = u("Alarmiert: ") + at(a, 1);
        cleanLine(ev, u("HH  CLEAN: "));
        positional(ev, split(at(a, 0), s.sep, u("SpSeparator")), s);
        endStep(ev, u("LUR  ended: "));
    });
}

void DmeFormats::mitteEin(Evaluation& ev)
{
    const Settings s = Settings::read();
    guarded(u("Mitte Ein"), [&] {
        startLine(ev, s.sep + u(" MITTE EIN started: "));
        // The edits come before the split, because a replacement can add or remove a separator and
        // so shift the positions.
        addressEdit(ev, u(" "));
        removeNull(ev);
        const QStringList pieces = split(ev.cleanString, s.sep, u("SpSeparator"));
        cleanLine(ev, u("MITTE EIN  CLEAN: "));
        positional(ev, pieces, s);
        endStep(ev, u("MITTE EIN  ended: "));
    });
}

void DmeFormats::laatzen(Evaluation& ev)
{
    static const QRegularExpression blank = fixedPattern(" ");
    const Settings s = Settings::read();
    guarded(u("Laatzen"), [&] {
        ev.mMsg = u("");
        startLine(ev, u("Laatzen started: "));
        addressEdit(ev, u(" "));
        removeNull(ev);
        // Cuts at blanks instead of the configured separators, so `pos1` and `pos2` count words
        // here.
        const QStringList pieces = TextKit::split(ev.cleanString, blank);
        cleanLine(ev, u("Laatzen 2 CLEAN: "));
        positional(ev, pieces, s, true);
        endStep(ev, u("Laatzen ended: "));
    });
}

void DmeFormats::quick(Evaluation& ev)
{
    const Settings s = Settings::read();
    guarded(u("Quick"), [&] {
        ev.mMsg = u("");
        startLine(ev, u("Quick started: "));
        addressEdit(ev, notLetters);
        removeNull(ev);
        const QStringList pieces = split(ev.cleanString, s.sep, u("SpSeparator"));
        cleanLine(ev, u("quick  CLEAN: "), u(" temp.length: ") + QString::number(pieces.size()));
        // Cleared after the split, so a separator that does not compile leaves the priority as it
        // came in.
        ev.priority = false;
        Pieces take(ev, s, true);
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QString& piece = pieces.at(i);
            if (passOver(i, piece))
                continue;
            // Index 1 is tested first and is the keyword even when the address range covers it.
            // With `pos1` 2, `pos2` 3 and `pos3` 4, piece 0 goes to the message, 2 and 3 to the
            // address, and piece 4 sets the priority if it is exactly "SR", otherwise it is
            // message too.
            if (i == 1)
                take.keyword(piece);
            else if (i >= s.pos1 && i <= s.pos2)
                take.address(piece);
            else if (i == s.pos3 && piece == u("SR"))
                ev.priority = true;
            else
                take.message(piece);
        }
        endStep(ev, u("quick  ended: "));
    });
}

void DmeFormats::witt(Evaluation& ev)
{
    static const QRegularExpression blank = fixedPattern(" ");
    const Settings s = Settings::read();
    guarded(u("Witt"), [&] {
        ev.mMsg = u("");
        startLine(ev, u("Witt started: "));
        addressEdit(ev, notLetters);
        removeNull(ev);
        // The separators swap roles here: `sep1` parts the whole text, and `sep` only divides the
        // last piece.
        const QStringList pieces = split(ev.cleanString, s.sep1, u("SpSeparator1"));
        const qsizetype n = pieces.size();
        cleanLine(ev, u("witt  CLEAN: "), u(" temp.length: ") + QString::number(n));
        Pieces take(ev, s, true);
        for (qsizetype i = 0; i < n; ++i) {
            const QString& piece = pieces.at(i);
            if (passOver(i, piece))
                continue;
            // One piece that cannot be read does not stop the others.
            guarded(u("Witt"), [&] {
                // Goes by index, so a blank last piece is passed over above and no coordinates are
                // looked for in the piece before it.
                if (i == n - 1) {
                    const QStringList c = split(piece, s.sep, u("SpSeparator"));
                    if (c.size() >= 2) {
                        ev.mMsg += c.at(0);
                        // With `sep` "/", the piece "Info/N52.1 E9.2" adds "Info" to the message
                        // and gives `mLat` "52.1" and `mLong` "9.2". If the second value is
                        // missing, `mLat` is already set when `at` throws, and the inner `guarded`
                        // lets the format go on to `endStep`.
                        const QStringList d = TextKit::split(c.at(1), blank);
                        ev.mLat = QString(at(d, 0)).remove(QLatin1Char('N'));
                        ev.mLong = QString(at(d, 1)).remove(QLatin1Char('E'));
                        return;
                    }
                    // Without coordinates the last piece is read like the others, so its
                    // text is not lost.
                    log()->warning(s.sep + u(" Koordinaten nicht gefunden! ") + piece);
                }
                // Piece 0 is the keyword even when `pos1` is 0; "(B2)" becomes "B2".
                if (i == 0) {
                    take.keyword(QString(piece).remove(QLatin1Char('(')).remove(QLatin1Char(')')));
                } else if (i >= s.pos1 && i <= s.pos2) {
                    take.address(piece);
                } else {
                    take.message(piece);
                }
            }, [](const FormatFailure& f) { log()->warning(f.text()); });
        }
        endStep(ev, u("witt  ended: "));
    });
}
