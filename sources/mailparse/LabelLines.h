#pragma once
// The label-line loop: each line (or each "<br>" piece of a line) that starts with a search
// word's code feeds that word's field by the standard value rules. What differs per layout is
// the style below.
#include "MailContext.h"
#include "ValueRules.h"

struct LabelStyle {
    bool trimmedMatch = false;        // the trimmed line must start with the code (value still untrimmed)
    bool messageContinuation = false; // unlabelled lines after a message line continue the message
    bool brPieces = false;            // lines carry several label lines joined by "<br>"
    CoordRule coords;
    bool emptyLinesTried = false;     // empty lines are tried like any other, not skipped (folder watcher)
    bool readsCoordinates = true;     // false: latitude, longitude and pairs are ignored (folder watcher)
};

namespace LabelLines {
void read(MailContext& c, const LabelStyle& style);
// One label line: every search word whose code it starts with, in list order. Returns whether
// any matched; `continuation` is set by a message word and cleared by any other known type.
bool readLine(MailContext& c, const LabelStyle& style, const QString& line, bool& continuation);
}
