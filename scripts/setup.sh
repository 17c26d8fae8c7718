#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages/*.txt that are not installed yet.
# Idempotent: with everything present it touches nothing and needs no network.
# Hooks in scripts/setup.d/ run before the install (sources, architectures) when they
# define pre_install, and after it when they define post_install.
#
# Whatever changes apt's sources or architectures (this script or a hook) is followed by an
# `apt-get update` before anything reads the indexes: the change is detected by comparing
# apt's configuration before and after the pre-install stage, so a hook cannot forget it.
# A hook that needs fresh indexes for another reason calls request_apt_update.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export SUDO DEBIAN_FRONTEND=noninteractive

mapfile -t packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

# What apt's indexes depend on: the foreign architectures and every source entry.
apt_configuration() {
    dpkg --print-foreign-architectures
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true
}

update_flag=$(mktemp)
trap 'rm -f "$update_flag"' EXIT
export update_flag
request_apt_update() { echo requested >"$update_flag"; }
export -f request_apt_update

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

configuration_before=$(apt_configuration)

# i386 packages need the multiarch architecture before apt can see them.
if printf '%s\n' "${packages[@]}" | grep -q ':i386$'; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "setup: adding the i386 architecture"
        $SUDO dpkg --add-architecture i386
    fi
fi

hooks=(scripts/setup.d/*.sh)
for hook in "${hooks[@]}"; do
    [ -e "$hook" ] || continue
    (
        # shellcheck source=/dev/null
        source "$hook"
        if declare -F pre_install >/dev/null; then pre_install; fi
    )
done

apt_updated=0
if [ "$(apt_configuration)" != "$configuration_before" ] || [ -s "$update_flag" ]; then
    echo "setup: apt's sources or architectures changed; updating its indexes"
    $SUDO apt-get update -q
    apt_updated=1
fi

missing=()
for p in "${packages[@]}"; do
    is_installed "$p" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    if [ "$apt_updated" -eq 0 ]; then $SUDO apt-get update -q; fi
    $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

for hook in "${hooks[@]}"; do
    [ -e "$hook" ] || continue
    (
        # shellcheck source=/dev/null
        source "$hook"
        if declare -F post_install >/dev/null; then post_install; fi
    )
done
echo "setup: all packages present"
