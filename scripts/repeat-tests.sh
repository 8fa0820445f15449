#!/usr/bin/env bash
# Runs the test suite N times pinned to two cores (taskset -c 0,1), as a small CI machine would,
# and prints every test that failed in some run with its failure count. Exits non-zero when any
# test failed. Further arguments go to ctest, e.g. -L timing for the timing-sensitive tests.
# The build tree is build/ unless TARVIX_BUILD_DIR names another (build-tsan, ...); TARVIX_CORES
# picks two other cores (e.g. 2,3) to run two series side by side.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/repeat-tests.sh N [ctest arguments]" >&2
    exit 2
fi
runs=$1
shift
build=${TARVIX_BUILD_DIR:-build}
cores=${TARVIX_CORES:-0,1}
failed_log="$build/Testing/Temporary/LastTestsFailed.log"

declare -A failures=()
failed_runs=0
for ((run = 1; run <= runs; run++)); do
    rm -f "$failed_log"
    started=$SECONDS
    if taskset -c "$cores" ctest --test-dir "$build" -j2 --output-on-failure "$@" >"$build/repeat-run.log" 2>&1; then
        echo "run $run/$runs: passed ($((SECONDS - started)) s)"
        continue
    fi
    failed_runs=$((failed_runs + 1))
    echo "run $run/$runs: FAILED ($((SECONDS - started)) s), log kept in $build/repeat-run-$run.log"
    cp "$build/repeat-run.log" "$build/repeat-run-$run.log"
    if [[ ! -s "$failed_log" ]]; then
        failures["(ctest itself)"]=$(( ${failures["(ctest itself)"]:-0} + 1 ))
        continue
    fi
    # Lines are "index:name".
    while IFS= read -r line; do
        name=${line#*:}
        failures["$name"]=$(( ${failures["$name"]:-0} + 1 ))
    done <"$failed_log"
done
rm -f "$build/repeat-run.log"

if [[ $failed_runs -eq 0 ]]; then
    echo "all $runs runs passed on cores $cores"
    exit 0
fi
echo "$failed_runs of $runs runs failed on cores $cores; failures per test:"
for name in "${!failures[@]}"; do
    echo "  ${failures[$name]}/$runs $name"
done | sort -k2
exit 1
