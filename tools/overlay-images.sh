#!/usr/bin/env bash
# Makes the README's pictures of the overlay (Ctrl+F8): each solid in a window
# on an Xvfb server of its own, paused (Ctrl+F9), dumped with xwd and turned
# into a PNG by tools/xwd-to-png.py. Needs Xvfb, xdotool, xwd and python3.
# Usage: tools/overlay-images.sh [path/to/solids]
set -euo pipefail
solids=$(realpath "${1:-build/solids}")
out=docs
tools=$(dirname "$0")
work=$(mktemp -d)
display=:$((RANDOM % 400 + 600))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $solids_pid $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
solids_pid=
export DISPLAY=$display
sleep 1
# L on six frames from frame $1: the object 3 units nearer (one key a
# frame, so that the random switch of axis cannot cut a held command short).
nearer() { for f in $(seq "$1" $(($1 + 5))); do printf '%d:l ' "$f"; done; }
# name:keys: the object (O), nearer, then the look (X: filled, turning about
# x; R: outlines with hidden faces dashed; R again: outlines only).
shots=("cube:$(nearer 1)7:x" "octahedron:1:o $(nearer 2)8:r" "bipyramid:1:o 2:o $(nearer 3)9:x"
       "prism:1:o 2:o 3:o $(nearer 4)10:r 11:r")
for shot in "${shots[@]}"; do
  name=${shot%%:*}
  keys=${shot#*:}
  (cd "$work" && exec "$solids" --window --scale 2 --keys "$keys") &
  solids_pid=$!
  window=
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^solids' 2>/dev/null | tail -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  sleep 1.5  # a turn of the object away from its start
  xdotool key --window "$window" ctrl+F8
  sleep 0.4
  xdotool key --window "$window" ctrl+F9
  sleep 0.6
  xwd -id "$window" -silent >"$work/$name.xwd"
  "$tools/xwd-to-png.py" "$work/$name.xwd" "$out/overlay-$name.png"
  kill "$solids_pid"
  wait "$solids_pid" 2>/dev/null || true
done
