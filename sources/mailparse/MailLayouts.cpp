#include "MailLayouts.h"

#include "EmailReceive.h"
#include "LabelLines.h"
#include "LayoutHtml.h"
#include "LayoutKahla.h"
#include "LayoutLabelled.h"
#include "TextLayouts.h"

#include "log/Logger.h"
#include "text/TextKit.h"

#include <QRegularExpression>

#include <array>

namespace {

using V = CoordVariant;

// The label-line layouts differ only in these settings.
const LabelStyle ilst1{false, false, false,
                       {{V::Pipe, V::Semicolon, V::Blank, V::Comma, V::Slash, V::Backslash}, true, true}};
const LabelStyle ilst2{true, false, false, {{V::Blank, V::Comma, V::Slash, V::Backslash}, true, false}};
const LabelStyle lkros{false, true, false, {{V::Blank, V::Comma, V::Slash, V::Backslash}, true, true}};
const LabelStyle ilst3{false, false, true,
                       {{V::MapLink, V::Pipe, V::Semicolon, V::Blank, V::Comma, V::Slash, V::Backslash}, true, true}};

template <const LabelStyle& style>
LayoutEnd labelLines(MailContext& c)
{
    LabelLines::read(c, style);
    return LayoutEnd::Normal;
}

template <void (*layout)(MailContext&)>
LayoutEnd toEnd(MailContext& c)
{
    layout(c);
    return LayoutEnd::Normal;
}

// One row per model with a text layout; a model without a row gets the unknown-model warning.
using L = MailLayout::Lines;
const std::array layouts{
    MailLayout{EmailReceive::mILST1, L::DropEmptyEnd, &labelLines<ilst1>, true},
    MailLayout{EmailReceive::mDME_NACHRICHT, L::DropEmptyEnd, &toEnd<TextLayouts::dmeMessage>, false},
    MailLayout{EmailReceive::mDME_ALLES, L::DropEmptyEnd, &toEnd<TextLayouts::dmeWhole>, false},
    MailLayout{EmailReceive::mFESTEZEILE, L::KeepEmptyEnd, &toEnd<TextLayouts::fixedLines>, true},
    MailLayout{EmailReceive::mEINE_ZEILE, L::DropEmptyEnd, &toEnd<TextLayouts::oneLine>, false},
    MailLayout{EmailReceive::mDME_NACHRICHT_ZEILE, L::DropEmptyEnd, &toEnd<TextLayouts::dmeFixedLine>, false},
    MailLayout{EmailReceive::mILST2, L::DropEmptyEnd, &labelLines<ilst2>, true},
    MailLayout{EmailReceive::mLKROS, L::DropEmptyEnd, &labelLines<lkros>, true},
    MailLayout{EmailReceive::mILST3, L::DropEmptyEnd, &labelLines<ilst3>, true},
    MailLayout{EmailReceive::mLUX_TABELLE, L::DropEmptyEnd, &LayoutHtml::luxTable, false},
    MailLayout{EmailReceive::mLUX_ZEILE, L::DropEmptyEnd, &LayoutLabelled::luxLine, false},
    MailLayout{EmailReceive::mERFURT, L::DropEmptyEnd, &LayoutLabelled::erfurt, true},
    MailLayout{EmailReceive::mKARLSRUHE, L::DropEmptyEnd, &LayoutLabelled::karlsruhe, true},
    MailLayout{EmailReceive::mKAHLA, L::DropEmptyEnd, &LayoutKahla::kahla, true},
    MailLayout{EmailReceive::mGELDERN, L::DropEmptyEnd, &LayoutKahla::geldern, false},
    MailLayout{EmailReceive::mSEC, L::Whole, &LayoutHtml::secur, false},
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

} // namespace MailLayouts
