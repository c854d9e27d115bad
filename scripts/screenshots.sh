#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Retakes the README's screenshots, docs/screenshot-tree.png and docs/screenshot-text.png,
# on a private X server: builds quillnode, runs a copy of it from a temporary folder with a
# settings file of its own (the user's settings stay untouched), opens an example through
# the menus, opens the filter panel and filters, takes the Tree page, then the Text page.
# Usage: scripts/screenshots.sh [BUILD_DIR]          (default: build-shots)
# Installs what it needs with apt-get when it is missing (as root).
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$repo/build-shots}")
docs=$repo/docs
# "Parlato configuration - buttons", the 10th in Help > Examples: a formatted text, and
# short paths for a filter that keeps a dozen nodes of every kind.
example_index=9
filter_text=call
width=1000
height=640

# --- packages ---------------------------------------------------------------------------------
"$repo/scripts/install-deps.sh" shots

# --- the program --------------------------------------------------------------------------------
cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQN_BUILD_TESTS=OFF \
    >/dev/null
cmake --build "$build" --target quillnode -j2

work=$(mktemp -d)
started=()
cleanup() {
    for pid in "${started[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT

# The settings file beside the copied program: a known place and size, no last files, and
# columns wide enough for the filter's paths and the type column's caption.
cp "$build/src/quillnode" "$work/quillnode"
cat >"$work/quillnode.cfg" <<EOF
{
  "frmMain": {"x": 0, "y": 0, "width": $width, "height": $height, "maximized": false},
  "mruJson": [],
  "general": {"loadLastFilesOnStart": false, "lastOpenFiles": []},
  "tree": {"defaultNameColumnWidth": 330, "defaultTypeColumnWidth": 80}
}
EOF

# --- the X server -------------------------------------------------------------------------------
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
started+=($!)
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
[[ -s $work/display ]] || { echo "Xvfb did not start:" >&2; cat "$work/xvfb.log" >&2; exit 1; }
display=$(tr -d '[:space:]' <"$work/display")
export DISPLAY=:$display
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY

# --- the shots ----------------------------------------------------------------------------------
"$work/quillnode" >"$work/quillnode.log" 2>&1 &
started+=($!)
quillnode=$!
win=$(timeout 20 xdotool search --sync --onlyvisible --pid "$quillnode" | head -n 1) || true
[[ -n $win ]] || { echo "no quillnode window:" >&2; cat "$work/quillnode.log" >&2; exit 1; }
# No window manager: the window gets the keyboard only when it is given it.
xdotool windowfocus --sync "$win"
sleep 1

# Help > Examples > the example. Qt ignores events sent to a window (--window): these go
# to the focused one.
xdotool key alt+h
sleep 0.3
xdotool key Return
sleep 0.3
for ((i = 0; i < example_index; ++i)); do
    xdotool key Down
done
xdotool key Return
expected="Example$((example_index + 1)).json"
for _ in $(seq 50); do
    [[ $(xdotool getwindowname "$win") == *"$expected"* ]] && break
    sleep 0.1
done
title=$(xdotool getwindowname "$win")
[[ $title == *"$expected"* ]] || { echo "the example did not open (title: $title)" >&2; exit 1; }
sleep 0.5

# The filter box is the first row of the panel at the foot of the Tree page; after the text,
# Tab goes to "More...", which opens the panel's other rows, and six more Tabs to "bool",
# which is unticked: any text but "true" would keep every false value.
geometry=$(xdotool getwindowgeometry --shell "$win")
win_width=$(sed -n 's/^WIDTH=//p' <<<"$geometry")
win_height=$(sed -n 's/^HEIGHT=//p' <<<"$geometry")
xdotool mousemove --window "$win" $((win_width / 2)) $((win_height - 15)) click 1
sleep 0.3
xdotool mousemove 1270 790 # no hover highlight in the shots
xdotool type --delay 60 "$filter_text"
xdotool key Tab
sleep 0.2
xdotool key space
sleep 0.3
xdotool key Tab Tab Tab Tab Tab Tab space
sleep 1.5 # the filter runs half a second after the last change
# A selected row: a click in the tree's free space gives it the keyboard.
xdotool mousemove --window "$win" $((win_width / 2)) $((win_height / 2)) click 1
xdotool mousemove 1270 790
xdotool key Home Down Down
sleep 0.5
mkdir -p "$docs"
import -window "$win" -strip "$docs/screenshot-tree.png"

# The Text page: Ctrl+Tab switches the document's pages.
xdotool key ctrl+Tab
sleep 1
import -window "$win" -strip "$docs/screenshot-text.png"

ls -l "$docs/screenshot-tree.png" "$docs/screenshot-text.png"
