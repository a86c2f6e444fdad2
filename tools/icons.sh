#!/usr/bin/env bash
# Makes the application icons with the program itself: a screenshot of the
# prism, filled, grown and turned, which tools/icon.cpp cuts out and scales
# to the usual hicolor sizes. The suite checks that the committed icons are
# what this makes.
#   tools/icons.sh [BUILD_DIR [OUT_DIR]]   (default: build, dist/icons/hicolor)
set -euo pipefail
build=${1:-build}
out=${2:-dist/icons/hicolor}
id=io.github.solids_developers.solids
sizes="16 22 24 32 48 64 128 256"
shot=$(mktemp --suffix=.png)
trap 'rm -f "$shot"' EXIT
# O three times: the prism. V grows it for 40 frames, then it turns about y
# and about x into a view that shows the caps and the sides.
"$build"/solids --headless --keys '1:o 2:o 3:o 4:v 44:y 60:x 72:STOP' --upscale raw --screenshot "$shot"
"$build"/solids_icon "$shot" "$out" "$id" $sizes
