#!/usr/bin/env bash
# scripts/run as a developer uses it, in a copy of the tree whose build/bin is this build's and
# whose cmake does nothing (the build is done): a bad --link-rate stops it before anything starts,
# --link-rate reaches the recorder simulator, and while that Tallivox runs a second start only
# brings it back, starting none of the stand-ins; ending Tallivox ends the stand-ins; of two starts
# at the same moment, the one that ends says why.
set -uo pipefail
source=$1 build=$2
work=$(mktemp -d)
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }
tallivox_pid="" run_pid=""
cleanup() {
    [ -n "$tallivox_pid" ] && kill "$tallivox_pid" 2>/dev/null
    [ -n "$run_pid" ] && wait "$run_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
# Waits up to $1 tenths of a second for the command after it to succeed.
wait_for() {
    local tries=$1
    shift
    for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
    return 1
}

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/build" "$work/path" "$work/home" "$work/run"
chmod 700 "$work/run"
cp "$source/scripts/run" "$tree/scripts/run"
touch "$tree/build/build.ninja"
ln -s "$build/bin" "$tree/build/bin"
printf '#!/bin/sh\nexit 0\n' >"$work/path/cmake"
chmod +x "$work/path/cmake"
# No sound server of the machine's is reached or started: the run starts its private one.
printf 'autospawn = no\n' >"$work/client.conf"
start=$work/start
cat >"$start" <<START
#!/usr/bin/env bash
exec env -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER -u TALLIVOX_SERVICE_BASE -u XDG_DATA_HOME \\
    -u XDG_CONFIG_HOME -u TALLIVOX_SIMULATED_RECORDER PATH="$work/path:$PATH" HOME="$work/home" \\
    XDG_RUNTIME_DIR="$work/run" PULSE_CLIENTCONFIG="$work/client.conf" QT_QPA_PLATFORM=offscreen \\
    "$tree/scripts/run" "\$@"
START
chmod +x "$start"

# Bad options: refused at once with a reason, nothing started. Each runs in a session of its own,
# so a run that does start (and would go on) is ended whole.
while IFS='|' read -r args reason; do
    # shellcheck disable=SC2086
    setsid "$start" $args >/dev/null 2>"$work/case.err" &
    pid=$!
    if ! wait_for 300 test ! -e "/proc/$pid"; then
        kill -- "-$pid"
        bad "'$args' was not refused: $(cat "$work/case.err")"
    fi
    wait "$pid"
    rc=$?
    err=$(cat "$work/case.err")
    [ $rc -eq 2 ] && grep -qF "$reason" <<<"$err" || bad "'$args' gave $rc: $err"
    grep -q "stand-in at\|simulated recorder at" <<<"$err" && bad "'$args' started something: $err"
done <<CASES
--recorder --link-rate 12x|a whole number of bytes a second
--recorder --link-rate|needs a number of bytes a second
--link-rate 64000|give --recorder too
CASES

# A first start with the simulated recorder on a slow link.
"$start" --recorder --link-rate 64000 >"$work/first.out" 2>"$work/first.err" &
run_pid=$!
lock=$work/run/tallivox.lock
running() { [ -s "$lock" ] && tallivox_pid=$(head -n1 "$lock") && [ "$(cat "/proc/$tallivox_pid/comm" 2>/dev/null)" = Tallivox ]; }
wait_for 600 running || { cat "$work/first.err" >&2; bad "Tallivox did not start"; exit 1; }
grep -q "simulated recorder at /dev/pts/[0-9]* (link: 64000 bytes a second)" "$work/first.err" ||
    bad "no simulated recorder line: $(cat "$work/first.err")"
recorder=$(pgrep -P "$run_pid" -x recorder_sim)
[ -n "$recorder" ] && tr '\0' ' ' <"/proc/$recorder/cmdline" | grep -q -- "--link-rate 64000 " ||
    bad "the recorder simulator was not given the link rate: $(tr '\0' ' ' <"/proc/$recorder/cmdline" 2>/dev/null)"

# A second start while it runs: it says so, starts nothing, and the running one is brought back.
err=$(timeout 120 "$start" --recorder 2>&1 >/dev/null)
rc=$?
[ $rc -eq 0 ] || bad "the second start ended with $rc: $err"
grep -qF "Tallivox already runs (process $tallivox_pid)" <<<"$err" || bad "the second start did not say so: $err"
grep -q "sound server at\|simulated recorder at\|stand-in at" <<<"$err" && bad "the second start started stand-ins: $err"
[ "$(pgrep -c -x recorder_sim -P "$run_pid")" = 1 ] || bad "another recorder simulator runs"

# Ending Tallivox ends the first run and its stand-ins.
kill "$tallivox_pid"
wait_for 300 test ! -e "/proc/$run_pid" || bad "scripts/run did not end with Tallivox"
wait "$run_pid" 2>/dev/null
run_pid=""
tallivox_pid=""
[ -e "/proc/$recorder" ] && bad "the recorder simulator outlived the run"

# Two starts at the same moment: both find no Tallivox and start one; the one that does not get the
# lock hands over to the other and says so, rather than ending without a word.
"$start" >/dev/null 2>"$work/a.err" &
a_pid=$!
"$start" >/dev/null 2>"$work/b.err" &
b_pid=$!
wait_for 600 test ! -e "/proc/$a_pid" -o ! -e "/proc/$b_pid" || bad "neither of two starts at once ended"
if [ ! -e "/proc/$a_pid" ]; then ended=a run_pid=$b_pid; else ended=b run_pid=$a_pid; fi
wait "$([ $ended = a ] && echo "$a_pid" || echo "$b_pid")"
rc=$?
wait_for 600 running || bad "no Tallivox runs after two starts at once"
[ $rc -eq 0 ] || bad "the start that ended gave $rc: $(cat "$work/$ended.err")"
grep -qF "Tallivox already runs (process $tallivox_pid)" "$work/$ended.err" ||
    bad "the start that ended did not say why: $(cat "$work/$ended.err")"
kill "$tallivox_pid"
wait_for 300 test ! -e "/proc/$run_pid" || bad "scripts/run did not end with Tallivox"
wait "$run_pid" 2>/dev/null
run_pid=""
tallivox_pid=""

[ $fail -eq 0 ] && echo "scripts/run: options, link rate, second start and two starts at once: ok"
exit $fail
