#!/bin/sh
# Makes the Debian packages of a built tree: installs each package's CMake component into its
# own root, splits the debug information into a -dbgsym package (build-id files) and strips the
# ELF files, adds the copyright, changelog.Debian.gz, shlibs and ldconfig trigger, and builds
# every package with dpkg-deb. The packages are described in packaging/control, the version is
# the changelog's. Usage: make-debs.sh BUILD_DIR OUT_DIR ARCH OBJCOPY, where ARCH is the Debian
# architecture of the build and OBJCOPY its objcopy (the cross toolchain's for armhf).
set -eu
build=$1
out=$2
arch=$3
objcopy=$4
here=$(cd "$(dirname "$0")" && pwd)
readelf=$(dirname "$objcopy")/$(basename "$objcopy" | sed 's/objcopy$/readelf/')
version=$(dpkg-parsechangelog -l "$here/changelog" -S Version)
maintainer=$(dpkg-parsechangelog -l "$here/changelog" -S Maintainer)
project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

fail() {
    echo "make-debs: $*" >&2
    exit 1
}

[ "${version%-*}" = "$project_version" ] ||
    fail "the changelog's version $version is not of the project's version $project_version"

work=$out/work
rm -rf "$work"
mkdir -p "$work/debian"
# dpkg-shlibdeps runs in a source tree: debian/control, and one root per package in debian/.
: >"$work/debian/control"
packages=$(sed -n 's/^Package: //p' "$here/control")

# stanza PACKAGE: the package's paragraph of packaging/control.
stanza() {
    awk -v RS= -v wanted="Package: $1" '{ split($0, lines, "\n"); if (lines[1] == wanted) print }' "$here/control"
}

field() {
    stanza "$1" | sed -n "s/^$2: //p"
}

is_elf() {
    [ "$(head -c 4 "$1" | od -An -c | tr -d ' ')" = 177ELF ]
}

# split_debug PACKAGE FILE: the file's debug information into PACKAGE-dbgsym, stripped the way
# dh_strip strips (libraries keep what linking needs), linked to its debug file.
split_debug() {
    id=$("$readelf" -n "$2" | sed -n 's/.*Build ID: //p')
    [ -n "$id" ] || fail "$2 has no build id"
    debug_dir=$work/debian/$1-dbgsym/usr/lib/debug/.build-id/$(echo "$id" | cut -c1-2)
    debug_file=$debug_dir/$(echo "$id" | cut -c3-).debug
    mkdir -p "$debug_dir"
    "$objcopy" --only-keep-debug --compress-debug-sections "$2" "$debug_file"
    chmod 0644 "$debug_file"
    case $2 in
        */lib/*) "$objcopy" --strip-unneeded --remove-section=.comment --remove-section=.note "$2" ;;
        *) "$objcopy" --strip-all --remove-section=.comment --remove-section=.note "$2" ;;
    esac
    "$objcopy" --add-gnu-debuglink="$debug_file" "$2"
    echo "$id" >>"$work/$1.build-ids"
}

add_docs() {
    doc=$work/debian/$1/usr/share/doc/$1
    mkdir -p "$doc"
    cp "$here/copyright" "$doc/copyright"
    gzip -9n <"$here/changelog" >"$doc/changelog.Debian.gz"
    overrides=$work/debian/$1/usr/share/lintian/overrides
    mkdir -p "$overrides"
    sed "s/@PACKAGE@/$1/" "$here/lintian-overrides" >"$overrides/$1"
}

# The files of a package: owner-writable, readable by all; programs executable.
fix_permissions() {
    find "$1" -type d -exec chmod 0755 {} +
    find "$1" -type f -exec chmod 0644 {} +
    if [ -d "$1/usr/bin" ]; then
        find "$1/usr/bin" -type f -exec chmod 0755 {} +
    fi
}

prepare() {
    root=$work/debian/$1
    cmake --install "$build" --component "$(field "$1" X-Component)" --prefix "$root/usr" >/dev/null
    add_docs "$1"
    find "$root/usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} + 2>/dev/null || true
    fix_permissions "$root"
    if [ -d "$root/usr/bin" ]; then
        for program in "$root"/usr/bin/*; do
            cmake -DFILE="$program" -P "$here/remove-runpath.cmake"
        done
    fi
    find "$root" -type f | sort | while IFS= read -r file; do
        if is_elf "$file"; then split_debug "$1" "$file"; fi
    done
    mkdir -p "$root/DEBIAN"
    if [ -f "$here/$1.shlibs" ]; then
        cp "$here/$1.shlibs" "$root/DEBIAN/shlibs"
        echo "activate-noawait ldconfig" >"$root/DEBIAN/triggers"
    fi
}

# The run-time dependencies of a package's ELF files, from dpkg-shlibdeps; our own libraries
# are found in their packages' roots, with those packages' shlibs.
shlibs_depends() {
    elves=$(find "debian/$1" -type f ! -path "*/DEBIAN/*" | while IFS= read -r file; do
        if is_elf "$file"; then echo "$file"; fi
    done)
    [ -n "$elves" ] || return 0
    libdirs=$(find debian -path '*/DEBIAN' -prune -o -type f -name '*.so.*' -printf '-l%h\n' | sort -u)
    # shellcheck disable=SC2086 # the lists are split into words on purpose
    DEB_HOST_ARCH=$arch dpkg-shlibdeps -O $libdirs $elves 2>"$work/shlibdeps.log" |
        sed -n 's/^shlibs:Depends=//p'
}

installed_size() {
    du -sk --exclude=DEBIAN "$1" | cut -f1
}

# write_control PACKAGE DEPENDS: the control file from the package's paragraph.
write_control() {
    root=$work/debian/$1
    stanza "$1" | awk -v version="$version" -v arch="$arch" -v maintainer="$maintainer" \
        -v size="$(installed_size "$root")" -v depends="$2" '
        /^X-Component:/ { next }
        /^Depends:/ {
            gsub(/\$\{shlibs:Depends\}/, depends)
            gsub(/\$\{binary:Version\}/, version)
            if ($0 ~ /^Depends: *$/) next
        }
        { print }
        /^Package:/ {
            print "Source: tarvix"
            print "Version: " version
            print "Architecture: " arch
            print "Maintainer: " maintainer
            print "Installed-Size: " size
            print "Priority: optional"
        }' >"$root/DEBIAN/control"
}

write_dbgsym_control() {
    root=$work/debian/$1-dbgsym
    mkdir -p "$root/DEBIAN" "$root/usr/share/doc"
    ln -s "$1" "$root/usr/share/doc/$1-dbgsym"
    multiarch=$(field "$1" Multi-Arch)
    {
        echo "Package: $1-dbgsym"
        echo "Source: tarvix"
        echo "Version: $version"
        echo "Auto-Built-Package: debug-symbols"
        echo "Architecture: $arch"
        echo "Maintainer: $maintainer"
        echo "Installed-Size: $(installed_size "$root")"
        echo "Depends: $1 (= $version)"
        echo "Section: debug"
        echo "Priority: optional"
        [ -z "$multiarch" ] || echo "Multi-Arch: $multiarch"
        echo "Description: debug symbols for $1"
        echo "Build-Ids: $(sort "$work/$1.build-ids" | tr '\n' ' ' | sed 's/ $//')"
    } >"$root/DEBIAN/control"
}

build_package() {
    root=$work/debian/$1
    (cd "$root" && find . -type f ! -path './DEBIAN/*' -printf '%P\n' | LC_ALL=C sort | xargs -r md5sum) \
        >"$root/DEBIAN/md5sums"
    find "$root/DEBIAN" -type f -exec chmod 0644 {} +
    dpkg-deb --root-owner-group -Zxz --build "$root" "$out/$1_${version}_$arch.deb" >/dev/null
}

for package in $packages; do
    prepare "$package"
done
cd "$work"
for package in $packages; do
    write_control "$package" "$(shlibs_depends "$package")"
    build_package "$package"
    if [ -f "$work/$package.build-ids" ]; then
        write_dbgsym_control "$package"
        build_package "$package-dbgsym"
    fi
done
cd "$out"
rm -rf "$work"
ls "$out"
