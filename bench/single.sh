#!/usr/bin/env bash
# One page, one converter process: the wall time of quarlin against the floor and the other
# converters on the single-page inputs, and the peak memory of the 20-page scan with one job.
#
# Usage: bench/single.sh [QUARLIN] [WORK_FOLDER]
#   QUARLIN      the built program (default build/src/quarlin); its build folder must also hold
#                the bench programs (configure with -DQUARLIN_BENCH=ON, build the target bench)
#   WORK_FOLDER  where the inputs and outputs go (default: a new folder below the temp folder,
#                removed at the end); needs about 200 MB
# Environment: BENCH_PAGES (default "rgb grey16 jpeg cmyk") the pages to time; BENCH_ROUNDS
# (default 5) rounds, each running every converter BENCH_RUNS (default 3) times one after the
# other, so a change in the machine's load falls on all of them alike; the medians of all runs
# are printed with their ratios to the floor.
# Needs hyperfine and GNU time (scripts/install-deps --bench); vips, ImageMagick and
# GraphicsMagick are left out when missing.
set -euo pipefail

# shellcheck source=bench/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
bench_start single "${1:-}" "${2:-}"
rounds=${BENCH_ROUNDS:-5}
runs=${BENCH_RUNS:-3}
command -v hyperfine >/dev/null || die "hyperfine is missing: run scripts/install-deps --bench"
[[ $rounds =~ ^[1-9][0-9]*$ && $runs =~ ^[1-9][0-9]*$ ]] ||
  die "BENCH_ROUNDS and BENCH_RUNS must be positive numbers"

inputs=$work/inputs
mkdir -p "$inputs"
[[ -f $inputs/cmyk.tif ]] || "$tools/make_inputs" "$inputs"

imagemagick=
for candidate in /usr/bin/convert-im6.q16 /usr/bin/convert; do
  if [[ -x $candidate ]]; then imagemagick=$candidate; break; fi
done

# name | command, with IN for the input and OUT for a folder of its own
converters=(
  "floor|$tools/floor IN OUT"
  "quarlin|$quarlin -q -i IN -o OUT --jpg-quality=95 --jpg-chroma=none"
)
command -v vips >/dev/null &&
  converters+=("vips|vips copy IN OUT/page-1.jpg[Q=95,subsample-mode=off]")
[[ -n $imagemagick ]] &&
  converters+=("imagemagick|$imagemagick IN -quality 95 -sampling-factor 1x1 OUT/page-1.jpg")
command -v gm >/dev/null &&
  converters+=("graphicsmagick|gm convert IN -quality 95 -sampling-factor 1x1 OUT/page-1.jpg")

# key | file | title
pages=(
  "rgb|page.tif|A4 RGB LZW page"
  "grey16|grey16.tif|A4 16-bit grey LZW page"
  "jpeg|jpeg.tif|A4 JPEG-in-TIFF page (YCbCr 4:2:0)"
  "cmyk|cmyk.tif|A4 8-bit CMYK LZW page"
)

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for row in "${pages[@]}"; do
  IFS='|' read -r key file title <<<"$row"
  [[ " ${BENCH_PAGES:-rgb grey16 jpeg cmyk} " == *" $key "* ]] || continue
  args=()
  names=()
  declare -A commands=()
  for converter in "${converters[@]}"; do
    IFS='|' read -r name command <<<"$converter"
    mkdir -p "$work/out-$name"
    command=${command//IN/$inputs/$file}
    commands[$name]=${command//OUT/$work/out-$name}
    args+=(-n "$name" "${commands[$name]}")
    names+=("$name")
  done
  : >"$work/times.txt"
  for ((r = 0; r < rounds; r++)); do
    if ! hyperfine -N --warmup 1 --runs "$runs" --style none --export-json "$work/round.json" \
        "${args[@]}" >/dev/null 2>"$work/hyperfine.txt"; then
      cat "$work/hyperfine.txt" >&2
      die "a converter failed on $file"
    fi
    python3 -c '
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    for t in result["times"]:
        print(result["command"], t)' "$work/round.json" >>"$work/times.txt"
  done
  echo
  echo "== $title ($file), median of $((rounds * runs)) runs in $rounds rounds"
  floor=$(awk '$1 == "floor" { print $2 }' "$work/times.txt" | median)
  for name in "${names[@]}"; do
    t=$(awk -v n="$name" '$1 == n { print $2 }' "$work/times.txt" | median)
    # The command's words as hyperfine splits them; no word is a file-name pattern.
    set -f
    # shellcheck disable=SC2086
    /usr/bin/time -f '%M' -o "$work/peak.txt" ${commands[$name]} >/dev/null 2>&1
    set +f
    awk -v n="$name" -v t="$t" -v f="$floor" -v k="$(tail -1 "$work/peak.txt")" \
      'BEGIN { printf "%-15s %8.1f ms %6.2fx floor %8.1f MiB peak\n", n, t * 1000, t / f, k / 1024 }'
  done
done

echo
echo "== peak memory of the 20-page scan, one job (/usr/bin/time -v, maximum resident set)"
mkdir -p "$work/out-scan"
/usr/bin/time -v -o "$work/scan-time.txt" "$quarlin" -q -i "$inputs/scan.tif" \
  -o "$work/out-scan" --jpg-quality=95 --jpg-chroma=none --jobs=1
awk -F': ' '/Maximum resident/ { printf "quarlin --jobs=1: %.1f MiB\n", $2 / 1024 }' \
  "$work/scan-time.txt"
/usr/bin/time -v -o "$work/scan-time.txt" "$tools/floor" "$inputs/scan.tif" "$work/out-scan"
awk -F': ' '/Maximum resident/ { printf "floor: %.1f MiB\n", $2 / 1024 }' "$work/scan-time.txt"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
