#!/bin/sh
# The install tests' fixture: installs the built tree into STAGE/prefix (cmake --install), makes
# its Debian packages into STAGE/debs (packaging/make-debs.sh) and unpacks every one of them into
# STAGE/root (dpkg -x: nothing is installed on the machine). Nothing is configured or built again.
# Usage: stage.sh SOURCE_DIR BUILD_DIR STAGE ARCH OBJCOPY.
set -eu
source_dir=$1
build_dir=$2
stage=$3
arch=$4
objcopy=$5

rm -rf "$stage"
mkdir -p "$stage/debs" "$stage/root"
work=$stage
step_name=stage
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"

step "install into $stage/prefix" cmake --install "$build_dir" --prefix "$stage/prefix"
step "make the $arch packages" sh "$source_dir/packaging/make-debs.sh" "$build_dir" "$stage/debs" "$arch" "$objcopy"
for package in "$stage"/debs/*.deb; do
    step "unpack $(basename "$package")" dpkg -x "$package" "$stage/root"
done
