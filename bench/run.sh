#!/usr/bin/env bash
# Benchmark of zanto. Makes, with the project's song generator, the largest
# song (36 tracks of about 16,000 events that convert at the default
# timebase), its 1/2, 1/4 and 1/8, a song of held notes (long gates over short
# steps, 36 x 10,000 events), a plain song whose output is as large as the
# held song's, and a small song (18 x 300 events). Each is converted at the
# default timebase, with its work files (TMP) beside it.
#
# The commands are timed in rounds: in every round each command runs once on
# each song, one after the other (zanto, the baseline when given, the floor,
# cp of the same file), so that a change of the machine's speed touches all
# of them alike. Figures are medians over the rounds; a ratio is the median
# of the ratios taken round by round, with its 25th and 75th percentiles.
# The floor (bench/floor.cpp) is the file work of a conversion with nothing
# done per record: every work file written, read back and deleted, the output
# synced and renamed.
#
# It prints: the per-song table on tmpfs, the largest song on the disk too,
# and a start-up row (a run that only prints its usage, against /bin/true in
# the columns of the floor and of cp);
# the held song against the plain song of the same output size; the growth
# over the four sizes of the largest song (ms = a + b * MB, least squares on
# the medians); and, from one more run of each song, the read and write system
# calls with the bytes they moved (strace) and the peak resident memory
# (/usr/bin/time -v). The load average is printed before and after. Every run
# must end with status 0, and the baseline must write the same bytes.
#
#   bench/run.sh [--runs N] [--quick] [--no-bytes] [--no-disk]
#                [--zanto BIN --songs BIN [--floor BIN]] [--baseline BIN]
#                [--dir DIR] [--disk-dir DIR]
#
# Without --zanto and --songs it builds zanto, the song maker and the floor
# in build-bench/ (Release). --baseline BIN times a second zanto beside the
# first (an older build: the before of a before-and-after table).
# --quick makes small songs and does 3 rounds: a check that the benchmark works.
# --no-bytes skips the full trace that counts the bytes moved.
# The tmpfs songs lie in DIR (default: a fresh directory in /dev/shm, or in
# $TMPDIR when there is none); the disk songs in DISK_DIR (default: a fresh
# directory in build-bench/); fresh directories are removed at the end. On a
# disk, ext4 passes over the inodes deleted in the last minutes each time it
# creates a file, so the many work files of repeated runs cost more there.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
runs=31
quick=0
zanto=
songs=
floor=
baseline=
dir_given=
disk_given=
bytes_too=1
disk_too=1
while [ $# -gt 0 ]; do
  case $1 in
    --runs) runs=$2; shift 2 ;;
    --quick) quick=1; runs=3; shift ;;
    --zanto) zanto=$2; shift 2 ;;
    --songs) songs=$2; shift 2 ;;
    --floor) floor=$2; shift 2 ;;
    --baseline) baseline=$2; shift 2 ;;
    --dir) dir_given=$2; shift 2 ;;
    --disk-dir) disk_given=$2; shift 2 ;;
    --no-bytes) bytes_too=0; shift ;;
    --no-disk) disk_too=0; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done

if [ -z "$zanto" ] || [ -z "$songs" ]; then
  cmake -S "$root" -B "$root/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build-bench" -j "$(nproc 2>/dev/null || echo 2)" \
    --target zanto zanto_bench_songs zanto_floor >/dev/null
  zanto=$root/build-bench/zanto
  songs=$root/build-bench/zanto_bench_songs
  floor=$root/build-bench/zanto_floor
fi
zanto=$(realpath "$zanto")
songs=$(realpath "$songs")
[ -n "$floor" ] && floor=$(realpath "$floor")
[ -n "$baseline" ] && baseline=$(realpath "$baseline")

cleanup=()
trap 'for d in "${cleanup[@]}"; do rm -rf "$d"; done' EXIT
if [ -n "$dir_given" ]; then
  mkdir -p "$dir_given"
  shm=$(realpath "$dir_given")
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  shm=$(mktemp -d -p /dev/shm zanto-bench-XXXXXX)
  cleanup+=("$shm")
else
  shm=$(mktemp -d)
  cleanup+=("$shm")
fi
disk=
if [ $disk_too = 1 ]; then
  if [ -n "$disk_given" ]; then
    mkdir -p "$disk_given"
    disk=$(realpath "$disk_given")
  else
    mkdir -p "$root/build-bench"
    disk=$(mktemp -d -p "$root/build-bench" disk-XXXXXX)
    cleanup+=("$disk")
  fi
fi
fs_of() { df -PT "$1" | awk 'NR == 2 {print $2}'; }
echo "tmpfs songs in $shm ($(fs_of "$shm"))${disk:+; disk songs in $disk ($(fs_of "$disk"))}"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; $runs rounds"

# name kind tracks events place
scale=1
[ $quick = 1 ] && scale=40
songs_list="full plain 36 $((16000 / scale)) shm
half plain 36 $((8000 / scale)) shm
quarter plain 36 $((4000 / scale)) shm
eighth plain 36 $((2000 / scale)) shm
held held 36 $((10000 / scale)) shm
small plain 18 $((300 / scale + 1)) shm"
[ -n "$disk" ] && songs_list+="
disk plain 36 $((16000 / scale)) disk"

commands=(new)
[ -n "$baseline" ] && commands+=(base)
[ -n "$floor" ] && commands+=(floor)
commands+=(cp)

declare -A path_of bytes_of
names=()

# Runs command $1 on song $2 once; prints the wall time in microseconds.
run_one() {
  local cmd=$1 name=$2 song=${path_of[$2]} d status=0 t0 t1
  d=$(dirname "$song")
  if [ "$name" = start ]; then
    # Start-up: a run that only prints the usage (status 1), against /bin/true.
    t0=${EPOCHREALTIME/[.,]/}
    case $cmd in
      new) "$zanto" >/dev/null 2>&1 || status=$? ;;
      base) "$baseline" >/dev/null 2>&1 || status=$? ;;
      *) /bin/true ;;
    esac
    t1=${EPOCHREALTIME/[.,]/}
    [ $status -le 1 ] || { echo "$cmd failed on start-up (status $status)" >&2; exit 1; }
    echo $((t1 - t0))
    return
  fi
  t0=${EPOCHREALTIME/[.,]/}
  case $cmd in
    new) TMP="$d/tmp/" "$zanto" "$song" "$d/out_new" >/dev/null 2>"$d/err" || status=$? ;;
    base) TMP="$d/tmp/" "$baseline" "$song" "$d/out_base" >/dev/null 2>"$d/err" || status=$? ;;
    floor) "$floor" "$song" "$d/tmp/" "$d/out_floor.R36" 2>"$d/err" || status=$? ;;
    cp) cp "$song" "$d/copy.R36" || status=$? ;;
  esac
  t1=${EPOCHREALTIME/[.,]/}
  if [ $status != 0 ]; then
    echo "$cmd failed on $name (status $status):" >&2
    iconv -f CP932 -t UTF-8 "$d/err" >&2 || cat "$d/err" >&2
    exit 1
  fi
  echo $((t1 - t0))
}

while read -r name kind tracks events place; do
  base_dir=$shm
  [ "$place" = disk ] && base_dir=$disk
  d=$base_dir/$name
  rm -rf "$d"
  mkdir -p "$d/tmp"
  if [ "$name" = disk ]; then
    cp "${path_of[full]}" "$d/$name.R36"
  else
    "$songs" "$kind" "$tracks" "$events" "$d/$name.R36"
  fi
  path_of[$name]=$d/$name.R36
  names+=("$name")
  if [ "$name" = held ]; then
    # A plain song whose output is as large as the held song's: plain events
    # convert one to one, each track gains the 10 events of the comment.
    run_one new held >/dev/null
    out_bytes=$(stat -c %s "$d/out_new.R36")
    # A first guess, then one correction by the output it gives.
    same_events=$(((out_bytes - 1414) / tracks / 4 - 11))
    sd=$shm/same
    rm -rf "$sd"
    mkdir -p "$sd/tmp"
    path_of[same]=$sd/same.R36
    "$songs" plain "$tracks" "$same_events" "$sd/same.R36"
    run_one new same >/dev/null
    got=$(stat -c %s "$sd/out_new.R36")
    same_events=$((same_events * (out_bytes - 1414) / (got - 1414)))
    "$songs" plain "$tracks" "$same_events" "$sd/same.R36"
    names+=(same)
  fi
done <<<"$songs_list"

# Start-up: its own row, /bin/true in the columns of the floor and of cp.
mkdir -p "$shm/start"
: >"$shm/start/start"
path_of[start]=$shm/start/start
names+=(start)

for name in "${names[@]}"; do
  bytes_of[$name]=$(stat -c %s "${path_of[$name]}")
  if [ "$name" = start ]; then
    : >"$shm/start/times"
    continue
  fi
  : >"$(dirname "${path_of[$name]}")/times"
  for cmd in "${commands[@]}"; do run_one "$cmd" "$name" >/dev/null; done  # warm-up
  if [ -n "$baseline" ] && ! cmp -s "$(dirname "${path_of[$name]}")/out_new.R36" \
    "$(dirname "${path_of[$name]}")/out_base.R36"; then
    echo "the baseline's output of $name differs from zanto's" >&2
    exit 1
  fi
done

# Rounds: every song, every command, one after the other; the order of the
# commands is reversed every other round.
for ((k = 0; k < runs; k++)); do
  order=("${commands[@]}")
  if ((k % 2)); then
    order=()
    for ((c = ${#commands[@]} - 1; c >= 0; c--)); do order+=("${commands[c]}"); done
  fi
  for name in "${names[@]}"; do
    line="$k"
    declare -A t=()
    for cmd in "${order[@]}"; do t[$cmd]=$(run_one "$cmd" "$name"); done
    for cmd in "${commands[@]}"; do line+=" ${t[$cmd]}"; done
    echo "$line" >>"$(dirname "${path_of[$name]}")/times"
  done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# Column of command $1 in a times file (field 1 is the round).
col() { local i; for i in "${!commands[@]}"; do [ "${commands[i]}" = "$1" ] && echo $((i + 2)); done; }

# Median, p25 and p75 of the numbers on standard input.
quartiles() {
  sort -g | awk '{v[NR] = $1}
    function q(p,   h, l) { h = (NR - 1) * p + 1; l = int(h); return v[l] + (h - l) * (v[l + 1 < NR ? l + 1 : NR] - v[l]) }
    END {printf "%.2f %.2f %.2f\n", q(0.5), q(0.25), q(0.75)}'
}

# Median ms of command $1 on song $2.
ms() { awk -v c="$(col "$1")" '{print $c / 1000}' "$(dirname "${path_of[$2]}")/times" | quartiles | cut -d' ' -f1; }

# Ratio a/b round by round: command $1 on song $2 over command $3 on song $4.
ratio() {
  paste -d' ' "$(dirname "${path_of[$2]}")/times" "$(dirname "${path_of[$4]}")/times" |
    awk -v a="$(col "$1")" -v b=$(($(col "$3") + ${#commands[@]} + 1)) '{print $a / $b}' | quartiles |
    awk '{printf "%s (%s-%s)", $1, $2, $3}'
}

echo
printf '%-8s %9s' song MB
for cmd in "${commands[@]}"; do printf ' %9s' "${cmd}_ms"; done
printf '  %-22s' new/cp
[ -n "$baseline" ] && printf '  %-22s  %-22s' base/cp new/base
[ -n "$floor" ] && printf '  %-22s' floor/cp
echo
for name in "${names[@]}"; do
  printf '%-8s %9s' "$name" "$(awk -v b="${bytes_of[$name]}" 'BEGIN {printf "%.3f", b / 1048576}')"
  for cmd in "${commands[@]}"; do printf ' %9s' "$(ms "$cmd" "$name")"; done
  printf '  %-22s' "$(ratio new "$name" cp "$name")"
  [ -n "$baseline" ] && printf '  %-22s  %-22s' "$(ratio base "$name" cp "$name")" "$(ratio new "$name" base "$name")"
  [ -n "$floor" ] && printf '  %-22s' "$(ratio floor "$name" cp "$name")"
  echo
done

echo
out_of() { stat -c %s "$(dirname "${path_of[$1]}")/out_new.R36"; }
echo "held song against the plain song of the same output size ($(out_of held) and $(out_of same) bytes):"
echo "  new held/same $(ratio new held new same)"
[ -n "$baseline" ] && echo "  base held/same $(ratio base held base same)"

echo
echo "growth over 1/8, 1/4, 1/2 and the whole largest song (ms = a + b * MB):"
for cmd in "${commands[@]}"; do
  for name in eighth quarter half full; do
    echo "$(awk -v b="${bytes_of[$name]}" 'BEGIN {print b / 1048576}') $(ms "$cmd" "$name")"
  done | awk -v c="$cmd" '{x[NR] = $1; y[NR] = $2; sx += $1; sy += $2}
    END {mx = sx / NR; my = sy / NR; for (i = 1; i <= NR; i++) {sxy += (x[i] - mx) * (y[i] - my); sxx += (x[i] - mx) ^ 2}
         b = sxy / sxx; printf "  %-6s a %6.2f ms  b %6.2f ms/MB\n", c, my - b * mx, b}'
done | tee "$shm/growth"
if [ -n "$floor" ]; then
  awk '$1 == "new" {n = $6} $1 == "floor" {f = $6} $1 == "base" {o = $6}
       END {printf "  per MB: new/floor %.2f", n / f; if (o) printf ", base/floor %.2f", o / f; print ""}' "$shm/growth"
fi

echo
have_strace=0
command -v strace >/dev/null && have_strace=1
have_time=0
[ -x /usr/bin/time ] && have_time=1
bins=(new)
[ -n "$baseline" ] && bins+=(base)
printf '%-8s %-5s %9s %10s %9s\n' song bin rw_calls KiB/call peak_KiB
for name in "${names[@]}"; do
  [ "$name" = start ] && continue
  d=$(dirname "${path_of[$name]}")
  for bin in "${bins[@]}"; do
    exe=$zanto
    [ "$bin" = base ] && exe=$baseline
    calls=n/a
    per_call=n/a
    if [ $have_strace = 1 ] && [ $bytes_too = 1 ]; then
      TMP="$d/tmp/" strace -f -e trace=read,write -o "$d/trace" "$exe" "${path_of[$name]}" "$d/out_$bin" >/dev/null 2>"$d/err"
      calls=$(grep -c -E '(read|write)\(' "$d/trace" || true)
      per_call=$(awk -v n="$calls" '/= [0-9]+$/ {s += $NF} END {printf "%.1f", n ? s / n / 1024 : 0}' "$d/trace")
      rm -f "$d/trace"
    fi
    peak=n/a
    if [ $have_time = 1 ]; then
      TMP="$d/tmp/" /usr/bin/time -v -o "$d/time" "$exe" "${path_of[$name]}" "$d/out_$bin" >/dev/null 2>"$d/err"
      peak=$(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$d/time")
    fi
    printf '%-8s %-5s %9s %10s %9s\n' "$name" "$bin" "$calls" "$per_call" "$peak"
  done
done

# The folder form against copying the same folder.
folder_args=(--zanto "$zanto" --songs "$songs" --dir "$shm")
[ -n "$disk" ] && folder_args+=(--disk-dir "$disk")
[ $quick = 1 ] && folder_args+=(--quick)
bash "$root/bench/folders.sh" "${folder_args[@]}"
