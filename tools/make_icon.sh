#!/usr/bin/env bash
# Draws the launcher's icon and packs it into ui/ondrel.ico: 48, 32, 24 and
# 16 pixels in 16 and in 256 colours, and 256, 48, 32, 24 and 16 pixels in
# 32-bit colour (the 256-pixel image stored as PNG).
#   tools/make_icon.sh [OUTPUT.ico]
# Needs ImageMagick's convert (the real one in /usr/bin) and icotool.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/ui/ondrel.ico}
convert=/usr/bin/convert
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The emblem, drawn once large: a blue tile with a white ring (the suite's
# "O") and an orange arrow for "start".
"$convert" -size 256x256 xc:none \
  -fill '#1d4f91' -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill none -stroke white -strokewidth 30 -draw 'circle 116,128 116,52' \
  -stroke none -fill '#f28c28' -draw 'polygon 150,78 238,128 150,178' \
  -depth 8 "PNG32:$work/master.png"

args=()
for size in 48 32 24 16; do
  "$convert" "$work/master.png" -resize ${size}x${size} -depth 8 "PNG32:$work/true$size.png"
  # Palette images: a flattened picture on white, reduced to the palette.
  for colours in 16 256; do
    bits=$([ $colours -eq 16 ] && echo 4 || echo 8)
    "$convert" "$work/true$size.png" -background white -alpha remove -alpha off \
      +dither -colors $colours "PNG8:$work/p${bits}_$size.png"
    args+=(--bit-depth=$bits "$work/p${bits}_$size.png")
  done
done
for size in 48 32 24 16; do
  args+=(--bit-depth=32 "$work/true$size.png")
done
icotool -c -o "$out" "${args[@]}" -r "$work/master.png"
icotool -l "$out"
