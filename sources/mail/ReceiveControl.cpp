/*
 * Combines a lasting stop, a generation check and a non-blocking pipe, so other threads can wake a
 * waiting receiver.
 */
#include "ReceiveControl.h"

#include "EmailService.h"

#include "base/Core.h"

#include <fcntl.h>
#include <unistd.h>

ReceiveControl::ReceiveControl(uint64_t gen)
    : generation(gen)
{
    if (::pipe(m_pipe) == 0) {
        for (int fd : m_pipe) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
    } else {
        m_pipe[0] = m_pipe[1] = -1;
    }
}

ReceiveControl::~ReceiveControl()
{
    for (int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

void ReceiveControl::interrupt()
{
    // Raised before the wake-up, so the woken thread already finds the stop set.
    m_stop.raise();
    wake();
}

bool ReceiveControl::serviceOn() const
{
    return Core::emailService.get() && !m_stop.isRaised() && EmailService::currentGeneration() == generation;
}

void ReceiveControl::requestNoop()
{
    m_noop.store(true);
    wake();
}

void ReceiveControl::wake()
{
    if (m_pipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_pipe[1], &b, 1); // a full pipe is already awake
    }
}

void ReceiveControl::drain()
{
    if (m_pipe[0] < 0)
        return;
    char buf[64];
    while (::read(m_pipe[0], buf, sizeof buf) > 0) {
    }
}
