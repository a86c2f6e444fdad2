#!/usr/bin/env bash
# Makes the pictures of hidden faces in the README and the manual with the
# program itself: solids that the back-face test alone cannot hide right,
# each with --hidden back-face and --hidden depth side by side, and two
# boards that depth order by centroids gets wrong. The solids are written here, as OBJ
# text, into a folder of their own.
# Usage: tools/hidden-images.sh [path/to/solids]
set -euo pipefail
solids=${1:-build/solids}
out=docs
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# A torus of 48 x 24 quadrilaterals about z, in a checker of bright colours.
awk 'BEGIN {
  n = 48; m = 24; R = 1; r = 0.45; pi = 3.14159265358979
  split("LIGHTBLUE LIGHTGREEN LIGHTCYAN LIGHTRED LIGHTMAGENTA YELLOW WHITE", c, " ")
  for (i = 0; i < n; i++) for (j = 0; j < m; j++) {
    u = 2 * pi * i / n; v = 2 * pi * j / m
    printf "v %.6f %.6f %.6f\n", (R + r * cos(v)) * cos(u), (R + r * cos(v)) * sin(u), r * sin(v)
  }
  for (i = 0; i < n; i++) for (j = 0; j < m; j++) {
    a = i * m + j + 1; b = ((i + 1) % n) * m + j + 1
    e = ((i + 1) % n) * m + (j + 1) % m + 1; d = i * m + (j + 1) % m + 1
    printf "usemtl %s\nf %d %d %d %d\n", c[1 + (int(i / 2) + int(j / 2)) % 7], a, b, e, d
  }
}' >"$work/torus.obj"

# A box without its lid (open at +y, which the fit turns to the top of the
# screen), each side its own colour: its inside shows in their dark twins.
cat >"$work/open-box.obj" <<'EOF'
v -1 -0.6 -1
v 1 -0.6 -1
v 1 -0.6 1
v -1 -0.6 1
v -1 0.6 -1
v 1 0.6 -1
v 1 0.6 1
v -1 0.6 1
usemtl LIGHTBLUE
f 1 2 3 4
usemtl LIGHTGREEN
f 1 5 6 2
usemtl LIGHTCYAN
f 2 6 7 3
usemtl LIGHTRED
f 3 7 8 4
usemtl YELLOW
f 4 8 5 1
EOF

# What centroids get wrong: two boards that pierce one another, each nearer
# the eye on one side. Any order of the two is wrong on one side: the filled
# look paints the second over the whole of the first, while the outlines,
# tested pixel by pixel against the depth of the faces, show them crossing.
cat >"$work/crossing-boards.obj" <<'EOF'
v -1 -0.5 -0.5
v -1 0.5 -0.5
v 1 0.5 0.5
v 1 -0.5 0.5
v -1 -0.5 0.5
v -1 0.5 0.5
v 1 0.5 -0.5
v 1 -0.5 -0.5
usemtl LIGHTRED
f 1 2 3 4
usemtl LIGHTCYAN
f 5 6 7 8
EOF

shot() {  # solid, keys, picture, method
  "$solids" --headless --solid "$1" --hidden "$4" --keys "$2" --upscale 1 --screenshot "$3" 2>/dev/null
}
# Each reached with four O presses, brought nearer, and tilted about x.
for method in back-face depth; do
  shot "$work/torus.obj" '1:o 2:o 3:o 4:o 5:l 10:x 75:s 80:STOP' "$out/hidden-torus-$method.png" "$method"
  shot "$work/open-box.obj" '1:o 2:o 3:o 4:o 5:l 9:x 245:y 265:s 267:STOP' \
    "$out/hidden-box-$method.png" "$method"
done
"$solids" --headless --solid "$work/crossing-boards.obj" --solid-fit none --keys \
  '1:o 2:o 3:o 4:o 5:x 60:y 75:s 80:r 81:s 82:STOP' --upscale 1 --shot 77:"$out/hidden-wrong-filled.png" \
  --shot 82:"$out/hidden-wrong-net.png" 2>/dev/null
