#include "WatchEvaluator.h"

#include "mailparse/MailModels.h"
#include "mailparse/LayoutHtml.h"
#include "mailparse/LayoutKit.h"
#include "mailparse/LayoutLabelled.h"
#include "mailparse/MailContext.h"
#include "mailparse/MailLayouts.h"
#include "mailparse/TextLayouts.h"
#include "mailparse/ValueRules.h"

#include "log/Logger.h"

namespace {

const QString kHeading = QStringLiteral("Einsatzmittelliste");

// ---- model 1: every line is tried, coordinates are not read ----

void ilst1(MailContext& c)
{
    if (c.allEmails) {
        c.r.alert = true;
        c.log->fine(QStringLiteral("AllEmails = true => alert = true!"));
    }
    const CoordRule noCoords;
    for (const QString& line : std::as_const(c.lines)) {
        c.log->finest(line);
        for (const auto& sc : c.searchWords) {
            if (!line.startsWith(sc->code, Qt::CaseSensitive))
                continue;
            if (sc->type >= SearchCode::scSTICHWORT && sc->type <= SearchCode::scFAHRZEUG_GANZ)
                ValueRules::applyStandard(c, *sc, line, ValueRules::withoutCode(line, sc->code), noCoords);
        }
    }
}

// ---- model 7 "Lux Tabelle" ----

// The dispatch centre's resource list from line `k` on: vehicles whose code a line starts with,
// and (unless `vehiclesAsGroups`) groups whose code it contains.
void readResources(MailContext& c, qsizetype k, bool vehiclesAsGroups)
{
    for (; k < c.lines.size(); ++k) {
        c.lines[k] = LayoutHtml::withoutCell(c.lines.at(k));
        const QString& line = c.lines.at(k);
        c.log->finest(line);
        for (const auto& v : c.vehicles) {
            if (!line.startsWith(v->code, Qt::CaseSensitive))
                continue;
            ValueRules::joinName(c.r.mFhzg, v->name);
            if (vehiclesAsGroups)
                ValueRules::joinName(c.r.mGruppe, v->name);
        }
        if (vehiclesAsGroups)
            continue;
        for (const auto& g : c.groups)
            if (line.contains(g->code, Qt::CaseSensitive))
                ValueRules::joinName(c.r.mGruppe, g->name);
    }
}

LayoutEnd luxTable(MailContext& c)
{
    c.log->fine(QStringLiteral("mLux T"));
    qsizetype i = 0;
    while (i < c.lines.size()) {
        qsizetype j = i;
        c.log->finest(c.lines.at(i));
        c.lines[i] = LayoutHtml::withoutCell(c.lines.at(i));
        c.log->fine(c.lines.at(i));
        for (const auto& sc : c.searchWords) {
            if (!c.lines.at(i).contains(sc->code, Qt::CaseSensitive))
                continue;
            c.r.alert = true;
            j = i + 1;
            c.lines[j] = LayoutHtml::withoutCell(LayoutKit::at(c.lines, j));
            c.log->finest(c.lines.at(j));
            c.log->fine(QStringLiteral("Lux: ") + QString::number(i) + QStringLiteral(" sc: ") + sc->code
                        + QStringLiteral(" type: ") + QString::number(sc->type) + QStringLiteral(" line +1: ")
                        + c.lines.at(j));
            j = LayoutHtml::luxValue(c, *sc, i, j, LayoutHtml::DegreeLog::Traced);
            if (sc->type != SearchCode::scGRUPPE_GANZ && sc->type != SearchCode::scFAHRZEUG_GANZ)
                break;
        }
        const QString& line = c.lines.at(i);
        if (line.contains(QStringLiteral("Transportziel"))) {
            c.log->warning(QStringLiteral("Transportziel gefunden, überspringe Auswertung bis Einsatzmittel."));
            qsizetype k = i + 1;
            while (k < c.lines.size() && !c.lines.at(k).contains(kHeading))
                ++k;
            if (k >= c.lines.size())
                throw ParseFailure(QStringLiteral("Einsatzmittelliste nach Transportziel nicht gefunden"));
            c.log->fine(QStringLiteral("Starting Transportmittel at ") + QString::number(k));
            readResources(c, k, true);
            return LayoutEnd::Early;
        }
        if (line.contains(kHeading)) {
            c.log->fine(QStringLiteral("Starting Transportmittel at ") + QString::number(i + 1));
            readResources(c, i + 1, false);
            return LayoutEnd::Early;
        }
        i = j + 1;
    }
    return LayoutEnd::Normal;
}

} // namespace

namespace WatchEvaluator {

void parser(const QString& text, EmailResult& result)
{
    MailLayouts::guarded(text, result, [&](MailContext& c) {
        c.log->fine(QStringLiteral("parser started: ") + text);
        if (text.isNull())
            throw ParseFailure(QStringLiteral("kein Text aus der E-Mail gelesen"));
        const auto lines = c.model == MailModels::mFESTEZEILE ? MailLayout::Lines::KeepEmptyEnd
                                                                 : MailLayout::Lines::DropEmptyEnd;
        c.lines = MailLayouts::splitLines(text, lines);
        switch (c.model) {
        case MailModels::mILST1:
            ilst1(c);
            ValueRules::wholeTextSearch(c);
            break;
        case MailModels::mDME_NACHRICHT:
            TextLayouts::dmeMessage(c);
            break;
        case MailModels::mDME_ALLES:
            TextLayouts::dmeWhole(c);
            break;
        case MailModels::mFESTEZEILE:
            TextLayouts::fixedLines(c, TextLayouts::FixedLineTypes::NoGroupSearchNoPairs);
            ValueRules::wholeTextSearch(c);
            break;
        case MailModels::mEINE_ZEILE:
            TextLayouts::oneLine(c);
            break;
        case MailModels::mLUX_TABELLE:
            if (luxTable(c) == LayoutEnd::Early)
                return;
            break;
        case MailModels::mLUX_ZEILE:
            if (LayoutLabelled::luxLine(c) == LayoutEnd::Early)
                return;
            break;
        default:
            c.log->warning(QStringLiteral("Konnte E-Mail nicht Auswerten, da Auswertungsmodell unbekannt: ")
                           + QString::number(c.model));
            break;
        }
        ValueRules::utmStep(c);
    });
}

} // namespace WatchEvaluator
