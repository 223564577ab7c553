#pragma once
// The labelled line layouts: 8 "Lux Zeile" (label line, value on the next line, coordinates in
// degrees on the label line), 9 "Erfurt" (value behind the label, or on the next line for a
// word marked "+1!") and 11 "Karlsruhe" (label anywhere in the line, a remarks block up to the
// dispatch centre's closing line). 9 and 11 use the standard value rules with the differences
// each names; 8 has its own.
#include "MailLayouts.h"

namespace LayoutLabelled {
LayoutEnd luxLine(MailContext& c);   // 8
LayoutEnd erfurt(MailContext& c);    // 9
LayoutEnd karlsruhe(MailContext& c); // 11
}
