#!/bin/sh
# Checks the dynamic symbols of libtarvix.so against its version script: every exported symbol
# matches a pattern of the script, every pattern matches an exported symbol, and the layer call
# ia_ioctrl_v2 stays undefined for the loading process to supply.
# Usage: check-exports.sh LIBRARY NM VERSION_SCRIPT
set -eu
library=$1
nm=$2
version_script=$3

# The patterns are globs: no file-name expansion of them.
set -f
patterns=$(sed -n '/extern "C++"/,/}/{/extern "C++"/d;/}/d;s/^[[:space:]]*//;s/;[[:space:]]*$//;p;}' "$version_script")
exported=$("$nm" -D --defined-only -C "$library" | cut -d' ' -f3-)
undefined=$("$nm" -D --undefined-only "$library" | awk '{print $NF}')

in_interface() {
    for pattern in $patterns; do
        # shellcheck disable=SC2254 # the pattern is a glob on purpose
        case $1 in $pattern) return 0 ;; esac
    done
    return 1
}

failures=0
while IFS= read -r symbol; do
    if ! in_interface "$symbol"; then
        echo "exported but not in the interface: $symbol"
        failures=$((failures + 1))
    fi
done <<SYMBOLS
$exported
SYMBOLS

for pattern in $patterns; do
    found=no
    while IFS= read -r symbol; do
        # shellcheck disable=SC2254
        case $symbol in $pattern) found=yes && break ;; esac
    done <<SYMBOLS
$exported
SYMBOLS
    if [ $found = no ]; then
        echo "interface pattern without an exported symbol: $pattern"
        failures=$((failures + 1))
    fi
done

if ! echo "$undefined" | grep -qx ia_ioctrl_v2; then
    echo "ia_ioctrl_v2 is not left undefined for the loading process"
    failures=$((failures + 1))
fi

echo "check-exports: $(echo "$exported" | wc -l) exported symbols, $failures failures"
[ $failures -eq 0 ]
