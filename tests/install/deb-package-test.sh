#!/bin/sh
# Builds tarvix without its tests, makes its Debian packages with CPack, unpacks each into one
# scratch root (dpkg -x: nothing is installed on the machine), checks each package's
# dependencies, and checks the root's /usr as an installed prefix (check-prefix.sh).
# Usage: deb-package-test.sh SOURCE_DIR [CMAKE_OPTION...].
set -eu
source_dir=$1
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
root=$work/root
version=$(sed -n 's/^project(tarvix VERSION \([0-9.]*\).*/\1/p' "$source_dir/CMakeLists.txt")
step_name=deb-package-test
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"

# A package's Depends field holds the dependency: a package name (a glob), maybe with its version.
expect_depends() {
    depends=$(dpkg-deb -f "$work/build/$1"_*.deb Depends)
    # shellcheck disable=SC2254 # the dependency is a glob on purpose
    case ", $depends," in
        *", "$2[\ ,]*) ;;
        *) echo "deb-package-test: $1 depends on \"$depends\", without $2" && exit 1 ;;
    esac
}

build_tarvix "$source_dir" "$work/build" "$@"
step "make the packages" cpack -G DEB --config "$work/build/CPackConfig.cmake" -B "$work/build"
for package in libtarvix1 libtarvix-dev tarvix-host; do
    step "unpack $package into $root" dpkg -x "$work/build/$package"_*.deb "$root"
done
expect_depends libtarvix1 "libtinyxml[0-9]*"
expect_depends libtarvix1 libstdc++6
expect_depends libtarvix-dev "libtarvix1 (= $version)"
expect_depends libtarvix-dev libtinyxml-dev
expect_depends tarvix-host "libtarvix1 (= $version)"
expect_depends tarvix-host libreadline8
# The run-time package holds the library's two names and nothing else but directories.
others=$(dpkg-deb -c "$work/build/libtarvix1"_*.deb | awk '{print $6}' | grep -v '/$' | grep -v '/libtarvix\.so\.1' || true)
if [ -n "$others" ]; then
    echo "deb-package-test: libtarvix1 holds more than the library: $others"
    exit 1
fi
step "check the run-time package's names" test -f "$root/usr/lib/libtarvix.so.1.0.0" -a -L "$root/usr/lib/libtarvix.so.1"
step "check the development package's link name" test "$(readlink "$root/usr/lib/libtarvix.so")" = libtarvix.so.1
sh "$source_dir/tests/install/check-prefix.sh" "$root/usr" "$work" "$source_dir" "$@"
