#!/bin/sh
# Installs the Debian packages that the build, the tests and the ARM cross-build need, when missing.
# Usage: install-deps.sh [base|arm|web|fuzz|bench|docs|all] (default all). Quiet and idempotent: apt-get runs only
# when a package is missing. install-deps.sh node BUILD_DIR installs the npm test tools of tests/node into
# BUILD_DIR/node (once per lock file).
set -eu

NATIVE_ARCH=$(dpkg --print-architecture)
ARM_ARCH=armhf
# Names without an architecture are the native ones: the -dev packages are installed for both.
BASE_PACKAGES="cmake make g++ pkg-config libtinyxml-dev libgtest-dev libreadline-dev libmicrohttpd-dev libssl-dev libpng-dev nlohmann-json3-dev liblcms2-dev libturbojpeg0-dev"
# The Debian packages and their checks (the install tests): dpkg-dev's dpkg-shlibdeps,
# lintian, and man-db for the man page.
PACKAGING_PACKAGES="dpkg-dev lintian man-db"
# The header-only JSON library is of architecture all: the native package serves the cross-build.
ARM_PACKAGES="cmake make pkg-config g++-arm-linux-gnueabihf qemu-user libtinyxml-dev:$ARM_ARCH libgtest-dev:$ARM_ARCH libbenchmark-dev:$ARM_ARCH libpng-dev:$ARM_ARCH libreadline-dev:$ARM_ARCH liblcms2-dev:$ARM_ARCH libturbojpeg0-dev:$ARM_ARCH nlohmann-json3-dev"
# The headless browser, its driver, and the interpreter and driver library of the browser tests;
# the ONVIF schema test's client built from the WSDLs and its schema validator; the live stream's
# RTSP server with the raw-video conversion, RTP payloader and x264 encoder plugins, and ffmpeg,
# the player of its test; curl, the snapshot test's digest client.
WEB_PACKAGES="chromium chromium-driver python3 python3-selenium python3-zeep python3-lxml python3-xmlschema libgstrtspserver-1.0-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly ffmpeg curl"
# The fuzz targets: clang with its libFuzzer and sanitizer runtimes.
FUZZ_PACKAGES="clang libclang-rt-14-dev"
# The benchmark suite.
BENCH_PACKAGES="libbenchmark-dev"
# The API reference.
DOCS_PACKAGES="doxygen graphviz"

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

has_status_installed() {
    [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ]
}

# A package of architecture all (headers, Python) is known to dpkg as name:all, not name:NATIVE.
is_installed() {
    has_status_installed "$1" || has_status_installed "${1%:"$NATIVE_ARCH"}:all"
}

# node BUILD_DIR: the npm packages of tests/node, installed from its lock file into BUILD_DIR/node.
install_node_tools() {
    target=$1/node
    lock=$(dirname "$0")/../tests/node/package-lock.json
    if [ -f "$target/package-lock.json" ] && cmp -s "$lock" "$target/package-lock.json" && [ -d "$target/node_modules" ]; then
        return 0
    fi
    if ! command -v npm >/dev/null; then
        # Node.js comes with the machine; Debian's is the fallback where it does not.
        as_root apt-get update -qq
        DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
    fi
    mkdir -p "$target"
    cp "$(dirname "$0")/../tests/node/package.json" "$lock" "$target/"
    echo "install-deps: installing the npm test tools into $target"
    (cd "$target" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
}

case "${1:-all}" in
    node)
        [ $# -eq 2 ] || { echo "usage: install-deps.sh node BUILD_DIR" >&2; exit 2; }
        install_node_tools "$2"
        exit 0
        ;;
    base) wanted="$BASE_PACKAGES $PACKAGING_PACKAGES" ;;
    arm) wanted="$ARM_PACKAGES $PACKAGING_PACKAGES" ;;
    web) wanted=$WEB_PACKAGES ;;
    fuzz) wanted=$FUZZ_PACKAGES ;;
    bench) wanted=$BENCH_PACKAGES ;;
    docs) wanted=$DOCS_PACKAGES ;;
    all) wanted="$BASE_PACKAGES $PACKAGING_PACKAGES $ARM_PACKAGES $WEB_PACKAGES $FUZZ_PACKAGES $BENCH_PACKAGES $DOCS_PACKAGES" ;;
    *)
        echo "usage: install-deps.sh [base|arm|web|fuzz|bench|docs|all] | node BUILD_DIR" >&2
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
