#!/usr/bin/env bash
# `cmake --install` into a throwaway prefix lays out every file where the desktop looks for it, and the
# desktop's own checkers pass them.
#   InstallTest.sh <build folder> <version>
set -euo pipefail
source "$(dirname "$(realpath "$0")")/InstalledTree.sh"
TakeArguments "$@"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 ||
    Fail "cmake --install: $(cat "$work/install.log")"
CheckInstalledTree "$work/prefix" "$version" "$work"
echo "installed tree checked"
