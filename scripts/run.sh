#!/usr/bin/env bash
# Sets up what is missing, builds the program and starts it in the working folder `station/`
# (settings, list files and the log are kept there).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --build-only
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "$(nproc)" --target tessaline
mkdir -p station
cp -r resources/. station/ 2>/dev/null || true
# The help pages are read from doku/ below the working folder.
mkdir -p station/doku && cp doku/*.html station/doku/
cd station
exec ../build/release/app/tessaline "$@"
