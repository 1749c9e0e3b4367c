#!/usr/bin/env bash
# The PKZIP/PKUNZIP stand-ins beside Info-ZIP on the same files, the way the program drives
# them: one compressor run per file, then one extraction of everything; then one extraction
# of many small files in one folder (5,000 and 20,000), which must grow linearly.
# Each figure is the median of ROUNDS rounds (default 5), ours and Info-ZIP taking turns.
# Usage: bench/zip_standin_bench.sh [build folder] [rounds]
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/standin_common.sh"
standin_start "$@"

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
awk -v a="$ours" -v b="$theirs" 'BEGIN {printf "%-28s%12d%12d%8.3f\n", "archive (bytes)", a, b, a / b}'

# Many small files in one folder, against unzip -o.
add_all() { pkzip -en -a -whs -P- "$@"; }
pkunzip_all() { pkunzip -o -Jhrs "$1"; }
unzip_all() { unzip -q -o "$1"; }
echo
standin_many_files "$work" "$rounds" MANY.ZIP add_all pkunzip_all unzip_all Info-ZIP
