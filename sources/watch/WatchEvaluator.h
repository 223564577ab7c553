#pragma once
// The folder watcher's own copy of the e-mail evaluator: the layouts 1, 2, 3, 4, 6, 7 and 8,
// filling the watcher's result. It runs the mailbox evaluator's value rules and layouts, telling
// them where the watcher reads differently (fewer types in 4, extra degree log lines in 7);
// what only the watcher does (every line tried and no coordinates in 1, its walk through the
// table and resource list in 7) is here.
#include "mailparse/EmailResult.h"

#include <QString>

namespace WatchEvaluator {
// Evaluates one mail text by `emailModell`; never throws (a failure is logged as the mailbox
// evaluator does and ends the call). A null text (none could be extracted) takes that path.
void parser(const QString& text, EmailResult& result);
}
