#pragma once
// The console line: "dd.MM. HH:mm:ss - LEVEL: message" and one line feed, local time.
// A failure attached to the record is not printed. Safe for concurrent use: each time stamp is
// formatted on its own.
#include "log/LogFormatter.h"

#include <QString>

class EreignisFormatter : public LogFormatter {
public:
    static const QString dateFormat; // "dd.MM. HH:mm:ss"

    QString format(const LogRecord& record) override;
};
