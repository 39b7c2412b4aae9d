#!/usr/bin/env bash
# scripts/test's name filter, in a copy of the tree whose format check and cmake do nothing and
# whose build holds two tests: a filter that selects no test fails the run, one that selects a test
# runs it; every `scripts/test -R` example of the README selects a test of this build; and the
# format check tells a file that differs from a checkout that git refuses.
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

# The format check in a checkout of its own: a file that differs is named with the fix; a checkout
# that git refuses (owned by another user) says that git failed, not that a file differs.
checkout=$work/checkout
mkdir -p "$checkout/scripts"
cp "$source/scripts/test" "$source/scripts/check-format" "$source/.clang-format" "$checkout/"
mv "$checkout/test" "$checkout/check-format" "$checkout/scripts/"
printf 'int  main( ) {return 0;}\n' >"$checkout/bad.cpp"
git -C "$checkout" init -q && git -C "$checkout" add bad.cpp .clang-format
out=$(PATH="$work/path:$PATH" "$checkout/scripts/test" 2>&1)
rc=$?
[ $rc -ne 0 ] && grep -qF "run clang-format -i on the files above" <<<"$out" && grep -q "bad.cpp" <<<"$out" ||
    bad "a file that differs was not named with the fix ($rc): $out"
if [ "$(id -u)" = 0 ]; then
    chown -R 65534:65534 "$checkout"  # nobody's: git refuses it
else
    # Without the right to give the checkout away, git's refusal as git words it.
    printf '#!/bin/sh\necho "fatal: detected dubious ownership in repository at %s" >&2\nexit 128\n' "$checkout" \
        >"$work/path/git"
    chmod +x "$work/path/git"
fi
out=$(PATH="$work/path:$PATH" "$checkout/scripts/test" 2>&1)
rc=$?
rm -f "$work/path/git"
[ $rc -ne 0 ] && grep -qF "git cannot list the tracked files" <<<"$out" && grep -qF "dubious ownership" <<<"$out" ||
    bad "a checkout git refuses did not say git failed ($rc): $out"
grep -qF "run clang-format -i" <<<"$out" && bad "a checkout git refuses was taken for a format difference: $out"

examples=$(grep -o 'scripts/test -R [A-Za-z0-9_./-]*' "$source/README.md" | awk '{print $3}')
[ -n "$examples" ] || bad "the README shows no scripts/test -R example"
for filter in $examples; do
    count=$(ctest --test-dir "$build" -N -R "$filter" | sed -n 's/^Total Tests: //p')
    [ "${count:-0}" -gt 0 ] || bad "the README's example 'scripts/test -R $filter' selects no test"
done
exit $fail
