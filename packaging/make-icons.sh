#!/usr/bin/env bash
# Draws Vostral's application icons into packaging/icons/ with ImageMagick's `convert`:
# a rounded square in the brand blue (#5865F2) with a white "V". The geometry is the one of the
# window icon that the executable draws for itself (host/app/app_config.cpp, default_window_icon:
# a 32-pixel square, corner radius 7, two strokes of width 4 meeting at the bottom), scaled up.
#
#   bash packaging/make-icons.sh
#
# The PNGs are committed; run this again only to change the design, then commit the results.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
out="$here/icons"
command -v convert >/dev/null 2>&1 || { echo "make-icons: 'convert' is missing (package imagemagick)" >&2; exit 1; }
mkdir -p "$out"

# draw SIZE FILE
draw() {
  local size="$1" file="$2"
  # Design units are those of the 32-pixel window icon, whose coordinates are continuous
  # (a pixel's centre is at +0.5); ImageMagick puts pixel centres on whole numbers.
  local k radius stroke far
  k="$(awk -v s="$size" 'BEGIN { printf "%.6f", s / 32.0 }')"
  radius="$(awk -v k="$k" 'BEGIN { printf "%.3f", 7.0 * k }')"
  stroke="$(awk -v k="$k" 'BEGIN { printf "%.3f", 4.0 * k }')"
  far="$(awk -v s="$size" 'BEGIN { printf "%.3f", s - 0.5 }')"
  at() { awk -v k="$k" -v x="$1" -v y="$2" 'BEGIN { printf "%.3f,%.3f", x * k - 0.5, y * k - 0.5 }'; }

  convert -size "${size}x${size}" xc:none \
    -fill '#5865F2' -stroke none \
    -draw "roundrectangle -0.5,-0.5 ${far},${far} ${radius},${radius}" \
    -fill none -stroke white -strokewidth "$stroke" \
    -draw "stroke-linecap round stroke-linejoin round polyline $(at 9.5 9.0) $(at 16.0 23.5) $(at 22.5 9.0)" \
    -strip -define png:exclude-chunks=date,time -define png:color-type=6 \
    "PNG32:$out/$file"
  echo "make-icons: $file (${size}x${size})"
}

draw 32 32x32.png
draw 128 128x128.png
draw 256 128x128@2x.png
