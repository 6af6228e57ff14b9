#!/bin/sh
# The CTest fixtures of the Windows tests, in the folder DIR of the build tree:
#   fixtures.sh start-display DIR   a virtual X display (Xvfb); DIR/display names it
#   fixtures.sh make-prefix DIR     a new Wine prefix, $WINEPREFIX, on that display
#   fixtures.sh remove-prefix DIR   stops its server and removes it
#   fixtures.sh stop-display DIR    stops the display
# The display comes first: a Wine server started without one stays without
# one, and a console it opens then has no window.
set -eu
dir=$2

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
    if [ -s "$dir/display" ]; then
        DISPLAY=$(cat "$dir/display")
        export DISPLAY
    else
        unset DISPLAY
    fi
    rm -rf "$WINEPREFIX"
    wineboot --init
    wineserver --wait
    ;;
remove-prefix)
    wineserver --kill || true
    rm -rf "$WINEPREFIX"
    ;;
*)
    echo "usage: fixtures.sh start-display|stop-display|make-prefix|remove-prefix DIR" >&2
    exit 2
    ;;
esac
