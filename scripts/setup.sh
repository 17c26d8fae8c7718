#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages/*.txt that are not installed yet.
# Idempotent: with everything present it touches nothing and needs no network.
# Hooks in scripts/setup.d/ run before the install (sources, architectures) when they
# define pre_install, and after it when they define post_install.
set -euo pipefail
cd "$(dirname "$0")/.."

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export SUDO DEBIAN_FRONTEND=noninteractive

mapfile -t packages < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' scripts/packages/*.txt | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

apt_updated=0
apt_update() {
    if [ "$apt_updated" -eq 0 ]; then
        $SUDO apt-get update -q
        apt_updated=1
    fi
}
export -f apt_update

is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# i386 packages need the multiarch architecture before apt can see them.
if printf '%s\n' "${packages[@]}" | grep -q ':i386$'; then
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        echo "setup: adding the i386 architecture"
        $SUDO dpkg --add-architecture i386
        apt_updated=0
        apt_update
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

missing=()
for p in "${packages[@]}"; do
    is_installed "$p" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt_update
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
