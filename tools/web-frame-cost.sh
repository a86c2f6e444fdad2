#!/usr/bin/env bash
# A frame of the browser build (its wasm under node) against a frame of the
# native program, side by side in one run: the same keys (every solid in
# every look, near and far), headless, no output. Each side runs N and 2 x N
# frames (N: FRAMES for the wasm, 5 x FRAMES for the native program, which is
# that much faster to start and to run), ROUNDS times, the fastest kept; the
# difference, over N, is the time of a frame without the start-up's.
# Fails when the wasm's frame costs more than LIMIT (5) times the native one.
# Usage: tools/web-frame-cost.sh NATIVE_SOLIDS SOLIDS_NODE_JS
#   FRAMES (20000), ROUNDS (3), LIMIT (5)
set -euo pipefail
native=$1 wasm=$2
frames=${FRAMES:-20000} rounds=${ROUNDS:-3} limit=${LIMIT:-5}
script=$(mktemp)
trap 'rm -f "$script"' EXIT
# A look and an object every 500 frames, nearer and farther in between.
awk -v frames=$((10 * frames)) 'BEGIN {
  looks = "rrt"; f = 1
  for (i = 0; f < frames; ++i) {
    printf "%d:%s\n", f, substr(looks, i % 3 + 1, 1)
    if (i % 3 == 2) printf "%d:o\n", f + 1
    if (i % 4 == 1) for (k = 0; k < 8; ++k) printf "%d:l\n", f + 2 + k
    if (i % 4 == 3) for (k = 0; k < 8; ++k) printf "%d:k\n", f + 2 + k
    printf "%d:x\n", f + 12
    f += 500
  }
}' >"$script"

# Nanoseconds of processor time (user and system, of every thread) of the
# fastest of ROUNDS runs of: $@ --frames N. Processor time rather than the
# clock's, so that other work on a shared machine counts less.
fastest() {
  local n=$1 best= t
  shift
  for _ in $(seq "$rounds"); do
    t=$( { TIMEFORMAT='%3U %3S'; time "$@" --headless --keys "@$script" --frames "$n" >/dev/null; } 2>&1 |
         awk '{ printf "%.0f", ($1 + $2) * 1e9 }')
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
n1=$(fastest $((5 * frames)) "$native")
n2=$(fastest $((10 * frames)) "$native")
w1=$(fastest "$frames" node "$wasm")
w2=$(fastest $((2 * frames)) node "$wasm")
awk -v n1="$n1" -v n2="$n2" -v w1="$w1" -v w2="$w2" -v frames="$frames" -v limit="$limit" 'BEGIN {
  native = (n2 - n1) / (5 * frames); wasm = (w2 - w1) / frames
  printf "a frame: native %.0f ns, wasm under node %.0f ns: %.2f times (limit %d)\n",
         native, wasm, wasm / native, limit
  exit !(native > 0 && wasm / native <= limit)
}'
