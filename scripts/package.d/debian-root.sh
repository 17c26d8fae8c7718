# Sourced by scripts/package.sh: brand-new Debian 12 roots, as a user's machine is before they
# install an archive, so an archive is checked with only the packages its README names.
#
# The base system (debootstrap's minbase, about 200 MB) is built once and kept as a tar file in
# .cache/debian12-root/ (ignored by git); each root is unpacked from it afresh. Needs root.

debian_root_cache=$PWD/.cache/debian12-root
debian_root_mirror=http://deb.debian.org/debian

# Builds the cached base system unless it is there already.
debian_root_base() {
    [ -s "$debian_root_cache/base.tar" ] && return 0
    mkdir -p "$debian_root_cache"
    local base=$debian_root_cache/base
    rm -rf "$base"
    echo "package: building a bare Debian 12 root (once, cached in ${debian_root_cache#"$PWD"/})"
    debootstrap --variant=minbase bookworm "$base" "$debian_root_mirror" \
        >"$debian_root_cache/debootstrap.log" 2>&1 || {
        echo "package: debootstrap failed; see $debian_root_cache/debootstrap.log" >&2
        return 1
    }
    # A stock image's sources: the release, its updates and the security archive.
    cat >"$base/etc/apt/sources.list" <<SOURCES
deb $debian_root_mirror bookworm main
deb $debian_root_mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
    tar -C "$base" -cf "$debian_root_cache/base.tar.part" . &&
        mv "$debian_root_cache/base.tar.part" "$debian_root_cache/base.tar" && rm -rf "$base"
}

# A new root in the folder $1 (which must not exist yet), with /proc, /dev and a private /tmp.
debian_root_create() {
    debian_root_base || return 1
    mkdir -p "$1"
    tar -C "$1" -xf "$debian_root_cache/base.tar"
    cp /etc/resolv.conf "$1/etc/resolv.conf"
    mount --bind /proc "$1/proc"
    mount --bind /dev "$1/dev"
    mount -t tmpfs tmpfs "$1/tmp"
}

# Runs the shell command $2 in the root $1 as a login of its own: a clean environment, no input.
debian_root_run() {
    chroot "$1" /usr/bin/env -i HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "$2" </dev/null
}

# Unmounts and deletes the root $1.
debian_root_remove() {
    local mount
    for mount in tmp dev proc; do umount -l "$1/$mount" 2>/dev/null || true; done
    # Only when nothing is mounted any more: rm must never reach into the host's /dev or /proc.
    if ! grep -qF " $1/" /proc/mounts; then rm -rf "$1"; fi
}
