# The dashboard's browser tests drive chromium with playwright-core from npm, pinned by
# tests/monitor/browser/package-lock.json. npm comes from Debian unless Node.js brought its own
# (Debian's npm package would clash with such a Node.js); the npm packages are installed with
# `npm ci` whenever the lock file differs from the one last installed, so a second run touches
# nothing and needs no network.

post_install() {
    if ! command -v npm >/dev/null; then
        echo "setup: installing npm"
        $SUDO apt-get install -y -q --no-install-recommends npm ||
            { $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends npm; }
    fi
    local folder=tests/monitor/browser
    local stamp=$folder/node_modules/.installed-package-lock.json
    if ! cmp -s "$folder/package-lock.json" "$stamp"; then
        echo "setup: installing the browser tests' npm packages (npm ci in $folder)"
        (cd "$folder" && npm ci --no-audit --no-fund --loglevel=error)
        cp "$folder/package-lock.json" "$stamp"
    fi
}
