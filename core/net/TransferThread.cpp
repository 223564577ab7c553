#include "net/TransferThread.h"

#include "base/Core.h"
#include "log/Logger.h"

#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Without a transfer the loop sleeps until it is handed one; the bound only keeps the wait
// within what curl takes.
constexpr int idleWaitMs = 24 * 60 * 60 * 1000;

CURLcode asResult(CURLMcode mc) { return mc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT; }

} // namespace

CURLcode TransferThread::perform(CURL* easy)
{
    // As a handle of its own would: nothing of this transfer is kept for the next one.
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DNS_CACHE_TIMEOUT, 0L);
    // The first transfer of the process runs on its caller's thread: one thread's state is kept
    // either way, and a process that sends once (a command-line alarm) starts no thread for it.
    static std::atomic<bool> firstTaken{false};
    if (!firstTaken.exchange(true))
        return curl_easy_perform(easy);
    if (TransferThread* t = instance())
        return t->run(easy);
    return curl_easy_perform(easy);
}

TransferThread* TransferThread::instance()
{
    static TransferThread* const thread = []() -> TransferThread* {
        if (CURLM* multi = curl_multi_init()) {
            curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_NOTHING));
            auto* t = new TransferThread(multi);
            try {
                std::thread([t] { t->loop(); }).detach();
                return t; // never freed: the detached loop uses it until the process ends
            } catch (const std::system_error&) {
                curl_multi_cleanup(multi);
                delete t;
            }
        }
        Core::logger()->warning(QStringLiteral("HTTPS: kein Sende-Thread, jede Anfrage läuft auf ihrem eigenen"));
        return nullptr;
    }();
    return thread;
}

CURLcode TransferThread::run(CURL* easy)
{
    Job job;
    job.easy = easy;
    {
        std::lock_guard lock(m_mutex);
        job.next = m_handedOver;
        m_handedOver = &job;
    }
    if (curl_multi_wakeup(m_multi) != CURLM_OK) {
        // The loop may sleep on: take the job back unless it has it already.
        std::unique_lock lock(m_mutex);
        for (Job** p = &m_handedOver; *p; p = &(*p)->next) {
            if (*p == &job) {
                *p = job.next;
                lock.unlock();
                return curl_easy_perform(easy);
            }
        }
    }
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [&job] { return job.done; });
    return job.result;
}

void TransferThread::finish(Job* job, CURLcode result)
{
    {
        std::lock_guard lock(m_mutex);
        job->result = result;
        job->done = true;
    }
    m_finished.notify_all();
}

void TransferThread::loop()
{
    // Nothing here allocates or throws: every sender of the process waits on this thread.
    Job* running = nullptr;
    for (;;) {
        Job* handed = nullptr;
        {
            std::lock_guard lock(m_mutex);
            std::swap(handed, m_handedOver);
        }
        while (Job* job = handed) {
            handed = job->next;
            const CURLMcode added = curl_multi_add_handle(m_multi, job->easy);
            if (added != CURLM_OK) {
                finish(job, asResult(added));
                continue;
            }
            job->next = running;
            running = job;
        }

        int stillRunning = 0;
        const CURLMcode performed = curl_multi_perform(m_multi, &stillRunning);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &left)) {
            if (msg->msg != CURLMSG_DONE)
                continue;
            CURL* easy = msg->easy_handle; // msg is gone once the handle is removed
            const CURLcode result = msg->data.result;
            curl_multi_remove_handle(m_multi, easy);
            for (Job** p = &running; *p; p = &(*p)->next) {
                if ((*p)->easy == easy) {
                    Job* job = *p;
                    *p = job->next;
                    finish(job, result);
                    break;
                }
            }
        }
        if (performed != CURLM_OK) {
            // The multi handle failed as a whole: none of its transfers can be trusted to end.
            while (Job* job = running) {
                running = job->next;
                curl_multi_remove_handle(m_multi, job->easy);
                finish(job, asResult(performed));
            }
        }

        // Asleep until a transfer has data or a time-out due, or a new one is handed over.
        if (curl_multi_poll(m_multi, nullptr, 0, idleWaitMs, nullptr) != CURLM_OK)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
