#!/usr/bin/env bash
# `cpack -G DEB` builds a Debian package whose fields say what it needs, whose files all lie under /usr
# where the desktop looks for them, whose programs run from the unpacked package and are built as the
# distribution builds its own, and which lintian passes without an error or a warning.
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
# Recommended, not required: the share client is opened only when a share path is loaded, and Qt's
# Czech translations only put the browse dialog's own texts into Czech.
HasPackage "$depends" libsmbclient && Fail "Depends names libsmbclient: $depends"
for recommended in libsmbclient qt6-translations-l10n; do
    HasPackage "$(Field Recommends)" "$recommended" || Fail "Recommends lacks $recommended: $(Field Recommends)"
done

# The long description is one paragraph of prose, never a CMake list joined with ';'.
Field Description | tail -n +2 >"$work/description"
[ -s "$work/description" ] || Fail "the package has no long description"
! grep -qx ' \.' "$work/description" || Fail "the long description is more than one paragraph: $(cat "$work/description")"
! grep -q ';' "$work/description" || Fail "the long description holds a list separator: $(cat "$work/description")"

CacheValue() {
    sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"
}
# Without a published home page no address stands in for one, in the package or in the metainfo.
homepage=$(CacheValue TRASOBOT_HOMEPAGE_URL)
[ "$(Field Homepage)" = "$homepage" ] || Fail "Homepage: $(Field Homepage), not the configured '$homepage'"

# lintian, as the distribution runs it on every upload: any error or warning fails.
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    Fail "lintian: $(grep -v '^running with root privileges' "$work/lintian.log")"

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
# Stripped of debugging data and of the compiler's notes, as dh_strip leaves a program.
for program in "$work"/root/usr/bin/*; do
    readelf -SW "$program" >"$work/sections"
    ! grep -q '\.debug_info' "$work/sections" || Fail "$program is not stripped"
    ! grep -q ' \.comment ' "$work/sections" || Fail "$program keeps its .comment section"
done

# Hardened: a position-independent executable whose relocations are read-only before main (full RELRO
# with bind-now), stack-protected, and fortified where the compiler could check a call's buffer (one
# program at least calls a checked variant; a program whose buffers are all sized at run time has none).
if [ "$(CacheValue TRASOBOT_HARDENING)" = ON ]; then
    fortified=0
    for program in "$work"/root/usr/bin/*; do
        name=$(basename "$program")
        readelf -hW "$program" | grep -q 'Type: *DYN' || Fail "$name is not a position-independent executable"
        readelf -lW "$program" | grep -q GNU_RELRO || Fail "$name has no read-only relocations (RELRO)"
        readelf -dW "$program" | grep -q 'FLAGS.*BIND_NOW' || Fail "$name does not bind its symbols at start"
        readelf --dyn-syms -W "$program" >"$work/symbols"
        grep -q ' __stack_chk_fail' "$work/symbols" || Fail "$name is not built with the stack protector"
        if grep -q ' __[a-z0-9_]*_chk' "$work/symbols"; then fortified=$((fortified + 1)); fi
    done
    [ "$fortified" -gt 0 ] || Fail "no program calls a fortified function: built without _FORTIFY_SOURCE"
fi

# The changelog's latest entry is this version; the copyright file parses as the machine-readable
# format and carries the licence of LICENSE.
docs=$work/root/usr/share/doc/trasobot
zcat "$docs/changelog.gz" >"$work/changelog"
changelogVersion=$(dpkg-parsechangelog -l "$work/changelog" -S Version) || Fail "the changelog does not parse"
[ "$changelogVersion" = "$version" ] || Fail "the changelog's latest entry is $changelogVersion, not $version"
# The system interpreter, which python3-debian installs into.
/usr/bin/python3 - "$docs/copyright" "$(dirname "$(realpath "$0")")/../../LICENSE" <<'PYTHON' || Fail "copyright file"
import sys
from debian.copyright import Copyright
with open(sys.argv[1], encoding="utf-8") as copyright_file:
    parsed = Copyright(copyright_file, strict=True)
licence = next(parsed.all_files_paragraphs()).license
with open(sys.argv[2], encoding="utf-8") as licence_file:
    expected = licence_file.read().split("\n\n", 2)[2].strip()
if licence.synopsis != "Expat" or licence.text.strip() != expected:
    sys.exit(f"licence {licence.synopsis!r} differs from LICENSE")
PYTHON

if [ -z "$homepage" ]; then
    ! grep -q 'https\?://' "$work/root/usr/share/metainfo/"*.xml ||
        Fail "the metainfo names an address with no home page configured"
fi

CheckInstalledTree "$work/root/usr" "$version" "$work" package
echo "package checked: $(basename "$deb")"
