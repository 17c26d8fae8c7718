#!/usr/bin/env bash
# Builds the virtual board and the pulsetach image (release tree) and runs the image for a full
# 12 s record while a pulse source spins up like a motor, holds its speed and runs down again;
# a host sets the PWM to half duty on the way. Prints the summary, the CSV and the plot's path.
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "=== firmware demo: building the virtual board and the pulsetach image (release tree)"
cmake --preset release >/dev/null
cmake --build --preset release --target pulseboard pulsetach_image >/dev/null

out=build/demo
mkdir -p "$out"
# 0 to 20 kHz in 3 s, held until 9 s, down to 0 at 12 s; each edge up to 2 us early or late.
command=(build/release/pulseboard/pulseboard run
    --seconds 12.1
    --pulse-profile 0:0,3:20000,9:20000,12:0
    --jitter 2e-6
    --write z=24000@1
    --csv "$out/pulsetach-record.csv"
    --plot "$out/pulsetach-record.png"
    build/release/pulsetach-image/pulsetach.elf)
echo
echo "--- ${command[*]}"
"${command[@]}"
echo
echo "The plot of the recorded rate: $PWD/$out/pulsetach-record.png"
