#!/usr/bin/env bash
# Builds and runs the switching-latency measurement (Release, in build-bench): real one-second
# waits, 0, 1 and 8 busy host threads, the median and maximum of each row. Takes a few minutes.
# An argument sets the number of day/night changes per row (default 24).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVIX_BENCH=ON -DTARVIX_WERROR=ON >/dev/null
cmake --build "$build" -j"$(( $(nproc) < 8 ? $(nproc) : 8 ))" --target tarvix_switch_latency >/dev/null
echo "cores (nproc): $(nproc)"
exec "$build/bench/tarvix_switch_latency" "$@"
