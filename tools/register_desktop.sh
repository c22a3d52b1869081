#!/usr/bin/env bash
# Registers the shipped desktop entry (assets/kelvaro.desktop) for the rider's own account, so
# `xdg-open kelvaro://...` starts the given build: the entry goes to the user applications
# folder with Exec naming BINARY, and becomes the default handler of x-scheme-handler/kelvaro.
#   bash tools/register_desktop.sh BINARY
set -euo pipefail
binary=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
case $binary in
  *[!A-Za-z0-9/._+-]*)
    # Quoted as the desktop entry spec asks; the string escape comes on top, so a backslash is
    # four, and a literal % is %%.
    p=${binary//\\/\\\\\\\\}
    p=${p//\"/\\\\\"}
    p=${p//\`/\\\\\`}
    p=${p//\$/\\\\\$}
    exec_path="\"${p//%/%%}\""
    ;;
  # Plain, as xdg-open's own fallback reads Exec by its first word.
  *) exec_path=$binary ;;
esac
tmp=$(mktemp "$apps/.kelvaro.desktop.XXXXXX")
EXEC=$exec_path awk '/^Exec=kelvaro/ { sub(/^Exec=kelvaro/, ""); print "Exec=" ENVIRON["EXEC"] $0; next }
  { print }' "$root/assets/kelvaro.desktop" > "$tmp"
mv "$tmp" "$apps/kelvaro.desktop"
update-desktop-database "$apps" 2> /dev/null || true
xdg-mime default kelvaro.desktop x-scheme-handler/kelvaro
