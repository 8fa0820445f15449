#!/bin/sh
# The README's library snippet is the example's marked region ("// [readme]" lines), word for
# word, so the README shows a program that builds. Usage: readme-test.sh SOURCE_DIR.
set -eu
source_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-readme-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The region, its common indentation of four blanks taken off.
sed -n '/\/\/ \[readme\]/,/\/\/ \[readme\]/p' "$source_dir/examples/tarvix-example.cpp" | sed '1d;$d;s/^    //' \
    >"$work/example"
# The README's code block after the line naming the example.
sed -n '/^<!-- examples\/tarvix-example.cpp \[readme\] -->$/,/^```$/p' "$source_dir/README.md" | sed '1,2d;$d' \
    >"$work/readme"
[ -s "$work/example" ] || { echo "readme-test: no [readme] region in examples/tarvix-example.cpp"; exit 1; }
[ -s "$work/readme" ] || { echo "readme-test: no snippet of examples/tarvix-example.cpp in README.md"; exit 1; }
diff -u "$work/example" "$work/readme" || { echo "readme-test: the README's snippet differs from the example"; exit 1; }
echo "readme-test: $(wc -l <"$work/example") lines as in the example"
