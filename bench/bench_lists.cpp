// Writes the benchmark's code lists of n entries each as list files into the working folder, so
// a whole command-line run can be timed against them: bench_lists N
#include "BenchLists.h"
#include "lists/ListFiles.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_lists N\n");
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
    return 0;
}
