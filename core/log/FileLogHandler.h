#pragma once
// Writes every record to a log file named by a pattern: "%u" is the smallest number whose file
// no other running instance holds, "%g" the generation (always 0: one file, no size limit),
// "%%" a percent sign. The file is started empty at each open and stays open; every record is
// flushed at once so that a crash keeps the lines before it.
#include "log/InstanceLock.h"
#include "log/LogHandler.h"

#include <QFile>
#include <QString>

#include <memory>
#include <mutex>

class FileLogHandler : public LogHandler {
public:
    enum class FailureKind { None, Io, Permission };
    struct Failure {
        FailureKind kind = FailureKind::None;
        QString description;
    };

    // Opens the first free file of `pattern` (relative names are taken from the working
    // directory). On failure returns null and fills `failure`.
    static std::shared_ptr<FileLogHandler> open(const QString& pattern, Failure* failure, int maxUnits = 100);

    ~FileLogHandler() override;

    void publish(const LogRecord& record) override;
    void flush() override;
    void close() override;

    const QString& fileName() const { return m_fileName; }
    int unit() const { return m_unit; }

    // The pattern with its placeholders replaced.
    static QString fileNameFor(const QString& pattern, int unit, int generation);

private:
    FileLogHandler() = default;

    std::mutex m_mutex;
    QFile m_file;
    InstanceLock m_lock;
    QString m_fileName;
    int m_unit = -1;
};
