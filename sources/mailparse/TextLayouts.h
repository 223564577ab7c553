#pragma once
// The layouts that need no label lines: the message-only ones (2, 3), the fixed line numbers
// (4, 10) and all fields on one line (6). Each sets the alert for every mail it reads.
#include "MailContext.h"

namespace TextLayouts {
void dmeMessage(MailContext& c);    // 2 "DME nur E.Nachricht"
void dmeWhole(MailContext& c);      // 3 "DME ganze E-Mail"
void fixedLines(MailContext& c);    // 4 "Feste Zeilen"
// The folder watcher's 4 reads neither group search nor coordinate pairs (logged as not
// implemented).
enum class FixedLineTypes { All, NoGroupSearchNoPairs };
void fixedLines(MailContext& c, FixedLineTypes types);
void oneLine(MailContext& c);       // 6 "Eine Zeile"
void dmeFixedLine(MailContext& c);  // 10 "DME Feste Zeile"
}
