#!/usr/bin/env bash
# Builds every target and runs every test: one CMake workflow preset per target.
# The firmware comes first because the host's board tests run its image.
set -euo pipefail
cd "$(dirname "$0")/.."

for preset in firmware host linux-i386 windows-i686; do
    echo "=== workflow: $preset"
    cmake --workflow --preset "$preset"
done
echo "=== all workflows passed"
