#!/usr/bin/env bash
# Makes the README's before and after pictures: the built-in photograph at a
# third of its size (scaled with ImageMagick), written as PNG by
# velmira-convert unchanged (transparency 100), seen through a blue-green
# filter, and under orange light.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${VELMIRA_CONVERT:-build/release/src/app/velmira-convert}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert assets/builtin-picture.bmp -filter Lanczos -resize 384x256 -type TrueColor "BMP3:$work/small.bmp"
"$tool" --transparency 100 "$work/small.bmp" docs/builtin-before.png
"$tool" --filter 0 160 255 --transparency 20 "$work/small.bmp" docs/builtin-filtered.png
"$tool" --rule add --light 255 160 40 --transparency 60 "$work/small.bmp" docs/builtin-lit.png
ls -l docs/*.png
