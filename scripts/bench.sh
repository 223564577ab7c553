#!/usr/bin/env bash
# Builds the program and the benchmarks (release build in build/bench) and prints one table
# of medians and ratios: the command-line alarm against curl, serial latency against a direct
# post, the evaluator per list size, resident memory of the command-line run, the window shown
# and its memory at rest, the station at rest with all three sources on (CPU over 60 s, memory),
# the IMAP alarm latency against a plain IDLE client, the station's memory after 10,000 alarms.
#
#   bash scripts/bench.sh [runs]     (default 30 runs of each whole-process figure)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

dir=build/bench
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTESS_BENCH=ON >/dev/null
targets=(tessaline)
for f in bench/bench_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}" >/dev/null

python3 bench/report.py --build "$dir" --runs "${1:-30}"
