#include "alert/EvaluatorThread.h"

#include <thread>
#include <utility>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace {

void plainStart(const std::function<void()>& body) { std::thread(body).detach(); }

#if defined(__linux__)
// Gives the calling thread `mask`; should that mask be gone meanwhile (its CPUs taken away),
// the process's own serves, so that no thread stays where it was put to start.
void widen(const cpu_set_t& mask)
{
    if (pthread_setaffinity_np(pthread_self(), sizeof mask, &mask) == 0)
        return;
    cpu_set_t process;
    if (sched_getaffinity(getpid(), sizeof process, &process) == 0)
        pthread_setaffinity_np(pthread_self(), sizeof process, &process);
}

// The caller holds only `cpu` while it makes the thread, which inherits that mask: the
// scheduler then queues the new thread right there instead of waking another CPU. False when
// the caller may not or cannot be put on `cpu`; nothing has changed then.
bool startPinned(int cpu, const std::function<void()>& body)
{
    cpu_set_t wide;
    if (cpu < 0 || cpu >= CPU_SETSIZE || pthread_getaffinity_np(pthread_self(), sizeof wide, &wide) != 0
        || !CPU_ISSET(cpu, &wide))
        return false;
    cpu_set_t here;
    CPU_ZERO(&here);
    CPU_SET(cpu, &here);
    if (pthread_setaffinity_np(pthread_self(), sizeof here, &here) != 0)
        return false; // that CPU went offline
    struct GiveBack {
        const cpu_set_t& mask;
        ~GiveBack() { widen(mask); }
    } giveBack{wide};
    std::thread([wide, body] {
        widen(wide);
        body();
    }).detach();
    return true;
}
#endif

} // namespace

void EvaluatorThread::startOn(int cpu, std::function<void()> body)
{
#if defined(__linux__)
    if (startPinned(cpu, body))
        return;
#else
    (void)cpu;
#endif
    plainStart(body);
}

void EvaluatorThread::start(std::function<void()> body, Placement where)
{
#if defined(__linux__)
    if (where == Placement::NearCaller) {
        startOn(sched_getcpu(), std::move(body));
        return;
    }
#else
    (void)where;
#endif
    plainStart(body);
}
