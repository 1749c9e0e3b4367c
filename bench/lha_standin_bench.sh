#!/usr/bin/env bash
# The LHA stand-in's extraction beside lhasa's on the same archive: many small files in one
# folder (5,000 and 20,000) in one run, into an empty folder and over the files it made, the
# way the program's restore command line asks (e /a1 /c1 /m1). Time must grow linearly.
# Each figure is the median of ROUNDS rounds (default 5), ours and lhasa taking turns.
# (The codec itself, in memory, is measured by lzh_bench.)
# Usage: bench/lha_standin_bench.sh [build folder] [rounds]
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
build=${1:-build-bench}
rounds=${2:-5}
tool=$(readlink -f "$build/src/tessaron-dos")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/standin_common.sh"
command -v lhasa >/dev/null || { echo "lhasa is not installed"; exit 0; }

standin_machine "$work"
lha() { (exec -a lha.exe "$tool" "$@" >/dev/null); }

printf 'one extraction run of N small files into one folder; median of %d rounds\n' "$rounds"
printf '%-28s%12s%12s%8s\n' "" ours lhasa ratio
for n in 5000 20000; do
  rm -rf "$work/c/MANY" "$work/c/MANY.LZH"
  standin_small_files "$work/c/MANY" "$n"
  cd "$work/c"; export TESSARON_CWD='C:\'
  lha a /a1 'C:\MANY.LZH' 'C:\MANY\*.*'
  fresh_ours=() fresh_theirs=() over_ours=() over_theirs=()
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/c/XO" "$work/c/XI"; mkdir -p "$work/c/XO" "$work/c/XI"
    cd "$work/c/XO"; export TESSARON_CWD='C:\XO'
    t0=$(now); lha e /a1 /c1 /m1 'C:\MANY.LZH'; t1=$(now); lha e /a1 /c1 /m1 'C:\MANY.LZH'; t2=$(now)
    cd "$work/c/XI"
    t3=$(now); lhasa xfq "$work/c/MANY.LZH"; t4=$(now); lhasa xfq "$work/c/MANY.LZH"; t5=$(now)
    fresh_ours+=("$(echo "$t1 - $t0" | bc)") over_ours+=("$(echo "$t2 - $t1" | bc)")
    fresh_theirs+=("$(echo "$t4 - $t3" | bc)") over_theirs+=("$(echo "$t5 - $t4" | bc)")
  done
  diff -rq "$work/c/MANY" "$work/c/XO" >/dev/null || { echo "extracted files differ"; exit 1; }
  diff -rq "$work/c/MANY" "$work/c/XI" >/dev/null || { echo "lhasa extracted other files"; exit 1; }
  fo=$(median "${fresh_ours[@]}") ft=$(median "${fresh_theirs[@]}")
  row "extract $n files (s)" "$fo" "$ft"
  row "  again, over them (s)" "$(median "${over_ours[@]}")" "$(median "${over_theirs[@]}")"
  awk -v o="$fo" -v t="$ft" -v n="$n" 'BEGIN {printf "%-28s%12.0f%12.0f\n", "  per file (us)", o / n * 1e6, t / n * 1e6}'
done
