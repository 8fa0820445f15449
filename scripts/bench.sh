#!/usr/bin/env bash
# Builds the benchmark suite (Release, in build-bench) and runs it: Google Benchmark's table, then
# the summary of every figure with its median, its floor from the same run, the ratio and the
# target; then the settings server's latency (scripts/http-bench.py). Extra arguments go to the
# benchmark binary (e.g. --benchmark_filter=apply) and leave the server's figures out.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-bench
repetitions=5

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTARVIX_BENCH=ON -DTARVIX_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarvix_bench tarvix-host tarvix_attach_latency >/dev/null
echo "cores (nproc): $(nproc)"
"$build/bench/tarvix_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true "$@"
# The settings server's latency on loopback, beside its floor (docs/performance.md).
if [ -x "$build/tools/tarvix-host/tarvix-host" ] && [ $# -eq 0 ]; then
    python3 scripts/http-bench.py "$build/tools/tarvix-host/tarvix-host"
    # An attached call to a running camera, beside a minimal client on the same socket.
    "$build/bench/tarvix_attach_latency"
fi
