#include "WatchEvaluator.h"

#include "mailparse/MailModels.h"
#include "mailparse/LayoutHtml.h"
#include "mailparse/LabelLines.h"
#include "mailparse/MailContext.h"
#include "mailparse/MailLayouts.h"
#include "mailparse/TextLayouts.h"
#include "mailparse/ValueRules.h"

#include "log/Logger.h"

namespace {

const QString kHeading = QStringLiteral("Einsatzmittelliste");

// Model 1: every line is tried, coordinates are not read.
const LabelStyle ilst1Style = [] {
    LabelStyle s;
    s.emptyLinesTried = true;
    s.readsCoordinates = false;
    return s;
}();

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

// Model 7: the table as the mailbox reads it, with more log lines and the watcher's own
// resource list: behind "Transportziel" from the heading on, vehicles into both fields;
// behind the heading, vehicles and groups.
void watcherResources(MailContext& c, qsizetype i, bool trigger)
{
    qsizetype k = i + 1;
    if (trigger) {
        while (k < c.lines.size() && !c.lines.at(k).contains(kHeading))
            ++k;
        if (k >= c.lines.size())
            throw ParseFailure(QStringLiteral("Einsatzmittelliste nach Transportziel nicht gefunden"));
    }
    c.log->fine(QStringLiteral("Starting Transportmittel at ") + QString::number(k));
    readResources(c, k, trigger);
}

const LayoutHtml::LuxStyle luxStyle{true, LayoutHtml::DegreeLog::Traced, &watcherResources};

// The models the watcher reads its own way; 2, 3, 6 and 8 it reads as the mailbox does.
using L = MailLayout::Lines;
const MailLayout ilst1{MailModels::mILST1, L::DropEmptyEnd,
                       [](MailContext& c) {
                           LabelLines::read(c, ilst1Style);
                           return LayoutEnd::Normal;
                       },
                       true};
const MailLayout fixedLines{MailModels::mFESTEZEILE, L::KeepEmptyEnd,
                            [](MailContext& c) {
                                TextLayouts::fixedLines(c, TextLayouts::FixedLineTypes::NoGroupSearchNoPairs);
                                return LayoutEnd::Normal;
                            },
                            true};
const MailLayout luxTable{MailModels::mLUX_TABELLE, L::DropEmptyEnd,
                          [](MailContext& c) { return LayoutHtml::readLuxTable(c, luxStyle); }, false};

const MailLayout* watcherLayout(int model)
{
    switch (model) {
    case MailModels::mILST1:
        return &ilst1;
    case MailModels::mFESTEZEILE:
        return &fixedLines;
    case MailModels::mLUX_TABELLE:
        return &luxTable;
    case MailModels::mDME_NACHRICHT:
    case MailModels::mDME_ALLES:
    case MailModels::mEINE_ZEILE:
    case MailModels::mLUX_ZEILE:
        return MailLayouts::find(model);
    default:
        return nullptr;
    }
}

} // namespace

namespace WatchEvaluator {

void parser(const QString& text, EmailResult& result)
{
    MailLayouts::guarded(text, result, [&](MailContext& c) {
        c.log->fine(QStringLiteral("parser started: ") + text);
        if (text.isNull())
            throw ParseFailure(QStringLiteral("kein Text aus der E-Mail gelesen"));
        MailLayouts::run(c, watcherLayout(c.model));
    });
}

} // namespace WatchEvaluator
