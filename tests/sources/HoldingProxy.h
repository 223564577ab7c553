/*
 * Accepts connections on one thread and gives each its own thread, which waits on a condition
 * variable and then copies bytes both ways. m_mutex guards the flags m_released and m_stop and,
 * while the accepter runs, the list of pipe threads; release() and the destructor set a flag and
 * wake all waiters. The connection to the server is opened only after the release, so the server
 * sees nothing of a held client.
 */
#pragma once
// A loopback port in front of a real server that accepts each connection and holds it, silent,
// until release(); from then on every connection is passed through to the server byte for
// byte (TLS included). A receiver that connects here stays in its connect until the test says.
#include "LoopbackListener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class HoldingProxy {
public:
    explicit HoldingProxy(int targetPort) : m_target(targetPort)
    {
        m_listen = listenOnLoopback(m_port);
        EXPECT_NE(m_port, 0);
        m_accepter = std::thread([this] { acceptLoop(); });
    }
    ~HoldingProxy()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        ::shutdown(m_listen, SHUT_RDWR);
        // The shutdown makes a blocked accept4() fail, which ends the accepter. It must end first
        // because it alone adds to m_pipes; after this join the vector can be walked without the
        // lock.
        m_accepter.join();
        for (std::thread& t : m_pipes)
            t.join();
        ::close(m_listen);
    }
    HoldingProxy(const HoldingProxy&) = delete;
    HoldingProxy& operator=(const HoldingProxy&) = delete;

    int port() const { return m_port; }
    int accepted() const { return m_accepted.load(); }
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_cv.notify_all();
    }

private:
    static sockaddr_in loopback(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(port));
        return a;
    }
    void acceptLoop()
    {
        for (;;) {
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            // Counted before the hold, so accepted() can tell a test that a client has arrived
            // while it is still waiting.
            ++m_accepted;
            std::lock_guard lock(m_mutex);
            // A connection accepted just as the destructor sets m_stop is closed here and gets no
            // thread.
            if (m_stop) {
                ::close(fd);
                return;
            }
            m_pipes.emplace_back([this, fd] { pass(fd); });
        }
    }
    void pass(int client)
    {
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_released || m_stop; });
            if (m_stop) {
                ::close(client);
                return;
            }
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = loopback(m_target);
        if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(client);
            if (server >= 0)
                ::close(server);
            return;
        }
        char buf[16384];
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    break;
            }
            pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            // The 100 ms limit brings an idle connection back to the m_stop check, so the
            // destructor need not wait for traffic.
            if (::poll(fds, 2, 100) < 0)
                break;
            bool closed = false;
            for (int i = 0; i < 2 && !closed; ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                // Testing n <= 0 first keeps a failed read's -1 from becoming a huge size_t
                // length. fds[1 - i] is the other side: i = 0 reads the client and writes to the
                // server.
                closed = n <= 0 || ::write(fds[1 - i].fd, buf, size_t(n)) != n;
            }
            if (closed)
                break;
        }
        ::close(client);
        ::close(server);
    }

    int m_target;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<int> m_accepted{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_released = false;
    bool m_stop = false;
    std::vector<std::thread> m_pipes;
    std::thread m_accepter;
};
