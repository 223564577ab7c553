// Formats that cut the text at labels: the address after the last label separator (Berlin,
// Berlin 3), fixed labels (Göttingen), and a leading label with parts behind it (Braunschweig,
// Montabaur).
#include "alert/DmeFormatTools.h"
#include "alert/DmeFormats.h"

#include "log/Logger.h"
#include "text/TextKit.h"

#include <algorithm>

using namespace DmeTools;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// The address is what follows the last label separator (or the one before a number label).
void afterLastLabel(Evaluation& ev, bool logPosition)
{
    const QString sep1 = Settings::read().sep1;
    const qsizetype last = lastSeparator(ev.cleanString, sep1);
    if (logPosition)
        log()->fine(u("Pos ") + QString::number(last));
    // Without a label separator `adress` keeps the value it came with.
    if (last < 0)
        return;
    // The address starts one character behind the separator. When `nrRule` finds no earlier
    // separator, its -1 becomes 0 and the address is the whole text.
    ev.adress = substring(ev.cleanString, nrRule(ev.cleanString, sep1, last) + 1);
}

} // namespace

// Sets `adress` only; keyword, message and `cleanString` stay as they came in.
void DmeFormats::berlin(Evaluation& ev)
{
    log()->fine(u("AS B searching last Separator cs: ") + ev.cleanString);
    guarded(u("Berlin"), [&] { afterLastLabel(ev, true); },
        [](const FormatFailure&) { log()->info(u("Separator konnte nicht gefunden werden.")); });
}

void DmeFormats::berlin3(Evaluation& ev)
{
    log()->fine(u("AS B3 searching last Separator"));
    guarded(u("Berlin3"), [&] { afterLastLabel(ev, false); });
}

// Each split leaves the text before a label in piece 0, which the next split takes apart, so the
// labels must come in the order Stiwo, Ort, Meldung, Bei, Enr. "Stiwo: B2 Ort: Weg 3 Meldung:
// Rauch Bei: Praxis Enr: 77" with `msgSep` "/" gives keyword "B2", address "Weg 3" and message
// "Rauch/Bei: Praxis/Enr: 77".
void DmeFormats::goett(Evaluation& ev)
{
    static const QRegularExpression enr = fixedPattern("Enr:");
    static const QRegularExpression bei = fixedPattern("Bei:");
    static const QRegularExpression meldung = fixedPattern("Meldung:");
    static const QRegularExpression ort = fixedPattern("Ort:");
    static const QRegularExpression stiwo = fixedPattern("Stiwo:");
    const Settings s = Settings::read();

    ev.mMsg = u("");
    startLine(ev, u("Goett started: "));
    addressEdit(ev, u("\\P{L}+"));
    removeNull(ev);

    // The labels are read from the end of the text backwards.
    bool messageComplete = false;
    // Has its own try instead of `guarded`, because a failure after the message is complete must
    // still reach `endStep`.
    try {
        const QStringList e = TextKit::split(ev.cleanString, enr);
        ev.mMsg = s.msgSep + u("Enr: ") + TextKit::trim(at(e, 1));
        const QStringList b = TextKit::split(at(e, 0), bei);
        // "Bei:" is optional: without it `b` has one piece, and the search for "Meldung:" goes on
        // in the same text.
        if (b.size() >= 2 && !TextKit::trim(b.at(1)).isEmpty())
            ev.mMsg = s.msgSep + u("Bei: ") + TextKit::trim(b.at(1)) + ev.mMsg;
        const QStringList m = TextKit::split(at(b, 0), meldung);
        ev.mMsg = TextKit::trim(at(m, 1)) + ev.mMsg;
        // From here on a missing "Ort:" or "Stiwo:" costs only the address or keyword, not the
        // message.
        messageComplete = true;
        const QStringList o = TextKit::split(at(m, 0), ort);
        ev.mAdress = TextKit::trim(at(o, 1));
        if (ev.foundType)
            log()->finest(u("Type allready found"));
        else
            ev.type = TextKit::trim(at(TextKit::split(at(o, 0), stiwo), 1));
    } catch (const FormatFailure& f) {
        log()->warning(f.text());
    }
    if (!messageComplete) {
        // Without its labels the report would be lost; the whole text goes out instead.
        log()->warning(u("Goett: Meldung unvollständig, der ganze Text wird gesendet."));
        // `endStep` would replace `cleanString` with the half-built `mMsg`, so it is left out.
        return;
    }
    endStep(ev, u("goett  ended: "));
}

// Writes `adress` and `mMsg` directly and does without `endStep`, so `cleanString` stays uncut.
void DmeFormats::braunschweig(Evaluation& ev)
{
    const Settings s = Settings::read();
    guarded(u("Bschweig"), [&] {
        startLine(ev, u("Bschweig started: "));
        // The limit of 2 cuts at the first separator only. With ":" as separator, a time such as
        // "12:30" further on has to stay whole for the search below.
        const QStringList t = split(ev.cleanString, s.sep1, u("SpSeparator1"), 2);
        const QString& rest = at(t, 1); // a text without a label is not cut
        if (ev.foundType)
            log()->finest(u("SG: foundtype! throwing away: ") + t.at(0));
        else
            ev.type = t.at(0);
        log()->finest(u("Beschweig 2 ") + rest + u(" S: ") + ev.type + u(" M: ") + ev.mMsg + u(" A: ") + ev.adress
            + u(" G: ") + ev.mGruppe + u(" F") + ev.mFhzg);

        const QRegularExpression time = pattern(s.sep + u("[0-2][0-9]:[0-6][0-9]") + s.sep, u("SpSeparator"));
        const QStringList parts = TextKit::split(rest, time);
        // No time stamp gives one piece and two separate stamps give three; in both cases only the
        // keyword has been set.
        if (parts.size() != 2) {
            log()->warning(u("Keine Uhrzeit gefunden!"));
        } else {
            const QStringList v = split(parts.at(0), s.sep, u("SpSeparator"));
            const qsizetype n = v.size();
            QStringList address;
            // `pos2` is exclusive here, unlike in `positional`. For the pieces A to E with `pos1`
            // 1 and `pos2` 3 the address is "B C", and the message is E, D, then A, each followed
            // by `msgSep`.
            for (qsizetype i = s.pos1; i < s.pos2 && i < n; ++i)
                address << at(v, i);
            ev.adress = s.pos1 < s.pos2 && s.pos1 < n ? address.join(QLatin1Char(' ')) : u("");
            // From the last piece down to `spPos2`, never below the first piece, then the
            // pieces before the address.
            QString msg;
            for (qsizetype i = n - 1; i >= std::max(s.pos2, 0); --i)
                msg += at(v, i) + s.msgSep;
            for (qsizetype i = 0; i < s.pos1 && i < n; ++i)
                msg += at(v, i) + s.msgSep;
            ev.mMsg = msg;
            ev.msgPart = true;
        }
        log()->finest(u("Beschweig ended: ") + ev.cleanString + u(" S: ") + ev.type + u(" M: ") + ev.mMsg + u(" A: ")
            + ev.adress + u(" G: ") + ev.mGruppe + u(" F") + ev.mFhzg);
    });
}

void DmeFormats::montabaur(Evaluation& ev)
{
    const Settings s = Settings::read();
    guarded(u("Monta"), [&] {
        ev.mMsg = u("");
        startLine(ev, u("Monta started: "), ev.foundType ? u(" foundtype true") : u(" foundtype false"));
        const QStringList p = split(ev.cleanString, s.sep1, u("SpSeparator1"));
        const qsizetype n = p.size();
        // A text of one piece has no parts to cut: it goes out whole, keyword untouched.
        const QString& second = at(p, 1);
        // `pos1` is the index of the address piece and the keyword stands right before it; 0
        // leaves the keyword alone. A `pos1` above the number of pieces fails in `at`, before
        // `endStep`, so `cleanString` stays whole.
        if (s.pos1 > 0)
            ev.type = at(p, s.pos1 - 1);
        log()->finest(u("Monta 2 ") + second + u(" S: ") + ev.type + u(" M: ") + ev.mMsg + u(" A: ") + ev.adress
            + u(" G: ") + ev.mGruppe + u(" F") + ev.mFhzg);

        bool first = true;
        for (qsizetype i = 0; i < n; ++i) {
            if (i == s.pos1 || i == s.pos1 - 1 || p.at(i).isEmpty())
                continue;
            ev.mMsg = first ? p.at(i) : ev.mMsg + s.msgSep + p.at(i);
            first = false;
        }
        // Reached only with `pos1` equal to `n`: the last piece was the keyword and no address
        // piece follows. The message is still sent.
        if (s.pos1 >= n) {
            log()->warning(u("Monta: Position zu groß gewählt: ") + QString::number(s.pos1) + u(" bei Länge: ")
                + QString::number(n));
        } else {
            const QStringList sub = split(at(p, s.pos1), s.sep, u("SpSeparator"));
            for (qsizetype k = 0; k < sub.size(); ++k) {
                if (sub.at(k).isEmpty())
                    continue;
                // `pos2` counts within the address piece, not within the text. With `pos2` 1, "Weg
                // 3", "Ort" and "EG" give the address "Weg 3 Ort " and add "EG" to the message.
                if (k <= s.pos2)
                    ev.mAdress += sub.at(k) + QLatin1Char(' ');
                else
                    ev.mMsg += s.msgSep + sub.at(k);
            }
        }
        endStep(ev, u("Monta ended: "));
    });
}
