#!/usr/bin/env bash
# Runs the example test firmware (examples/selftest) on the virtual board with semihosting: its
# checks print on the console and its count of failures is pulseboard run's exit status, as a
# firmware test in CI would use it.
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "=== selftest demo: a test firmware of our own, its output and exit status through semihosting"
cmake --preset release >/dev/null
cmake --build --preset release --target pulseboard pulsetach_image >/dev/null

command=(build/release/pulseboard/pulseboard run --semihosting --seconds 1
    build/release/pulsetach-image/examples/selftest/selftest.elf)
echo
echo "--- ${command[*]}"
status=0
"${command[@]}" || status=$?
echo "exit status: $status"
exit "$status"
