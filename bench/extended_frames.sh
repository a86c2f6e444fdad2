#!/bin/sh
# Whole frames with the program's arithmetic in long double (the x87's) and in
# our software extended format, side by side: the two benchmark binaries run in
# turn ROUNDS times, each benchmark's fastest time kept, and the ratios printed.
# Usage: extended_frames.sh BUILD_DIR [ROUNDS]
set -eu
build=$1
rounds=${2:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
filter='^(frame|command|projection)/.*/ours/'
i=0
while [ "$i" -lt "$rounds" ]; do
  for kind in native soft; do
    binary=$build/bench/solids_bench
    [ "$kind" = soft ] && binary=$build/bench/solids_bench_soft
    "$binary" --benchmark_filter="$filter" --benchmark_out="$out/$kind.$i.csv" \
      --benchmark_out_format=csv >/dev/null
  done
  i=$((i + 1))
done
# The csv rows of the "min" aggregates: name, iterations, real_time, ...
cat "$out"/native.*.csv | grep '_min"' | sed 's/^"/native,"/' >"$out/all"
cat "$out"/soft.*.csv | grep '_min"' | sed 's/^"/soft,"/' >>"$out/all"
awk -F, '
  { name = $2; gsub(/"/, "", name); sub(/\/repeats:[0-9]+_min$/, "", name); t = $4 + 0
    key = $1 SUBSEP name
    if (!(key in best) || t < best[key]) best[key] = t
    names[name] = 1 }
  END {
    printf "\nWhole frames and stages, software extended against long double (fastest of %s rounds, ns)\n\n", rounds
    printf "| benchmark | long double | software | ratio |\n|---|--:|--:|--:|\n"
    n = 0; worst = 0; logsum = 0
    for (name in names) {
      a = best["native" SUBSEP name]; b = best["soft" SUBSEP name]
      if (a <= 0 || b <= 0) continue
      r = b / a
      printf "| %s | %.0f | %.0f | %.2fx |\n", name, a, b, r | "sort"
      if (name ~ /^frame\//) { n++; logsum += log(r); if (r > worst) worst = r }
    }
    close("sort")
    if (n > 0)
      printf "\nframes: geometric mean %.2fx, worst %.2fx (goal <= 2.0x) %s\n", exp(logsum / n), worst, worst <= 2.0 ? "met" : "MISSED"
  }' rounds="$rounds" "$out/all"
