#!/bin/sh
# The ARM cross-build's emulator: runs an armhf program under qemu-arm.
# Usage: qemu-arm.sh PROGRAM [ARGUMENT...].
# The program loads the armhf loader and libraries of the multiarch tree (libc6:armhf comes
# with the armhf -dev packages). No -L /usr/arm-linux-gnueabihf: that gives the cross
# toolchain's loader, which does not match the multiarch C library found through
# /etc/ld.so.cache, and the mix crashes forked children.
# The program sees this script as its argv[0], so a program that runs itself again through
# argv[0] (GoogleTest's "threadsafe" death tests) comes back here, with its own arguments
# only, and runs under qemu again instead of handing an ARM binary to the kernel. A first
# argument that is an executable file starts a program; anything else re-runs the last one.
set -eu
if [ $# -gt 0 ] && [ -f "$1" ] && [ -x "$1" ]; then
    program=$1
    shift
    case $program in
        /*) ;;
        *) program=$PWD/$program ;;
    esac
    export TARVIX_QEMU_PROGRAM="$program"
elif [ -n "${TARVIX_QEMU_PROGRAM:-}" ]; then
    program=$TARVIX_QEMU_PROGRAM
else
    echo "usage: qemu-arm.sh PROGRAM [ARGUMENT...]" >&2
    exit 2
fi
exec qemu-arm -0 "$0" "$program" "$@"
