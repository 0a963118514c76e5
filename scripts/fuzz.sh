#!/usr/bin/env bash
# Builds the BMP fuzz target with clang, AddressSanitizer and UBSan in
# build/fuzz and runs it for the given number of seconds (default 60), seeded
# from the test pictures and from past findings (fuzz/regressions). New
# findings land in build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
build=build/fuzz
CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2
mkdir -p "$build/corpus" "$build/findings"
find tests/data/bmp fuzz/regressions -name '*.bmp' -exec cp -n {} "$build/corpus/" \;
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$build/bmp_round_trip_fuzz" "$build/corpus" -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -max_len=65536 -artifact_prefix="$build/findings/" -print_final_stats=1
