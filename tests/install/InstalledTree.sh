# Sourced by the install and package tests: checks an installed tree as the desktop and the system
# read it.
#   CheckInstalledTree <prefix> <version> <work folder> [package]
# <prefix> holds bin/ and share/ (a `cmake --install` prefix, or usr/ of an unpacked package). With
# `package` the tree is a Debian package's: its manual pages compressed and its changelog beside the
# copyright file. Fails (exit 1) with a message naming the first thing out of place.

installTestDir=$(dirname "${BASH_SOURCE[0]}")
appId=io.github.trasobot.Trasobot

# The arguments both tests take, <build folder> <version>: sets build and version, and work to a fresh
# folder removed when the test ends.
TakeArguments() {
    build=$(realpath "$1")
    version=$2
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
}

Fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A tool's output must be empty: it has neither errors nor warnings to report.
Quiet() {
    local what=$1
    shift
    local output
    output=$("$@" 2>&1) || Fail "$what failed: $output"
    [ -z "$output" ] || Fail "$what reported: $output"
}

DesktopKey() {
    sed -n "s/^$2=//p" "$1" | head -n 1
}

# The files InstalledFiles.txt lists, as an install lays them out, or a package when $1 is `package`.
ExpectedFiles() {
    if [ "${1:-}" = package ]; then
        sed '/^#/d; /^$/d; s|^share/man/.*|&.gz|' "$installTestDir/InstalledFiles.txt"
        echo share/doc/trasobot/changelog.gz
    else
        sed '/^#/d; /^$/d' "$installTestDir/InstalledFiles.txt"
    fi
}

CheckInstalledTree() {
    local prefix=$1 version=$2 work=$3 layout=${4:-install}

    # Exactly these files, nothing missing and nothing stray.
    diff <(ExpectedFiles "$layout" | sort) \
         <(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | sort) >"$work/files.diff" ||
        Fail "installed files differ from InstalledFiles.txt (< expected, > installed):
$(cat "$work/files.diff")"

    # The menu entry: valid, and what it names is there.
    local desktop=$prefix/share/applications/$appId.desktop
    Quiet desktop-file-validate desktop-file-validate "$desktop"
    local exec icon
    exec=$(DesktopKey "$desktop" Exec)
    [ -x "$prefix/bin/${exec%% *}" ] || Fail "Exec=$exec is not an installed program"
    icon=$(DesktopKey "$desktop" Icon)
    [ "$icon" = "$appId" ] || Fail "Icon=$icon is not the application's id"
    [ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || Fail "no hicolor icon named $icon"
    for size in 48 256; do
        rsvg-convert -w "$size" -h "$size" "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" \
            -o "$work/icon$size.png" || Fail "the icon does not render at $size px"
    done

    # The software centre's view: the metainfo is valid, it finds the menu entry beside it, and
    # composing the catalog finds the icon through the entry.
    local metainfo=$prefix/share/metainfo/$appId.metainfo.xml
    appstreamcli validate --no-net "$metainfo" >"$work/validate.log" 2>&1 ||
        Fail "appstreamcli validate: $(cat "$work/validate.log")"
    appstreamcli validate-tree --no-net "$prefix" >"$work/validate-tree.log" 2>&1 ||
        Fail "appstreamcli validate-tree: $(cat "$work/validate-tree.log")"
    appstreamcli compose --no-net --origin trasobot --prefix=/ --result-root="$work/catalog" \
        --print-report=full "$prefix" >"$work/compose.log" 2>&1 ||
        Fail "appstreamcli compose: $(cat "$work/compose.log")"
    [ -s "$work/catalog/share/swcatalog/icons/trasobot/64x64/$appId.png" ] ||
        Fail "the catalog has no 64x64 icon: $(cat "$work/compose.log")"
    grep -q "<release version=\"$version\"" "$metainfo" || Fail "the metainfo has no release $version"

    # Every program answers --version with the project's version and has its manual page, which man
    # renders without a warning and whose NAME line whatis can read.
    local program name
    for program in "$prefix"/bin/*; do
        name=$(basename "$program")
        [ "$(env -u DISPLAY "$program" --version)" = "$name $version" ] ||
            Fail "$name --version does not say $name $version"
        local page=$prefix/share/man/man1/$name.1
        if [ "$layout" = package ]; then page=$page.gz; fi
        [ -f "$page" ] || Fail "no manual page for $name"
        grep -q "^\.TH .*\"[^\"]* $version\"" <(zcat -f "$page") || Fail "the manual page of $name is not of version $version"
        LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/$name.txt" \
            2>"$work/$name.warnings" || Fail "man could not render $page"
        [ ! -s "$work/$name.warnings" ] || Fail "man warns on $page: $(cat "$work/$name.warnings")"
        grep -q "^NAME" "$work/$name.txt" || Fail "the manual page of $name has no NAME section"
        lexgrog "$page" >/dev/null || Fail "whatis cannot read the NAME line of $page"
    done
}
