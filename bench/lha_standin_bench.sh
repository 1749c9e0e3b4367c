#!/usr/bin/env bash
# The LHA stand-in's extraction beside lhasa's on the same archive: many small files in one
# folder (5,000 and 20,000) in one run, into an empty folder and over the files it made, the
# way the program's restore command line asks (e /a1 /c1 /m1). Time must grow linearly.
# Each figure is the median of ROUNDS rounds (default 5), ours and lhasa taking turns.
# (The codec itself, in memory, is measured by lzh_bench.)
# Usage: bench/lha_standin_bench.sh [build folder] [rounds]
set -euo pipefail
. "$(dirname "$(readlink -f "$0")")/standin_common.sh"
standin_start "$@"
command -v lhasa >/dev/null || { echo "lhasa is not installed"; exit 0; }

standin_machine "$work"
lha() { (exec -a lha.exe "$tool" "$@" >/dev/null); }

lha_add() { lha a /a1 "$@"; }
lha_extract() { lha e /a1 /c1 /m1 "$1"; }
lhasa_extract() { lhasa xfq "$1" >/dev/null; }
standin_many_files "$work" "$rounds" MANY.LZH lha_add lha_extract lhasa_extract lhasa
