#!/usr/bin/env bash
# `cpack -G DEB` builds a Debian package whose fields say what it needs, whose files all lie under /usr
# where the desktop looks for them, and whose program runs from the unpacked package.
#   PackageTest.sh <build folder> <version>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/InstalledTree.sh"
TakeArguments "$@"

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    Fail "cpack: $(cat "$work/cpack.log")"
packages=("$work"/out/*.deb)
[ "${#packages[@]}" -eq 1 ] && [ -f "${packages[0]}" ] || Fail "cpack made no single package: $(ls "$work/out")"
deb=${packages[0]}

Field() {
    dpkg-deb -f "$deb" "$1"
}
# One dependency: the package's name, whatever version it asks for.
HasPackage() {
    tr ',|' '\n\n' <<<"$1" | sed 's/(.*)//; s/ //g' | grep -qx "$2"
}
[ "$(Field Package)" = trasobot ] || Fail "Package: $(Field Package)"
[ "$(Field Version)" = "$version" ] || Fail "Version: $(Field Version), not $version"
[ "$(Field Architecture)" = "$(dpkg --print-architecture)" ] || Fail "Architecture: $(Field Architecture)"
depends=$(Field Depends)
# From the libraries the program links, as shlibdeps finds them; the SVG library also draws the icon.
for library in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6; do
    HasPackage "$depends" "$library" || Fail "Depends lacks $library: $depends"
done
# The share client is opened only when a share path is loaded: recommended, not required.
HasPackage "$depends" libsmbclient && Fail "Depends names libsmbclient: $depends"
HasPackage "$(Field Recommends)" libsmbclient || Fail "Recommends lacks libsmbclient: $(Field Recommends)"

# Nothing outside /usr; folders and files with the modes a package gives them, owned by root.
dpkg-deb --contents "$deb" >"$work/contents"
awk '$6 !~ /^\.\/(usr\/.*)?$/ { print; bad = 1 } END { exit bad }' "$work/contents" >"$work/outside" ||
    Fail "entries outside /usr: $(cat "$work/outside")"
awk '$2 != "root/root" { print; bad = 1 } END { exit bad }' "$work/contents" >"$work/owners" ||
    Fail "entries not owned by root: $(cat "$work/owners")"
awk '$1 ~ /^-/ && $6 ~ /^\.\/usr\/bin\// && $1 != "-rwxr-xr-x" { print; bad = 1 }
     $1 ~ /^-/ && $6 !~ /^\.\/usr\/bin\// && $1 != "-rw-r--r--" { print; bad = 1 } END { exit bad }' \
    "$work/contents" >"$work/modes" || Fail "files with unusual modes: $(cat "$work/modes")"

dpkg-deb -x "$deb" "$work/root"
for program in "$work"/root/usr/bin/*; do
    ! readelf -S "$program" | grep -q '\.debug_info' || Fail "$program is not stripped"
done
CheckInstalledTree "$work/root/usr" "$version" "$work"
echo "package checked: $(basename "$deb")"
