#!/usr/bin/env bash
# scripts/test's name filter, in a copy of the tree whose format check and cmake do nothing and
# whose build holds two tests: a filter that selects no test fails the run, one that selects a test
# runs it; and every `scripts/test -R` example of the README selects a test of this build.
set -uo pipefail
source=$1 build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build" "$tree/tests/support" "$work/path"
cp "$source/scripts/test" "$tree/scripts/test"
cp "$source/tests/support/typed_secrets.txt" "$tree/tests/support/"
printf '#!/bin/sh\nexit 0\n' >"$tree/scripts/check-format"
printf '#!/bin/sh\nexit 0\n' >"$work/path/cmake"
chmod +x "$tree/scripts/check-format" "$work/path/cmake"
touch "$tree/build/build.ninja"
cat >"$tree/build/CTestTestfile.cmake" <<'TESTS'
add_test(MethodChannel.Calls /bin/true)
add_test(Store.Opens /bin/true)
TESTS

while IFS='|' read -r filter want; do
    out=$(PATH="$work/path:$PATH" "$tree/scripts/test" -R "$filter" 2>&1)
    rc=$?
    if [ "$want" = pass ]; then
        [ $rc -eq 0 ] || bad "-R $filter failed ($rc): $out"
    else
        [ $rc -ne 0 ] || bad "-R $filter selected nothing and passed: $out"
    fi
done <<'CASES'
MethodChannel|pass
channel|fail
NoSuchTest|fail
CASES

examples=$(grep -o 'scripts/test -R [A-Za-z0-9_./-]*' "$source/README.md" | awk '{print $3}')
[ -n "$examples" ] || bad "the README shows no scripts/test -R example"
for filter in $examples; do
    count=$(ctest --test-dir "$build" -N -R "$filter" | sed -n 's/^Total Tests: //p')
    [ "${count:-0}" -gt 0 ] || bad "the README's example 'scripts/test -R $filter' selects no test"
done
exit $fail
