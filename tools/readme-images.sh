#!/usr/bin/env bash
# Makes the README's pictures with the program itself: one screenshot of each
# look, a short recording and the example solids.
# Usage: tools/readme-images.sh [path/to/solids]
set -euo pipefail
solids=${1:-build/solids}
out=docs
mkdir -p "$out"
# Filled, then R (outlines with hidden faces dashed), then R again (outlines only).
# At the display's shape (640x480), as the monitor showed them.
"$solids" --headless --frames 160 --keys '1:o 2:o 3:o 61:r 121:r' --upscale 1 \
  --shot 40:"$out"/look-filled.png --shot 100:"$out"/look-net.png --shot 160:"$out"/look-outline.png
# Every object in turn, both outline looks, and the closing notice, at the
# window's 70 frames a second (the GIF's delays are never under the 2
# hundredths browsers play as is).
"$solids" --headless --keys '70:o 140:o 210:r 280:o 350:r 420:t 470:ESC' --upscale 1 \
  --record "$out"/solids.gif --screenshot "$out"/notice.png
# The example solids (examples/), each reached with four O presses and turned
# a little about z, y and x before it stands still: the star, which is not
# convex, is drawn far to near (--hidden auto).
for solid in dodecahedron.obj icosahedron.off truncated-icosidodecahedron.obj star.obj; do
  "$solids" --headless --solid examples/"$solid" --keys '1:o 2:o 3:o 4:o 5:z 9:y 14:x 20:s 25:STOP' \
    --upscale 1 --screenshot "$out"/solid-"${solid%.*}".png 2>/dev/null
done
