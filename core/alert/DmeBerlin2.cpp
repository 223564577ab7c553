// Berlin 2: a free text with the operation number "E:", the address and the vehicles. The
// address lies between the number and the first vehicle of the list; without a listed vehicle
// a call sign after the house number marks its end.
#include "alert/DmeFormatTools.h"
#include "alert/DmeFormats.h"

#include "base/CodeSearch.h"
#include "base/Core.h"
#include "log/Logger.h"
#include "text/TextKit.h"

using namespace DmeTools;

namespace {

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

// The text after the cut goes into the message, so a text that could not be cut still reaches
// the crew whole.
void keepRest(Evaluation& ev, const QString& rest, const QString& msgSep)
{
    if (TextKit::trim(rest).isEmpty())
        return;
    ev.mMsg = ev.msgPart ? ev.mMsg + msgSep + rest : rest;
    ev.msgPart = true;
}

} // namespace

void DmeFormats::berlin2(Evaluation& ev)
{
    static const QRegularExpression number = fixedPattern("E:[0-9]*");
    // House number, a range of them or "o.Nr.", optional street letters, then the call sign
    // " word digit ". The word is "\S*", which matches what "\S*\-?\S*\S*" does without its
    // cubic backtracking on long words.
    static const QRegularExpression callSign = fixedPattern(
        "((?:([1-9]\\d*\\w?)(?:\\s*\\-?\\s*([1-9]\\d*\\w?))*)|(o\\.\\s?Nr\\.))\\s?\\p{L}*[\\-\\s]?\\p{L}*"
        "(\\s\\S*\\s\\d\\s)");
    const QString msgSep = Core::msgSep.get();

    log()->fine(u("Berlin2"));
    if (ev.cleanString.startsWith(u("ALARM"))) {
        log()->fine(u("B2 prio"));
        ev.cleanString.remove(u("ALARM"));
        ev.priority = true;
    } else {
        ev.priority = false;
    }

    qsizetype e = 0;
    const QRegularExpressionMatch nr = number.match(ev.cleanString);
    if (nr.hasMatch()) {
        log()->fine(u("B2 einsatznummer"));
        e = nr.capturedEnd(0);
        if (!ev.foundType || Core::prioType.get())
            ev.type = ev.cleanString.left(nr.capturedStart(0));
        ev.mMsg = ev.cleanString.left(e);
        ev.msgPart = true;
    }

    bool vehicleFound = false;
    bool cut = false;
    for (const int hit : CodeSearch::all<BinCode>(ev.fahrzeugCodes, ev.cleanString)) {
        const auto& bc = (*ev.fahrzeugCodes)[std::size_t(hit)];
        if (!vehicleFound) {
            log()->fine(u("B2 vehiclefound: ") + bc->code);
            ev.mFhzg = bc->name;
            vehicleFound = true;
        } else {
            log()->fine(u("B2 additional vehicle: ") + bc->code);
            ev.mFhzg += QLatin1Char(',') + bc->name;
        }
        if (cut)
            continue;
        // The address ends where the vehicle first appears after the number; a code that
        // also occurs in the keyword or the number itself is not cut there.
        const qsizetype i = ev.cleanString.indexOf(bc->code, e);
        if (i < 0)
            continue;
        ev.adress = ev.cleanString.mid(e, i - e);
        const QString rest = ev.cleanString.mid(i);
        ev.mMsg = ev.msgPart ? ev.mMsg + msgSep + ev.adress + msgSep + rest : ev.adress + msgSep + rest;
        ev.msgPart = true;
        cut = true;
    }

    if (vehicleFound && !cut) {
        log()->warning(u("Berlin2: Fahrzeug nur vor der Einsatznummer gefunden, Text ungeteilt."));
        keepRest(ev, ev.cleanString.mid(e), msgSep);
    } else if (!vehicleFound) {
        ev.cleanString = ev.cleanString.mid(e);
        log()->fine(u("B2 !vehicleFound") + ev.cleanString + u(" mM: ") + ev.mMsg);
        // find() logs a search that hits the engine's limit; it counts as not found.
        if (TextKit::find(callSign, ev.cleanString)) {
            const QRegularExpressionMatch m = callSign.match(ev.cleanString);
            const QString g = m.captured(5);
            log()->fine(u("B2 fallback found! ") + g);
            ev.adress = ev.cleanString.left(m.capturedEnd(0) - g.size());
            const QString rest = ev.cleanString.mid(m.capturedEnd(0));
            ev.mMsg = ev.msgPart ? ev.mMsg + msgSep + g + msgSep + rest : g + msgSep + rest;
            ev.msgPart = true;
        } else {
            log()->warning(u("Berlin2: Fahrzeug weder hinterlegt noch so gefunden!"));
            if (ev.msgPart)
                keepRest(ev, ev.cleanString, msgSep);
        }
    }

    for (const QString& marker : {u("o.Nr."), u("o. Nr.")}) {
        if (ev.adress.contains(marker)) {
            ev.adress.remove(marker);
            ev.mMsg += msgSep + u("ohne H.Nummer");
        }
    }
    log()->fine(u("B2 done: T: ") + ev.type + u(" M: ") + ev.mMsg + u(" A: ") + ev.adress);
}
