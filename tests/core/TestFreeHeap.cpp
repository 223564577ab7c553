// Free heap pages below blocks still in use go back to the system when asked.
#include "base/FreeHeap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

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

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
