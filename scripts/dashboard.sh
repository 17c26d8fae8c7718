#!/usr/bin/env bash
# Starts the virtual board behind its JTAG port with pulses that ramp up and down, a record of
# each ramp (the record-start input pulled low every 15 s), OpenOCD on it with the monitor
# configuration, and the monitor's dashboard; prints the dashboard's URL; Ctrl-C stops all three.
#   scripts/dashboard.sh [PORT]     the dashboard's port on 127.0.0.1 (default: a free one)
set -euo pipefail
cd "$(dirname "$0")/.."

port=${1:-0}
hours=1
pulseboard=build/release/pulseboard/pulseboard
elf=build/release/pulsetach-image/pulsetach.elf

echo "=== dashboard: building the board and the image"
cmake --preset release >/dev/null
cmake --build --preset release --target pulseboard pulsetach_image >/dev/null

work=$(mktemp -d)
pids=()
stop_all() {
    trap - INT TERM EXIT
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap stop_all EXIT
trap 'echo; echo "dashboard: stopping the board, OpenOCD and the dashboard"; stop_all; exit 0' INT TERM

# Waits for a line matching the sed expression in a file a process writes; prints the match.
printed() {
    local file=$1 expression=$2 what=$3 found=""
    for _ in $(seq 300); do
        found=$(sed -n "$expression" "$file")
        [ -n "$found" ] && { echo "$found"; return; }
        sleep 0.1
    done
    echo "dashboard: $what did not start:" >&2
    cat "$file" >&2
    exit 1
}

# 0 to 20 kHz in 3 s, held for 6 s, down to 0 in 3 s, then 3 s at rest, for an hour. A record
# (12 s) starts with each ramp: at reset, then with the start input held low for 10 ms; the rest
# leaves the dashboard time to read each record before the next one overwrites it.
profile="0:0"
starts=()
for ((k = 0; k < hours * 240; k++)); do
    profile+=",$((k * 15 + 3)):20000,$((k * 15 + 9)):20000,$((k * 15 + 12)):0,$((k * 15 + 15)):0"
    starts+=(--record-start-low "$((k * 15 + 15)):$((k * 15 + 15)).01")
done
"$pulseboard" --jtag 0 --pulse-profile "$profile" "${starts[@]}" "$elf" >"$work/board.out" 2>&1 &
pids+=($!)
board_port=$(printed "$work/board.out" 's/^jtag: remote_bitbang on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "the board")

tcl_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
openocd -c "set PULSEBOARD_PORT $board_port" -f scripts/openocd/pulseboard-monitor.cfg \
    -c "gdb_port disabled" -c "telnet_port disabled" -c "tcl_port $tcl_port" \
    -l "$work/openocd.log" >"$work/openocd.out" 2>&1 &
pids+=($!)

scripts/pulsetach-monitor --web "127.0.0.1:$port" --port "$tcl_port" "$elf" >"$work/dashboard.out" 2>&1 &
pids+=($!)
url=$(printed "$work/dashboard.out" 's/^pulsetach-monitor: the dashboard is at \(http[^ ]*\).*/\1/p' "the dashboard")

echo "board:     $pulseboard --jtag $board_port (a ramp 0 to 20 kHz and back, and its record, every 15 s)"
echo "OpenOCD:   Tcl port 127.0.0.1:$tcl_port (scripts/openocd/pulseboard-monitor.cfg)"
echo "dashboard: $url"
echo "Ctrl-C stops all three."
# Until Ctrl-C, or until one of them ends on its own. Ctrl-C reaches all three at once; when one
# ended while the others still run, something went wrong: show what they said.
wait -n "${pids[@]}" || true
sleep 0.5
for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
        echo "dashboard: one of the three ended on its own; stopping the others" >&2
        tail -n 5 "$work/board.out" "$work/openocd.out" "$work/dashboard.out" >&2 || true
        exit 1
    fi
done
echo "dashboard: the board, OpenOCD and the dashboard have stopped"
