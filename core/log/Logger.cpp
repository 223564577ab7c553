#include "log/Logger.h"

#include <QDateTime>
#include <QHash>

#include <cstdio>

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

Logger* Logger::getLogger(const QString& name)
{
    static std::mutex registryMutex;
    static auto* registry = new QHash<QString, Logger*>(); // never freed: loggers outlive every thread
    std::lock_guard lock(registryMutex);
    auto it = registry->find(name);
    if (it != registry->end())
        return it.value();
    auto* logger = new Logger(name);
    registry->insert(name, logger);
    return logger;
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

bool Logger::isLoggable(Level level) const
{
    return static_cast<int>(level) >= static_cast<int>(this->level()) && level != Level::Off;
}

void Logger::addHandler(std::shared_ptr<LogHandler> handler)
{
    std::lock_guard lock(m_mutex);
    m_handlers.push_back(std::move(handler));
}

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

void Logger::log(Level level, const QString& message, const QString& thrown)
{
    if (!isLoggable(level))
        return;
    LogRecord record{level, m_name, message, QDateTime::currentMSecsSinceEpoch(), thrown};
    const auto hs = handlers();
    if (hs.empty()) {
        // Placeholder until the log set-up attaches handlers.
        const QByteArray line = (levelName(level) + QStringLiteral(": ") + message + QLatin1Char('\n')).toLocal8Bit();
        std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stderr);
        return;
    }
    for (const auto& h : hs)
        h->publish(record);
}
