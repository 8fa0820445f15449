#!/bin/sh
# Holds the installed man page against --help: man -l of the fixture's page (stage.sh) lists
# exactly the options and the commands that the installed tarvix-host's --help lists.
# Usage: man-test.sh STAGE SOURCE_DIR; TARVIX_EMULATOR, when set, runs the program.
set -eu
stage=$1
source_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/tarvix-man-XXXXXX")
trap 'rm -rf "$work"' EXIT
step_name=man-test
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"

page=$stage/prefix/share/man/man1/tarvix-host.1
[ -f "$page" ] || fail "no man page $page"
# shellcheck disable=SC2086 # the emulator command is split into words on purpose
step "run tarvix-host --help" ${TARVIX_EMULATOR:-} "$stage/prefix/bin/tarvix-host" --help
cp "$work/step.log" "$work/help"
step "man -l $page" env MANWIDTH=200 man -l "$page"
# Overstrike (bold and underline on a terminal's printer) out.
sed 's/.\x08//g' "$work/step.log" >"$work/man"

# The names of a section's entries: every word that starts with a hyphen in the option lines,
# the first word of each command line.
help_options() { sed -n '/^Options/,/^Commands:/p' "$work/help" | grep '^  -' | sed 's/  [^-].*//' |
    sed 's/[, ]\{1,\}/\n/g' | grep '^-' | sort -u; }
help_commands() { sed -n '/^Commands:/,$p' "$work/help" | grep '^  [a-z]' | awk '{print $1}' | sort -u; }
man_section() { sed -n "/^$1\$/,/^[A-Z]/p" "$work/man" | grep '^       [^ ]'; }
man_options() { man_section OPTIONS | grep '^       -' | sed 's/[, ]\{1,\}/\n/g' | grep '^-' | sort -u; }
man_commands() { man_section COMMANDS | awk '{print $1}' | sort -u; }

help_options >"$work/help-options"
man_options >"$work/man-options"
help_commands >"$work/help-commands"
man_commands >"$work/man-commands"
if [ ! -s "$work/help-options" ] || [ ! -s "$work/help-commands" ]; then fail "--help lists no options or no commands"; fi
diff -u "$work/help-options" "$work/man-options" || fail "the man page's options differ from --help's"
diff -u "$work/help-commands" "$work/man-commands" || fail "the man page's commands differ from --help's"
echo "man-test: $(wc -l <"$work/help-options") options and $(wc -l <"$work/help-commands") commands in both"
