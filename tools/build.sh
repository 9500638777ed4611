# shellcheck shell=bash
# How every script here builds: one build tree per preset of
# CMakePresets.json (x86_64, i686), and one rule for the number of compile
# jobs. Sourced, never run:
#
#   . tools/build.sh
#   ondrel_build PRESET [TARGET...]
#
# configures and builds build/PRESET, every target unless some are named.
# The configure step says nothing unless it fails; the build's own output
# is the caller's to show or keep.
#
# ONDREL_JOBS: how many compile jobs at once (default: one per processor).
# On a machine others share, set it lower.

ondrel_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

ondrel_jobs() {
  local jobs=${ONDREL_JOBS:-$(nproc)}
  if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "build: ONDREL_JOBS must be a number of jobs, not '$jobs'" >&2
    return 2
  fi
  echo "$jobs"
}

ondrel_build() {
  local preset=$1
  shift
  local jobs
  jobs=$(ondrel_jobs) || return
  # The presets are found from the source folder, wherever the caller is.
  (cd "$ondrel_root" &&
   cmake --preset "$preset" >/dev/null &&
   cmake --build --preset "$preset" -j "$jobs" ${1+--target "$@"})
}
