/*
 * Picks the row for the configured model from a table and drives one evaluation with it. The text
 * is cut into lines, the row's function fills the result, and then the whole-text search and the
 * UTM step follow unless the layout ended early. Exceptions from any of these steps are stopped in
 * evaluate and searchAllover, so whatever was already written to the result stays there.
 */
#include "MailLayouts.h"

#include "MailModels.h"
#include "ValueRules.h"
#include "LabelLines.h"
#include "LayoutHtml.h"
#include "LayoutKahla.h"
#include "LayoutLabelled.h"
#include "TextLayouts.h"

#include "base/Core.h"
#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

#include <array>
#include <exception>

namespace {

using V = CoordVariant;

// The label-line layouts differ only in these settings.
const LabelStyle ilst1{false, false, false,
                       {{V::Pipe, V::Semicolon, V::Blank, V::Comma, V::Slash, V::Backslash}, true, true}};
const LabelStyle ilst2{true, false, false, {{V::Blank, V::Comma, V::Slash, V::Backslash}, true, false}};
const LabelStyle lkros{false, true, false, {{V::Blank, V::Comma, V::Slash, V::Backslash}, true, true}};
// MapLink stands first because coordinatePair takes the first variant that fits. The closing tags
// of a link contain slashes, so Slash would cut the link apart if it were tried earlier.
const LabelStyle ilst3{false, false, true,
                       {{V::MapLink, V::Pipe, V::Semicolon, V::Blank, V::Comma, V::Slash, V::Backslash}, true, true}};

// The style is a template argument so that each one yields a plain function with the signature the
// table stores; a lambda capturing the style would not convert to that pointer.
template <const LabelStyle& style>
LayoutEnd labelLines(MailContext& c)
{
    LabelLines::read(c, style);
    return LayoutEnd::Normal;
}

// Adapts layouts that return nothing. The parameter type also selects the one-argument overload of
// fixedLines, the one that reads all its line types.
template <void (*layout)(MailContext&)>
LayoutEnd toEnd(MailContext& c)
{
    layout(c);
    return LayoutEnd::Normal;
}

// One row per model with a text layout; a model without a row gets the unknown-model warning.
using L = MailLayout::Lines;
// The order of the rows does not matter, since each model has one row at most. mDME_BETREFF has
// none, so find returns null for it.
const std::array layouts{
    MailLayout{MailModels::mILST1, L::DropEmptyEnd, &labelLines<ilst1>, true},
    MailLayout{MailModels::mDME_NACHRICHT, L::DropEmptyEnd, &toEnd<TextLayouts::dmeMessage>, false},
    MailLayout{MailModels::mDME_ALLES, L::DropEmptyEnd, &toEnd<TextLayouts::dmeWhole>, false},
    MailLayout{MailModels::mFESTEZEILE, L::KeepEmptyEnd, &toEnd<TextLayouts::fixedLines>, true},
    MailLayout{MailModels::mEINE_ZEILE, L::DropEmptyEnd, &toEnd<TextLayouts::oneLine>, false},
    MailLayout{MailModels::mDME_NACHRICHT_ZEILE, L::DropEmptyEnd, &toEnd<TextLayouts::dmeFixedLine>, false},
    MailLayout{MailModels::mILST2, L::DropEmptyEnd, &labelLines<ilst2>, true},
    MailLayout{MailModels::mLKROS, L::DropEmptyEnd, &labelLines<lkros>, true},
    MailLayout{MailModels::mILST3, L::DropEmptyEnd, &labelLines<ilst3>, true},
    MailLayout{MailModels::mLUX_TABELLE, L::DropEmptyEnd, &LayoutHtml::luxTable, false},
    MailLayout{MailModels::mLUX_ZEILE, L::DropEmptyEnd, &LayoutLabelled::luxLine, false},
    MailLayout{MailModels::mERFURT, L::DropEmptyEnd, &LayoutLabelled::erfurt, true},
    MailLayout{MailModels::mKARLSRUHE, L::DropEmptyEnd, &LayoutLabelled::karlsruhe, true},
    MailLayout{MailModels::mKAHLA, L::DropEmptyEnd, &LayoutKahla::kahla, true},
    MailLayout{MailModels::mGELDERN, L::DropEmptyEnd, &LayoutKahla::geldern, false},
    MailLayout{MailModels::mSEC, L::Whole, &LayoutHtml::secur, false},
};

} // namespace

namespace MailLayouts {

void logFailure(const QString& description)
{
    Core::logger()->fine(QStringLiteral("Parser ") + description);
    Core::logger()->warning(QStringLiteral("Parser:") + description);
}

const MailLayout* find(int model)
{
    for (const MailLayout& layout : layouts)
        if (layout.model == model)
            return &layout;
    return nullptr;
}

QStringList splitLines(const QString& text, MailLayout::Lines how)
{
    static thread_local const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    switch (how) {
    case MailLayout::Lines::Whole:
        return {};
    case MailLayout::Lines::DropEmptyEnd:
        return TextKit::split(text, breaks);
    case MailLayout::Lines::KeepEmptyEnd:
        return TextKit::split(text, breaks, -1);
    }
    return {};
}

void run(MailContext& c, const MailLayout* layout)
{
    if (layout) {
        c.lines = splitLines(c.text, layout->lines);
        // An early end skips the UTM step as well as the search.
        if (layout->read(c) == LayoutEnd::Early)
            return;
        // Has to follow the layout, because it fills groups and vehicles only where the layout
        // left them empty.
        if (layout->wholeTextSearch)
            ValueRules::wholeTextSearch(c);
    } else {
        c.log->warning(QStringLiteral("Konnte E-Mail nicht Auswerten, da Auswertungsmodell unbekannt: ")
                       + QString::number(c.model));
    }
    // Comes last because it converts the coordinates the layout stored and throws when they are
    // not numbers; everything else is in the result by then.
    ValueRules::utmStep(c);
}

void evaluate(const QString& text, EmailResult& result)
{
    guarded(text, result, [&](MailContext& c) {
        c.log->finest(QString::number(c.model) + QStringLiteral(" parser started: ") + text);
        run(c, find(c.model));
    });
}

void searchAllover(const QString& text, EmailResult& result)
{
    // Needs no clause for ParseFailure, as wholeTextSearch raises none. The lines stay empty here
    // and no UTM step follows.
    try {
        MailContext c(text, result);
        ValueRules::wholeTextSearch(c);
    } catch (const std::exception& e) {
        logFailure(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logFailure(QStringLiteral("unbekannter Fehler"));
    }
}

} // namespace MailLayouts
