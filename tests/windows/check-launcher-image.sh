#!/bin/sh
# Checks the built launcher.exe without running it: an i386 image for the GUI subsystem, linked
# statically (only DLLs that every Windows has), with the manifest that asks for the invoking
# user's rights and the UTF-8 code page embedded as its resource.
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
tr -d '\n' <"$scratch/rsrc" 2>/dev/null |
    grep -aq '<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8</activeCodePage>' ||
    fail "no UTF-8 active code page in the manifest"

[ "$failed" -eq 0 ] && echo "launcher image: i386, GUI subsystem, system DLLs only ($(echo $dlls)), asInvoker manifest with the UTF-8 code page"
exit "$failed"
