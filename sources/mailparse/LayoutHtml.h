#pragma once
// The HTML layouts: 7 "Lux Tabelle" reads the HTML source lines (a label cell, the value cell
// on the next line), 16 "Secur" reads the texts of the document's "font" elements as label and
// value pairs. Both end at the dispatch centre's list of alerted resources
// ("Einsatzmittelliste"), whose entries are matched against the groups.
#include "MailLayouts.h"

namespace LayoutHtml {
LayoutEnd luxTable(MailContext& c); // 7, on c.lines
LayoutEnd secur(MailContext& c);    // 16, on c.text
}
