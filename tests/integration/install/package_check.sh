#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks its name, version, dependencies,
# post-install step and contents.
set -uo pipefail
build=$1 id=$2 version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0
bad() { echo "FAIL: $*" >&2; fail=1; }

(cd "$build" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; exit 1; }
arch=$(dpkg --print-architecture)
deb=$out/tallivox_${version}_${arch}.deb
[ -f "$deb" ] || { bad "no $(basename "$deb") (built: $(cd "$out" && ls ./*.deb))"; exit 1; }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tallivox ] || bad "package name $(field Package)"
[ "$(field Version)" = "$version" ] || bad "version $(field Version)"
depends=$(field Depends)
# From shlibdeps (libraries the programs link) and the list of run-time modules.
for dep in libqt6core6 libqt6quick6 libqt6svg6 libpulse0 libudev1 libsqlite3-0 qml6-module-qtquick-controls \
    qml6-module-qtquick-shapes qml6-module-qtquick-dialogs fonts-noto-cjk xdg-utils; do
    grep -qE "(^|, )$dep( |,|$)" <<<"$depends" || bad "Depends lacks $dep: $depends"
done
recommends=$(field Recommends)
for rec in qt6-gtk-platformtheme qt6-xdgdesktopportal-platformtheme; do
    grep -qE "(^|, )$rec( |,|$)" <<<"$recommends" || bad "Recommends lacks $rec: $recommends"
done
# Captured whole first: grep -q leaving a pipe early would fail the pipeline.
info=$(dpkg-deb --info "$deb")
grep -qE '^ +[0-9]+ bytes, +[0-9]+ lines +\* +postinst' <<<"$info" || bad "no executable postinst"
postinst=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst)
grep -q 'udevadm control --reload-rules' <<<"$postinst" || bad "postinst does not reload udev rules"

listing=$(dpkg-deb --contents "$deb")
contents=$(awk '{print $6}' <<<"$listing")
for path in ./usr/lib/tallivox/Tallivox ./usr/lib/tallivox/libApp.so ./usr/bin/tallivox \
    ./usr/share/applications/$id.desktop ./usr/share/metainfo/$id.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/$id.svg ./usr/share/icons/hicolor/256x256/apps/$id.png \
    ./usr/lib/udev/rules.d/70-tallivox-recorder.rules; do
    grep -qxF "$path" <<<"$contents" || bad "package lacks $path"
done
grep -q ' ./usr/bin/tallivox -> ../lib/tallivox/Tallivox$' <<<"$listing" || bad "usr/bin/tallivox is not the link"
for path in ./usr/share/doc/tallivox/copyright ./usr/share/doc/tallivox/changelog.gz ./usr/share/man/man1/tallivox.1.gz; do
    grep -qxF "$path" <<<"$contents" || bad "package lacks $path"
done
postrm=$(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postrm)
grep -q 'udevadm control --reload-rules' <<<"$postrm" || bad "postrm does not reload udev rules"

# Debian's own package checker finds no error and no warning (root may run it in containers).
lint=$(lintian --allow-root --fail-on error,warning "$deb" 2>&1) || bad "lintian: $lint"

[ $fail -eq 0 ] && echo "debian package $(basename "$deb"): ok"
exit $fail
