#pragma once
// Hand-over from the pager-text path to the dispatch-centre formats. A format cuts keyword,
// address and message out of `ev.cleanString` by the configured separators and positions,
// changes only `ev`, and returns; the caller then runs the pager-text send tail.
#include "alert/Evaluation.h"

namespace DmeFormats {

using Format = void (*)(Evaluation& ev);

// The format for `dmeMode` (0 to 12), or null when none is built for it yet; the caller then
// goes straight on to the send tail.
Format forMode(int dmeMode);

} // namespace DmeFormats
