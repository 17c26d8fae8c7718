#!/usr/bin/env bash
# Builds the release tree's board benchmark and prints the pulsetach handlers' cost on the board,
# the highest pulse frequency counted without loss, and the board's own speed.
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "=== board benchmark (release tree)"
cmake --preset release >/dev/null
cmake --build --preset release --target board_bench >/dev/null
build/release/bench/board/board_bench "$@"
