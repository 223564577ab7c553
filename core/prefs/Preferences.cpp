/*
 * Converts between typed values and the texts that the derived class's get and put handle. The
 * getters ask for a null text as default to notice an absent key.
 */
#include "prefs/Preferences.h"

#include "text/TextKit.h"

bool Preferences::getBoolean(const QString& key, bool def)
{
    const QString v = get(key, QString());
    if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    // Reached for an absent key too, whose null text equals neither word.
    return def;
}

int Preferences::getInt(const QString& key, int def)
{
    const QString v = get(key, QString());
    if (v.isNull())
        return def;
    return TextKit::parseInt(v).value_or(def);
}

void Preferences::putBoolean(const QString& key, bool value)
{
    put(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void Preferences::putInt(const QString& key, int value)
{
    put(key, QString::number(value));
}
