#pragma once
// The IMAP receiver's event thread: batches of new mail, already fetched and parsed, are
// evaluated here one after the other, so a slow PDF extraction or an XML alarm never holds up
// IDLE or the keep-alive on the receive thread.
#include "message/MailPart.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class MailEventQueue {
public:
    using Batch = std::vector<MailMessage>;

    explicit MailEventQueue(std::function<void(const Batch&)> handler);
    // Evaluates what is still queued, then ends the thread.
    ~MailEventQueue();
    MailEventQueue(const MailEventQueue&) = delete;
    MailEventQueue& operator=(const MailEventQueue&) = delete;

    void post(Batch batch);

private:
    void loop();

    std::function<void(const Batch&)> m_handler;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Batch> m_queue;
    bool m_closing = false;
    std::thread m_thread;
};
