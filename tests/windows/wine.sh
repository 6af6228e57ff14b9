#!/bin/sh
# Wine for the Windows tests, in the folder DIR of the build tree:
#   wine.sh start-display DIR   a virtual X display (Xvfb); DIR/display names it
#   wine.sh make-prefix DIR     a new Wine prefix, DIR/prefix, on that display
#   wine.sh remove-prefix DIR   stops its server and removes it
#   wine.sh stop-display DIR    stops the display
#   wine.sh run DIR PROGRAM [ARG...]
#                               runs a Windows program in that prefix, on that
#                               display, for CTest (the cross build's
#                               emulator); where the prefix has not been made
#                               (when the build lists a test program's tests),
#                               in DIR/list-prefix, made on first use
#   wine.sh exec DIR PROGRAM [ARG...]
#                               the same with the standard handles as they
#                               are, for a test that reads them itself
# The first four are CTest fixtures. The display comes first: a Wine server
# started without one stays without one, and a console it opens then has no
# window. With PERIMETER_KEEP_WINE_PREFIX=1 in the environment, make-prefix
# uses the prefix that an earlier run kept, where there is one, and
# remove-prefix stops its server but keeps it; CI never sets it.
set -eu
dir=$2

export WINEPREFIX="$dir/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Unix files to Windows programs in the locale's character set:
# in the C locale, a folder whose name has a letter outside ASCII cannot be
# named at all. The messages that the tests compare are English in both.
export LC_ALL=C.UTF-8

use_display() {
    if [ -s "$dir/display" ]; then
        DISPLAY=$(cat "$dir/display")
        export DISPLAY
    else
        unset DISPLAY
        # The Windows side skips (or, where required, fails) the console tests.
        export PERIMETER_NO_DISPLAY=1
    fi
}

case $1 in
start-display)
    mkdir -p "$dir"
    : >"$dir/display"
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "Xvfb was not found (Debian package xvfb): the window tests have no display"
        exit 0
    fi
    # -displayfd picks a free display and writes its number once it serves.
    : >"$dir/xvfb.number"
    setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
        3>"$dir/xvfb.number" </dev/null >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    tries=0
    until [ -s "$dir/xvfb.number" ]; do
        tries=$((tries + 1))
        if [ "$tries" -gt 300 ] || ! kill -0 "$(cat "$dir/xvfb.pid")" 2>/dev/null; then
            echo "Xvfb did not start:"
            cat "$dir/xvfb.log"
            exit 1
        fi
        sleep 0.1
    done
    echo ":$(cat "$dir/xvfb.number")" >"$dir/display"
    echo "virtual display $(cat "$dir/display")"
    ;;
stop-display)
    if [ -s "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    fi
    rm -f "$dir/display" "$dir/xvfb.number" "$dir/xvfb.pid"
    ;;
make-prefix)
    use_display
    wineserver --kill 2>/dev/null || true
    if [ "${PERIMETER_KEEP_WINE_PREFIX:-}" = 1 ] && [ -f "$WINEPREFIX/system.reg" ]; then
        echo "using the Wine prefix kept in $WINEPREFIX"
    else
        rm -rf "$WINEPREFIX"
        wineboot --init
        wineserver --wait
    fi
    # One server for the whole test run, holding none of its output: CTest
    # waits for every process that holds a test's output, and a server that
    # each test started would make each wait for the server's end.
    wineserver --persistent=300 </dev/null >/dev/null 2>&1
    ;;
remove-prefix)
    wineserver --kill || true
    if [ "${PERIMETER_KEEP_WINE_PREFIX:-}" = 1 ]; then
        echo "keeping the Wine prefix $WINEPREFIX (PERIMETER_KEEP_WINE_PREFIX=1)"
    else
        rm -rf "$WINEPREFIX"
    fi
    ;;
run | exec)
    mode=$1
    shift 2
    if [ -d "$WINEPREFIX" ]; then
        use_display
    else
        mkdir -p "$dir"
        WINEPREFIX="$dir/list-prefix"
        unset DISPLAY
    fi
    if [ "$mode" = exec ]; then
        exec wine "$@"
    fi
    # The program's output passes through files: a process that Wine starts
    # for it (the desktop of a console window) lives on after it, and would
    # hold a pipe open, and the test's end with it.
    out=$(mktemp) err=$(mktemp)
    status=0
    wine "$@" >"$out" 2>"$err" || status=$?
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
    exit "$status"
    ;;
*)
    echo "usage: wine.sh start-display|stop-display|make-prefix|remove-prefix DIR" >&2
    echo "       wine.sh run|exec DIR PROGRAM [ARG...]" >&2
    exit 2
    ;;
esac
