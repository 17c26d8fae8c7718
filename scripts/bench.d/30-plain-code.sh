#!/usr/bin/env bash
# Builds the release tree's board and the benchmark programs, and prints the wall time of the
# same plain-code ELF on the board and on QEMU, side by side, with their ratio.
set -euo pipefail
cd "$(dirname "$0")/../.."

cmake --preset release >/dev/null
cmake --build --preset release --target pulseboard bench_programs >/dev/null
bench/programs/plain-code.sh build/release/pulseboard/pulseboard \
    build/release/bench/programs/plain_loop.elf "$@"
