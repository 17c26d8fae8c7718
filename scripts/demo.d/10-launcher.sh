#!/usr/bin/env bash
# Builds the Linux launcher and starts it in a temporary copy of the sample installation in
# examples/, once plainly and once with QBL_DBG_ENABLE set, so that the runtime stand-in shows
# the argument list and the start directory the runtime gets.
set -euo pipefail
cd "$(dirname "$0")/../.."

echo "=== launcher demo: building the linux-i386 launcher"
cmake --preset linux-i386 >/dev/null
cmake --build --preset linux-i386 --target launcher demo_quillboard >/dev/null
build=build/linux-i386

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cp -r examples/installation "$demo/"
cp "$build/launcher/launcher" "$demo/installation/apps/demo/launcher"
cp "$build/examples/demo_quillboard" "$demo/installation/eclipse/Quillboard"
cd "$demo/installation/apps/demo"

echo
echo "--- launcher.ini in $PWD:"
cat launcher.ini

# The launcher returns at once; reading its output to the end waits for the runtime too.
# sed adds the line end that the launcher's failure hint leaves out.
run() {
    set +e
    "$@" 2>&1 | sed -e '$a\'
    local status=${PIPESTATUS[0]}
    set -e
    echo "(launcher exit status $status: always 1, the runtime's fate is not reported)"
}

echo
echo "--- ./launcher -Dtrace=1 \"two words\""
run ./launcher -Dtrace=1 "two words"

echo
echo "--- QBL_DBG_ENABLE=1 ./launcher -Dtrace=1 \"two words\""
run env QBL_DBG_ENABLE=1 ./launcher -Dtrace=1 "two words"

echo
echo "--- without the runtime (rm ../../eclipse/Quillboard), plainly"
rm ../../eclipse/Quillboard
run ./launcher
echo
