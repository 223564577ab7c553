#pragma once
// Turns one record into the text a handler writes.
#include "log/LogRecord.h"

#include <QString>

class LogFormatter {
public:
    virtual ~LogFormatter() = default;
    virtual QString format(const LogRecord& record) = 0;
};
