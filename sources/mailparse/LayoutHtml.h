#pragma once
// The HTML layouts: 7 "Lux Tabelle" reads the HTML source lines (a label cell, the value cell
// on the next line), 16 "Secur" reads the texts of the document's "font" elements as label and
// value pairs. Both end at the dispatch centre's list of alerted resources
// ("Einsatzmittelliste"), whose entries are matched against the groups.
#include "MailLayouts.h"

namespace LayoutHtml {
LayoutEnd luxTable(MailContext& c); // 7, on c.lines
LayoutEnd secur(MailContext& c);    // 16, on c.text

// Traced also logs the value without blanks and each of its digit runs.
enum class DegreeLog { Plain, Traced };

// How a reader of Lux Tabelle differs from the mailbox's: the folder watcher logs more and
// reads the resource list its own way.
struct LuxStyle {
    bool logCleaned = false; // each line logged again once its cell markup is gone
    DegreeLog degrees = DegreeLog::Plain;
    // Reads the resource list when line `i` holds "Transportziel" (`trigger`) or the heading;
    // the call ends after it. Null: the mailbox's reading.
    void (*resources)(MailContext& c, qsizetype i, bool trigger) = nullptr;
};
LayoutEnd readLuxTable(MailContext& c, const LuxStyle& style);

// The pieces of Lux Tabelle the folder watcher's resource list uses as well.

// The label or value cell of a source line without its opening tag.
QString withoutCell(const QString& line);
// Keyword, address and message values.
QString cleanText(QString v, const QString& sep);
// Whole group and vehicle values: no white space at all.
QString cleanList(QString v, const QString& sep);
// Degrees, minutes and seconds out of the digits of a label line such as «Lat: 51°30'15''»
// into mLat or mLong. Each digit run is read two digits at a time, so a lone last digit
// («7°5'») has no partner and fails.
void luxDegrees(MailContext& c, const SearchCode& sc, const QString& line, DegreeLog log);
// One search word on its value line j (already cleaned). Returns the line the loop goes on
// behind: j, or i for the coordinate types, whose value stands on the label line.
qsizetype luxValue(MailContext& c, const SearchCode& sc, qsizetype i, qsizetype j,
                   DegreeLog log = DegreeLog::Plain);
}
