#!/bin/sh
# Cross-builds tarvix for 32-bit ARM (armhf) and runs the whole test suite under qemu-arm, the
# install tests among them (the armhf packages of this build, lintian on them, their programs).
# Usage: scripts/arm-test.sh [BUILD_DIR [CTEST_OPTION...]]; BUILD_DIR defaults to build-armhf.
# The packages come from scripts/install-deps.sh arm.
set -eu
cd "$(dirname "$0")/.."
dir=${1:-build-armhf}
[ $# -gt 0 ] && shift
jobs=$(nproc)
# TARVIX_JOBS: build jobs, lower when CI builds side by side.
build_jobs=${TARVIX_JOBS:-$jobs}

cmake -S . -B "$dir" -DCMAKE_TOOLCHAIN_FILE=cmake/arm-linux-gnueabihf.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIX_WERROR=ON >/dev/null
cmake --build "$dir" -j"$build_jobs"
ctest --test-dir "$dir" -j"$jobs" --output-on-failure "$@"
