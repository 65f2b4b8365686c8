#!/usr/bin/env bash
# Draws the application icon of Corvena into this folder: the product's mark (a white open ring
# with an amber dot) on a navy (#1e2a78) disc, as PNG files in the sizes that installers and Linux
# desktops use and as a multi-size icon.ico. Needs ImageMagick's convert.
#   32x32.png 128x128.png 128x128@2x.png icon.ico         installers and the executable
#   16x16.png 24x24.png 48x48.png 64x64.png 256x256.png 512x512.png   hicolor theme sizes
set -euo pipefail
out=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# arc CX CY R FROM TO: polyline points along a circle, angles in degrees, clockwise from 3 o'clock.
arc() {
    awk -v cx="$1" -v cy="$2" -v r="$3" -v a0="$4" -v a1="$5" 'BEGIN {
        pi = atan2(0, -1)
        for (a = a0; a <= a1; a += 1.5) printf "%.1f,%.1f ", cx + r * cos(a * pi / 180), cy + r * sin(a * pi / 180)
    }'
}

# Drawn once large, then scaled down for each size.
convert -size 2048x2048 xc:none -draw "
  fill '#1e2a78' stroke none circle 1024,1024 1024,80
  fill none stroke white stroke-width 232 stroke-linecap round stroke-linejoin round
  polyline $(arc 1024 1024 470 42 318)
  fill '#ffc44c' stroke none circle 1400,1024 1400,904
" "PNG32:$work/master.png"

png() { # png SIZE FILE
    convert "$work/master.png" -filter Lanczos -resize "$1x$1" \
        -define png:exclude-chunks=date,time -strip "PNG32:$out/$2"
}
for size in 16 24 32 48 64 128 256 512; do png "$size" "${size}x${size}.png"; done
png 256 "128x128@2x.png"
convert "$out/16x16.png" "$out/24x24.png" "$out/32x32.png" "$out/48x48.png" "$out/64x64.png" \
    "$out/256x256.png" "$out/icon.ico"
