# Sourced by the end-to-end scripts: a private X server and the program in it, both stopped by their
# process ids when the script exits, however it exits.
#   StartXServer [WxH]      starts Xvfb on a free display (1600x1300 unless told); sets DISPLAY
#   SetWorkArea <x y w h>   the area without panels, as a desktop's panel reserves it (_NET_WORKAREA)
#   StartWindowManager <n> [caption font size]
#                           starts openbox, keeping n pixels at the bottom free as for a panel
#   StartProgram <program> [scale]  starts it in the current directory, at Qt's scale factor (1 unless
#                           told); sets WINDOW to its main window's id
#   Click <x> <y>           clicks at a point of the main window (pixels within it)

xvfbPid=
wmPid=
programPid=
sessionDir=$(mktemp -d)

StopSession() {
    if [ -n "$programPid" ]; then
        kill "$programPid" 2>/dev/null || true
        wait "$programPid" 2>/dev/null || true
    fi
    if [ -n "$wmPid" ]; then
        kill "$wmPid" 2>/dev/null || true
        wait "$wmPid" 2>/dev/null || true
    fi
    if [ -n "$xvfbPid" ]; then
        kill "$xvfbPid" 2>/dev/null || true
        wait "$xvfbPid" 2>/dev/null || true
    fi
    rm -rf "$sessionDir"
}
trap StopSession EXIT

StartXServer() {
    # Xvfb picks a free display itself and writes its number to the descriptor once it takes clients.
    # No reset when the last client leaves, so that what is set on the root window before the program
    # starts (the free area) stays.
    Xvfb -displayfd 3 -noreset -screen 0 "${1:-1600x1300}x24" -nolisten tcp \
        3>"$sessionDir/display" >"$sessionDir/xvfb.log" 2>&1 &
    xvfbPid=$!
    for _ in $(seq 200); do
        [ -s "$sessionDir/display" ] && break
        kill -0 "$xvfbPid" 2>/dev/null || { cat "$sessionDir/xvfb.log" >&2; echo "Xvfb did not start" >&2; exit 1; }
        sleep 0.05
    done
    [ -s "$sessionDir/display" ] || { echo "Xvfb gave no display" >&2; exit 1; }
    export DISPLAY=":$(tr -d '[:space:]' <"$sessionDir/display")"
}

SetWorkArea() {
    xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "$1, $2, $3, $4"
}

StartWindowManager() {
    mkdir -p "$sessionDir/config/openbox"
    # The caption's font (and with it the caption bar) as large as asked, else as openbox has it.
    sed -z "s|<margins>.*</margins>|<margins><top>0</top><bottom>$1</bottom><left>0</left><right>0</right></margins>|" \
        /etc/xdg/openbox/rc.xml |
        perl -0pe 's|(<font place="ActiveWindow">.*?<size>)\d+|${1}'"${2:-}"'|s if "'"${2:-}"'" ne ""' \
            >"$sessionDir/config/openbox/rc.xml"
    XDG_CONFIG_HOME="$sessionDir/config" openbox --sm-disable >"$sessionDir/wm.log" 2>&1 &
    wmPid=$!
    # Ready once it has announced itself on the root window.
    for _ in $(seq 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.05
    done
    cat "$sessionDir/wm.log" >&2
    echo "the window manager did not start" >&2
    exit 1
}

StartProgram() {
    mkdir -m 700 "$sessionDir/runtime"
    # Pixel positions below are the window's own: no desktop scaling, unless a scale is asked for.
    env QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR="${2:-1}" XDG_RUNTIME_DIR="$sessionDir/runtime" \
        "$1" >"$sessionDir/program.log" 2>&1 &
    programPid=$!
    WINDOW=$(timeout 30 xdotool search --sync --onlyvisible --name 'trasobotu' | head -n 1) || true
    if [ -z "$WINDOW" ]; then
        cat "$sessionDir/program.log" >&2
        echo "the main window did not appear" >&2
        exit 1
    fi
    # Bounded, as every other wait here is: a server that stops answering then ends the script with a
    # message, rather than holding it until the test's own timeout, which does not say where it stood.
    if ! timeout 20 xdotool windowfocus --sync "$WINDOW"; then
        echo "the main window did not take the focus within 20 s" >&2
        exit 1
    fi
}

Click() {
    # No --sync: it waits for the pointer to move, which it does not when it is already there. The
    # server keeps the events in order, and the program handles them in that order.
    xdotool mousemove --window "$WINDOW" "$1" "$2" click 1
}

# The program is still running (it did not crash on the way).
ProgramAlive() {
    kill -0 "$programPid" 2>/dev/null
}
