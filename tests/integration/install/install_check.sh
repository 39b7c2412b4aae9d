#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR with prefix /usr and checks what a desktop needs:
# every file in place, the desktop entry and the metainfo valid, the icon's sizes, the programs'
# RUNPATH ($ORIGIN only, no path into the build tree) and the udev rule's access for the seat user.
set -uo pipefail
build=$1 id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

DESTDIR=$root cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 || { cat "$work/install.log"; exit 1; }
u=$root/usr

# What must be installed, and as what kind of file.
while read -r kind path; do
    case $kind in
        exe) [ -f "$u/$path" ] && [ -x "$u/$path" ] || bad "$path is not an installed program" ;;
        link) [ -L "$u/$path" ] && [ -x "$u/$path" ] || bad "$path is not a link to the program" ;;
        file) [ -s "$u/$path" ] || bad "$path is missing" ;;
    esac
done <<LIST
exe lib/tallivox/Tallivox
file lib/tallivox/libApp.so
link bin/tallivox
file share/applications/$id.desktop
file share/metainfo/$id.metainfo.xml
file share/icons/hicolor/scalable/apps/$id.svg
file share/icons/hicolor/256x256/apps/$id.png
file lib/udev/rules.d/70-tallivox-recorder.rules
LIST
[ "$(readlink -f "$u/bin/tallivox")" = "$(readlink -f "$u/lib/tallivox/Tallivox")" ] || bad "bin/tallivox does not lead to the host program"
# Nothing but these (no test programs, simulators or static archives).
extra=$(cd "$root" && find . \( -type f -o -type l \) | grep -v -E "^\./usr/(lib/tallivox/(Tallivox|libApp\.so)|bin/tallivox|share/(applications|metainfo|icons/hicolor)/.*|share/doc/tallivox/(copyright|changelog\.gz)|share/man/man1/tallivox\.1\.gz|lib/udev/rules\.d/70-tallivox-recorder\.rules)$")
[ -z "$extra" ] || bad "unexpected files installed: $extra"

desktop-file-validate "$u/share/applications/$id.desktop" || bad "desktop-file-validate"
appstreamcli validate --no-net --explain "$u/share/metainfo/$id.metainfo.xml" || bad "appstreamcli validate"
grep -qx "Icon=$id" "$u/share/applications/$id.desktop" || bad "the desktop entry names another icon"
grep -qx "Exec=tallivox" "$u/share/applications/$id.desktop" || bad "the desktop entry starts another program"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$u/share/metainfo/$id.metainfo.xml" || bad "metainfo launches another entry"

# PNG header: width and height are the big-endian words at bytes 16 and 20.
size=$(od -An -tu1 -j16 -N8 "$u/share/icons/hicolor/256x256/apps/$id.png" | awk '{print $3*256+$4 "x" $7*256+$8}')
[ "$size" = "256x256" ] || bad "the PNG icon is $size, not 256x256"

for f in lib/tallivox/Tallivox lib/tallivox/libApp.so; do
    dyn=$(readelf -d "$u/$f")
    grep -q 'RPATH)' <<<"$dyn" && bad "$f has an RPATH (RUNPATH expected)"
    runpath=$(sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p' <<<"$dyn")
    [ "$runpath" = '$ORIGIN' ] || bad "$f RUNPATH is '$runpath'"
    # Every library it needs resolves from the system or its own folder.
    missing=$(ldd "$u/$f" | grep 'not found')
    [ -z "$missing" ] || bad "$f: $missing"
done

# The recorder's tty node gets the seat user's access; the ids are the recorder's.
rule=$u/lib/udev/rules.d/70-tallivox-recorder.rules
grep -E '^[^#]*SUBSYSTEM=="tty".*ATTRS\{idVendor\}=="10d6".*ATTRS\{idProduct\}=="b00a".*TAG\+="uaccess"' "$rule" >/dev/null \
    || bad "no uaccess rule for the recorder's tty"
grep -E '^[^#]*(GROUP|MODE)=' "$rule" && bad "the rule widens access beyond the seat user"

[ $fail -eq 0 ] && echo "install layout and validation: ok"
exit $fail
