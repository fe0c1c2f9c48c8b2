# How scripts/test.sh counts the output of one suite; sourced by it and by
# the test of this counting. `count_suite LOG STATUS` sets `p`, `f` and `s`
# (tests passed, failed and skipped) and `why` (why a suite counts as failed
# though no case of it failed, else empty) from the log of a suite that
# ended with STATUS. The counts come from a CTest summary line, its skipped
# tests ("***Skipped", counted in its total) taken out of those passed; else
# from a last line "[name: ]N passed, N failed"; else from one "ok ..." or
# "FAIL ..." line per case. A suite that failed without a failing case (a
# build error, say), that ran no test, or whose every test skipped counts
# one failure.
count_suite() {
  local log=$1 status=$2 summary count
  s=0 why=
  summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1 || true)
  count=$(grep -E '(^|: )[0-9]+ passed, [0-9]+ failed$' "$log" | tail -1 || true)
  if [ -n "$summary" ]; then
    f=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$summary")
    s=$(grep -cE '\*\*\*Skipped' "$log" || true)
    p=$(( $(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary") - f - s ))
  elif [ -n "$count" ]; then
    p=$(sed -E 's/(.*: )?([0-9]+) passed.*/\2/' <<<"$count")
    f=$(sed -E 's/.* ([0-9]+) failed$/\1/' <<<"$count")
  else
    p=$(grep -c '^ok ' "$log" || true)
    f=$(grep -c '^FAIL ' "$log" || true)
  fi
  if [ "$status" != 0 ] && [ "$f" = 0 ]; then
    f=1 why="failed without a failing test"
  elif [ "$p" = 0 ] && [ "$f" = 0 ]; then
    f=1
    if [ "$s" != 0 ]; then why="every test skipped"; else why="ran no test"; fi
  fi
}
