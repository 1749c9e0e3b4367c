#!/usr/bin/env bash
# The PKZIP/PKUNZIP stand-ins beside Info-ZIP on the same files, the way the
# program drives them: one compressor run per file, then one listing, then one
# extraction of everything.
# Usage: bench/zip_standin_bench.sh [build folder]
set -euo pipefail
build=${1:-build-bench}
tool=$(readlink -f "$build/src/tessaron-dos")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/prog" "$work/c/DATA" "$work/out1" "$work/out2"
printf '[Drives]\r\nC = %s/c, fixed\r\nZ = /, fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n' "$work" > "$work/prog/machine.ini"

# A mixed corpus: INI and batch text, registry-like binary, source text.
python3 - "$work/c/DATA" <<'PY'
import os, random, sys, glob
d = sys.argv[1]
rnd = random.Random(1)
ini = ''.join(f'[Section{i}]\r\nKey{i}=Value {rnd.random()}\r\nPath{i}=C:\\WINDOWS\\SYSTEM\\FILE{i}.DLL\r\n' for i in range(3000))
open(os.path.join(d, 'WIN.INI'), 'w').write(ini)
open(os.path.join(d, 'AUTOEXEC.BAT'), 'w').write('@ECHO OFF\r\n' + 'SET PATH=C:\\WINDOWS;C:\\WINDOWS\\COMMAND\r\n' * 400)
words = [b'Software', b'Microsoft', b'Windows', b'CurrentVersion', b'Explorer', b'Shell Folders']
reg = bytearray(b'CREG')
while len(reg) < 2_000_000:
    w = rnd.choice(words)
    reg += len(w).to_bytes(2, 'little') + w + bytes(rnd.randrange(256) for _ in range(rnd.randrange(2, 12)))
open(os.path.join(d, 'SYSTEM.DAT'), 'wb').write(reg)
src = b''
for f in sorted(glob.glob('/usr/include/c++/12/bits/*.h')):
    src += open(f, 'rb').read()
    if len(src) > 4_000_000: break
for i in range(4):
    open(os.path.join(d, f'SOURCE{i}.TXT'), 'wb').write(src[i * len(src) // 4:(i + 1) * len(src) // 4])
PY

files=(WIN.INI AUTOEXEC.BAT SYSTEM.DAT SOURCE0.TXT SOURCE1.TXT SOURCE2.TXT SOURCE3.TXT)
total=$(du -cb "$work"/c/DATA/* | tail -1 | cut -f1)
now() { date +%s.%N; }
export TESSARON_HOME="$work/prog" TESSARON_CWD='C:\DATA'

cd "$work/c/DATA"
t0=$(now)
for f in "${files[@]}"; do (exec -a pkzip.exe "$tool" -en -a -whs -P- 'C:\OUT.ZIP' "C:\\DATA\\$f" >/dev/null); done
t1=$(now)
for f in "${files[@]}"; do zip -q -6 "$work/info.zip" "$f"; done
t2=$(now)

cd "$work/out1"; export TESSARON_CWD='C:\..\out1'
mkdir -p "$work/c/X"; cd "$work/c/X"; export TESSARON_CWD='C:\X'
t3=$(now); (exec -a pkunzip.exe "$tool" -o -Jhrs 'C:\OUT.ZIP' >/dev/null); t4=$(now)
cd "$work/out2"; t5=$(now); unzip -q -o "$work/info.zip"; t6=$(now)

ours=$(stat -c %s "$work/c/OUT.ZIP"); theirs=$(stat -c %s "$work/info.zip")
python3 - "$total" "$ours" "$theirs" "$t0" "$t1" "$t2" "$t3" "$t4" "$t5" "$t6" <<'PY'
import sys
total, ours, theirs = map(int, sys.argv[1:4])
t = list(map(float, sys.argv[4:]))
mb = total / 1e6
print(f"corpus {mb:.1f} MB in 7 files, one run per file")
print(f"{'':24}{'ours':>12}{'Info-ZIP':>12}{'ratio':>8}")
print(f"{'add (s)':24}{t[1]-t[0]:12.3f}{t[2]-t[1]:12.3f}{(t[1]-t[0])/(t[2]-t[1]):8.2f}")
print(f"{'extract (s)':24}{t[4]-t[3]:12.3f}{t[6]-t[5]:12.3f}{(t[4]-t[3])/(t[6]-t[5]):8.2f}")
print(f"{'archive (bytes)':24}{ours:12d}{theirs:12d}{ours/theirs:8.3f}")
PY
