#pragma once
// Runs the process's HTTPS transfers, all but its first, on one long-lived thread that drives a
// curl multi handle; the caller blocks until its own transfer has ended, and the transfers of several
// callers run side by side. Why: GnuTLS gives each thread that makes a handshake a random-number
// state of its own and frees it only when the library is shut down, so sending from a fresh
// thread per alarm kept about 0.2 KB per alarm for the life of the process.
//
// A transfer behaves as curl_easy_perform on the caller's thread would: it shares no
// connection, stream or DNS entry with another.
#include <curl/curl.h>

#include <condition_variable>
#include <mutex>

class TransferThread {
public:
    // Performs the transfer set up on `easy` (in use nowhere else) and returns its result. The
    // process's first transfer, and any without a thread to be had, runs on the caller's thread.
    static CURLcode perform(CURL* easy);

private:
    // Lives on its caller's stack until `done`; linked, so handing over never allocates.
    struct Job {
        CURL* easy = nullptr;
        CURLcode result = CURLE_OK;
        bool done = false; // under m_mutex
        Job* next = nullptr;
    };

    explicit TransferThread(CURLM* multi) : m_multi(multi) {}
    static TransferThread* instance();
    CURLcode run(CURL* easy);
    void loop();
    void finish(Job* job, CURLcode result);

    CURLM* const m_multi; // the loop's own, apart from curl_multi_wakeup
    std::mutex m_mutex;
    std::condition_variable m_finished;
    Job* m_handedOver = nullptr; // under m_mutex
};
