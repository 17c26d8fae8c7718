#!/usr/bin/env bash
# Builds every target and runs every test: one CMake workflow preset per target, each printing one
# line. Everything CMake, the compilers and CTest say goes to build/logs/<preset>.log; on a failure
# the line says where it failed and the log's name, followed by what is needed to see why: the
# failing tests' own output, or the end of the log. Nothing reads standard input, so CI shows the
# same.
# The firmware comes first because the host's board tests run its image.
set -euo pipefail
cd "$(dirname "$0")/.."

logs=$PWD/build/logs
mkdir -p "$logs"
failed=()

# The output of each failed test, from the JUnit file CTest wrote for the preset.
failed_tests_output() {
    python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ElementTree

for case in ElementTree.parse(sys.argv[1]).getroot().iter("testcase"):
    if case.get("status") in ("fail", "failed") or case.find("failure") is not None:
        out = case.findtext("system-out") or ""
        print("--- failed: %s (%s s)" % (case.get("name"), case.get("time")))
        print(out.rstrip())
PY
}

for preset in firmware host linux-i386 windows-i686; do
    log=$logs/$preset.log
    junit=$PWD/build/$preset/test-results.xml
    rm -f "$junit"
    status=0
    cmake --workflow --preset "$preset" >"$log" 2>&1 </dev/null || status=$?
    summary=$(grep -E '^[0-9]+% tests passed' "$log" | tail -n 1 || true)
    if [ "$status" -eq 0 ]; then
        echo "$preset: passed${summary:+ ($summary)}"
        continue
    fi
    failed+=("$preset")
    if [ -s "$junit" ]; then
        echo "$preset: FAILED tests ($summary); log: $log" >&2
        grep -A 1000 '^The following tests FAILED:' "$log" | sed -n '2,/^[^ \t]/p' | grep -E '^\s' >&2 || true
        failed_tests_output "$junit" >&2
    else
        echo "$preset: FAILED before its tests ran (configure or build); log: $log" >&2
        echo "--- the end of $log:" >&2
        tail -n 60 "$log" >&2
    fi
done

if [ "${#failed[@]}" -gt 0 ]; then
    echo "=== failed: ${failed[*]} (logs in $logs)" >&2
    exit 1
fi
echo "=== all workflows passed (logs in $logs)"
