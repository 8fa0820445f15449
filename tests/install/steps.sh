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

# fail TEXT: ends the test with a message.
fail() {
    echo "$step_name: $1"
    exit 1
}

# The multiarch library directory of a tree: where libtarvix.so.1 is.
library_dir() {
    dirname "$(find "$1" -name libtarvix.so.1 | head -n 1)"
}
