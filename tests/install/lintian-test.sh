#!/bin/sh
# Runs lintian on every package of the fixture (stage.sh), the -dbgsym packages among them:
# no error and no warning, and every informational tag it still gives listed with its reason
# in docs/packaging.md. Usage: lintian-test.sh STAGE SOURCE_DIR.
set -eu
stage=$1
source_dir=$2
work=$stage
step_name=lintian-test
# shellcheck source=steps.sh
. "$source_dir/tests/install/steps.sh"

command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-deps.sh base)"
report=$(lintian --info --display-info --pedantic "$stage"/debs/*.deb 2>&1 | grep -v 'running with root privileges' |
    grep '^[EWIP]:' || true)
echo "$report"
problems=$(echo "$report" | grep '^[EW]:' || true)
[ -z "$problems" ] || fail "lintian errors or warnings: $problems"
for tag in $(echo "$report" | sed -n 's/^[IP]: [^ ]*: \([^ ]*\).*/\1/p' | sort -u); do
    grep -q "\`$tag\`" "$source_dir/docs/packaging.md" || fail "the tag $tag is not explained in docs/packaging.md"
done
echo "lintian-test: $(find "$stage/debs" -name '*.deb' | wc -l) packages, no error and no warning"
