#!/usr/bin/env bash
# The PKZIP/PKUNZIP stand-ins beside Info-ZIP on the same files, the way the program drives
# them: one compressor run per file, then one extraction of everything; then one extraction
# of many small files in one folder (5,000 and 20,000), which must grow linearly.
# Each figure is the median of ROUNDS rounds (default 5), ours and Info-ZIP taking turns.
# Usage: bench/zip_standin_bench.sh [build folder] [rounds]
set -euo pipefail
here=$(dirname "$(readlink -f "$0")")
build=${1:-build-bench}
rounds=${2:-5}
tool=$(readlink -f "$build/src/tessaron-dos")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/standin_common.sh"

standin_machine "$work"
standin_mixed_corpus "$work/c/DATA"
files=(WIN.INI AUTOEXEC.BAT SYSTEM.DAT SOURCE0.TXT SOURCE1.TXT SOURCE2.TXT SOURCE3.TXT)
total=$(du -cb "$work"/c/DATA/* | tail -1 | cut -f1)
pkzip() { (exec -a pkzip.exe "$tool" "$@" >/dev/null); }
pkunzip() { (exec -a pkunzip.exe "$tool" "$@" >/dev/null); }

ours_add=() theirs_add=() ours_x=() theirs_x=()
for ((r = 0; r < rounds; r++)); do
  rm -rf "$work/c/OUT.ZIP" "$work/info.zip" "$work/c/X" "$work/out2"
  cd "$work/c/DATA"; export TESSARON_CWD='C:\DATA'
  t0=$(now)
  for f in "${files[@]}"; do pkzip -en -a -whs -P- 'C:\OUT.ZIP' "C:\\DATA\\$f"; done
  t1=$(now)
  for f in "${files[@]}"; do zip -q -6 "$work/info.zip" "$f"; done
  t2=$(now)
  mkdir -p "$work/c/X" "$work/out2"
  cd "$work/c/X"; export TESSARON_CWD='C:\X'
  t3=$(now); pkunzip -o -Jhrs 'C:\OUT.ZIP'; t4=$(now)
  cd "$work/out2"; t5=$(now); unzip -q -o "$work/info.zip"; t6=$(now)
  ours_add+=("$(echo "$t1 - $t0" | bc)") theirs_add+=("$(echo "$t2 - $t1" | bc)")
  ours_x+=("$(echo "$t4 - $t3" | bc)") theirs_x+=("$(echo "$t6 - $t5" | bc)")
done
cmp -s "$work/c/X/SYSTEM.DAT" "$work/c/DATA/SYSTEM.DAT" || { echo "extracted SYSTEM.DAT differs"; exit 1; }
ours=$(stat -c %s "$work/c/OUT.ZIP"); theirs=$(stat -c %s "$work/info.zip")

printf 'corpus %s MB in 7 files, one run per file; median of %d rounds\n' "$(awk -v t="$total" 'BEGIN {printf "%.1f", t / 1e6}')" "$rounds"
printf '%-28s%12s%12s%8s\n' "" ours Info-ZIP ratio
row "add (s)" "$(median "${ours_add[@]}")" "$(median "${theirs_add[@]}")"
row "extract (s)" "$(median "${ours_x[@]}")" "$(median "${theirs_x[@]}")"
row "archive (bytes)" "$ours" "$theirs"

# Many small files in one folder: one extraction run, into an empty folder and over the
# files it made (-o), against unzip -o.
for n in 5000 20000; do
  rm -rf "$work/c/MANY" "$work/c/MANY.ZIP"
  standin_small_files "$work/c/MANY" "$n"
  cd "$work/c"; export TESSARON_CWD='C:\'
  pkzip -en -a -whs -P- 'C:\MANY.ZIP' 'C:\MANY\*.*'
  fresh_ours=() fresh_theirs=() over_ours=() over_theirs=()
  for ((r = 0; r < rounds; r++)); do
    rm -rf "$work/c/XO" "$work/c/XI"; mkdir -p "$work/c/XO" "$work/c/XI"
    cd "$work/c/XO"; export TESSARON_CWD='C:\XO'
    t0=$(now); pkunzip -o -Jhrs 'C:\MANY.ZIP'; t1=$(now); pkunzip -o -Jhrs 'C:\MANY.ZIP'; t2=$(now)
    cd "$work/c/XI"
    t3=$(now); unzip -q -o "$work/c/MANY.ZIP"; t4=$(now); unzip -q -o "$work/c/MANY.ZIP"; t5=$(now)
    fresh_ours+=("$(echo "$t1 - $t0" | bc)") over_ours+=("$(echo "$t2 - $t1" | bc)")
    fresh_theirs+=("$(echo "$t4 - $t3" | bc)") over_theirs+=("$(echo "$t5 - $t4" | bc)")
  done
  diff -rq "$work/c/MANY" "$work/c/XO" >/dev/null || { echo "extracted files differ"; exit 1; }
  fo=$(median "${fresh_ours[@]}") ft=$(median "${fresh_theirs[@]}")
  row "extract $n files (s)" "$fo" "$ft"
  row "  again, over them (s)" "$(median "${over_ours[@]}")" "$(median "${over_theirs[@]}")"
  awk -v o="$fo" -v t="$ft" -v n="$n" 'BEGIN {printf "%-28s%12.0f%12.0f\n", "  per file (us)", o / n * 1e6, t / n * 1e6}'
done
