# Shared by the DOS tool stand-in benchmarks (sourced): a throw-away machine whose drive C:
# is $work/c, the corpora, and timing helpers.

# standin_start [BUILD] [ROUNDS]: sets build (default build-bench), rounds (default 5),
# tool (the stand-in binary there) and work (a folder removed at exit).
standin_start() {
  build=${1:-build-bench}
  rounds=${2:-5}
  tool=$(readlink -f "$build/src/tessaron-dos")
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}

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

# same_files A B: the two folders hold files of the same bytes under the same names, without
# regard to case (lhasa gives an MS-DOS archive's names in lower case).
same_files() {
  local a b
  a=$(cd "$1" && md5sum -- * | awk '{print tolower($2), $1}' | sort)
  b=$(cd "$2" && md5sum -- * | awk '{print tolower($2), $1}' | sort)
  [ "$a" = "$b" ]
}

# median OF... : the median of the numbers given.
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

# row LABEL OURS THEIRS: one line of the side-by-side table.
row() { awk -v l="$1" -v a="$2" -v b="$3" 'BEGIN {printf "%-28s%12.3f%12.3f%8.2f\n", l, a, b, a / b}'; }

# standin_many_files WORK ROUNDS ARCHIVE PACK OURS THEIRS LABEL: for 5,000 and 20,000 small
# files in C:\MANY, packed by the command PACK (given C:\ARCHIVE and the files), the rows of
# one extraction run of all of them by OURS (given C:\ARCHIVE, run in C:\XO) beside THEIRS
# (given the archive's host path, run in $WORK/c/XI): into an empty folder, then again over
# the files it made. Both must give back the files as they were.
standin_many_files() {
  local work=$1 rounds=$2 archive=$3 pack=$4 ours=$5 theirs=$6 label=$7 n r t0 t1 t2 t3 t4 t5 fo ft
  printf 'one extraction run of N small files into one folder; median of %d rounds\n' "$rounds"
  printf '%-28s%12s%12s%8s\n' "" ours "$label" ratio
  for n in 5000 20000; do
    rm -rf "$work/c/MANY" "$work/c/$archive"
    standin_small_files "$work/c/MANY" "$n"
    (cd "$work/c" && export TESSARON_CWD='C:\' && $pack "C:\\$archive" 'C:\MANY\*.*')
    local fresh_ours=() fresh_theirs=() over_ours=() over_theirs=()
    for ((r = 0; r < rounds; r++)); do
      rm -rf "$work/c/XO" "$work/c/XI"; mkdir -p "$work/c/XO" "$work/c/XI"
      cd "$work/c/XO"; export TESSARON_CWD='C:\XO'
      t0=$(now); $ours "C:\\$archive"; t1=$(now); $ours "C:\\$archive"; t2=$(now)
      cd "$work/c/XI"
      t3=$(now); $theirs "$work/c/$archive"; t4=$(now); $theirs "$work/c/$archive"; t5=$(now)
      fresh_ours+=("$(echo "$t1 - $t0" | bc)") over_ours+=("$(echo "$t2 - $t1" | bc)")
      fresh_theirs+=("$(echo "$t4 - $t3" | bc)") over_theirs+=("$(echo "$t5 - $t4" | bc)")
    done
    same_files "$work/c/MANY" "$work/c/XO" || { echo "our extracted files differ"; return 1; }
    same_files "$work/c/MANY" "$work/c/XI" || { echo "$label extracted other files"; return 1; }
    fo=$(median "${fresh_ours[@]}") ft=$(median "${fresh_theirs[@]}")
    row "extract $n files (s)" "$fo" "$ft"
    row "  again, over them (s)" "$(median "${over_ours[@]}")" "$(median "${over_theirs[@]}")"
    awk -v o="$fo" -v t="$ft" -v n="$n" 'BEGIN {printf "%-28s%12.0f%12.0f\n", "  per file (us)", o / n * 1e6, t / n * 1e6}'
  done
}
