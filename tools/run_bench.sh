#!/usr/bin/env bash
# Builds both launchers and runs every benchmark program under Wine, one build
# after the other, printing what each measures. Not part of the test suite.
#
#   tools/run_bench.sh [NAME...]     only the benchmarks named (bench_log, ...)
#
# ONDREL_BENCH_CPUS (a list for taskset, such as 5 or 4,5) runs everything,
# the Wine server included, on those processors only: on a machine of many
# processors a server call then waits for no sleeping processor to wake.
# With one, the 64-bit runs with Wine's desktop process running spread
# less; the figures move with the number of processors, so compare them
# only within one run.
set -euo pipefail
if [ -n "${ONDREL_BENCH_CPUS:-}" ] && [ -z "${ONDREL_BENCH_PINNED:-}" ]; then
  ONDREL_BENCH_PINNED=1 exec taskset -c "$ONDREL_BENCH_CPUS" bash "$0" "$@"
fi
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
