#pragma once
// The text form of "settings.txt": key=value lines in ISO 8859-1, the escapes of the classic
// properties file (\t \n \r \f, "\=", "\:", "\#", "\!", "\ ", "\\" and \uXXXX), comment lines,
// continuation lines. Files written by the standard Java properties writer read the same.
#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <map>

namespace PropertiesFormat {

using Table = std::map<QString, QString>; // sorted by UTF-16 units: written in a stable order

// Reads every key line; a later line of the same key wins. False (with `error`) for a
// malformed \u escape, which makes the whole text unreadable.
bool parse(const QByteArray& bytes, Table* table, QString* error);

// "#<comment>", "#<time stamp>", then one line per key, each ended by `eol`.
QByteArray write(const Table& table, const QString& comment, const QDateTime& when, const char* eol);

// A key or value with the writer's escapes; units outside 0x20..0x7E as \uXXXX, upper case.
QString escape(const QString& text, bool isKey);

// "Fri Dec 18 23:01:59 UTC 2026" in the local time zone.
QString timeStamp(const QDateTime& when);

// The platform's line separator.
const char* lineSeparator();

} // namespace PropertiesFormat
