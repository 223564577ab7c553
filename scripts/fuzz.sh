#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, build/fuzz) and runs every fuzz/fuzz_*.cpp target at once
# for the given number of seconds each (default 600), seeded from fuzz/corpus/<target>/ and
# fuzz/regressions/<target>/. Fails when any target finds a crash, a time-out, a leak or a
# broken property; the input is kept under build/fuzz/findings/<target>/.
#
#   bash scripts/fuzz.sh [seconds] [target ...]     e.g.  bash scripts/fuzz.sh 3600 fuzz_mail
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
shift || true

dir=build/fuzz
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESS_FUZZ=ON -DTESS_BENCH=OFF \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$dir" -j "$(nproc)" --target fuzz_all

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi

export ASAN_OPTIONS=${FUZZ_ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen

rm -rf "$dir/work" "$dir/logs" "$dir/findings"
mkdir -p "$dir/logs"
pids=()
for t in "${targets[@]}"; do
  name=${t#fuzz_}
  work="$dir/work/$name"        # new inputs land here; the seeds in the tree stay as they are
  findings="$dir/findings/$name"
  mkdir -p "$work" "$findings"
  seeds=()
  for s in "fuzz/regressions/$name" "fuzz/corpus/$name"; do [ -d "$s" ] && seeds+=("$s"); done
  "$dir/fuzz/$t" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$findings/" "$work" "${seeds[@]}" >"$dir/logs/$name.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -ao 'stat::number_of_executed_units: *[0-9]*' "$dir/logs/${t#fuzz_}.log" | grep -o '[0-9]*$' || true)
    echo "fuzz: $t ok (${runs:-?} runs in ${seconds}s)"
  else
    status=1
    echo "fuzz: $t FINDING — log $dir/logs/${t#fuzz_}.log, input under $dir/findings/${t#fuzz_}/"
    grep -aE 'ERROR|SUMMARY|Test unit written|#[0-9]+ 0x' "$dir/logs/${t#fuzz_}.log" | head -n 30 || true
  fi
done
exit $status
