#pragma once
// A replaceable callback shared by all threads. The window and the printer install theirs at
// start; core calls them without knowing Qt Widgets. Reading takes a copy under a lock, so a
// hook replaced while another thread calls it is never torn.
#include <functional>
#include <mutex>
#include <utility>

template <class Sig>
class Hook;

template <class R, class... A>
class Hook<R(A...)> {
public:
    using Fn = std::function<R(A...)>;

    void set(Fn fn)
    {
        std::lock_guard lock(m_mutex);
        m_fn = std::move(fn);
    }
    void clear() { set(Fn()); }
    bool isSet() const
    {
        std::lock_guard lock(m_mutex);
        return static_cast<bool>(m_fn);
    }
    Fn get() const
    {
        std::lock_guard lock(m_mutex);
        return m_fn;
    }

private:
    mutable std::mutex m_mutex;
    Fn m_fn;
};
