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
    void set(const QString& v) { assign(v); }
    // Sets the text; true when it differs from the one before (a null text differs from "").
    bool assign(const QString& v)
    {
        std::lock_guard lock(m_mutex);
        if (m_value == v && m_value.isNull() == v.isNull())
            return false;
        m_value = v;
        return true;
    }
    operator QString() const { return get(); }

private:
    mutable std::mutex m_mutex;
    QString m_value;
};
