#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (only them and the libraries they use) and runs each
# for a bounded time on its seeds, which keep every input that once crashed a target. Fails when
# any target crashes, leaks or hangs; what it found is left in build-fuzz/crashes/ (add it to
# fuzz/seeds/ once mended). Usage: fuzz/run.sh [seconds per target, default 60] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(xlsx_fuzz csv_fuzz json_text_fuzz content_text_fuzz)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSENDRILO_GUI=OFF -DSENDRILO_TESTS=OFF -DSENDRILO_BENCH=OFF -DSENDRILO_FUZZ=ON \
    "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

failed=()
for t in "${targets[@]}"; do
    seeds=fuzz/seeds/${t%_fuzz}
    corpus=build-fuzz/corpus/$t  # new inputs go here, never into the seeds
    crashes=build-fuzz/crashes/$t
    mkdir -p "$corpus" "$crashes"
    echo "== $t: $seconds s"
    # Inputs long enough for tens of thousands of nested elements.
    if ! ASAN_OPTIONS=detect_leaks=1 ./build-fuzz/fuzz/$t "$corpus" "$seeds" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=262144 \
        -artifact_prefix="$crashes/" -print_final_stats=1 >"build-fuzz/$t.log" 2>&1; then
        failed+=("$t")
        grep -E "ERROR|SUMMARY|Test unit written" "build-fuzz/$t.log" | head -n 20 || true
    fi
    grep -E "^stat::number_of_executed_units" "build-fuzz/$t.log" || true
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: ${failed[*]} failed (inputs in build-fuzz/crashes/)"
    exit 1
fi
