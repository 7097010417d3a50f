# Sourced by the end-to-end scripts that read the program as a screen reader does: a private session bus
# and the accessibility bus on it, both stopped by their process ids when StopAccessibilityBus runs.
#   StartAccessibilityBus   starts both; sets DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR
#   StopAccessibilityBus    stops them and removes their folder

busDir=
sessionBusPid=
accessibilityBusPid=

StopAccessibilityBus() {
    # The launcher stops the accessibility bus it started (and with it the registry) when it ends.
    for pid in "$accessibilityBusPid" "$sessionBusPid"; do
        if [ -n "$pid" ]; then
            kill "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
        fi
    done
    [ -z "$busDir" ] || rm -rf "$busDir"
}

StartAccessibilityBus() {
    busDir=$(mktemp -d)
    # The launcher keeps its socket under the runtime folder (else under the home folder, shared with
    # every other session of this user): give it one of its own.
    mkdir -m 700 "$busDir/runtime"
    export XDG_RUNTIME_DIR="$busDir/runtime"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$busDir/address" >"$busDir/session.log" 2>&1 &
    sessionBusPid=$!
    for _ in $(seq 200); do
        [ -s "$busDir/address" ] && break
        kill -0 "$sessionBusPid" 2>/dev/null ||
            { cat "$busDir/session.log" >&2; echo "the session bus did not start" >&2; exit 1; }
        sleep 0.05
    done
    [ -s "$busDir/address" ] || { echo "the session bus gave no address" >&2; exit 1; }
    DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$busDir/address")
    export DBUS_SESSION_BUS_ADDRESS

    /usr/libexec/at-spi-bus-launcher --launch-immediately >"$busDir/accessibility.log" 2>&1 &
    accessibilityBusPid=$!
    for _ in $(seq 200); do
        dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
            >/dev/null 2>&1 && break
        kill -0 "$accessibilityBusPid" 2>/dev/null ||
            { cat "$busDir/accessibility.log" >&2; echo "the accessibility bus did not start" >&2; exit 1; }
        sleep 0.05
    done
    # Qt's bridge speaks on the bus without waiting for a screen reader to ask for it.
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
}
