#!/usr/bin/env bash
# Builds the host tree's board benchmark and prints the pulsetach handlers' cost on the board,
# the highest pulse frequency counted without loss, and the board's own speed.
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "=== board benchmark (host tree)"
cmake --preset host >/dev/null
cmake --build --preset host --target board_bench >/dev/null
build/host/bench/board/board_bench "$@"
