#!/usr/bin/env bash
# Starts the virtual board with its GDB server and drives it with gdb-multiarch in batch mode and
# the host commands of scripts/gdb/pulsetach.py: the same session a person would type against the
# board, or against a real board's probe server.
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "=== debug-link demo: building the board and the image"
cmake --preset release >/dev/null
cmake --build --preset release --target pulseboard pulsetach_image >/dev/null
elf=build/release/pulsetach-image/pulsetach.elf

work=$(mktemp -d)
board_pid=""
cleanup() {
    if [ -n "$board_pid" ] && kill -0 "$board_pid" 2>/dev/null; then kill "$board_pid"; fi
    rm -rf "$work"
}
trap cleanup EXIT

build/release/pulseboard/pulseboard --gdb 0 "$elf" >"$work/board.out" 2>&1 &
board_pid=$!
port=""
for _ in $(seq 100); do
    port=$(sed -n 's/^gdb: listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/board.out")
    [ -n "$port" ] && break
    sleep 0.1
done
if [ -z "$port" ]; then
    echo "the board did not start its GDB server:" >&2
    cat "$work/board.out" >&2
    exit 1
fi
cat "$work/board.out"

echo
echo "--- gdb: let the image run 250 periods (0.5 s), look, set the PWM, export the record"
gdb-multiarch -batch -nx "$elf" \
    -ex "source scripts/gdb/pulsetach.py" \
    -ex "target remote 127.0.0.1:$port" \
    -ex "break periodStep" -ex "ignore 1 249" -ex "continue" \
    -ex "monitor time" -ex "pulsetach-state" \
    -ex "pulsetach-pwm 12000" -ex "continue 3" -ex "monitor pwm" \
    -ex "delete" -ex "pulsetach-export $work/record.csv" \
    -ex "kill" 2>&1 |
    # Leave out gdb's source lines and breakpoint chatter; keep what the commands print.
    grep -v -e '^Breakpoint' -e $'^[0-9]\+\t' -e '^Kill the program' -e '^Will ignore' -e '^$'
echo "--- the first lines of the exported record:"
head -4 "$work/record.csv"
wait "$board_pid"
board_pid=""
echo "--- the board:"
tail -1 "$work/board.out"
