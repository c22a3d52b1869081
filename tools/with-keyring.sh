#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring Secret Service,
# so the real keychain path can be tested on a headless machine (CI runs as root, without a
# desktop session or XDG_RUNTIME_DIR). The keyring lives in a throw-away directory, never in
# the user's own.
#   tools/with-keyring.sh <command> [args...]
set -eu
if [ "$#" -eq 0 ]; then
    echo "usage: $0 <command> [args...]" >&2
    exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelvaro-keyring.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -m 700 "$scratch/runtime" "$scratch/data"
# A private runtime directory also keeps gnome-keyring from joining a desktop's running daemon.
XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data" \
    dbus-run-session -- sh -c '
        printf kelvaro-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        exec "$@"' with-keyring "$@"
