#!/usr/bin/env bash
# Measures velmira-convert as whole processes against a durable copy of the
# same file (dd with fdatasync: read, write, flush) and against ImageMagick
# doing the same job, with peak memory and a batch of 64 pictures. Run by
# hand on a quiet machine, after building the release preset:
#   bash bench/convert/against_durable_copy.sh [runs]
# Needs dd, GNU time (/usr/bin/time) and ImageMagick's convert.
set -euo pipefail
cd "$(dirname "$0")/../.."
tool=${VELMIRA_CONVERT:-build/release/src/app/velmira-convert}
runs=${1:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for needed in dd /usr/bin/time convert; do
  command -v "$needed" >/dev/null || { echo "needs $needed" >&2; exit 1; }
done

# The built-in photograph (1152 x 768) and a 6000 x 4000 picture, 24-bit.
cp assets/builtin-picture.bmp "$work/small.bmp"
convert -size 6000x4000 gradient:orange-navy -depth 8 -type TrueColor "BMP3:$work/large.bmp"

# Microseconds one run of a command takes, its output discarded; the clock
# is read without starting a process.
time_us() {
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>&1
  local end=${EPOCHREALTIME/./}
  echo $((end - start))
}
# The median of microsecond figures, in milliseconds.
median() { sort -n | awk '{v[NR] = $1} END {printf "%.1f", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) / 1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {print a / b}'; }
peak_mib() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n1 | awk '{printf "%.1f", $1 / 1024}'; }

# The same job in ImageMagick: sRGB multiplicative filter 255 0 0 at 50%
# transparency halves green and blue in linear light.
magick_job() { convert "$1" -colorspace RGB -channel G,B -evaluate multiply 0.5 +channel -colorspace sRGB "BMP3:$2"; }

echo "velmira-convert against a durable copy (dd conv=fdatasync); medians of $runs paired runs"
printf '%-12s %10s %10s %7s %12s %12s\n' picture convert copy ratio "peak MiB" ImageMagick
for picture in small large; do
  in="$work/$picture.bmp"
  tool_times=()
  copy_times=()
  for _ in $(seq "$runs"); do
    tool_times+=("$(time_us "$tool" "$in" "$work/out.bmp")")
    copy_times+=("$(time_us dd if="$in" of="$work/copy.bmp" bs=4M conv=fdatasync status=none)")
  done
  tool_ms=$(printf '%s\n' "${tool_times[@]}" | median)
  copy_ms=$(printf '%s\n' "${copy_times[@]}" | median)
  magick_times=()
  for _ in $(seq 5); do magick_times+=("$(time_us magick_job "$in" "$work/magick.bmp")"); done
  magick_ms=$(printf '%s\n' "${magick_times[@]}" | median)
  printf '%-12s %8s ms %8s ms %6.2fx %12s %9s ms (%.0fx)\n' "$picture" "$tool_ms" "$copy_ms" \
    "$(ratio "$tool_ms" "$copy_ms")" "$(peak_mib "$tool" "$in" "$work/out.bmp")" \
    "$magick_ms" "$(ratio "$magick_ms" "$tool_ms")"
done

# 64 pictures of 1152 x 768: one batch call against durable copies one after another.
mkdir -p "$work/batch" "$work/batch-out" "$work/copies"
for i in $(seq -w 64); do cp assets/builtin-picture.bmp "$work/batch/photo-$i.bmp"; done
copy_one_by_one() {
  for f in "$work"/batch/*.bmp; do
    dd if="$f" of="$work/copies/${f##*/}" bs=4M conv=fdatasync status=none
  done
}
batch_times=()
copies_times=()
for _ in $(seq 5); do
  batch_times+=("$(time_us "$tool" --output-dir "$work/batch-out" "$work"/batch/*.bmp)")
  copies_times+=("$(time_us copy_one_by_one)")
done
echo "64 pictures: batch $(printf '%s\n' "${batch_times[@]}" | median) ms," \
  "durable copies one after another $(printf '%s\n' "${copies_times[@]}" | median) ms"
