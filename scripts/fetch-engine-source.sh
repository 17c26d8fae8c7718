#!/usr/bin/env bash
# Fetches the CPU engine's sources, Debian's own source package unicorn-engine 2.1.1 from the next
# Debian release, and unpacks them with Debian's patches applied:
#
#   scripts/fetch-engine-source.sh CACHE_DIR
#
# leaves CACHE_DIR/unicorn-engine-2.1.1/ (and the downloaded files beside it) and prints nothing
# else on success. With that folder already there it does nothing and needs no network.
#
# apt does the download with a configuration of its own under CACHE_DIR/apt: one deb-src entry for
# the mirror that this machine's Debian entry already names, signed by the system's Debian keyring,
# and its own lists and cache folders, so the machine's apt set-up stays as it is. apt checks the
# files against the signed index; the upstream tarball is checked against its pinned hash as well.
set -euo pipefail

readonly package=unicorn-engine
readonly upstream_version=2.1.1
readonly suite=trixie
readonly orig_sha256=8740b03053162c1ace651364c4c5e31859eeb6c522859aa00cb4c31fa9cbbed2
readonly keyring=/usr/share/keyrings/debian-archive-keyring.gpg

fail() {
    echo "fetch-engine-source: $*" >&2
    exit 1
}

[ "$#" -eq 1 ] || fail "usage: $0 CACHE_DIR"
mkdir -p "$1"
cache=$(cd "$1" && pwd)
tree=$cache/$package-$upstream_version
[ -f "$tree/.unpacked" ] && exit 0

# The mirror of the machine's own Debian entry: deb822 (debian.sources) first, then one-line form.
debian_mirror() {
    local uri
    uri=$(awk '
        /^[[:space:]]*$/ { if (uris != "" && suites !~ /-security/) { print uris; exit } uris = ""; suites = ""; next }
        /^URIs:/ { uris = $2 }
        /^Suites:/ { suites = $0 }
        END { if (uris != "" && suites !~ /-security/) print uris }
    ' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
    if [ -z "$uri" ]; then
        uri=$(sed -nE 's/^[[:space:]]*deb(-src)?[[:space:]]+(\[[^]]*\][[:space:]]+)?([^[:space:]]+)[[:space:]]+[a-z]+[[:space:]].*/\3/p' \
            /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | grep -v security | head -n 1 || true)
    fi
    echo "$uri"
}

mirror=$(debian_mirror)
[ -n "$mirror" ] || fail "no Debian mirror found in /etc/apt/sources.list.d/*.sources or /etc/apt/sources.list"
[ -r "$keyring" ] || fail "$keyring is missing (package debian-archive-keyring)"
command -v dpkg-source >/dev/null || fail "dpkg-source is missing (package dpkg-dev; ./run setup installs it)"

apt_dir=$cache/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$apt_dir/sources.list"
apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list"
    -o "Dir::Etc::SourceParts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -q
)

download=$cache/download
rm -rf "$download"
mkdir -p "$download"
log=$cache/fetch.log
{
    apt-get "${apt_options[@]}" update &&
        (cd "$download" && apt-get "${apt_options[@]}" source --download-only "$package")
} >"$log" 2>&1 ||
    fail "could not fetch Debian's source package $package from $mirror ($suite); is the network up?"$'\n'"$(tail -n 20 "$log")"

orig=$download/${package}_$upstream_version.orig.tar.gz
[ -f "$orig" ] || fail "Debian's $package in $suite is not version $upstream_version: got $(cd "$download" && ls)"
echo "$orig_sha256  $orig" | sha256sum --check --quiet >/dev/null 2>&1 ||
    fail "$orig does not have the pinned SHA-256 $orig_sha256"

rm -rf "$tree"
# dpkg-source checks each file against the .dsc, whose own hash apt checked against the signed index.
dpkg-source -x "$download"/${package}_"$upstream_version"-*.dsc "$tree" >>"$log" 2>&1 ||
    fail "dpkg-source could not unpack the $package source package, see $log"
touch "$tree/.unpacked"
