#!/usr/bin/env bash
# How scripts/test.sh counts a suite: CTest's skipped tests apart from those
# passed, on the output of a real ctest run over small projects made here,
# and a suite whose every test skipped counted as failed.
# Usage: count_test.sh [SOURCE_DIR]; prints one "ok"/"FAIL" line per case.
set -uo pipefail
source_dir=${1:-$(dirname "$0")/..}
. "$source_dir/scripts/count.sh"
work=$(mktemp -d "${TMPDIR:-/tmp}/zanto-count-XXXXXX")
trap 'rm -rf "$work"' EXIT
bad=0

# A CMake project in $work/NAME with the given add_test lines; its ctest
# output goes to $work/NAME.log and its status to `status`.
ctest_of() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  {
    echo "cmake_minimum_required(VERSION 3.16)"
    echo "project($name NONE)"
    echo "enable_testing()"
    printf '%s\n' "$@"
  } >"$work/$name/CMakeLists.txt"
  cmake -S "$work/$name" -B "$work/$name/build" >/dev/null 2>&1
  (cd "$work/$name/build" && ctest -j2 >"$work/$name.log" 2>&1)
  status=$?
}

# The skips of both kinds gtest_discover_tests and add_test give.
skip_code='add_test(NAME skip_code COMMAND sh -c "exit 77")
set_tests_properties(skip_code PROPERTIES SKIP_RETURN_CODE 77)'
skip_text='add_test(NAME skip_text COMMAND sh -c "echo \"[  SKIPPED ] not here\"")
set_tests_properties(skip_text PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")'

check() {  # name log status want_p want_f want_s want_why
  local why_want=${7:-}
  count_suite "$2" "$3"
  if [ "$p $f $s" = "$4 $5 $6" ] && [ "$why" = "$why_want" ]; then
    echo "ok $1"
  else
    echo "FAIL $1: counted $p passed, $f failed, $s skipped ($why); want $4, $5, $6 ($why_want)"
    bad=1
  fi
}

ctest_of mixed 'add_test(NAME pass COMMAND true)' 'add_test(NAME fail COMMAND false)' "$skip_code" "$skip_text"
check "a skipped test is not a passed one" "$work/mixed.log" "$status" 1 1 2
ctest_of skipped "$skip_code" "$skip_text"
check "a suite whose every test skipped fails" "$work/skipped.log" "$status" 0 1 2 "every test skipped"
ctest_of passing 'add_test(NAME a COMMAND true)' 'add_test(NAME b COMMAND true)'
check "passing tests" "$work/passing.log" "$status" 2 0 0
printf 'web: 5 passed, 0 failed\n' >"$work/line.log"
check "a suite's own closing line" "$work/line.log" 0 5 0 0
printf 'ok one\nFAIL two\nok three\n' >"$work/cases.log"
check "a line per case" "$work/cases.log" 1 2 1 0
printf 'error: no compiler\n' >"$work/broken.log"
check "a suite that failed without a test" "$work/broken.log" 2 0 1 0 "failed without a failing test"
exit $bad
