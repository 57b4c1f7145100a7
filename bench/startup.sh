#!/usr/bin/env bash
# Start-up cost: what one process costs before and around a tiny page, against the floor and
# the other converters. Many small files converted one process each are dominated by it.
#
# Usage: bench/startup.sh [QUARLIN] [FILES]
#   QUARLIN  the built program (default build/src/quarlin); its build folder must also hold
#            the floor (configure with -DQUARLIN_BENCH=ON, build the target bench)
#   FILES    how many 1x1 files the loop converts, one process each (default 500)
# Needs hyperfine (scripts/install-deps --bench); prints hyperfine's table for each case.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")
quarlin=${1:-$root/build/src/quarlin}
files=${2:-500}
die() { echo "bench: $*" >&2; exit 1; }
[[ -x $quarlin ]] || die "no quarlin at $quarlin (build it first, or pass its path)"
quarlin=$(cd "$(dirname "$quarlin")" && pwd)/$(basename "$quarlin")
floor=$(dirname "$(dirname "$quarlin")")/bench/floor
[[ -x $floor ]] || die "no $floor: configure with -DQUARLIN_BENCH=ON and build the target bench"
command -v hyperfine >/dev/null || die "hyperfine is missing: run scripts/install-deps --bench"
[[ $files =~ ^[1-9][0-9]*$ ]] || die "FILES must be a positive number"

imagemagick=
for candidate in /usr/bin/convert-im6.q16 /usr/bin/convert; do
  if [[ -x $candidate ]]; then imagemagick=$candidate; break; fi
done
[[ -n $imagemagick ]] || die "ImageMagick is missing: run scripts/install-deps --bench"

work=$(mktemp -d "${TMPDIR:-/tmp}/quarlin-startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in" "$work/out"
# 8 bits a sample, as small scans and exports mostly are; ImageMagick also writes an Orientation
# tag, which quarlin carries into the JPEG's EXIF block.
"$imagemagick" -size 1x1 xc:'#808080' -type TrueColor -depth 8 -compress lzw "$work/in/1.tif"
for ((i = 2; i <= files; i++)); do cp "$work/in/1.tif" "$work/in/$i.tif"; done
one=$work/in/1.tif

echo "== one process: version and a 1x1 page"
hyperfine -N --warmup 10 --min-runs 50 \
  -n "quarlin -v" "$quarlin -v" \
  -n "quarlin 1x1" "$quarlin -q -i $one -o $work/out" \
  -n "quarlin 1x1 --metadata=none" "$quarlin -q -i $one -o $work/out --metadata=none" \
  -n "floor 1x1" "$floor $one $work/out" \
  -n "ImageMagick 1x1" "$imagemagick $one $work/out/im.jpg"
command -v gm >/dev/null && hyperfine -N --warmup 10 --min-runs 50 \
  -n "GraphicsMagick 1x1" "gm convert $one $work/out/gm.jpg"

echo "== $files files, one process each"
loop() { printf 'for f in %s/in/*.tif; do %s; done' "$work" "$1"; }
commands=(
  -n floor "$(loop "$floor \"\$f\" $work/out")"
  -n quarlin "$(loop "$quarlin -q -i \"\$f\" -o $work/out")"
  -n "quarlin --metadata=none" "$(loop "$quarlin -q -i \"\$f\" -o $work/out --metadata=none")"
  -n ImageMagick "$(loop "$imagemagick \"\$f\" $work/out/im.jpg")"
)
command -v gm >/dev/null && commands+=(-n GraphicsMagick "$(loop "gm convert \"\$f\" $work/out/gm.jpg")")
hyperfine --warmup 1 --runs 5 "${commands[@]}"
