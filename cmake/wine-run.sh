#!/bin/sh
# Runs a Windows program under Wine in a private prefix: the emulator of the windows-i686 tree.
#   wine-run.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix is made on first use (quietly, without a display or standard input); runs that start
# at the same time, as test discovery under ninja does, wait for that one set-up.
set -eu
prefix=$1
shift

export WINEPREFIX="$prefix" WINEARCH=win32
# Wine's own diagnostics would mix with the stderr that tests compare byte for byte.
export WINEDEBUG=-all
# No Mono or Gecko install dialogs, no desktop menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# Console and GUI-subsystem programs alike need no X server.
unset DISPLAY WAYLAND_DISPLAY

mkdir -p "$(dirname "$prefix")"
(
    flock 9
    if [ ! -e "$prefix/.initialised" ]; then
        rm -rf "$prefix"
        if ! wineboot -i </dev/null >"$prefix.log" 2>&1 9>&- || ! wineserver -w 9>&-; then
            echo "wine-run.sh: could not set up the Wine prefix $prefix:" >&2
            cat "$prefix.log" >&2
            exit 1
        fi
        touch "$prefix/.initialised"
    fi
    # A server that outlives each program by some seconds saves the start of Wine's services for
    # every test (about half a second each). When this call starts it (exit status 0; 2 means one
    # runs already), the services are started here too, with no caller's streams: started by the
    # program itself they would inherit its output and hold the caller's pipe open until the
    # server ends.
    if wineserver -p15 </dev/null >/dev/null 2>&1 9>&-; then
        wineboot </dev/null >/dev/null 2>&1 9>&- || true
    fi
) 9>"$prefix.lock"

exec wine "$@"
