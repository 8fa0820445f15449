#!/bin/sh
# Installs the Debian packages that the build, the tests and the ARM cross-build need, when missing.
# Usage: install-deps.sh [base|arm|web|fuzz|bench|all] (default all). Quiet and idempotent: apt-get runs only
# when a package is missing.
set -eu

NATIVE_ARCH=$(dpkg --print-architecture)
ARM_ARCH=armhf
# Names without an architecture are the native ones: the -dev packages are installed for both.
BASE_PACKAGES="cmake make g++ pkg-config libtinyxml-dev libgtest-dev libreadline-dev libcpp-httplib-dev"
ARM_PACKAGES="cmake make pkg-config g++-arm-linux-gnueabihf qemu-user libtinyxml-dev:$ARM_ARCH libgtest-dev:$ARM_ARCH"
# The headless browser, its driver and the interpreter of the settings page's browser test.
WEB_PACKAGES="chromium chromium-driver python3"
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES="clang libclang-rt-14-dev"
# The benchmark suite.
BENCH_PACKAGES="libbenchmark-dev"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}

qualified() {
    case "$1" in
        *:*) echo "$1" ;;
        *) echo "$1:$NATIVE_ARCH" ;;
    esac
}

is_installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

case "${1:-all}" in
    base) wanted=$BASE_PACKAGES ;;
    arm) wanted=$ARM_PACKAGES ;;
    web) wanted=$WEB_PACKAGES ;;
    fuzz) wanted=$FUZZ_PACKAGES ;;
    bench) wanted=$BENCH_PACKAGES ;;
    all) wanted="$BASE_PACKAGES $ARM_PACKAGES $WEB_PACKAGES $FUZZ_PACKAGES $BENCH_PACKAGES" ;;
    *)
        echo "usage: install-deps.sh [base|arm|web|fuzz|bench|all]" >&2
        exit 2
        ;;
esac

# The armhf libraries come from Debian's armhf architecture beside the native one.
case "$wanted" in
    *":$ARM_ARCH"*)
        if ! dpkg --print-foreign-architectures | grep -qx "$ARM_ARCH"; then
            as_root dpkg --add-architecture "$ARM_ARCH"
        fi
        ;;
esac

missing=""
for package in $wanted; do
    package=$(qualified "$package")
    is_installed "$package" || missing="$missing $package"
done
[ -z "$missing" ] && exit 0

echo "install-deps: installing$missing"
export DEBIAN_FRONTEND=noninteractive
as_root apt-get update -qq
# shellcheck disable=SC2086 # the list is split into package names on purpose
as_root apt-get install -y -qq --no-install-recommends $missing >/dev/null
