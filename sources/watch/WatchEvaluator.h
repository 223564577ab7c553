#pragma once
// The folder watcher's evaluator: the layouts 1, 2, 3, 4, 6, 7 and 8 only. It runs the mailbox
// evaluator's layouts and tells them where the watcher reads differently (every line tried and
// no coordinates in 1, fewer types in 4, more log lines in 7); only its resource list of
// Lux Tabelle is its own.
#include "mailparse/EmailResult.h"

#include <QString>

namespace WatchEvaluator {
// Evaluates one mail text by `emailModell`; never throws (a failure is logged as the mailbox
// evaluator does and ends the call). A null text (none could be extracted) takes that path.
void parser(const QString& text, EmailResult& result);
}
