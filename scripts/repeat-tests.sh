#!/usr/bin/env bash
# Runs the test suite N times pinned to two cores (taskset -c 0,1), as a small CI machine would,
# and prints every test that failed in some run with its failure count. Exits non-zero when any
# test failed. Further arguments go to ctest, e.g. -L timing for the timing-sensitive tests.
# The build tree is build/ unless TARVIX_BUILD_DIR names another (build-tsan, ...); TARVIX_CORES
# picks two other cores (e.g. 2,3). TARVIX_REPEAT_SERIES=K splits the N runs into K series side
# by side, series i on cores 2i,2i+1 (as many as the machine has pairs; with TARVIX_CORES, all on
# those): every run still has two cores, and the runs take about 1/K of the time.
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $# -lt 1 || ! "$1" =~ ^[1-9][0-9]*$ ]]; then
    echo "usage: scripts/repeat-tests.sh N [ctest arguments]" >&2
    exit 2
fi
runs=$1
shift
build=${TARVIX_BUILD_DIR:-build}
series=${TARVIX_REPEAT_SERIES:-1}
pairs=$(($(nproc) / 2))
((series > pairs)) && series=$pairs
((series > runs)) && series=$runs
((series < 1)) && series=1
results=$build/repeat-results
rm -rf "$results"
mkdir -p "$results"

# cores_of SERIES: the two cores a series runs on.
cores_of() {
    if [[ -n "${TARVIX_CORES:-}" ]]; then
        echo "$TARVIX_CORES"
    elif ((series == 1)); then
        echo 0,1
    else
        echo "$((2 * $1)),$((2 * $1 + 1))"
    fi
}

# one_run RUN CORES ARGS...: one ctest run; the names of the tests that failed go to
# $results/RUN.failed (from ctest's own list: concurrent runs share the build's Testing files).
one_run() {
    local run=$1 cores=$2 log=$results/run-$1.log started=$SECONDS
    shift 2
    if taskset -c "$cores" ctest --test-dir "$build" -j2 --output-on-failure "$@" >"$log" 2>&1; then
        echo "run $run/$runs: passed ($((SECONDS - started)) s, cores $cores)"
        rm -f "$log"
        return
    fi
    cp "$log" "$build/repeat-run-$run.log"
    echo "run $run/$runs: FAILED ($((SECONDS - started)) s, cores $cores), log kept in $build/repeat-run-$run.log"
    # Lines like "	 12 - Suite.Name (Failed)" after "The following tests FAILED:".
    sed -n '/^The following tests FAILED:/,$s/^[[:space:]]*[0-9]\+ - \(.*\) ([^)]*)$/\1/p' "$log" >"$results/$run.failed"
    [[ -s "$results/$run.failed" ]] || echo "(ctest itself)" >"$results/$run.failed"
}

# A series: runs s+1, s+1+K, ... one after another on its two cores.
pids=()
for ((s = 0; s < series; s++)); do
    (
        for ((run = s + 1; run <= runs; run += series)); do
            one_run "$run" "$(cores_of "$s")" "$@"
        done
    ) &
    pids+=($!)
done
for pid in "${pids[@]}"; do
    wait "$pid"
done

shopt -s nullglob
failed=("$results"/*.failed)
if [[ ${#failed[@]} -eq 0 ]]; then
    echo "all $runs runs passed ($series series side by side, two cores each)"
    exit 0
fi
echo "${#failed[@]} of $runs runs failed; failures per test:"
sort "${failed[@]}" | uniq -c | while read -r count name; do
    echo "  $count/$runs $name"
done
exit 1
