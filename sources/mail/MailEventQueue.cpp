/*
 * Hands batches from post() to a handler on a thread of its own, in the order they were posted.
 */
#include "MailEventQueue.h"

#include "base/Core.h"
#include "log/Logger.h"

#include <exception>

MailEventQueue::MailEventQueue(std::function<void(const Batch&)> handler)
    : m_handler(std::move(handler))
    , m_thread(&MailEventQueue::loop, this)
{
}

MailEventQueue::~MailEventQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void MailEventQueue::post(Batch batch)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(batch));
    }
    m_cv.notify_all();
}

void MailEventQueue::loop()
{
    for (;;) {
        Batch batch;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            // Tests the queue, not m_closing, so batches still waiting at shutdown are handled
            // before the thread ends.
            if (m_queue.empty())
                return;
            batch = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // Runs without the lock, so post() never waits for a handler. An exception costs only the
        // rest of this batch.
        try {
            m_handler(batch);
        } catch (const std::exception& e) {
            Core::logger()->warning(QStringLiteral("IMAP: ") + QString::fromLocal8Bit(e.what()));
        } catch (...) {
            Core::logger()->warning(QStringLiteral("IMAP: unbekannter Fehler"));
        }
    }
}
