#!/bin/sh
# Checks the built launcher.exe without running it: an i386 image for the GUI subsystem, linked
# statically (only DLLs that every Windows has), with the manifest that asks for the invoking
# user's rights embedded as its resource.
#   check-launcher-image.sh OBJDUMP OBJCOPY LAUNCHER_EXE
set -eu
objdump=$1
objcopy=$2
image=$3
failed=0
fail() {
    echo "FAIL: $*" >&2
    failed=1
}

headers=$("$objdump" -p "$image")
echo "$headers" | grep -q 'file format pei-i386' || fail "not an i386 PE image"
echo "$headers" | grep -Eq '^Subsystem[[:space:]]+00000002' || fail "not linked for the GUI subsystem"

# Windows' own DLLs; a MinGW runtime DLL (libstdc++, libgcc, libwinpthread) would have to be shipped.
dlls=$(echo "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || fail "no DLL imports found at all"
for dll in $dlls; do
    case $(echo "$dll" | tr '[:upper:]' '[:lower:]') in
        kernel32.dll | msvcrt.dll | advapi32.dll | bcrypt.dll | user32.dll) ;;
        *) fail "imports $dll, which is not a system DLL" ;;
    esac
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$objcopy" --dump-section .rsrc="$scratch/rsrc" "$image" "$scratch/copy.exe" 2>/dev/null ||
    fail "no resource section"
tr -d '\n' <"$scratch/rsrc" 2>/dev/null | grep -aq '<requestedExecutionLevel level="asInvoker" uiAccess="false"/>' ||
    fail "no asInvoker manifest in the resources"

[ "$failed" -eq 0 ] && echo "launcher image: i386, GUI subsystem, system DLLs only ($(echo $dlls)), asInvoker manifest"
exit "$failed"
