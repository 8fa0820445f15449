#!/bin/sh
# Builds tarvix without its tests, installs it into a temporary prefix, and builds and runs the
# consumer project against that prefix, once through pkg-config and once through
# find_package(tarvix). Usage: install-consumer-test.sh SOURCE_DIR [CMAKE_OPTION...]; the
# options (compiler, build type, toolchain) go to every configure.
set -eu
source_dir=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
jobs=$(nproc)

# Runs a step with its output kept back, shown only when the step fails.
step() {
    echo "install-consumer-test: $1"
    shift
    if ! "$@" >"$work/step.log" 2>&1; then
        cat "$work/step.log"
        exit 1
    fi
}

# Configured for the default prefix, installed elsewhere: the installed files must not depend
# on the prefix of the configure.
step "configure tarvix" cmake -S "$source_dir" -B "$work/build" -DTARVIX_TESTS=OFF "$@"
step "build tarvix" cmake --build "$work/build" -j "$jobs"
step "install into $prefix" cmake --install "$work/build" --prefix "$prefix"
pkgconfig_dir=$(dirname "$(find "$prefix" -name tarvix.pc)")

consumer_source=$source_dir/tests/install/consumer

build_and_run() {
    step "build the consumer through $1" cmake --build "$work/consumer-$1"
    step "run the consumer through $1" ctest --test-dir "$work/consumer-$1" --output-on-failure
}

# Each method gets only its own hint: the pkg-config search path, or the CMake prefix path.
step "configure the consumer through pkgconfig" env PKG_CONFIG_PATH="$pkgconfig_dir" \
    cmake -S "$consumer_source" -B "$work/consumer-pkgconfig" -DTARVIX_CONSUMER_METHOD=pkgconfig "$@"
build_and_run pkgconfig
step "configure the consumer through package" \
    cmake -S "$consumer_source" -B "$work/consumer-package" -DTARVIX_CONSUMER_METHOD=package \
    -DCMAKE_PREFIX_PATH="$prefix" "$@"
build_and_run package
