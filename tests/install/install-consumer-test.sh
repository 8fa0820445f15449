#!/bin/sh
# Builds tarvix without its tests, installs it into a temporary prefix with cmake --install, and
# checks the prefix (check-prefix.sh). Usage: install-consumer-test.sh SOURCE_DIR [CMAKE_OPTION...];
# the options (compiler, build type, toolchain) go to every configure.
set -eu
source_dir=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
step_name=install-consumer-test
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"

build_tarvix "$source_dir" "$work/build" "$@"
step "install into $prefix" cmake --install "$work/build" --prefix "$prefix"
# The name the library links by, and the name it is loaded by at run time.
step "check the library's names" test "$(readlink "$prefix/lib/libtarvix.so")" = libtarvix.so.1
sh "$source_dir/tests/install/check-prefix.sh" "$prefix" "$work" "$source_dir" "$@"
