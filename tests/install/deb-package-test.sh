#!/bin/sh
# Checks the Debian packages of the fixture (stage.sh) as an integrator reads them: each
# package's dependencies and shlibs, headers, CMake and pkg-config files only in -dev packages,
# no unversioned library outside them, every ELF file stripped with its debug file in the
# -dbgsym package, and the unpacked /usr as an installed prefix (check-prefix.sh).
# Usage: deb-package-test.sh STAGE SOURCE_DIR [CMAKE_OPTION...].
set -eu
stage=$1
source_dir=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-deb-XXXXXX")
trap 'rm -rf "$work"' EXIT
debs=$stage/debs
root=$stage/root
version=$(dpkg-parsechangelog -l "$source_dir/packaging/changelog" -S Version)
step_name=deb-package-test
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"

deb_of() {
    set -- "$debs/$1"_*.deb
    [ -f "$1" ] || fail "no package file $1"
    echo "$1"
}

# A package's Depends field holds the dependency: a package name (a glob), maybe with its version.
expect_depends() {
    depends=$(dpkg-deb -f "$(deb_of "$1")" Depends)
    # shellcheck disable=SC2254 # the dependency is a glob on purpose
    case ", $depends," in
        *", "$2[\ ,]*) ;;
        *) fail "$1 depends on \"$depends\", without $2" ;;
    esac
}

files_of() {
    dpkg-deb -c "$(deb_of "$1")" | awk '{print $6}' | sed 's|^\./|/|' | grep -v '/$'
}

expect_depends libtarvix1 "libtinyxml[0-9]*"
expect_depends libtarvix1 libstdc++6
expect_depends libtarvix-dev "libtarvix1 (= $version)"
expect_depends libtarvix-dev libtinyxml-dev
expect_depends libtarvixsim-dev "libtarvixsim1 (= $version)"
expect_depends tarvix-host "libtarvix1 (>= [0-9]*)"
expect_depends tarvix-host "libtarvixsim1 (>= [0-9]*)"
expect_depends libtarvix1-dbgsym "libtarvix1 (= $version)"

packages=$(sed -n 's/^Package: //p' "$source_dir/packaging/control")
for package in $packages; do
    [ -n "$(dpkg-deb -f "$(deb_of "$package")" Description | sed -n 2p)" ] ||
        fail "$package has no extended description"
    files=$(files_of "$package")
    echo "$files" | grep -qx "/usr/share/doc/$package/copyright" || fail "$package has no copyright"
    echo "$files" | grep -qx "/usr/share/doc/$package/changelog.Debian.gz" || fail "$package has no changelog.Debian.gz"
    case $package in
        *-dev) continue ;;
    esac
    development=$(echo "$files" | grep -E '\.h$|\.cmake$|\.pc$|\.so$' || true)
    [ -z "$development" ] || fail "$package holds development files: $development"
done

# The shared libraries are on the multiarch path, under their SONAMEs, each declared in shlibs.
for package in libtarvix1 libtarvixsim1; do
    shlibs=$(dpkg-deb -I "$(deb_of "$package")" shlibs)
    for library in $(files_of "$package" | grep '/usr/lib/[^/]*-linux-[^/]*/lib[^/]*\.so\.[0-9]*$'); do
        name=$(basename "$library")
        echo "$shlibs" | grep -q "^${name%.so.*} ${name##*.so.} $package (>= " ||
            fail "$package's shlibs \"$shlibs\" do not declare $name"
    done
done
[ "$(files_of libtarvix1 | grep -c '\.so\.')" -eq 2 ] || fail "libtarvix1 holds other libraries than libtarvix.so.1"
[ "$(files_of libtarvixsim1 | grep -c '\.so\.')" -eq 4 ] || fail "libtarvixsim1 holds other libraries than its pair"

# Every ELF file is stripped, and its build id names its debug file, which holds the debug information.
find "$root" -path "$root/usr/lib/debug" -prune -o -type f -print >"$work/files"
elves=0
while IFS= read -r file; do
    [ "$(head -c 4 "$file" | od -An -c | tr -d ' ')" = 177ELF ] || continue
    elves=$((elves + 1))
    sections=$(readelf -SW "$file")
    if echo "$sections" | grep -qE '\] \.(symtab|debug_)'; then fail "$file is not stripped"; fi
    id=$(readelf -n "$file" | sed -n 's/.*Build ID: //p')
    debug=$root/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)/$(echo "$id" | cut -c3-).debug
    [ -f "$debug" ] || fail "$file has no debug file $debug"
    readelf -SW "$debug" | grep -q '\] \.debug_info' || fail "$debug holds no debug information"
done <"$work/files"
[ "$elves" -eq 4 ] || fail "$elves ELF files in the packages, not the four programs and libraries"

TARVIX_LIBRARY_PATH=$(library_dir "$root/usr") sh "$source_dir/tests/install/check-prefix.sh" "$root/usr" "$work" \
    "$source_dir" "$@"
