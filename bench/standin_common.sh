# Shared by the DOS tool stand-in benchmarks (sourced): a throw-away machine whose drive C:
# is $work/c, the corpora, and timing helpers.

# standin_machine WORK: $WORK/prog holds machine.ini; drive C: is $WORK/c.
standin_machine() {
  mkdir -p "$1/prog" "$1/c"
  printf '[Drives]\r\nC = %s/c, fixed\r\nZ = /, fixed\r\n[Windows]\r\nDirectory = C:\\WINDOWS\r\nPlatform = 9x\r\n' "$1" > "$1/prog/machine.ini"
  export TESSARON_HOME="$1/prog"
}

# standin_mixed_corpus FOLDER: the system part's kind of files (INI and batch text,
# registry-like binary, source text), 7 files, about 6 MB.
standin_mixed_corpus() {
  python3 - "$1" <<'PY'
import os, random, sys, glob
d = sys.argv[1]
os.makedirs(d, exist_ok=True)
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
}

# standin_small_files FOLDER COUNT: COUNT small INI-like files (100 to 2000 bytes) with 8.3 names.
standin_small_files() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
d, n = sys.argv[1], int(sys.argv[2])
os.makedirs(d, exist_ok=True)
rnd = random.Random(n)
for i in range(n):
    lines = ''.join(f'Key{k}=C:\\WINDOWS\\SYSTEM\\F{rnd.randrange(10**6)}.DLL\r\n' for k in range(rnd.randrange(3, 60)))
    open(os.path.join(d, f'F{i:07d}.INI'), 'w').write(f'[File{i}]\r\n' + lines)
PY
}

now() { date +%s.%N; }

# median OF... : the median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# row LABEL OURS THEIRS: one line of the side-by-side table.
row() { awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN {printf "%-28s%12.3f%12.3f%8.2f\n", l, a, b, a / b}'; }
