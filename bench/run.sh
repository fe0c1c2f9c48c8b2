#!/usr/bin/env bash
# Benchmark of zanto: makes, with the project's song generator, a largest-case
# song (36 tracks of about 16,000 events that convert at the default
# timebase), its half and quarter sizes, and a song of held notes (as large as
# still converts, with some room), converts each at the default timebase and prints,
# per song, the median wall time against cp of the same file (run in turn,
# pair by pair), the read and write system calls of one run (strace -c -f)
# with the bytes they moved, and the peak resident memory (/usr/bin/time -v).
# Every run must end with exit status 0, or the benchmark fails.
#
#   bench/run.sh [--runs N] [--quick] [--no-bytes] [--zanto BIN --songs BIN] [--dir DIR]
#
# Without --zanto and --songs it builds both in build-bench/ (Release).
# --quick makes small songs and does 3 runs: a check that the benchmark works.
# --no-bytes skips the full trace that counts the bytes moved (slow for a
# build that makes millions of calls).
# The songs, their copies and the work files (TMP) lie in DIR, which is kept;
# by default in a fresh directory in /dev/shm (or in $TMPDIR when there is no
# /dev/shm), removed at the end. A disk file system can make the many work
# files of repeated runs costly: ext4 without a journal, for one, passes over
# the inodes deleted in the last minutes each time it creates a file.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=21
quick=0
zanto=
songs=
dir_given=
bytes_too=1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --quick) quick=1; runs=3; shift ;;
    --zanto) zanto=$2; shift 2 ;;
    --songs) songs=$2; shift 2 ;;
    --dir) dir_given=$2; shift 2 ;;
    --no-bytes) bytes_too=0; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

if [ -z "$zanto" ] || [ -z "$songs" ]; then
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-bench" -j "$(nproc 2>/dev/null || echo 2)" --target zanto zanto_bench_songs >/dev/null
  zanto=$root/build-bench/zanto
  songs=$root/build-bench/zanto_bench_songs
fi

zanto=$(realpath "$zanto")
songs=$(realpath "$songs")

if [ -n "$dir_given" ]; then
  mkdir -p "$dir_given"
  work=$(realpath "$dir_given")
else
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    work=$(mktemp -d -p /dev/shm zanto-bench-XXXXXX)
  else
    work=$(mktemp -d)
  fi
  trap 'rm -rf "$work"' EXIT
fi
echo "songs, copies and work files in $work ($(df -PT "$work" | awk 'NR == 2 {print $2}'))"


# name kind tracks events
if [ $quick = 1 ]; then
  set_list="full plain 36 400
half plain 36 200
quarter plain 36 100
held held 36 120"
else
  set_list="full plain 36 16000
half plain 36 8000
quarter plain 36 4000
held held 36 10000"
fi

now_us() { local t=${EPOCHREALTIME/[.,]/}; echo "$t"; }

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

# Fails the benchmark, with zanto's message, unless the last run succeeded.
check() {
  if [ "$1" != 0 ]; then
    echo "zanto failed on $song (status $1):" >&2
    iconv -f CP932 -t UTF-8 "$dir/err" >&2 || cat "$dir/err" >&2
    exit 1
  fi
}

have_strace=0
command -v strace >/dev/null && have_strace=1
have_time=0
[ -x /usr/bin/time ] && have_time=1

printf '%-8s %9s %9s %10s %10s %7s %8s %9s %9s\n' \
  song events bytes zanto_ms cp_ms ratio rw_calls KiB/call peak_KiB
declare -A wall
while read -r name kind tracks events; do
  dir=$work/$name
  rm -rf "$dir"
  mkdir -p "$dir/tmp"
  song=$dir/$name.R36
  "$songs" "$kind" "$tracks" "$events" "$song"
  bytes=$(stat -c %s "$song")

  export TMP="$dir/tmp/"
  status=0
  "$zanto" "$song" "$dir/out" >/dev/null 2>"$dir/err" || status=$?  # warm-up
  check $status
  : >"$dir/ratios"
  : >"$dir/z"
  : >"$dir/c"
  for ((k = 0; k < runs; k++)); do
    # Both commands started the same way, straight from this shell.
    t0=$(now_us)
    "$zanto" "$song" "$dir/out" >/dev/null 2>"$dir/err" || status=$?
    t1=$(now_us)
    cp "$song" "$dir/copy.R36"
    t2=$(now_us)
    check $status
    echo $((t1 - t0)) >>"$dir/z"
    echo $((t2 - t1)) >>"$dir/c"
    awk -v a=$((t1 - t0)) -v b=$((t2 - t1)) 'BEGIN {print a / b}' >>"$dir/ratios"
  done
  z_ms=$(median <"$dir/z" | awk '{printf "%.2f", $1 / 1000}')
  c_ms=$(median <"$dir/c" | awk '{printf "%.2f", $1 / 1000}')
  ratio=$(median <"$dir/ratios" | awk '{printf "%.2f", $1}')
  wall[$name]=$(median <"$dir/z")

  calls=n/a
  per_call=n/a
  if [ $have_strace = 1 ]; then
    strace -c -f -o "$dir/strace" "$zanto" "$song" "$dir/out" >/dev/null 2>"$dir/err" || status=$?
    check $status
    calls=$(awk '$NF == "read" || $NF == "write" {n += $4} END {print n + 0}' "$dir/strace")
    if [ $bytes_too = 1 ]; then
      # The bytes those calls moved, from a full trace of them.
      strace -f -e trace=read,write -o "$dir/trace" "$zanto" "$song" "$dir/out" >/dev/null 2>"$dir/err" || status=$?
      check $status
      moved=$(awk '/= [0-9]+$/ {s += $NF} END {print s + 0}' "$dir/trace")
      rm -f "$dir/trace"
      per_call=$(awk -v m="$moved" -v n="$calls" 'BEGIN {printf "%.1f", n ? m / n / 1024 : 0}')
    fi
  fi

  peak=n/a
  if [ $have_time = 1 ]; then
    /usr/bin/time -v -o "$dir/time" "$zanto" "$song" "$dir/out" >/dev/null 2>"$dir/err" || status=$?
    check $status
    peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$dir/time")
  fi

  printf '%-8s %9s %9s %10s %10s %7s %8s %9s %9s\n' \
    "$name" "$((tracks * events))" "$bytes" "$z_ms" "$c_ms" "$ratio" "$calls" "$per_call" "$peak"
done <<<"$set_list"

awk -v f="${wall[full]}" -v h="${wall[half]}" -v q="${wall[quarter]}" -v d="${wall[held]}" 'BEGIN {
  printf "median wall time: full/half %.2f, half/quarter %.2f, held/full %.2f\n", f / h, h / q, d / f
}'
