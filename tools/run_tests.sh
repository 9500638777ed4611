#!/usr/bin/env bash
# Builds both launchers and runs the whole suite for each under Wine,
# headless, after checking the layout of the C++ sources. Ends with one line
# that adds up both builds.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/build.sh

test_one() {
  local arch=$1 dir=$here/build/$1
  # Only this run's results are counted: none is left from an earlier one.
  rm -rf "$dir/test-results" "$dir/ctest-tests.json" "$dir/ctest-junit.xml" \
    "$dir"/ctest-junit-second-*.xml
  ctest --preset "$arch" --show-only=json-v1 >"$dir/ctest-tests.json"
  bash tools/wine_prefix.sh "$dir/wineprefix"
  # One wineserver for the whole run: each test program then starts fast.
  bash tools/wine_server.sh start "$dir/wineprefix"
  local status=0
  ctest --preset "$arch" --output-junit "$dir/ctest-junit.xml" >"$dir/ctest.log" 2>&1 ||
    status=$?
  # The cases that failed get one more run; the count below decides, and
  # names each that passed only then.
  if [ $status -ne 0 ]; then
    status=0
    python3 tools/second_run.py "$arch" "$dir" >>"$dir/ctest.log" 2>&1 || status=$?
  fi
  bash tools/wine_server.sh stop "$dir/wineprefix"
  echo "== $arch =="
  cat "$dir/ctest.log"
  return $status
}

# The sources' layout first: it takes a second, and a file out of layout
# fails the run like a failed case, though every test still runs.
format_status=0
bash tools/format.sh --check || format_status=$?

ondrel_build x86_64
ondrel_build i686

# The two builds have their own prefixes, so they can run side by side.
status64=0 status32=0
test_one x86_64 >build/x86_64.out 2>&1 & pid64=$!
test_one i686 >build/i686.out 2>&1 & pid32=$!
wait $pid64 || status64=$?
wait $pid32 || status32=$?
cat build/x86_64.out build/i686.out

# The cases of one build, from each test program's GoogleTest XML and
# CTest's verdicts (tools/count_tests.py says how).
cases() {
  local dir=build/$1
  python3 tools/count_tests.py "$dir/ctest-tests.json" "$dir/ctest-junit.xml" || echo "0 1"
}
passed=0 failed=0
for arch in x86_64 i686; do
  read -r ok bad < <(cases "$arch")
  echo "$arch: $ok passed, $bad failed"
  passed=$((passed + ok)); failed=$((failed + bad))
done
echo
if [ $format_status -ne 0 ]; then
  echo "layout: C++ files not in the layout of .clang-format (see the top of this run)"
fi
echo "total: $passed passed, $failed failed"
[ $status64 -eq 0 ] && [ $status32 -eq 0 ] && [ $failed -eq 0 ] && [ $format_status -eq 0 ]
