#pragma once
// A text shared by threads: guarded, handed out as a copy.
#include <QString>

#include <mutex>

class SharedText {
public:
    SharedText() = default;
    explicit SharedText(QString initial) : m_value(std::move(initial)) {}
    QString get() const
    {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(const QString& v)
    {
        std::lock_guard lock(m_mutex);
        m_value = v;
    }
    operator QString() const { return get(); }

private:
    mutable std::mutex m_mutex;
    QString m_value;
};
