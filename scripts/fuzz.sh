#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each, in parallel, on a fresh copy of
# its seed corpus for a number of seconds; prints executions and findings per target.
# Usage: scripts/fuzz.sh smoke [SECONDS [TARGET...]]   CI: a few seconds each (default 5)
#        scripts/fuzz.sh long [SECONDS [TARGET...]]    local runs (default 600)
# TARGET is a name like merge_style (fuzz/merge_style_fuzz.cpp); the default is every target.
# Exit status 1 when a target found anything (its inputs are in build-fuzz/findings/TARGET/).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
smoke_seconds=5
long_seconds=600
# libFuzzer's limits for one input: a hang or a memory blow-up is a finding too.
input_timeout=10
rss_limit_mb=2048
# A board's thread stack: a reader that recurses too deep for it overruns it here too.
stack_kib=2048

usage() {
    echo "usage: scripts/fuzz.sh smoke|long [SECONDS [TARGET...]]" >&2
    exit 2
}

case "${1:-}" in
smoke) seconds=${2:-$smoke_seconds} ;;
long) seconds=${2:-$long_seconds} ;;
*) usage ;;
esac
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
shift $(($# < 2 ? $# : 2))

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for source in fuzz/*_fuzz.cpp; do
        name=$(basename "$source" _fuzz.cpp)
        targets+=("$name")
    done
fi

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is missing (Debian packages clang and libclang-rt-14-dev)" >&2
    exit 2
fi

cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_WERROR=ON \
    -DTARVIX_TESTS=OFF -DTARVIX_FUZZ=ON >/dev/null
# TARVIX_JOBS: build jobs, lower when CI builds side by side.
cmake --build "$build" -j"${TARVIX_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}" >/dev/null

# run NAME: one target on a fresh copy of its corpus; the log keeps libFuzzer's final figures.
run() {
    local name=$1
    local corpus=$build/corpus-run/$name findings=$build/findings/$name log=$build/results/$name.log
    rm -rf "$corpus" "$findings"
    mkdir -p "$corpus" "$findings" "$build/results"
    cp fuzz/corpus/"$name"/* "$corpus"/
    # libFuzzer runs each input on the main thread, whose stack the limit sets.
    (ulimit -s "$stack_kib" && exec "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout="$input_timeout" \
        -rss_limit_mb="$rss_limit_mb" -print_final_stats=1 -artifact_prefix="$findings/" "$corpus") >"$log" 2>&1
}

pids=()
for name in "${targets[@]}"; do
    run "$name" &
    pids+=($!)
done

status=0
printf '%-14s %8s %12s %9s %8s %s\n' target seconds executions exec/s corpus findings
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    result=ok
    wait "${pids[$i]}" || result=failed
    log=$build/results/$name.log
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    corpus=$(find "$build/corpus-run/$name" -type f | wc -l)
    findings=$(find "$build/findings/$name" -type f | wc -l)
    [ "$result" = ok ] && [ "$findings" -eq 0 ] || status=1
    printf '%-14s %8s %12s %9s %8s %s (%s)\n' "$name" "$seconds" "${executions:-?}" "${speed:-?}" "$corpus" \
        "$findings" "$result"
done
exit $status
