#pragma once
// The folder watcher's own copy of the e-mail evaluator: the layouts 1, 2, 3, 4, 6, 7 and 8,
// filling the watcher's result. It shares the mailbox evaluator's value rules and layouts where
// they agree; where the watcher reads differently (every line tried in 1, no coordinates in 1,
// fewer types in 4, the resource list and extra log lines in 7) the copy is here.
#include "mailparse/EmailResult.h"

#include <QString>

namespace WatchEvaluator {
// Evaluates one mail text by `emailModell`; never throws (a failure is logged as the mailbox
// evaluator does and ends the call). A null text (none could be extracted) takes that path.
void parser(const QString& text, EmailResult& result);
}
