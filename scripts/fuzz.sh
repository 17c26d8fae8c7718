#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (the fuzz preset) and runs each one for the
# given number of seconds (default 60), one after the other, each on all the cores it may use
# alone. Each run starts from the target's seeds in fuzz/corpus/NAME and keeps what it learns in
# build/fuzz/corpus/NAME, so the repository's seeds stay as they are; a crash leaves its input
# in build/fuzz/crashes/NAME/. Exits 1 when any target crashed.
#   scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "usage: ./run fuzz [SECONDS] [NAME...]   (SECONDS: a whole number above 0)" >&2
    exit 2
fi
shift $(( $# > 0 ? 1 : 0 ))
if [ "$#" -gt 0 ]; then
    names=("$@")
else
    names=()
    for folder in fuzz/corpus/*/; do names+=("$(basename "$folder")"); done
fi

cmake --preset fuzz
cmake --build --preset fuzz

work=build/fuzz
status=0
for name in "${names[@]}"; do
    target="$work/fuzz/fuzz_$name"
    if [ ! -x "$target" ] || [ ! -d "fuzz/corpus/$name" ]; then
        echo "fuzz: no target $name (fuzz/$name.cpp and fuzz/corpus/$name/)" >&2
        exit 2
    fi
    mkdir -p "$work/corpus/$name" "$work/crashes/$name"
    echo "=== fuzz: $name for $seconds s"
    # -max_total_time bounds the run; a slow input or a hang counts as a crash after 10 s.
    if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
        -artifact_prefix="$work/crashes/$name/" "$work/corpus/$name" "fuzz/corpus/$name" \
        2>"$work/$name.log"; then
        status=1
        echo "fuzz: $name crashed; the input is in $work/crashes/$name/, the report in $work/$name.log" >&2
    fi
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb|^#[0-9]+.*DONE' "$work/$name.log" || true
done
exit "$status"
