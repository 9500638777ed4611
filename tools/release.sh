#!/usr/bin/env bash
# Builds both launchers (Release) and packs them with the deployment note
# into build/release/ondrel_launcher-<version>.zip.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
jobs=${ONDREL_JOBS:-8}

for arch in x86_64 i686; do
  cmake --preset "$arch" >/dev/null
  cmake --build --preset "$arch" -j "$jobs" --target ondrel_launcher >/dev/null
done

version=$(sed -nE 's/^project\(ondrel_launcher VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
rm -rf build/release
cmake -S cmake/release -B build/release -DONDREL_BUILD64="$here/build/x86_64" \
      -DONDREL_BUILD32="$here/build/i686" -DONDREL_VERSION="$version" >/dev/null
(cd build/release && cpack >/dev/null)

archive=$here/build/release/ondrel_launcher-$version.zip
echo "release archive: $archive"
cmake -E tar tf "$archive" | sed 's/^/  /'
