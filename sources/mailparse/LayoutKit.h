#pragma once
// Small pieces the line and element layouts share: a checked entry access that takes the
// evaluator's failure path, and degrees, minutes and seconds as decimal degrees.
#include "MailContext.h"

#include "text/TextKit.h"

#include <QStringList>

namespace LayoutKit {

// Entry `i`; a layout that reaches beyond the last line or element ends the call.
inline const QString& at(const QStringList& entries, qsizetype i)
{
    if (i < 0 || i >= entries.size())
        throw ParseFailure(QStringLiteral("Eintrag ") + QString::number(i) + QStringLiteral(" fehlt, nur ")
                           + QString::number(entries.size()) + QStringLiteral(" vorhanden"));
    return entries.at(i);
}

// degrees + (minutes * 60 + seconds) / 3600 as the shortest decimal text.
inline QString degrees(int deg, int min, int sec)
{
    return TextKit::doubleToString(double(deg) + (double(min) * 60.0 + double(sec)) / 3600.0);
}

} // namespace LayoutKit
