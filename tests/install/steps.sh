# shellcheck shell=sh
# Shared by the install tests (sourced): set step_name and work before use.
# shellcheck disable=SC2154 # step_name and work are the sourcing script's

# step TEXT COMMAND...: runs a step with its output kept back, shown only when the step fails.
step() {
    echo "$step_name: $1"
    shift
    if ! "$@" >"$work/step.log" 2>&1; then
        cat "$work/step.log"
        exit 1
    fi
}

# build_tarvix SOURCE_DIR BUILD_DIR [CMAKE_OPTION...]: configures and builds tarvix without its
# tests, for the default prefix: the installed files must not depend on the prefix of the configure.
build_tarvix() {
    build_source=$1
    build_dir=$2
    shift 2
    step "configure tarvix" cmake -S "$build_source" -B "$build_dir" -DTARVIX_TESTS=OFF "$@"
    step "build tarvix" cmake --build "$build_dir" -j "$(nproc)"
}
