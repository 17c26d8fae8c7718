#!/usr/bin/env bash
# Builds the four release artefacts into dist/ and checks each one as a user would get it:
# unpacked into a temporary folder, with what it holds run from there.
#   launcher-<version>-linux-i386.tar.gz    launcher-<version>-windows-i686.zip
#   pulsetach-<version>-firmware.tar.gz     pulseboard-<version>-linux-x86_64.tar.gz
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=$(sed -nE 's/^project\(quillboard_system VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "package: no project version in CMakeLists.txt" >&2; exit 1; }

rm -rf dist
mkdir -p dist
for preset in linux-i386 windows-i686 firmware release; do
    echo "=== package: building $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" >/dev/null
    (cd "build/$preset" && cpack >/dev/null)
    cp "build/$preset"/package/*.{tar.gz,zip} dist/ 2>/dev/null || true
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "package: $*" >&2; exit 1; }
# Unpacks an artefact into its own folder under $work and prints that folder.
unpack() {
    local archive=dist/$1 into=$work/unpacked-$1
    [ -f "$archive" ] || fail "$archive was not built"
    mkdir -p "$into"
    cmake -E chdir "$into" cmake -E tar xf "$root/$archive"
    local folder=$into/${1%.tar.gz}
    folder=${folder%.zip}
    [ -d "$folder" ] || fail "$1 does not unpack into ${folder##*/}/"
    echo "$folder"
}
# The runtime stand-in's output must show the sample configuration's VM arguments.
expect_sample_arguments() {
    grep -qF -- '[-Xmx512m]' <<<"$1" && grep -qF -- '[-Dlog.level=fine]' <<<"$1" ||
        fail "$2: the runtime did not get the sample configuration's arguments:"$'\n'"$1"
}
# An installation for the launcher: <dir>/apps/demo holds it, <dir>/eclipse the stand-in.
make_installation() {
    mkdir -p "$1/apps/demo" "$1/eclipse"
}

# The docs an archive ships name its own files, not the source tree's paths of them.
expect_archive_paths() {
    local stray
    stray=$(grep -noE 'scripts/(openocd|gdb)/|build/[a-z0-9-]+/([a-z]+/)?(pulseboard|pulsetach\.elf)' "$1"/docs/*.md) &&
        fail "$2's docs name source-tree paths of files it holds:"$'\n'"$stray"
    return 0
}

echo "=== package: checking the artefacts"
linux=$(unpack "launcher-$version-linux-i386.tar.gz")
readelf -l "$linux/launcher" | grep -q INTERP && fail "the Linux launcher is not static"
make_installation "$work/linux"
cp "$linux/launcher" "$linux/launcher.ini" "$work/linux/apps/demo/"
cp build/linux-i386/examples/demo_quillboard "$work/linux/eclipse/Quillboard"
# The launcher always ends with status 1; reading its output to the end waits for the runtime.
output=$(cd "$work/linux/apps/demo" && { ./launcher 2>&1 || true; } | cat)
expect_sample_arguments "$output" "Linux launcher"
if [ "$(id -u)" -eq 0 ]; then
    # The packed binary in a root that holds nothing else: no loader, no i386 library.
    QB_LAUNCHER_UNDER_TEST=$linux/launcher build/linux-i386/tests/launcher/e2e/launcher_bare_root_tests \
        >"$work/bare-root.log" 2>&1 || { cat "$work/bare-root.log" >&2; fail "the Linux launcher failed in a bare root"; }
    echo "package: the Linux launcher runs in a root without any library"
else
    echo "package: not root, so the bare-root check of the Linux launcher is skipped"
fi

windows=$(unpack "launcher-$version-windows-i686.zip")
make_installation "$work/windows"
cp "$windows/launcher.exe" "$windows/launcher.ini" "$work/windows/apps/demo/"
cp build/windows-i686/tests/windows/PrintingQuillboard.exe "$work/windows/eclipse/Quillboard.exe"
output=$(cd "$work/windows/apps/demo" &&
    { "$root/cmake/wine-run.sh" "$root/build/windows-i686/wineprefix" ./launcher.exe 2>&1 || true; } | cat)
expect_sample_arguments "$output" "Windows launcher"
# The Windows sample's own paths: a drive path kept, a relative one joined with backslashes.
grep -qF -- 'C:\Quillboard\scripts\init.js' <<<"$output" && grep -qF -- '\apps\demo\firmware\demo.out' <<<"$output" ||
    fail "the Windows launcher did not get the Windows sample's paths:"$'\n'"$output"

firmware=$(unpack "pulsetach-$version-firmware.tar.gz")
for file in pulsetach.elf pulsetach.hex pulsetach.bin pulsetach.map gdb/pulsetach.py pulsetach-monitor pulsetach_web/dashboard.py pulsetach_web/page/index.html pulsetach_web/page/vendor/chart.min.js openocd/pulseboard-monitor.cfg openocd/pulseboard.cfg docs/firmware.md docs/debug-link.md README.md; do
    [ -s "$firmware/$file" ] || fail "the firmware archive has no $file"
done
arm-none-eabi-objcopy -O binary "$firmware/pulsetach.elf" "$work/from-elf.bin"
cmp -s "$work/from-elf.bin" "$firmware/pulsetach.bin" || fail "pulsetach.bin is not the packed ELF's image"
gdb-multiarch -q -batch -ex "source $firmware/gdb/pulsetach.py" -ex "help pulsetach-state" \
    "$firmware/pulsetach.elf" >/dev/null || fail "gdb cannot load the packed host commands"

"$firmware/pulsetach-monitor" --help >/dev/null || fail "the packed host monitor does not start"
expect_archive_paths "$firmware" "the firmware archive"

board=$(unpack "pulseboard-$version-linux-x86_64.tar.gz")
[ -s "$board/openocd/pulseboard.cfg" ] && [ -s "$board/openocd/pulseboard-monitor.cfg" ] ||
    fail "the board archive has no OpenOCD configuration"
expect_archive_paths "$board" "the board archive"
[ "$("$board/pulseboard" --version)" = "pulseboard $version" ] || fail "pulseboard --version is not $version"
ldd "$board/pulseboard" | grep -q 'libasan\|libubsan' && fail "the packed board is a sanitizer build"
ldd "$board/pulseboard" | grep -q 'libunicorn' && fail "the packed board needs a shared engine; it is built in"
"$board/pulseboard" run --seconds 0.5 --pulse-hz 1000 "$firmware/pulsetach.elf" >"$work/run.log" 2>&1 ||
    { cat "$work/run.log" >&2; fail "the packed board cannot run the packed image"; }
grep -qE '^windows +[1-9][0-9]* period steps' "$work/run.log" ||
    fail "the packed image measured nothing on the packed board:"$'\n'"$(cat "$work/run.log")"

# Each Linux archive in a brand-new Debian 12 root with only the packages its README names: a
# library the README leaves out fails here, as it would on a user's machine.
# The Packages a README names: the words after "apt-get install" in its commands.
readme_packages() {
    { grep -oE 'apt-get install( -y)?( [a-z0-9][a-z0-9.+:-]*)+' "$1" || true; } |
        sed -E 's/.*apt-get install( -y)?//' | tr ' ' '\n' | sed '/^$/d' | sort -u | paste -sd ' ' -
}
# Runs the shell command $4 in a new root that holds the folder $2 as /$1, after installing the
# packages the archive's README $3 names.
check_in_debian_root() {
    local name=$1 folder=$2 readme=$3 command=$4 root=$work/root-$1 packages
    packages=$(readme_packages "$readme")
    debian_root_create "$root" || fail "cannot make a bare Debian 12 root"
    roots+=("$root")
    cp -r "$folder" "$root/$name"
    if [ -n "$packages" ]; then
        debian_root_run "$root" "apt-get update -q && apt-get install -y -q --no-install-recommends $packages" \
            >"$work/$name-install.log" 2>&1 ||
            { cat "$work/$name-install.log" >&2; fail "the $name archive's README packages do not install: $packages"; }
    fi
    debian_root_run "$root" "cd /$name && $command" >"$work/$name-root.log" 2>&1 || {
        cat "$work/$name-root.log" >&2
        fail "the $name archive fails in a bare Debian 12 root with only its README's packages (${packages:-none})"
    }
    echo "package: $name works in a bare Debian 12 root with ${packages:+only }${packages:-no package added}"
}
if [ "$(id -u)" -eq 0 ]; then
    # shellcheck source=scripts/package.d/debian-root.sh
    source scripts/package.d/debian-root.sh
    roots=()
    trap 'for r in "${roots[@]}"; do debian_root_remove "$r"; done; rm -rf "$work"' EXIT
    # The launcher with a shell script as the runtime: it prints the arguments it gets.
    make_installation "$work/launcher-installation"
    cp "$linux/launcher" "$linux/launcher.ini" "$work/launcher-installation/apps/demo/"
    printf '#!/bin/sh\nfor a in "$@"; do echo "[$a]"; done\n' >"$work/launcher-installation/eclipse/Quillboard"
    chmod +x "$work/launcher-installation/eclipse/Quillboard"
    check_in_debian_root launcher "$work/launcher-installation" "$linux/README.md" \
        'cd apps/demo && { ./launcher 2>&1 || true; } | cat | tee /dev/stderr | grep -qF -- "[-Dlog.level=fine]"'
    check_in_debian_root pulsetach "$firmware" "$firmware/README.md" \
        'gdb-multiarch -q -batch -ex "source gdb/pulsetach.py" -ex "help pulsetach-state" pulsetach.elf &&
         ./pulsetach-monitor --help >/dev/null'
    cp "$firmware/pulsetach.elf" "$board/pulsetach.elf"
    check_in_debian_root pulseboard "$board" "$board/README.md" \
        './pulseboard --version &&
         ./pulseboard run --seconds 0.2 --pulse-hz 1000 --plot /tmp/run.png pulsetach.elf && test -s /tmp/run.png'
else
    echo "package: not root, so the archives are not checked in a bare Debian 12 root"
fi

echo "=== package: dist/ holds"
ls -l dist
