#!/usr/bin/env bash
# Runs each benchmark part in scripts/bench.d/ in name order. Benchmarks are not tests: they
# print figures and check nothing.
set -euo pipefail
cd "$(dirname "$0")/.."

for part in scripts/bench.d/*.sh; do
    [ -e "$part" ] || continue
    bash "$part"
done
