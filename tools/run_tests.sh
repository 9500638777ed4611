#!/usr/bin/env bash
# Builds both launchers and runs the whole suite for each under Wine,
# headless. Ends with one line that adds up both builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/build.sh

test_one() {
  local arch=$1 dir=$here/build/$1
  bash tools/wine_prefix.sh "$dir/wineprefix"
  # One wineserver for the whole run: each test program then starts fast.
  bash tools/wine_server.sh start "$dir/wineprefix"
  local status=0
  ctest --preset "$arch" >"$dir/ctest.log" 2>&1 || status=$?
  bash tools/wine_server.sh stop "$dir/wineprefix"
  echo "== $arch =="
  cat "$dir/ctest.log"
  return $status
}

ondrel_build x86_64
ondrel_build i686

# The two builds have their own prefixes, so they can run side by side.
status64=0 status32=0
test_one x86_64 >build/x86_64.out 2>&1 & pid64=$!
test_one i686 >build/i686.out 2>&1 & pid32=$!
wait $pid64 || status64=$?
wait $pid32 || status32=$?
cat build/x86_64.out build/i686.out

# Adds up the GoogleTest cases of every test program of one build, from
# CTest's full log. A program that failed without its own summary (a crash,
# a time-out) counts as one failed case.
cases() {
  local log=build/$1/Testing/Temporary/LastTest.log summary=build/$1/ctest.log
  local ok bad programs
  ok=$(awk '/^\[  PASSED  \] [0-9]+ test/ {s+=$4} END {print s+0}' "$log" 2>/dev/null || echo 0)
  bad=$(awk '/^\[  FAILED  \] [0-9]+ test/ {s+=$4} END {print s+0}' "$log" 2>/dev/null || echo 0)
  programs=$(awk '/tests failed out of/ {n=$4} END {print n}' "$summary" 2>/dev/null || true)
  [ -n "$programs" ] || programs=1
  [ "$bad" -ge "$programs" ] || bad=$programs
  echo "$ok $bad"
}
passed=0 failed=0
for arch in x86_64 i686; do
  read -r ok bad < <(cases "$arch")
  echo "$arch: $ok passed, $bad failed"
  passed=$((passed + ok)); failed=$((failed + bad))
done
echo
echo "total: $passed passed, $failed failed"
[ $status64 -eq 0 ] && [ $status32 -eq 0 ] && [ $failed -eq 0 ]
