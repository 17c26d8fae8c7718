# Windows launcher: the MinGW build compiles Boost.Filesystem from Debian's own source package
# (cmake/BoostMingw.cmake runs `apt-get source --download-only`), and that needs a deb-src entry.
# Debian 12 images keep their sources in deb822 form (debian.sources); older installs use
# sources.list. An entry is added only when no deb-src entry exists at all.

# True when some enabled apt source already lists source packages.
has_deb_src_entry() {
    grep -qsE '^[[:space:]]*deb-src[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list ||
        grep -qsE '^[[:space:]]*Types:.*[[:space:]]deb-src([[:space:]]|$)' /etc/apt/sources.list.d/*.sources
}

add_deb_src_entry() {
    local deb822=/etc/apt/sources.list.d/debian.sources
    if [ -f "$deb822" ] && grep -qE '^Types:[[:space:]]*deb[[:space:]]*$' "$deb822"; then
        echo "setup: adding deb-src to $deb822"
        $SUDO sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$deb822"
    elif grep -qsE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list; then
        echo "setup: adding deb-src lines beside /etc/apt/sources.list"
        sed -nE 's/^[[:space:]]*deb[[:space:]]/deb-src /p' /etc/apt/sources.list |
            $SUDO tee /etc/apt/sources.list.d/quillboard-deb-src.list >/dev/null
    else
        echo "setup: no Debian apt source found to add deb-src to; add one by hand" >&2
        return 1
    fi
}

# True when apt has fetched at least one source-package index.
has_source_index() {
    compgen -G '/var/lib/apt/lists/*_Sources*' >/dev/null
}

pre_install() {
    if ! has_deb_src_entry; then
        add_deb_src_entry
    fi
    # A deb-src entry added here is seen by setup.sh itself; an entry that was there before
    # but never fetched needs an update of its own.
    if ! has_source_index; then
        request_apt_update
    fi
}
