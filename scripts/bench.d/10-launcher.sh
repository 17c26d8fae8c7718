#!/usr/bin/env bash
# Builds the linux-i386 launcher and its benchmark and prints the launcher's whole-process and
# configuration-reading figures.
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "=== launcher benchmark (linux-i386 release build)"
cmake --preset linux-i386 >/dev/null
cmake --build --preset linux-i386 --target launcher_bench >/dev/null
build/linux-i386/bench/launcher/launcher_bench "$@"
