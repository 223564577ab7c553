#pragma once
// Named loggers with the seven levels of the station's log. Any thread may log at any time.
// Messages are plain texts: they are never used as format strings.
//
// A logger hands each record to its own handlers and then to the default handlers (those of
// the root logger, the one with the empty name), unless told not to. A handler attached both to
// a logger and to the root gets the record once, so no line is written twice. Until the log
// set-up installs its handlers, the default handler writes "LEVEL: message" to standard error.
#include "log/LogHandler.h"
#include "log/LogRecord.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

class Logger {
public:
    // The one logger of that name, made on first request; lives until the process ends.
    static Logger* getLogger(const QString& name);
    // The root logger: its handlers are the default handlers of every logger.
    static Logger* root();

    const QString& name() const { return m_name; }
    void setLevel(Level level);
    Level level() const;
    bool isLoggable(Level level) const;
    void addHandler(std::shared_ptr<LogHandler> handler);
    void removeHandler(const std::shared_ptr<LogHandler>& handler);
    std::vector<std::shared_ptr<LogHandler>> handlers() const;
    // Replaces all handlers at once (used to swap the default handlers without a gap).
    void setHandlers(std::vector<std::shared_ptr<LogHandler>> handlers);
    void setUseParentHandlers(bool use);
    bool useParentHandlers() const;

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
    bool m_useParentHandlers = true;
    std::vector<std::shared_ptr<LogHandler>> m_handlers;
};
