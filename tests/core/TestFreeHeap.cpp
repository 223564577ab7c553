// Free heap pages below blocks still in use go back to the system when asked, and a station's
// start switches glibc's per-thread caches off.
#include "base/FreeHeap.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <malloc.h>
#include <unistd.h>

namespace {

long residentKb()
{
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    const int n = std::fscanf(f, "%ld %ld", &pages, &resident);
    std::fclose(f);
    return n == 2 ? resident * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

TEST(FreeHeap, PagesFreedBelowLiveBlocksLeaveTheProcess)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers keep a heap of their own";
#endif
    // 16 MB in blocks of 8 KB, each followed by a small block that stays, so nothing freed
    // lies at the top of the heap where the allocator would give it back by itself.
    std::vector<char*> big, kept;
    for (int i = 0; i < 2048; ++i) {
        big.push_back(static_cast<char*>(std::malloc(8192)));
        kept.push_back(static_cast<char*>(std::malloc(16)));
        for (int j = 0; j < 8192; j += 512)
            big.back()[j] = 1; // resident
    }
    for (char* p : big)
        std::free(p);
    const long before = residentKb();
    returnFreeHeap();
    const long after = residentKb();
    for (char* p : kept)
        std::free(p);
    ASSERT_GT(before, 0);
    EXPECT_LT(after, before - 8 * 1024) << "resident " << before << " kB before, " << after << " kB after";
}

constexpr const char* kProbe = "--thread-cache-probe";

// Free bytes the allocator itself holds (what a thread's cache holds is not among them).
long freeBytes()
{
    return long(mallinfo2().fordblks);
}

// The child: restarts as a station does, then tells its pid, its tunables and how many of
// seven freed blocks the allocator got back at once (none while a thread cache takes them).
int probe(char** argv)
{
    const pid_t before = getpid();
    restartWithoutThreadCaches(argv);
    std::vector<void*> blocks, between;
    for (int i = 0; i < 7; ++i) {
        blocks.push_back(std::malloc(200));
        between.push_back(std::malloc(200)); // keeps the freed ones apart
    }
    const long held = freeBytes();
    for (void* p : blocks)
        std::free(p);
    const long returned = (freeBytes() - held) / 200; // each block with its header
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::printf("pid %ld\ntunables %s\nreturned %ld\n", long(before), tunables ? tunables : "", returned);
    for (void* p : between)
        std::free(p);
    return 0;
}

struct Probe {
    qint64 pid = -1;
    QString out;
};

Probe runProbe(const QString& tunables)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("GLIBC_TUNABLES"));
    if (!tunables.isNull())
        env.insert(QStringLiteral("GLIBC_TUNABLES"), tunables);
    p.setProcessEnvironment(env);
    p.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kProbe)});
    Probe r;
    if (!p.waitForStarted(10000))
        return r;
    r.pid = p.processId();
    p.waitForFinished(20000);
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    return r;
}

TEST(ThreadCaches, AStationStartRunsAgainWithoutThemAndKeepsOtherTunables)
{
    struct Case {
        QString given;
        QString expected;
        int returned; // of the seven freed blocks, at once
    };
    const Case cases[] = {
        {QString(), QStringLiteral("glibc.malloc.tcache_count=0"), 7},
        {QStringLiteral("glibc.malloc.trim_threshold=131072"),
         QStringLiteral("glibc.malloc.trim_threshold=131072:glibc.malloc.tcache_count=0"), 7},
        {QStringLiteral("glibc.malloc.tcache_count=3"), QStringLiteral("glibc.malloc.tcache_count=3"), 4}, // chosen: kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        const Probe r = runProbe(c.given);
        ASSERT_GT(r.pid, 0);
        EXPECT_TRUE(r.out.contains(QStringLiteral("pid %1\n").arg(r.pid))) << r.out.toStdString(); // the same process
        EXPECT_TRUE(r.out.contains(QStringLiteral("tunables ") + c.expected + QLatin1Char('\n'))) << r.out.toStdString();
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // glibc really runs with that cache size: what the cache does not take is its own at once.
        EXPECT_TRUE(r.out.contains(QStringLiteral("returned %1\n").arg(c.returned))) << r.out.toStdString();
#endif
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], kProbe) == 0)
        return probe(argv);
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
