#!/usr/bin/env bash
# Two builds of the program against each other, frame for frame: every run's
# --trace must be the same bytes, and so must its exit status and standard
# error. The first, the reference, runs directly on this machine (the x87
# build for x86-64); the second, the build under test, through RUNNER: the
# headless-only ARM64 build under qemu-user (make test-arm64), the software
# extended build directly (make test-soft), or the browser build's
# solids-node.js under node (make test-web). The runs: the key scripts the
# suite uses, the example solids (--solid), seeded random scripts (some with
# every example solid loaded), and seeded scripts aimed at the screen
# coordinates that land within rounding distance of a whole number (the
# octahedron at size 1.75, the eye brought back onto the axis, a vertex on the
# axis of rotation, the distance changed by whole steps), where arithmetic
# narrower or wider than the x87's moves a point by one pixel. On a difference
# it names the run, the first frame and field that differ and both values, and
# fails.
#
# Usage: tools/compare-traces.sh REFERENCE_SOLIDS OTHER_SOLIDS [WORK_DIR]
#        tools/compare-traces.sh --count: the runs it compares, as
#          "runs N suite N solids N random N random_solids N aimed N" (the docs' figures are
#          checked against it: tests/install_test.cpp), and nothing run
#   RANDOM_RUNS (40), AIMED_RUNS (200), FRAMES (3000), JOBS (nproc)
#   RUNNER (none): the command that runs the second program, as
#     RUNNER="qemu-aarch64 -L /usr/aarch64-linux-gnu" or RUNNER=node
#   OTHER (other): the second program's name in the messages, as arm64 or wasm
#   WORK_DIR (compare beside OTHER_SOLIDS): scripts, and the traces that differ
set -euo pipefail

# One run, in a worker of the pool: "--one NAME FRAMES SCRIPT [OPTION...]",
# the options (--solid FILE) given to both programs.
if [ "${1:-}" = --one ]; then
  name=$2 frames=$3 script=$4
  shift 4
  out=$WORK/out/$name
  read -r -a runner <<<"$RUNNER"
  set +e
  "$REFERENCE" --headless --frames "$frames" --keys "@$script" --trace "$out.ref.json" "$@" \
    >/dev/null 2>"$out.ref.err"
  echo $? >"$out.ref.status"
  "${runner[@]}" "$CANDIDATE" --headless --frames "$frames" --keys "@$script" \
    --trace "$out.other.json" "$@" >/dev/null 2>"$out.other.err"
  echo $? >"$out.other.status"
  set -e
  for part in status err json; do
    touch "$out.ref.$part" "$out.other.$part"
    if ! cmp -s "$out.ref.$part" "$out.other.$part"; then
      echo "DIFF $name $part" >"$out.verdict"
      exit 0
    fi
  done
  # Same: only the verdict is kept, so that a run of many leaves little behind.
  rm -f "$out".ref.* "$out".other.*
  echo "SAME $name" >"$out.verdict"
  exit 0
fi

# Only the count: the cases written as for a comparison, into a folder of
# their own, with no program run.
counting=
if [ "${1:-}" = --count ]; then
  counting=1
  count_dir=$(mktemp -d)
  trap 'rm -rf "$count_dir"' EXIT
  set -- /bin/true /bin/true "$count_dir/compare"
  FRAMES=1
fi
if [ $# -lt 2 ]; then
  echo "usage: $0 REFERENCE_SOLIDS OTHER_SOLIDS [WORK_DIR]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
REFERENCE=$(realpath "$1")
CANDIDATE=$(realpath "$2")
WORK=${3:-$(dirname "$CANDIDATE")/compare}
RUNNER=${RUNNER:-}
OTHER=${OTHER:-other}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
FRAMES=${FRAMES:-3000}
RANDOM_RUNS=${RANDOM_RUNS:-40}
AIMED_RUNS=${AIMED_RUNS:-200}
export REFERENCE CANDIDATE WORK RUNNER
# The second may be a script its runner reads (solids-node.js), so need not be executable.
for binary in "$REFERENCE" "$CANDIDATE"; do
  [ -x "$binary" ] || [ "$binary" != "$REFERENCE" -a -f "$binary" ] || { echo "$binary: not a program" >&2; exit 2; }
done
rm -rf "$WORK"
mkdir -p "$WORK/scripts" "$WORK/out"
cases=$WORK/cases

# The suite's own key scripts: the four of tools/trace-scripts (the commands,
# the looks and objects, extended keys, a script refused), and the scripts of
# the command, key-script and saved-key tests, each run for FRAMES frames.
n=0
for file in "$root"/tools/trace-scripts/script_*; do
  cp "$file" "$WORK/scripts/basic-$(basename "$file")"
  echo "basic-$(basename "$file") $FRAMES $WORK/scripts/basic-$(basename "$file")" >>"$cases"
done
while IFS= read -r line; do
  [ -n "$line" ] || continue
  n=$((n + 1))
  printf '%s\n' "$line" >"$WORK/scripts/basic-$n"
  echo "basic-$n $FRAMES $WORK/scripts/basic-$n" >>"$cases"
done <<'EOF'
1:x
5:k
5:l
5:q
5:w
5:h
5:j
5:v
5:b
5:a
5:m
5:n
5:r 7:r 9:r 11:t
5:o 6:o
5:z
5:y
5:y 6:x
40:k
10:UP 15:X
10:UP
10:F1 15:a
10:ESC
5:A 25:O
10:ESC 10:A 30:B
10:; 30:B 31:C
3:o 3:r 5:UP 6:#0/141 20:m 20:m 40:k 60:ESC 90:x
10:x 30:ESC 30:q
2:y 7:z 200:q
12:STOP
1:r 30:r 60:t 90:o 120:O 150:o 180:o 200:ESC
EOF

# The example solids (examples/), each on its own, reached with four O
# presses, turned, shifted and looked at in every look; and all of them
# together under the random scripts below.
solids=()
for file in "$root"/examples/*.obj "$root"/examples/*.off; do
  name=solid-$(basename "${file%.*}")
  printf '%s\n' "5:o 6:o 7:o 8:o 30:r 60:r 90:t 120:y 200:a 220:z 300:k 400:B 500:m 600:o" \
    >"$WORK/scripts/$name"
  echo "$name $FRAMES $WORK/scripts/$name --solid $file" >>"$cases"
  # And in depth order, whose order's digest each trace line carries, so that
  # a sort that differs anywhere shows.
  echo "$name-depth $FRAMES $WORK/scripts/$name --solid $file --hidden depth" >>"$cases"
  solids+=(--solid "$file")
done

# A model in each of the other formats the readers take (tools/trace-models:
# a leaning wedge as a binary STL whose header begins with "solid", an ASCII
# PLY with a colour for each face, glTF with its buffer in a data URI, and
# .glb, placed by a node's translation and scale), each on its own as the
# examples are: read, mended and fitted alike in every build.
for file in "$root"/tools/trace-models/*; do
  name=model-$(basename "$file" | tr . -)
  printf '%s\n' "5:o 6:o 7:o 8:o 30:r 60:r 90:t 120:y 200:a 220:z 300:k 400:B 500:m 600:o" \
    >"$WORK/scripts/$name"
  echo "$name $FRAMES $WORK/scripts/$name --solid $file" >>"$cases"
done
# The built-in solids in depth order, in every look.
echo "basic-depth $FRAMES $WORK/scripts/basic-script_looks_objects --hidden depth" >>"$cases"

# Seeded scripts, written with a generator of our own (Park and Miller's, exact
# in any awk's doubles) so that a seed names the same script everywhere.
#   random: keys at random frames, half of them command letters, the rest any
#           code or an extended key, never one that ends the run.
#   aimed:  one O (the octahedron) most of the time, else up to three; one B
#           (size 1.75) most of the time, else up to two V or B; then, again
#           and again, a condition held for whole frames (a key pressed before
#           each, so the axis switch cannot cut it short): the distance by
#           whole K or L steps and back or not, the eye moved off the axis
#           by Q/W or H/J and brought back by as many of the other, the speed
#           by M/N, and a turn about X, Y or Z for a while (X held three times
#           in four). Such runs meet, say, a screen x of 229.99... or
#           230.00... at size 1.75 with the eye 7.5 units away, and 124.99...
#           or 474.99... at the nearest eye.
generate() {
  awk -v kind="$1" -v seed="$2" -v frames="$3" '
    function rnd() { state = (state * 16807) % 2147483647; return state / 2147483647 }
    function pick(n) { return int(rnd() * n) }
    function key(f, k) { if (f <= frames) printf "%d:%s\n", f, k }
    function hold(k, n,   i) { for (i = 0; i < n; ++i) key(f++, k) }
    BEGIN {
      state = seed * 7919 + 1
      if (kind == "random") {
        letters = "xyzklqwhjvbamnrtoXYZKLQWHJVBAMNRTO"
        names = "UP DOWN LEFT RIGHT HOME END PGUP PGDN INS DEL F2 F3 F4 F5 F6 F7 F8 F9 F10 F11 F12 ENTER SPACE TAB"
        count = split(names, name, " ")
        for (f = 1; f <= frames; ++f) {
          r = pick(1000)
          if (r < 25) {
            key(f, substr(letters, pick(length(letters)) + 1, 1))
          } else if (r < 40) {
            c = pick(256)
            if (c == 59 || c == 27 || c == 123 || c == 91) c = 120  # those that end the run
            key(f, "#" c)
          } else if (r < 50) {
            key(f, name[pick(count) + 1])
          }
        }
        exit
      }
      f = 1 + pick(10)
      objects = rnd() < 0.7 ? 1 : pick(4)
      for (i = 0; i < objects; ++i) key(f++, "O")
      if (rnd() < 0.7) {
        key(f++, "B")
      } else {
        sizes = pick(3)
        size = rnd() < 0.5 ? "V" : "B"
        for (i = 0; i < sizes; ++i) key(f++, size)
      }
      while (f < frames) {
        r = pick(6)
        if (r == 0) {
          steps = 1 + pick(12)
          hold("K", steps)
          if (rnd() < 0.5) hold("L", steps)
        } else if (r == 1) {
          hold("L", 1 + pick(16))  # past 12 from the start: the nearest eye
        } else if (r == 2) {
          steps = 1 + pick(20)
          if (rnd() < 0.5) { hold("Q", steps); hold("W", steps) } else { hold("W", steps); hold("Q", steps) }
        } else if (r == 3) {
          steps = 1 + pick(20)
          if (rnd() < 0.5) { hold("H", steps); hold("J", steps) } else { hold("J", steps); hold("H", steps) }
        } else if (r == 4 && rnd() < 0.3) {
          hold(rnd() < 0.5 ? "M" : "N", 1 + pick(3))
        }
        # A turn about X held, so that the axis switch cannot end it and the
        # vertices of the octahedron on the x axis stay there; or a turn pressed
        # once, which the switch may change, so that the state wanders too.
        if (rnd() < 0.75) {
          hold("X", 20 + pick(300))
        } else {
          axis = pick(3)
          key(f++, axis == 0 ? "X" : axis == 1 ? "Y" : "Z")
          f += 20 + pick(300)
        }
      }
    }'
}
for seed in $(seq 1 "$RANDOM_RUNS"); do
  generate random "$seed" "$FRAMES" >"$WORK/scripts/random-$seed"
  echo "random-$seed $FRAMES $WORK/scripts/random-$seed" >>"$cases"
done
for seed in $(seq 1 $((RANDOM_RUNS / 4))); do
  generate random "$((1000 + seed))" "$FRAMES" >"$WORK/scripts/random-solids-$seed"
  echo "random-solids-$seed $FRAMES $WORK/scripts/random-solids-$seed ${solids[*]}" >>"$cases"
done
for seed in $(seq 1 "$AIMED_RUNS"); do
  generate aimed "$seed" "$FRAMES" >"$WORK/scripts/aimed-$seed"
  echo "aimed-$seed $FRAMES $WORK/scripts/aimed-$seed" >>"$cases"
done

runs=$(wc -l <"$cases")
if [ -n "$counting" ]; then
  kind() { grep -c "^$1" "$cases" || true; }
  echo "runs $runs suite $(kind basic-) solids $(kind solid-) random $(kind 'random-[0-9]')" \
    "random_solids $(kind random-solids-) aimed $(kind aimed-)"
  exit 0
fi
RUNNER_SAYS=${RUNNER:+, under $RUNNER,}
echo "comparing $runs runs of up to $FRAMES frames, $JOBS at a time: $REFERENCE and$RUNNER_SAYS $CANDIDATE"
xargs -P "$JOBS" -L 1 "$0" --one <"$cases"

# The first difference of each run that differs: the frame (line) and the
# top-level field of the trace, and the first differing number in it.
first_difference() {
  local out=$1 part=$2
  if [ "$part" != json ]; then
    echo "  $part: reference $(head -c 300 "$out.ref.$part" | tr '\n' ' ')| $OTHER $(head -c 300 "$out.other.$part" | tr '\n' ' ')"
    return
  fi
  awk '
    function fields(line, out,   i, c, depth, start, n, part) {
      n = 0; depth = 0; start = 2
      for (i = 2; i <= length(line); ++i) {
        c = substr(line, i, 1)
        if (c == "[") ++depth
        else if (c == "]") --depth
        else if ((c == "," && depth == 0) || (c == "}" && depth == 0)) {
          part = substr(line, start, i - start)
          out[++n] = part
          start = i + 1
        }
      }
      return n
    }
    NR == FNR { reference[FNR] = $0; lines = FNR; next }
    {
      if ($0 == reference[FNR]) next
      na = fields(reference[FNR], a); nb = fields($0, b)
      for (i = 1; i <= (na > nb ? na : nb); ++i) {
        if (a[i] == b[i]) continue
        split(a[i], ka, ":"); field = ka[1]; gsub(/"/, "", field)
        va = substr(a[i], index(a[i], ":") + 1); vb = substr(b[i], index(b[i], ":") + 1)
        gsub(/[][]/, " ", va); gsub(/[][]/, " ", vb); gsub(/,/, " ", va); gsub(/,/, " ", vb)
        ca = split(va, xa, " "); cb = split(vb, xb, " ")
        for (j = 1; j <= (ca > cb ? ca : cb); ++j) if (xa[j] != xb[j]) break
        frame = a[1]; sub(/^"frame":/, "", frame)
        printf "  frame %s (trace line %d), field %s, number %d: reference %s, %s %s\n", frame, FNR, field, j - 1, xa[j], other, xb[j]
        found = 1
        exit
      }
    }
    END {
      if (!found && FNR != lines) printf "  the traces differ in length: reference %d lines, %s %d\n", lines, other, FNR
    }' other="$OTHER" "$out.ref.json" "$out.other.json"
}

same=0 differ=0 aimed_differ=0
while read -r name _; do
  read -r verdict _ part <"$WORK/out/$name.verdict"
  if [ "$verdict" = SAME ]; then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    case $name in aimed-*) aimed_differ=$((aimed_differ + 1)) ;; esac
    echo "$name differs (script $WORK/scripts/$name):"
    first_difference "$WORK/out/$name" "$part"
  fi
done <"$cases"
echo "$same of $runs runs the same bit for bit, $differ differ ($aimed_differ of $AIMED_RUNS aimed)"
[ "$differ" -eq 0 ]
