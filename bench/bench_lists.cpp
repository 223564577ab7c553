// Writes the benchmark's code lists of n entries each as list files into the working folder, so
// a whole command-line run can be timed against them; with --time-load it then reads the five
// files back into empty lists, again and again, and prints the median time of one reading of
// all five.
//
//   bench_lists N [--time-load]
#include "BenchLists.h"
#include "lists/ListFiles.h"
#include "log/Logger.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void loadAll()
{
    ListFiles::loadCodes();
    ListFiles::loadRicCodes();
    ListFiles::loadGruppeCodes();
    ListFiles::loadFahrzeugCodes();
    ListFiles::loadAdress();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && std::strcmp(argv[2], "--time-load") != 0)) {
        std::fprintf(stderr, "usage: bench_lists N [--time-load]\n");
        return 2;
    }
    const int n = std::atoi(argv[1]);
    if (n > 0)
        BenchLists::fill(n);
    ListFiles::saveCodes();
    ListFiles::saveRicCodes();
    ListFiles::saveGruppeCodes();
    ListFiles::saveFahrzeugCodes();
    ListFiles::saveAdress();
    if (argc == 3) {
        Core::logger()->setLevel(Level::Warning);
        std::vector<double> ms;
        for (int i = 0; i < 15; ++i) {
            // A station reads its lists once, at start, into empty lists; freeing the lists of
            // the round before is not part of reading them (and under glibc's allocator it costs
            // more than the reading: the freed records are merged back while the new ones are
            // being allocated).
            Core::alertCodes.clear();
            Core::ricCodes.clear();
            Core::gruppeCodes.clear();
            Core::fahrzeugCodes.clear();
            Core::adressCodes.clear();
            const auto t0 = std::chrono::steady_clock::now();
            loadAll();
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        }
        if (Core::alertCodes.size() != std::size_t(n) || Core::adressCodes.size() != std::size_t(n)) {
            std::fprintf(stderr, "the lists read back are not the ones written\n");
            return 1;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("list load, 5 lists of %d records: median %.2f ms\n", n, ms[ms.size() / 2]);
    }
    return 0;
}
