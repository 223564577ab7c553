#pragma once
// Named loggers with the seven levels of the station's log. Any thread may log at any time.
// Messages are plain texts: they are never used as format strings.
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

enum class Level : int {
    All = -2147483647 - 1,
    Finest = 300,
    Finer = 400,
    Fine = 500,
    Config = 700,
    Info = 800,
    Warning = 900,
    Severe = 1000,
    Off = 2147483647,
};

QString levelName(Level level);

struct LogRecord {
    Level level;
    QString loggerName;
    QString message;
    qint64 millis; // since the epoch
    QString thrown; // description of an attached failure, may be empty
};

class LogHandler {
public:
    virtual ~LogHandler() = default;
    virtual void publish(const LogRecord& record) = 0;
    virtual void flush() {}
    virtual void close() {}
};

class Logger {
public:
    // The one logger of that name, made on first request; lives until the process ends.
    static Logger* getLogger(const QString& name);

    const QString& name() const { return m_name; }
    void setLevel(Level level);
    Level level() const;
    bool isLoggable(Level level) const;
    void addHandler(std::shared_ptr<LogHandler> handler);
    void removeHandler(const std::shared_ptr<LogHandler>& handler);
    std::vector<std::shared_ptr<LogHandler>> handlers() const;

    void log(Level level, const QString& message, const QString& thrown = QString());
    void severe(const QString& m) { log(Level::Severe, m); }
    void warning(const QString& m) { log(Level::Warning, m); }
    void info(const QString& m) { log(Level::Info, m); }
    void config(const QString& m) { log(Level::Config, m); }
    void fine(const QString& m) { log(Level::Fine, m); }
    void finer(const QString& m) { log(Level::Finer, m); }
    void finest(const QString& m) { log(Level::Finest, m); }

    explicit Logger(QString name);

private:
    QString m_name;
    mutable std::mutex m_mutex;
    Level m_level = Level::Info;
    std::vector<std::shared_ptr<LogHandler>> m_handlers;
};
