#!/bin/sh
# Builds the README's program (examples/) against the fixture's install tree and against its
# unpacked packages (stage.sh): through find_package, through CMake's pkg-config module, and by
# hand with the compiler and pkg-config as the README shows; runs each on a device root made by
# that tree's tarvix-host init-root. Usage: example-test.sh STAGE SOURCE_DIR CXX [CMAKE_OPTION...];
# TARVIX_EMULATOR, when set, runs the programs (a cross build).
set -eu
stage=$1
source_dir=$2
cxx=$3
shift 3
# The options have no blanks (a build type, a compiler, a toolchain file).
cmake_options=$*

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-example-XXXXXX")
trap 'rm -rf "$work"' EXIT
step_name="example-test"
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"
example=$source_dir/examples

# run_example TREE LIBRARY_PATH PROGRAM: runs it on a fresh root and checks what it printed.
run_example() {
    device=$work/device-$(basename "$(dirname "$3")")
    # shellcheck disable=SC2086 # the emulator command is split into words on purpose
    step "init-root with $1's tarvix-host" env ${2:+LD_LIBRARY_PATH="$2"} ${TARVIX_EMULATOR:-} \
        "$1/bin/tarvix-host" init-root "$device"
    # shellcheck disable=SC2086
    step "run $3" env -u LD_LIBRARY_PATH ${2:+LD_LIBRARY_PATH="$2"} TARVIX_ROOT="$device" ${TARVIX_EMULATOR:-} "$3"
    for line in "get: (34,60)(2337,50)" "set: 0" "flush: 0"; do
        grep -qxF "$line" "$work/step.log" || { cat "$work/step.log"; fail "$3 did not print \"$line\""; }
    done
    [ -s "$device/mnt/mtd/code/config_file/sensor1.cfg" ] || fail "$3 saved no scheme"
}

# check_tree NAME TREE LIBRARY_PATH: the three builds against TREE, each run.
# shellcheck disable=SC2086 # the options are split into words on purpose
check_tree() {
    pcdir=$(library_dir "$2")/pkgconfig
    step "configure the example through find_package against $1" \
        cmake -S "$example" -B "$work/$1-package" -DCMAKE_PREFIX_PATH="$2" $cmake_options
    step "build it" cmake --build "$work/$1-package"
    run_example "$2" "$3" "$work/$1-package/tarvix-example"
    step "configure the example through pkg-config against $1" env PKG_CONFIG_PATH="$pcdir" \
        cmake -S "$example" -B "$work/$1-pkgconfig" -DTARVIX_EXAMPLE_METHOD=pkgconfig $cmake_options
    step "build it" cmake --build "$work/$1-pkgconfig"
    run_example "$2" "$3" "$work/$1-pkgconfig/tarvix-example"
    mkdir -p "$work/$1-plain"
    flags=$(PKG_CONFIG_PATH="$pcdir" pkg-config --cflags --libs tarvix tarvixhost tarvixsim)
    libdir=$(PKG_CONFIG_PATH="$pcdir" pkg-config --variable=libdir tarvix)
    step "build the example with $cxx and pkg-config against $1" \
        "$cxx" -std=c++17 -o "$work/$1-plain/tarvix-example" "$example/tarvix-example.cpp" $flags -Wl,-rpath,"$libdir"
    run_example "$2" "$3" "$work/$1-plain/tarvix-example"
}

check_tree prefix "$stage/prefix" ""
check_tree packages "$stage/root/usr" "$(library_dir "$stage/root/usr")"
echo "example-test: built three ways and run against the install tree and the unpacked packages"
