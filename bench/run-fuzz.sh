#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time (not part of CI).
# Usage: bench/run-fuzz.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xlsx_fuzz csv_fuzz json_text_fuzz content_text_fuzz)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSENDRILO_GUI=OFF -DSENDRILO_TESTS=OFF -DSENDRILO_BENCH=OFF -DSENDRILO_FUZZ=ON >/dev/null
cmake --build build-fuzz -j 2 --target "${targets[@]}"

for t in "${targets[@]}"; do
    seeds=fuzz/seeds/${t%_fuzz}
    corpus=build-fuzz/corpus/$t
    mkdir -p "$corpus" build-fuzz/crashes/$t
    case $t in
        xlsx_fuzz) cp -n tests/data/*.xlsx "$corpus"/ 2>/dev/null || true ;;
        csv_fuzz) cp -n tests/data/*.csv "$corpus"/ 2>/dev/null || true ;;
        json_text_fuzz) cp -n tests/data/*.txt "$corpus"/ 2>/dev/null || true ;;
    esac
    echo "== $t: $seconds s"
    ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/fuzz/$t "$corpus" "$seeds" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=65536 \
        -artifact_prefix=build-fuzz/crashes/$t/ -print_final_stats=1 2>&1 | tail -n 12 || true
done
echo "== findings (empty when none):"
find build-fuzz/crashes -type f
