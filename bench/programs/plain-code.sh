#!/usr/bin/env bash
# Plain code on the board and on QEMU, side by side: the same ELF of ours (plain_loop.s) runs
# from reset to the breakpoint at `plain_done` under gdb, on `pulseboard --gdb` and on QEMU's
# mps2-an386; prints each one's wall time of that `continue` (min and median of RUNS, the two
# taken in turns) and the ratio board/QEMU. A benchmark: it prints figures and checks nothing
# but that both stopped where they should.
#
#   plain-code.sh PULSEBOARD ELF [RUNS]
set -euo pipefail

[ "$#" -ge 2 ] || { echo "usage: $0 PULSEBOARD ELF [RUNS]" >&2; exit 2; }
pulseboard=$1
elf=$2
runs=${3:-5}
work=$(mktemp -d "${TMPDIR:-/tmp}/plain-code-XXXXXX")
model_pid=
cleanup() {
    [ -n "$model_pid" ] && kill "$model_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# gdb's own clock around the one `continue`; the connection and the breakpoint come before it.
timed_continue() {
    local port=$1
    gdb-multiarch -batch -nx "$elf" \
        -ex "set pagination off" -ex "set confirm off" \
        -ex "target remote 127.0.0.1:$port" \
        -ex "break plain_done" \
        -ex "python import time; bench_start = time.monotonic()" \
        -ex "continue" \
        -ex "python print('plain-code: %.6f s' % (time.monotonic() - bench_start))" \
        -ex 'printf "plain-code: pc %u, plain_done %u\n", $pc, (unsigned)&plain_done' \
        -ex "kill" >"$work/gdb.out" 2>&1 || true
    local pc done
    pc=$(sed -n 's/^plain-code: pc \([0-9]*\), plain_done \([0-9]*\)$/\1/p' "$work/gdb.out")
    done=$(sed -n 's/^plain-code: pc \([0-9]*\), plain_done \([0-9]*\)$/\2/p' "$work/gdb.out")
    if [ -z "$pc" ] || [ "$pc" != "$done" ]; then
        echo "plain-code: the run did not stop at plain_done:" >&2
        cat "$work/gdb.out" >&2
        exit 1
    fi
    sed -n 's/^plain-code: \([0-9.]*\) s$/\1/p' "$work/gdb.out"
}

# As fast as the board goes: pulseboard --gdb keeps pace with the wall clock unless told not to
# (a board built before that option runs unpaced anyway).
unpaced=()
if "$pulseboard" --gdb --help 2>/dev/null | grep -q -- --unpaced; then unpaced=(--unpaced); fi

board_run() {
    "$pulseboard" --gdb 0 "${unpaced[@]}" "$elf" >"$work/board.out" 2>&1 &
    model_pid=$!
    local port=
    for _ in $(seq 300); do
        port=$(sed -n 's/^gdb: listening on 127\.0\.0\.1:\([0-9]*\),.*/\1/p' "$work/board.out")
        [ -n "$port" ] && break
        sleep 0.1
    done
    [ -n "$port" ] || { echo "plain-code: the board did not listen:" >&2; cat "$work/board.out" >&2; exit 1; }
    timed_continue "$port"
    wait "$model_pid" 2>/dev/null || true
    model_pid=
}

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

qemu_run() {
    local port
    port=$(free_port)
    qemu-system-arm -M mps2-an386 -cpu cortex-m4 -S -nographic -monitor none -serial none \
        -gdb "tcp:127.0.0.1:$port" -kernel "$elf" >"$work/qemu.out" 2>&1 &
    model_pid=$!
    for _ in $(seq 300); do
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
        sleep 0.1
    done
    timed_continue "$port"
    wait "$model_pid" 2>/dev/null || true
    model_pid=
}

summary() {  # min and median of the arguments
    printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f %.3f", v[1], v[int((NR + 1) / 2)] }'
}

echo "=== plain code: $(basename "$elf") from reset to plain_done over gdb, $runs runs each"
board_times=()
qemu_times=()
for _ in $(seq "$runs"); do
    board_times+=("$(board_run)")
    qemu_times+=("$(qemu_run)")
done
read -r board_min board_median <<<"$(summary "${board_times[@]}")"
read -r qemu_min qemu_median <<<"$(summary "${qemu_times[@]}")"
printf '  %-28s  %9s  %9s\n' "" "min" "median"
printf '  %-28s  %7s s  %7s s\n' "board (pulseboard --gdb)" "$board_min" "$board_median"
printf '  %-28s  %7s s  %7s s\n' "QEMU mps2-an386" "$qemu_min" "$qemu_median"
printf '  %-28s  %9.2f  %9.2f\n\n' "board / QEMU" \
    "$(awk -v a="$board_min" -v b="$qemu_min" 'BEGIN { print a / b }')" \
    "$(awk -v a="$board_median" -v b="$qemu_median" 'BEGIN { print a / b }')"
