#!/usr/bin/env bash
# The tree's C++ in the layout .clang-format describes.
#
#   tools/format.sh          formats every C++ file git knows, in place
#   tools/format.sh --check  changes nothing; lists the files that are not
#                            in that layout and fails when there are any
#
# clang-format 14 (Debian 12's, installed by tools/bootstrap.sh) is the one
# the layout is checked with: other versions break a few lines otherwise.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"

command -v clang-format >/dev/null || { echo "format: clang-format is missing" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')

if [ "${1:-}" != "--check" ]; then
  clang-format -i "${files[@]}"
  exit 0
fi
unformatted=()
for file in "${files[@]}"; do
  if ! clang-format "$file" | cmp -s - "$file"; then
    unformatted+=("$file")
  fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
  echo "format: ${#unformatted[@]} file(s) not in the layout of .clang-format" \
       "(bash tools/format.sh fixes them):"
  printf '  %s\n' "${unformatted[@]}"
  exit 1
fi
echo "format: all ${#files[@]} C++ files in the layout of .clang-format"
