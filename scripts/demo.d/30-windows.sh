#!/usr/bin/env bash
# Builds the Windows launcher and starts it under Wine in a temporary copy of the sample
# installation in examples/, with a runtime stand-in that prints its folder and its arguments.
# Skipped when Wine is not installed.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v wine >/dev/null; then
    echo "=== windows demo: skipped, wine is not installed (./run setup installs it)"
    exit 0
fi

echo "=== windows demo: building the windows-i686 launcher"
cmake --preset windows-i686 >/dev/null
cmake --build --preset windows-i686 --target launcher PrintingQuillboard >/dev/null
build=$PWD/build/windows-i686
# The tree's own Wine prefix, set up quietly on first use.
wine_run=("$PWD/cmake/wine-run.sh" "$build/wineprefix")

demo=$(mktemp -d)
trap 'rm -rf "$demo"' EXIT
cp -r examples/installation "$demo/"
# The Windows sample, with Windows paths, in place of the Linux one.
cp examples/windows/launcher.ini "$demo/installation/apps/demo/launcher.ini"
cp "$build/launcher/launcher.exe" "$demo/installation/apps/demo/launcher.exe"
cp "$build/tests/windows/PrintingQuillboard.exe" "$demo/installation/eclipse/Quillboard.exe"
cd "$demo/installation/apps/demo"

echo
echo "--- launcher.ini (the Windows sample) in $PWD:"
tr -d '\r' <launcher.ini
echo "(Wine shows this folder as Z:\ followed by its Linux path: a relative path such as"
echo " firmware\demo.out is joined to it, C:\Quillboard\... is kept as it is)"

# The launcher returns at once. Under Wine the GUI-subsystem stand-in writes to the same output,
# so reading it to the end waits for the runtime too.
run() {
    set +e
    "$@" 2>&1 | cat
    local status=${PIPESTATUS[0]}
    set -e
    echo
    echo "(launcher exit status $status: always 1, the runtime's fate is not reported)"
}

echo
echo "--- wine launcher.exe -Dtrace=1 \"two words\" \"\" 'say \"hi\"'"
run "${wine_run[@]}" ./launcher.exe -Dtrace=1 "two words" "" 'say "hi"'

echo
echo "--- QBL_DBG_ENABLE= wine launcher.exe -Dtrace=1 \"two words\""
run env QBL_DBG_ENABLE= "${wine_run[@]}" ./launcher.exe -Dtrace=1 "two words"

echo
echo "--- without the runtime (rm ../../eclipse/Quillboard.exe), plainly"
rm ../../eclipse/Quillboard.exe
run "${wine_run[@]}" ./launcher.exe
