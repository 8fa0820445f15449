#!/bin/sh
# Checks an installed prefix as an integrator uses it: builds and runs the consumer project
# against it, once through pkg-config and once through find_package(tarvix), and runs the
# installed tarvix-host, which must find its libraries and its reference device tree from the
# prefix alone. Usage: check-prefix.sh PREFIX WORK_DIR SOURCE_DIR [CMAKE_OPTION...]; the
# options (compiler, build type, toolchain) go to every configure. TARVIX_EMULATOR, when set,
# runs the installed program (a cross build); TARVIX_LIBRARY_PATH, when set, is its
# LD_LIBRARY_PATH (unpacked packages, whose libraries are meant for the system's path).
set -eu
prefix=$1
work=$2
source_dir=$3
shift 3

step_name=check-prefix
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"

mkdir -p "$work"
rm -rf "$work/host-home"
# The name the library links by, and the name it is loaded by at run time.
step "check the library's names" test "$(readlink "$(library_dir "$prefix")/libtarvix.so")" = libtarvix.so.1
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

# A mark in the installed tree shows that the default root is a copy of it, not of the sources.
tree=$prefix/share/tarvix/device
marker=installed-tree-mark
touch "$tree/$marker"
home=$work/host-home
# shellcheck disable=SC2086 # the emulator command is split into words on purpose
run_host() {
    env -u LD_LIBRARY_PATH ${TARVIX_LIBRARY_PATH:+LD_LIBRARY_PATH="$TARVIX_LIBRARY_PATH"} TARVIX_HOST_HOME="$home" \
        ${TARVIX_EMULATOR:-} "$prefix/bin/tarvix-host" "$@"
}
step "run the installed tarvix-host demo" run_host demo
step "run the installed tarvix-host on its default root" run_host scheme
if [ ! -f "$home/device/$marker" ]; then
    echo "check-prefix: the default root $home/device is not a copy of $tree"
    exit 1
fi
rm "$tree/$marker"
