# The dashboard's browser tests drive chromium with playwright-core from npm, pinned by
# tests/monitor/browser/package-lock.json, which the tests' configure installs with `npm ci`.
# npm comes from Debian unless Node.js brought its own (Debian's npm package would clash with
# such a Node.js).

post_install() {
    if ! command -v npm >/dev/null; then
        echo "setup: installing npm"
        $SUDO apt-get install -y -q --no-install-recommends npm ||
            { $SUDO apt-get update -q && $SUDO apt-get install -y -q --no-install-recommends npm; }
    fi
}
