#!/usr/bin/env bash
# Draws the two product icons (512x512 PNG with transparency) into the start page's folder,
# or into the folder given as the first argument. Needs ImageMagick's convert.
#   icon-corvena.png: a white open ring with an amber dot on a navy disc
#   icon-belmora.png: two white linked rings on a teal disc
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/ui}
mkdir -p "$out"

# arc CX CY R FROM TO: polyline points along a circle, angles in degrees, clockwise from 3 o'clock.
arc() {
    awk -v cx="$1" -v cy="$2" -v r="$3" -v a0="$4" -v a1="$5" 'BEGIN {
        pi = atan2(0, -1)
        for (a = a0; a <= a1; a += 3) printf "%.1f,%.1f ", cx + r * cos(a * pi / 180), cy + r * sin(a * pi / 180)
    }'
}

draw() { # draw FILE MVG
    convert -size 512x512 xc:none -draw "$2" -define png:exclude-chunks=date,time -strip "PNG32:$1"
}

draw "$out/icon-corvena.png" "
  fill '#1e2a78' stroke none circle 256,256 256,20
  fill none stroke white stroke-width 56 stroke-linecap round stroke-linejoin round
  polyline $(arc 256 256 118 42 318)
  fill '#ffc44c' stroke none circle 350,256 350,226
"

draw "$out/icon-belmora.png" "
  fill '#0f6b5c' stroke none circle 256,256 256,20
  fill none stroke white stroke-width 40
  circle 208,256 208,170
  circle 304,256 304,170
"
