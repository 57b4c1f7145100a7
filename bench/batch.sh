#!/usr/bin/env bash
# Batches and all cores: quarlin's parallel conversion against the floor, vips and a process per
# file started by xargs.
#
# Usage: bench/batch.sh [QUARLIN] [WORK_FOLDER]
#   QUARLIN      the built program (default build/src/quarlin); its build folder must also hold
#                the bench programs (configure with -DQUARLIN_BENCH=ON, build the target bench)
#   WORK_FOLDER  where the inputs and outputs go (default: a new folder below the temp folder,
#                removed at the end); needs about 400 MB
# Environment: BENCH_RUNS (default 5) runs per command.
#
# Measured, each the median of the runs (/usr/bin/time: wall seconds, peak resident memory):
#   - the 20-page A4 RGB scan with the default --jobs (every core), against the floor (libtiff +
#     libjpeg-turbo on one thread) and vips' best: one thread per page one after the other,
#     or one process per page, all cores at once;
#   - 200 small files: one quarlin --input-folder call against xargs -P<cores> running one
#     quarlin process per file;
#   - the scan's peak memory with --jobs=8, against 8 decoded pages plus 64 MiB.
# Every JPEG is written at quality 95 without chroma subsampling.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=bench/common.sh
source "$here/common.sh"
bench_start batch "${1:-}" "${2:-}"
command -v vips >/dev/null || die "vips is missing: run scripts/install-deps --bench"
inputs=$work/inputs
out=$work/out
mkdir -p "$inputs"
cores=$(nproc)
echo "Making the inputs in $inputs ..."
"$tools/make_inputs" "$inputs" --small
scan=$inputs/scan.tif
small=$inputs/small

# Ratios with three decimals: the targets here are fractions such as 0.15.
ratio3() { ratio "$1" "$2" 3; }

# Runs the command `runs` times into a fresh output folder, checks it wrote `expected` JPEG
# files, and prints "median-seconds median-kilobytes".
measure() {
  local expected=$1
  shift
  local times=() mems=()
  for ((r = 0; r < runs; r++)); do
    rm -rf "$out" && mkdir -p "$out"
    /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" >/dev/null 2>"$work/errors.txt" ||
      { cat "$work/errors.txt" >&2; die "failed: $*"; }
    local written
    written=$(find "$out" -name '*.jpg' | wc -l)
    ((written == expected)) || die "$* wrote $written JPEG files, not $expected"
    read -r t m <"$work/time.txt"
    times+=("$t") mems+=("$m")
  done
  echo "$(printf '%s\n' "${times[@]}" | median) $(printf '%s\n' "${mems[@]}" | median)"
}

export QUARLIN=$quarlin OUT=$out SCAN=$scan
# vips: one page per call, as bench/run.sh runs it; with one thread, which is its fastest on
# this file, or as one process per page side by side.
vips_pages_in_turn() {
  local p
  for ((p = 0; p < 20; p++)); do
    VIPS_CONCURRENCY=1 vips copy "${SCAN}[page=$p]" "$OUT/page-$((p + 1)).jpg[Q=95,subsample-mode=off]"
  done
}
vips_pages_at_once() {
  seq 0 19 | xargs -P "$cores" -I{} env VIPS_CONCURRENCY=1 \
    vips copy "${SCAN}[page={}]" "$OUT/page-{}.jpg[Q=95,subsample-mode=off]"
}
export -f vips_pages_in_turn vips_pages_at_once
export cores

quality=(--jpg-quality=95 --jpg-chroma=none)
echo "== 20-page scan, median of $runs runs, $cores cores"
read -r floor_t floor_m < <(measure 20 "$tools/floor" "$scan" "$out")
read -r q_t q_m < <(measure 20 "$quarlin" -q -i "$scan" -o "$out" "${quality[@]}")
read -r q1_t _ < <(measure 20 "$quarlin" -q -i "$scan" -o "$out" "${quality[@]}" --jobs=1)
read -r _ q8_m < <(measure 20 "$quarlin" -q -i "$scan" -o "$out" "${quality[@]}" --jobs=8)
read -r vt_t _ < <(measure 20 bash -c vips_pages_in_turn)
read -r va_t _ < <(measure 20 bash -c vips_pages_at_once)
vips_best=$(awk -v a="$vt_t" -v b="$va_t" 'BEGIN { print (a < b) ? a : b }')

echo "== 200 small files, median of $runs runs"
read -r f_t _ < <(measure 200 "$quarlin" -q --input-folder="$small" -o "$out" "${quality[@]}")
# The inner shell expands its own variables: $0 is the folder, the others are exported.
# shellcheck disable=SC2016
read -r x_t _ < <(measure 200 bash -c \
  'find "$0" -name "*.tif" -print0 | xargs -0 -P "$cores" -I{} "$QUARLIN" -q -i {} -o "$OUT" --jpg-quality=95 --jpg-chroma=none' "$small")

page_mib=$(awk 'BEGIN { printf "%.1f", 2480 * 3508 * 3 / 1048576 }')
bound_kb=$(awk -v p="$page_mib" 'BEGIN { printf "%d", (8 * p + 64) * 1024 }')

echo
echo "| Measure | quarlin | against | ratio | target |"
echo "|---|---|---|---|---|"
echo "| 20-page scan, default --jobs ($cores) | $q_t s | floor $floor_t s | $(ratio3 "$q_t" "$floor_t") | <= 0.15 |"
echo "| 20-page scan, default --jobs ($cores) | $q_t s | vips best $vips_best s (in turn $vt_t s, at once $va_t s) | $(ratio3 "$q_t" "$vips_best") | <= 0.2 |"
echo "| 20-page scan, --jobs=1 | $q1_t s | floor $floor_t s | $(ratio3 "$q1_t" "$floor_t") | |"
echo "| 200 small files, one --input-folder call | $f_t s | xargs -P$cores, a process per file, $x_t s | $(ratio3 "$f_t" "$x_t") | <= 1 |"
echo "| peak memory, scan, --jobs=8 | $((q8_m / 1024)) MiB | 8 pages of $page_mib MiB + 64 MiB = $((bound_kb / 1024)) MiB | $(ratio3 "$q8_m" "$bound_kb") | <= 1 |"
echo "| peak memory, scan, default --jobs | $((q_m / 1024)) MiB | floor $((floor_m / 1024)) MiB | | |"
