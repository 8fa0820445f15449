#!/bin/sh
# The library's footprint on the board's architecture beside x86-64: the stripped size of
# libtarvix.so and the heap that one initialised controller holds (the benchmark suite's
# memory/held figure, counted by bench/HeapCounter), on armhf under qemu-arm and natively.
# Usage: scripts/footprint.sh (TARVIX_JOBS: build jobs, default nproc). Release builds in build-bench and build-armhf-bench; the armhf
# packages come from scripts/install-deps.sh arm (libbenchmark-dev:armhf among them).
set -eu
cd "$(dirname "$0")/.."
jobs=${TARVIX_JOBS:-$(nproc)}

# measure NAME BUILD_DIR STRIP EMULATOR [CMAKE_OPTION...]: builds, strips a copy, runs the memory
# figure (under EMULATOR, empty natively).
measure() {
    name=$1
    dir=$2
    strip=$3
    emulator=$4
    shift 4
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release -DTARVIX_BENCH=ON -DTARVIX_WERROR=ON "$@" >/dev/null
    # The cross compiler's notes on the ABI of older GCC fill standard error: only failures show.
    cmake --build "$dir" -j"$jobs" --target tarvix tarvix_bench >"$dir/footprint-build.log" 2>&1 ||
        { cat "$dir/footprint-build.log"; exit 1; }
    stripped=$(mktemp)
    "$strip" -o "$stripped" "$dir/libtarvix.so"
    echo "$name: libtarvix.so $(stat -L -c %s "$dir/libtarvix.so") B, stripped $(stat -c %s "$stripped") B"
    rm -f "$stripped"
    report=$(mktemp)
    # shellcheck disable=SC2086 # no emulator natively
    $emulator "$dir/bench/tarvix_bench" --benchmark_filter='^memory/held/' --benchmark_out="$report" \
        --benchmark_out_format=json >/dev/null 2>&1
    /usr/bin/python3 -c '
import json, sys
run = json.load(open(sys.argv[2]))["benchmarks"][0]
parts = ", ".join("%s %d" % (k[2:], v) for k, v in sorted(run.items()) if k.startswith("B_") and k != "B_held")
print("%s: heap of one initialised controller %d B (%s)" % (sys.argv[1], run["B_held"], parts))' "$name" "$report"
    rm -f "$report"
}

measure x86-64 build-bench strip ""
measure armhf build-armhf-bench arm-linux-gnueabihf-strip scripts/qemu-arm.sh -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake
