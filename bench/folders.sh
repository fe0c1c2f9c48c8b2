#!/usr/bin/env bash
# The folder form against copying the same folder: bench/run.sh calls it.
# Makes, with the song maker's tree mode, 300 songs of 18 tracks (16 KB each)
# in one folder and 10,000 such songs in 50 folders (160 MB), on tmpfs and,
# for the 10,000, on the disk too. In every round each case runs its two
# commands one after the other, the order reversed every other round, each
# into a fresh output folder:
#   300 songs, all cores      zanto --out-dir OUT DIR      against  cp -r DIR OUT
#   300 songs, one core       zanto --jobs 1 ...           against  cp -r
#   10,000 songs on tmpfs     zanto --out-dir OUT DIR      against  cp -r
#   10,000 songs on the disk  zanto --out-dir OUT DIR      against  cp -r DIR OUT; sync
# A ratio is the median of the ratios taken round by round, with its 25th and
# 75th percentiles; the load average is printed before and after. Then the
# peak resident memory of one run of each tree with 15 jobs (/usr/bin/time -v).
# Every run must end with status 0 and convert every song.
#
#   bench/folders.sh --zanto BIN --songs BIN --dir DIR [--disk-dir DIR] [--runs N] [--quick]
#
# --quick makes 30 and 500 songs and does 3 rounds: a check that it works.
set -euo pipefail

zanto=
songs=
shm=
disk=
runs=11
quick=0
while [ $# -gt 0 ]; do
  case $1 in
    --zanto) zanto=$2; shift 2 ;;
    --songs) songs=$2; shift 2 ;;
    --dir) shm=$2; shift 2 ;;
    --disk-dir) disk=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --quick) quick=1; runs=3; shift ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$zanto" ] && [ -n "$songs" ] && [ -n "$shm" ] || { echo "--zanto, --songs and --dir are needed" >&2; exit 2; }

small=300
large=10000
[ $quick = 1 ] && small=30 && large=500
events=206  # about 16 KB a song

top=$shm/folders
rm -rf "$top"
mkdir -p "$top"
"$songs" tree 18 $events "$top/small" $small 1
"$songs" tree 18 $events "$top/large" $large 50
cases="small-all $top small 0
small-one $top small 1
large-all $top large 0"
if [ -n "$disk" ]; then
  dtop=$disk/folders
  rm -rf "$dtop"
  mkdir -p "$dtop"
  cp -r "$top/large" "$dtop/large"
  sync
  cases+="
large-disk $dtop large 0"
fi

# Runs command $1 of case ($2 place, $3 tree, $4 jobs); prints its wall time in microseconds.
run_one() {
  local cmd=$1 place=$2 tree=$3 jobs=$4 out=$2/out-$3 t0 t1 status=0
  rm -rf "$out"
  [ "$place" = "$top" ] || sync
  local job_args=()
  [ "$jobs" != 0 ] && job_args=(--jobs "$jobs")
  t0=${EPOCHREALTIME/[.,]/}
  case $cmd in
    zanto) "$zanto" --out-dir "$out" "${job_args[@]}" "$place/$tree" >"$place/summary" 2>"$place/err" || status=$? ;;
    cp) if [ "$place" = "$top" ]; then cp -r "$place/$tree" "$out"; else cp -r "$place/$tree" "$out" && sync; fi ;;
  esac
  t1=${EPOCHREALTIME/[.,]/}
  if [ $status != 0 ] || { [ "$cmd" = zanto ] && ! grep -q "^$(find "$place/$tree" -type f | wc -l) converted, 0 skipped, 0 failed" "$place/summary"; }; then
    echo "zanto failed on $tree in $place (status $status): $(cat "$place/summary")" >&2
    head -5 "$place/err" >&2
    exit 1
  fi
  echo $((t1 - t0))
}

echo
echo "folders: $small songs in one folder and $large in 50, 18 tracks of about 16 KB; $runs rounds"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
while read -r name place tree jobs; do
  run_one zanto "$place" "$tree" "$jobs" >/dev/null  # warm-up
  : >"$top/$name.times"
done <<<"$cases"
for ((k = 0; k < runs; k++)); do
  while read -r name place tree jobs; do
    if ((k % 2)); then
      c=$(run_one cp "$place" "$tree" "$jobs"); z=$(run_one zanto "$place" "$tree" "$jobs")
    else
      z=$(run_one zanto "$place" "$tree" "$jobs"); c=$(run_one cp "$place" "$tree" "$jobs")
    fi
    echo "$z $c" >>"$top/$name.times"
  done <<<"$cases"
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

quartiles() {
  sort -g | awk '{v[NR] = $1}
    function q(p,   h, l) { h = (NR - 1) * p + 1; l = int(h); return v[l] + (h - l) * (v[l + 1 < NR ? l + 1 : NR] - v[l]) }
    END {printf "%.2f %.2f %.2f\n", q(0.5), q(0.25), q(0.75)}'
}
printf '%-11s %8s %10s %10s  %s\n' case songs zanto_ms cp_ms "zanto/cp (p25-p75)"
while read -r name place tree jobs; do
  n=$small
  [ "$tree" = large ] && n=$large
  zm=$(awk '{print $1 / 1000}' "$top/$name.times" | quartiles | cut -d' ' -f1)
  cm=$(awk '{print $2 / 1000}' "$top/$name.times" | quartiles | cut -d' ' -f1)
  r=$(awk '{print $1 / $2}' "$top/$name.times" | quartiles | awk '{printf "%s (%s-%s)", $1, $2, $3}')
  printf '%-11s %8s %10s %10s  %s\n' "$name" "$n" "$zm" "$cm" "$r"
done <<<"$cases"

if [ -x /usr/bin/time ]; then
  for tree in small large; do
    rm -rf "$top/out-$tree"
    /usr/bin/time -v -o "$top/time" "$zanto" --out-dir "$top/out-$tree" --jobs 15 "$top/$tree" >/dev/null 2>&1
    echo "peak memory, $tree tree, 15 jobs: $(awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}' "$top/time") KiB"
  done
fi
rm -rf "$top" ${disk:+"$disk/folders"}
