#!/bin/sh
# Wine for the Windows tests, in the folder DIR, which holds one Wine prefix,
# DIR/prefix, that build trees of a source folder share (tests/wine.cmake
# says which): made once, at its first use (the build's first step), and
# kept, small (see make_prefix), for every later listing and run.
#   wine.sh make-prefix DIR     the prefix, where it is not made yet
#   wine.sh start-display DIR [HINT]
#                               a virtual X display (Xvfb) for one test run,
#                               which DIR/display names; HINT says how to get
#                               Xvfb where it is missing. One test run at a
#                               time: another's, still running, stops it. A
#                               run stopped before its last fixtures leaves
#                               neither display nor server (see guard)
#   wine.sh start-server DIR    the prefix's server and its services, on that
#                               display, for the test run
#   wine.sh stop-server DIR     stops that server; the prefix stays
#   wine.sh stop-display DIR    stops the display
#   wine.sh run DIR PROGRAM [ARG...]
#                               runs a Windows program in that prefix, on that
#                               display, for CTest (the cross build's
#                               emulator); with no server of the test run
#                               (when the build lists a test program's
#                               tests), without a display
#   wine.sh exec DIR PROGRAM [ARG...]
#                               the same with the standard handles as they
#                               are, for a test that reads them itself
#   wine.sh guard DIR RUN       what start-display leaves behind it, outside the
#                               run's process group (see guard)
# The four that start and stop are CTest's fixtures. The display comes first: a Wine server
# started without one stays without one, and a console it opens then has no
# window. Delete DIR/prefix to have the next use make it anew.
set -eu
usage() {
    echo "usage: wine.sh make-prefix|start-display|start-server|stop-server|stop-display DIR" >&2
    echo "       wine.sh guard DIR RUN" >&2
    echo "       wine.sh run|exec DIR PROGRAM [ARG...]" >&2
    exit 2
}
[ $# -ge 2 ] || usage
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

# within SECONDS WHAT COMMAND...: COMMAND, in this process group (so that
# what stops the build stops it too), and where it has not ended within
# SECONDS (sized for a slow, busy machine) it ends, with every process of the
# prefix, and the step fails, saying so.
within() {
    limit=$1 what=$2
    shift 2
    status=0
    timeout --foreground --kill-after=10 "$limit" "$@" || status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        wineserver --kill 2>/dev/null || true
        echo "wine.sh: $what did not end within $limit s: it was ended, with every" \
            "process of the Wine prefix $WINEPREFIX" >&2
        exit 1
    fi
    return "$status"
}

# make_prefix: DIR/prefix, where it is not made yet (one at a time). Wine
# copies every DLL and program it has into a new prefix (1.3 GB for 32 and
# 64 bits), and its national language files; each copy that is the same as
# Wine's own file becomes a link to it, which leaves a few MB. Wine then must not update the prefix by
# itself (it would write through the links): after an upgrade of Wine, the
# links already name the new files.
make_prefix() {
    mkdir -p "$dir"
    exec 9>"$dir/prefix.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/.made" ]; then
        rm -rf "$WINEPREFIX"
        within 600 "making the Wine prefix (wineboot --init)" env DISPLAY= wineboot --init
        # Until every process that it started has ended: a server stopped
        # before them can leave one behind (winedevice.exe), which would hold
        # the lock and the build's output.
        within 600 "making the Wine prefix (wineserver --wait)" wineserver --wait
        find "$WINEPREFIX/drive_c" -type f | while IFS= read -r file; do
            for own in /usr/lib/*/wine/*-windows /usr/lib*/wine/*-windows /usr/share/wine/nls; do
                if [ -f "$own/${file##*/}" ] && cmp -s "$file" "$own/${file##*/}"; then
                    ln -sf "$own/${file##*/}" "$file"
                    break
                fi
            done
        done
        echo disable >"$WINEPREFIX/.update-timestamp"
        : >"$WINEPREFIX/.made"
    fi
    exec 9>&-
}

# runs PID: whether process PID runs; one that has ended and waits to be
# reaped (as a stopped run's CTest may wait, its parent gone) does not.
runs() {
    kill -0 "$1" 2>/dev/null && ! sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | grep -q '^[ZX]'
}

# stop_display: the display, where this run has one.
stop_display() {
    if [ -s "$dir/xvfb.pid" ]; then
        kill "$(cat "$dir/xvfb.pid")" 2>/dev/null || true
    fi
    rm -f "$dir/display" "$dir/xvfb.number" "$dir/xvfb.pid" "$dir/run"
}

# guard RUN: waits while the test run RUN (its CTest) runs and DIR is still
# its; where RUN has ended first, stopped before its last fixtures (its
# process group ended, as ./check ends the Windows tree's, or Ctrl-C), it
# stops the server and the display as they would have. Started in a session
# of its own, which what stops the run does not reach: Xvfb and Wine's
# server and services are each in a session of their own as well.
guard() {
    while runs "$1" && [ "$(cat "$dir/run" 2>/dev/null)" = "$1" ]; do
        sleep 1
    done
    if [ "$(cat "$dir/run" 2>/dev/null)" = "$1" ]; then
        rm -f "$dir/server"
        wineserver --kill 2>/dev/null || true
        stop_display
    fi
}

# Whether another test run, still running, holds DIR: this one's fixtures
# then leave the display and the server to it.
held_by_another() {
    [ -s "$dir/run" ] && [ "$(cat "$dir/run")" != "$PPID" ] && runs "$(cat "$dir/run")"
}

case $1 in
make-prefix)
    make_prefix
    ;;
start-display)
    mkdir -p "$dir"
    # The test run is CTest, which starts its fixtures itself.
    if held_by_another; then
        echo "another test run (process $(cat "$dir/run")) uses the Wine prefix in $dir:" \
            "let it end first; the trees that share it run their tests one at a time"
        exit 1
    fi
    # A display that this folder still names (this run's, as CTest's
    # --repeat starts a fixture again, or one whose run left it) goes first.
    stop_display
    echo "$PPID" >"$dir/run"
    setsid sh "$0" guard "$dir" "$PPID" </dev/null >/dev/null 2>&1 &
    : >"$dir/display"
    if ! command -v Xvfb >/dev/null 2>&1; then
        echo "not found: ${3:-Xvfb}: the window tests have no display"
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
    if held_by_another; then
        exit 0
    fi
    stop_display
    ;;
guard)
    [ $# -eq 3 ] || usage
    guard "$3"
    ;;
start-server)
    if held_by_another; then
        exit 1
    fi
    wineserver --kill 2>/dev/null || true
    make_prefix
    use_display
    # One server for the whole test run, holding none of its output: CTest
    # waits for every process that holds a test's output, and a server that
    # each test started would make each wait for the server's end.
    wineserver --persistent=300 </dev/null >/dev/null 2>&1
    # The prefix's own processes (services.exe, the hosts of its drivers,
    # the desktop), which wineboot starts, hold this output, which goes
    # nowhere. Else the run's first program starts them, with its standard
    # error, where what Wine says of them would read as the program's own:
    # a driver host of Wine 8, on a busy machine, crashes at its start
    # ("wine: Unhandled page fault").
    within 600 "starting the Wine prefix's services (wineboot)" \
        sh -c 'exec wineboot </dev/null >/dev/null 2>&1'
    : >"$dir/server"
    ;;
stop-server)
    if held_by_another; then
        exit 0
    fi
    rm -f "$dir/server"
    wineserver --kill || true
    ;;
run | exec)
    mode=$1
    shift 2
    if [ -f "$dir/server" ]; then
        use_display
    else
        make_prefix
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
    usage
    ;;
esac
