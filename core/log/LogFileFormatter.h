#pragma once
// The log file's line: "yyyy-MM-dd HH:mm:ss.zzz LEVEL logger: message", local time; an attached
// failure follows on its own line, indented.
#include "log/LogFormatter.h"

class LogFileFormatter : public LogFormatter {
public:
    QString format(const LogRecord& record) override;
};
