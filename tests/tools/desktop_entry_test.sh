#!/usr/bin/env bash
# The run command's desktop registration, judged by the desktop's own tools: the entry is valid
# (desktop-file-validate), it is the default for kelvaro: links (xdg-mime), and xdg-open hands
# a link to the registered binary, here a stand-in that writes down what it was given.
#   bash desktop_entry_test.sh SOURCE_DIR
set -euo pipefail
src=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data XDG_CONFIG_HOME=$scratch/home/config
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION KDE_FULL_SESSION GNOME_DESKTOP_SESSION_ID
export DISPLAY=:kelvaro-test  # xdg-open's generic path looks at the desktop's handlers only then
fail() { echo "FAIL: $*" >&2; exit 1; }

make_stand_in() {
  mkdir -p "$(dirname "$1")"
  printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s/opened"\n' "$scratch" > "$1"
  chmod +x "$1"
}

# Another program took kelvaro: links before: the registration must win over it.
mkdir -p "$XDG_DATA_HOME/applications"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=true %%u\nMimeType=x-scheme-handler/kelvaro;\n' \
  > "$XDG_DATA_HOME/applications/other.desktop"
xdg-mime default other.desktop x-scheme-handler/kelvaro

plain=$scratch/build/kelvaro
make_stand_in "$plain"
bash "$src/tools/register_desktop.sh" "$plain"
entry=$XDG_DATA_HOME/applications/kelvaro.desktop
desktop-file-validate "$entry" || fail "the entry is not valid"
[ "$(xdg-mime query default x-scheme-handler/kelvaro)" = kelvaro.desktop ] ||
  fail "not the default for kelvaro: links"
grep -qx "Exec=$plain %u" "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
xdg-open 'kelvaro://event/42' || fail "xdg-open failed"
[ "$(cat "$scratch/opened")" = 'kelvaro://event/42' ] || fail "the binary got: $(cat "$scratch/opened")"

# A build under a folder with a space: quoted, and still a valid entry.
spaced="$scratch/my builds/kelvaro"
make_stand_in "$spaced"
bash "$src/tools/register_desktop.sh" "$spaced"
grep -qx "Exec=\"$spaced\" %u" "$entry" || fail "Exec: $(grep ^Exec= "$entry")"
desktop-file-validate "$entry" || fail "the quoted entry is not valid"
echo "desktop entry registered and opening kelvaro: links"
