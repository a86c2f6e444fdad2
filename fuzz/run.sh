#!/usr/bin/env bash
# Runs the libFuzzer targets that a build lists in its fuzz/targets.txt (one
# line per target: its name, then the sources it reads with; written by
# fuzz/CMakeLists.txt), each from its committed corpus fuzz/corpus/NAME/ with
# its dictionary fuzz/NAME.dict when there is one.
#
#   fuzz/run.sh short BUILD SECONDS
#       every target for its share of SECONDS, one after the other (the CI's
#       minute); new inputs go to BUILD/corpus/NAME/, not into the repository.
#   fuzz/run.sh long BUILD SECONDS [JOBS]
#       every target for SECONDS, JOBS of them at once (default 1), then its
#       corpus minimized afresh with the new inputs (-merge=1): the smallest
#       set of old and new inputs that reaches all they reach, in
#       fuzz/corpus/NAME/, ready to commit.
#   fuzz/run.sh coverage BUILD
#       BUILD is built with clang's source coverage: every target runs its
#       committed corpus once, and the share of the lines of its sources that
#       the corpus reaches is printed; BUILD/coverage/NAME.txt shows each line.
#
# A crash, a failed check, a sanitizer report, a timeout or running out of
# memory fails the run (after the other targets have had their turn) and
# leaves the input as BUILD/NAME-crash-..., BUILD/NAME-timeout-... and so on.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:?"usage: fuzz/run.sh short|long|coverage BUILD [SECONDS [JOBS]]"}
build=${2:?"the build folder"}
list=$build/fuzz/targets.txt
[ -f "$list" ] || { echo "fuzz/run.sh: no $list: build with -DSOLIDS_FUZZ=ON first" >&2; exit 1; }
mapfile -t targets < <(cut -d' ' -f1 "$list")
[ ${#targets[@]} -gt 0 ] || { echo "fuzz/run.sh: $list names no target" >&2; exit 1; }

# The flags of every fuzzing run: inputs that take over 10 s or 2 GB are
# faults; the statistics at the end give the rate.
common=(-timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
dict_of() {
  if [ -f "fuzz/$1.dict" ]; then echo "-dict=fuzz/$1.dict"; fi
}

# fuzz_one NAME SECONDS: one target's run, its output to BUILD/NAME.log.
fuzz_one() {
  local name=$1 seconds=$2
  mkdir -p "$build/corpus/$name" "fuzz/corpus/$name"
  # shellcheck disable=SC2046
  if "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" "${common[@]}" $(dict_of "$name") \
    -artifact_prefix="$build/$name-" "$build/corpus/$name" "fuzz/corpus/$name" \
    >"$build/$name.log" 2>&1; then
    echo "$name: $(summary "$build/$name.log")"
  else
    echo "$name: FAILED, see $build/$name.log; the input: $(ls "$build/$name-"* 2>/dev/null | tr '\n' ' ')"
    tail -n 40 "$build/$name.log"
    return 1
  fi
}

summary() {
  awk '/stat::number_of_executed_units/ {runs = $2} /stat::average_exec_per_sec/ {rate = $2}
       /stat::new_units_added/ {added = $2}
       END {printf "%d inputs, %d a second, %d new", runs, rate, added}' "$1"
}

case $mode in
  short | long)
    seconds=${3:?"the seconds"}
    if [ "$mode" = short ]; then
      per=$((seconds / ${#targets[@]}))
      [ $per -ge 1 ] || per=1
      echo "fuzzing ${#targets[@]} targets for $per s each"
      rm -rf "$build/corpus"
      failed=0
      for name in "${targets[@]}"; do fuzz_one "$name" "$per" || failed=1; done
      exit $failed
    fi
    jobs=${4:-1}
    echo "fuzzing ${#targets[@]} targets for $seconds s each, $jobs at once"
    export -f fuzz_one summary dict_of
    export build
    export common_flags="${common[*]}"
    failed=0
    # Each target in a shell of its own, JOBS at a time.
    printf '%s\n' "${targets[@]}" |
      xargs -P "$jobs" -I{} bash -c 'common=($common_flags); fuzz_one {} '"$seconds" || failed=1
    # The corpus minimized afresh: the inputs, old and new, that between
    # them reach all that any of them reaches.
    for name in "${targets[@]}"; do
      merged=$build/merged/$name
      rm -rf "$merged" && mkdir -p "$merged"
      if "$build/fuzz/${name}_fuzz" -merge=1 "${common[@]}" "$merged" "fuzz/corpus/$name" \
        "$build/corpus/$name" >"$build/$name.merge.log" 2>&1; then
        before=$(ls "fuzz/corpus/$name" | wc -l)
        rm -rf "fuzz/corpus/$name" && mv "$merged" "fuzz/corpus/$name"
        echo "$name: fuzz/corpus/$name minimized, $before inputs before, $(ls "fuzz/corpus/$name" | wc -l) now"
      else
        echo "$name: the merge failed, see $build/$name.merge.log"
        failed=1
      fi
    done
    exit $failed
    ;;
  coverage)
    profdata=$(command -v llvm-profdata-14 || command -v llvm-profdata)
    cov=$(command -v llvm-cov-14 || command -v llvm-cov)
    mkdir -p "$build/coverage"
    printf '%-18s %-40s %7s %7s\n' target source lines reached
    while read -r name sources; do
      rm -f "$build/coverage/$name"-*.profraw
      LLVM_PROFILE_FILE="$build/coverage/$name-%p.profraw" "$build/fuzz/${name}_fuzz" -runs=0 \
        "fuzz/corpus/$name" >"$build/coverage/$name.log" 2>&1
      "$profdata" merge -sparse "$build/coverage/$name"-*.profraw -o "$build/coverage/$name.profdata"
      # shellcheck disable=SC2086
      "$cov" show "$build/fuzz/${name}_fuzz" -instr-profile="$build/coverage/$name.profdata" \
        $sources >"$build/coverage/$name.txt"
      for source in $sources; do
        "$cov" report "$build/fuzz/${name}_fuzz" -instr-profile="$build/coverage/$name.profdata" \
          "$source" | awk -v name="$name" -v source="$source" \
          '/^TOTAL/ {printf "%-18s %-40s %7d %6.1f %%\n", name, source, $8, 100 * ($8 - $9) / $8}'
      done
    done <"$list"
    ;;
  *)
    echo "fuzz/run.sh: no mode '$mode' (short, long or coverage)" >&2
    exit 1
    ;;
esac
