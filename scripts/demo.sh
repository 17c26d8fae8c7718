#!/usr/bin/env bash
# Runs each demo part in scripts/demo.d/ in name order.
set -euo pipefail
cd "$(dirname "$0")/.."

for part in scripts/demo.d/*.sh; do
    [ -e "$part" ] || continue
    bash "$part"
done
