/*
 * Keeps one logger per name in a process-wide table and passes each accepted record to that
 * logger's handlers, then to the root's. The registry mutex guards the table, while a mutex in
 * each logger guards its level, handler list and parent switch. Logging works on copies of the
 * handler lists, so no logger lock is held while a handler runs. The root starts with a plain
 * standard error handler, which stays in use until its handlers are replaced.
 */
#include "log/Logger.h"

#include "log/ConsoleStream.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>

namespace {

// What the default handlers do before the log set-up: one plain line on standard error.
class StartupStderrHandler : public LogHandler {
public:
    void publish(const LogRecord& record) override
    {
        if (!isLoggable(record))
            return;
        const QString message = record.message.isNull() ? QStringLiteral("null") : record.message;
        ConsoleStream::writeLine(stderr, (levelName(record.level) + QStringLiteral(": ") + message
                                             + QLatin1Char('\n')).toLocal8Bit());
    }
};

std::mutex& registryMutex()
{
    static std::mutex m;
    return m;
}

QHash<QString, Logger*>& registry()
{
    static auto* r = new QHash<QString, Logger*>(); // never freed: loggers outlive every thread
    return *r;
}

} // namespace

QString levelName(Level level)
{
    switch (level) {
    case Level::Severe: return QStringLiteral("SEVERE");
    case Level::Warning: return QStringLiteral("WARNING");
    case Level::Info: return QStringLiteral("INFO");
    case Level::Config: return QStringLiteral("CONFIG");
    case Level::Fine: return QStringLiteral("FINE");
    case Level::Finer: return QStringLiteral("FINER");
    case Level::Finest: return QStringLiteral("FINEST");
    case Level::All: return QStringLiteral("ALL");
    case Level::Off: return QStringLiteral("OFF");
    }
    return QString::number(static_cast<int>(level));
}

Logger::Logger(QString name)
    : m_name(std::move(name))
{
}

// The lock spans both lookup and insert, so two threads asking for a new name at once get the same
// pointer.
Logger* Logger::getLogger(const QString& name)
{
    std::lock_guard lock(registryMutex());
    auto it = registry().find(name);
    if (it != registry().end())
        return it.value();
    auto* logger = new Logger(name);
    // The root has no parent to pass records to. Its fields are set without m_mutex because no
    // other thread can reach the object before the insert.
    if (name.isEmpty()) {
        logger->m_useParentHandlers = false;
        logger->m_handlers.push_back(std::make_shared<StartupStderrHandler>());
    }
    registry().insert(name, logger);
    return logger;
}

Logger* Logger::root()
{
    static Logger* const r = getLogger(QString());
    return r;
}

void Logger::setLevel(Level level)
{
    std::lock_guard lock(m_mutex);
    m_level = level;
}

Level Logger::level() const
{
    std::lock_guard lock(m_mutex);
    return m_level;
}

// Takes m_mutex through level(), so it must not be called with that mutex held: std::mutex is not
// recursive.
bool Logger::isLoggable(Level level) const
{
    return level != Level::Off && atOrAbove(level, this->level());
}

void Logger::addHandler(std::shared_ptr<LogHandler> handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers.push_back(std::move(handler));
}

// Compares pointers and drops each entry for this handler, even if it was added twice; an unknown
// handler changes nothing.
void Logger::removeHandler(const std::shared_ptr<LogHandler>& handler)
{
    std::lock_guard lock(m_mutex);
    std::erase(m_handlers, handler);
}

std::vector<std::shared_ptr<LogHandler>> Logger::handlers() const
{
    std::lock_guard lock(m_mutex);
    return m_handlers;
}

void Logger::setHandlers(std::vector<std::shared_ptr<LogHandler>> handlers)
{
    std::lock_guard lock(m_mutex);
    m_handlers = std::move(handlers);
}

void Logger::setUseParentHandlers(bool use)
{
    std::lock_guard lock(m_mutex);
    m_useParentHandlers = use;
}

bool Logger::useParentHandlers() const
{
    std::lock_guard lock(m_mutex);
    return m_useParentHandlers;
}

// Only this logger's own level is tested; the root's level does not filter records that arrive
// from other loggers.
void Logger::log(Level level, const QString& message, const QString& thrown)
{
    if (!isLoggable(level))
        return;
    const LogRecord record{level, m_name, message, QDateTime::currentMSecsSinceEpoch(), thrown};
    // The copied shared pointers keep a handler alive if another thread removes it meanwhile; it
    // may still get this record.
    const auto own = handlers();
    auto deliver = [&record](const std::shared_ptr<LogHandler>& h) {
        try {
            h->publish(record);
        } catch (...) {
            // A handler must never take the caller down with it; the record is lost.
        }
    };
    for (const auto& h : own)
        deliver(h);
    if (this == root() || !useParentHandlers())
        return;
    // With own handlers A and B and root handlers B and C, A and B are served above and only C
    // here.
    for (const auto& h : root()->handlers()) {
        if (std::find(own.begin(), own.end(), h) == own.end())
            deliver(h);
    }
}
