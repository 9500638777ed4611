#!/usr/bin/env bash
# Builds both launchers and runs every benchmark program under Wine, one build
# after the other, printing what each measures. Not part of the test suite.
#
#   tools/run_bench.sh [NAME...]     only the benchmarks named (bench_log, ...)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
. tools/build.sh
for arch in x86_64 i686; do
  dir=$here/build/$arch
  ondrel_build "$arch" >/dev/null
  bash tools/wine_prefix.sh "$dir/wineprefix"
  bash tools/wine_server.sh start "$dir/wineprefix"
  echo "== $arch =="
  for bench in "$dir"/bench/bench_*.exe; do
    [ -e "$bench" ] || continue
    if [ $# -gt 0 ] && [[ " $* " != *" $(basename "$bench" .exe) "* ]]; then
      continue
    fi
    echo "-- $(basename "$bench" .exe)"
    (cd "$dir" && ./wine_emulator.sh "$bench")
  done
  bash tools/wine_server.sh stop "$dir/wineprefix"
done
