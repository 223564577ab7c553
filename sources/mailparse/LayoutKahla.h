#pragma once
// The attachment layouts: 13 "Kahla" reads the text extracted from the alarm PDF (labelled
// lines, a keyword over two lines, a remarks block up to the list of alerted units); 14
// "Geldern" raises nothing from the text, its alarm comes from the XML attachment
// (GeldernParser).
#include "MailLayouts.h"

namespace LayoutKahla {
LayoutEnd kahla(MailContext& c);   // 13
LayoutEnd geldern(MailContext& c); // 14
}
