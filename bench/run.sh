#!/usr/bin/env bash
# Speed and memory of quarlin against its floor and other converters.
#
# Usage: bench/run.sh [QUARLIN] [WORK_FOLDER]
#   QUARLIN      the built program (default build/src/quarlin); its build folder must also hold
#                the bench programs (configure with -DQUARLIN_BENCH=ON, build the target bench)
#   WORK_FOLDER  where the inputs and outputs go (default: a new folder below the temp folder,
#                removed at the end); needs about 200 MB
# Environment: BENCH_RUNS (default 5) runs per converter and input.
#
# Every converter writes one JPEG per page with quality 95 and no chroma subsampling (4:4:4).
# Each run is timed by /usr/bin/time (wall seconds, peak resident memory); the medians are shown
# with their ratios to the floor (libtiff decode + libjpeg-turbo encode) and to each peer.
# The peers come from scripts/install-deps --bench.
set -euo pipefail

# Converters: each converts the TIFF $1 of $3 pages into one JPEG per page in the folder $2.
# quarlin, the floor and GraphicsMagick take the whole file in one process. vips converts one
# page per call (its single-page load); ImageMagick too, because its default resource policy
# refuses to hold a 20-page A4 document in memory at once.
run_floor() { "$BENCH_TOOLS/floor" "$1" "$2"; }
run_quarlin() { "$BENCH_QUARLIN" -q -i "$1" -o "$2" --jpg-quality=95 --jpg-chroma=none; }
run_vips() {
  local p
  for ((p = 0; p < $3; p++)); do
    vips copy "$1[page=$p]" "$2/page-$((p + 1)).jpg[Q=95,subsample-mode=off]"
  done
}
run_imagemagick() {
  local p
  for ((p = 0; p < $3; p++)); do
    "$BENCH_IMAGEMAGICK" "$1[$p]" -quality 95 -sampling-factor 1x1 "$2/page-$((p + 1)).jpg"
  done
}
run_graphicsmagick() {
  gm convert "$1" -quality 95 -sampling-factor 1x1 +adjoin "$2/page-%d.jpg"
}

# The timed process: this script again, running one converter.
case ${BENCH_CONVERT:-} in
  "") ;;
  floor | quarlin | vips | imagemagick | graphicsmagick) "run_$BENCH_CONVERT" "$1" "$2" "$3"; exit ;;
  *) echo "bench: no converter named $BENCH_CONVERT" >&2; exit 2 ;;
esac

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
self=$here/$(basename "${BASH_SOURCE[0]}")
# shellcheck source=bench/common.sh
source "$here/common.sh"
bench_start bench "${1:-}" "${2:-}"
inputs=$work/inputs
mkdir -p "$inputs"

# The real ImageMagick program, not a wrapper that may stand before it on the PATH.
imagemagick=
for candidate in /usr/bin/convert-im6.q16 /usr/bin/convert; do
  if [[ -x $candidate ]]; then imagemagick=$candidate; break; fi
done
export BENCH_TOOLS=$tools BENCH_QUARLIN=$quarlin BENCH_IMAGEMAGICK=$imagemagick

converter_names=(floor quarlin)
command -v vips >/dev/null && converter_names+=(vips)
[[ -n $imagemagick ]] && converter_names+=(imagemagick)
command -v gm >/dev/null && converter_names+=(graphicsmagick)
for peer in vips imagemagick graphicsmagick; do
  [[ " ${converter_names[*]} " == *" $peer "* ]] ||
    echo "bench: $peer is not installed and is left out (scripts/install-deps --bench)" >&2
done

echo "Making the inputs in $inputs ..."
"$tools/make_inputs" "$inputs"

# key | file | pages | title
input_rows=(
  "scan|scan.tif|20|20-page A4 300 dpi RGB LZW scan"
  "text|text.tif|50|50-page A4 300 dpi 1-bit G4 text"
  "grey16|grey16.tif|1|A4 300 dpi 16-bit greyscale page"
)

# One timed run: prints "seconds kilobytes"; fails when the converter fails or writes a wrong
# number of pages, so a broken converter never shows a fast time.
timed_run() {
  local name=$1 in=$2 pages=$3 out=$work/out stats=$work/time.txt
  rm -rf "$out" && mkdir -p "$out"
  if ! BENCH_CONVERT=$name /usr/bin/time -f '%e %M' -o "$stats" "$self" "$in" "$out" "$pages" \
      >/dev/null 2>"$work/errors.txt"; then
    echo "bench: $name failed on $(basename "$in"):" >&2
    head -5 "$work/errors.txt" >&2
    return 1
  fi
  local written
  written=$(find "$out" -name '*.jpg' | wc -l)
  if ((written != pages)); then
    echo "bench: $name wrote $written JPEG files for $pages pages of $(basename "$in")" >&2
    return 1
  fi
  tail -1 "$stats"
}

declare -A med_time med_mem
for row in "${input_rows[@]}"; do
  IFS='|' read -r key file pages title <<<"$row"
  echo
  echo "== $title ($file, $(du -h "$inputs/$file" | cut -f1)), median of $runs runs"
  for name in "${converter_names[@]}"; do
    times=() mems=()
    failed=0
    for ((r = 0; r < runs; r++)); do
      if ! result=$(timed_run "$name" "$inputs/$file" "$pages"); then failed=1; break; fi
      read -r t m <<<"$result"
      times+=("$t") mems+=("$m")
    done
    if ((failed)); then
      med_time[$key,$name]=- med_mem[$key,$name]=-
      continue
    fi
    med_time[$key,$name]=$(printf '%s\n' "${times[@]}" | median)
    med_mem[$key,$name]=$(printf '%s\n' "${mems[@]}" | median)
  done

  printf '%-15s %10s %12s %10s %10s\n' converter "time (s)" "memory (MB)" "time/floor" "mem/floor"
  ft=${med_time[$key,floor]} fm=${med_mem[$key,floor]}
  for name in "${converter_names[@]}"; do
    t=${med_time[$key,$name]} m=${med_mem[$key,$name]}
    if [[ $t == - ]]; then
      printf '%-15s %10s\n' "$name" failed
      continue
    fi
    mb=$(awk -v k="$m" 'BEGIN { printf "%.1f", k / 1024 }')
    if [[ $ft == - ]]; then tr=- mr=-; else tr=$(ratio "$t" "$ft") mr=$(ratio "$m" "$fm"); fi
    printf '%-15s %10s %12s %10s %10s\n' "$name" "$t" "$mb" "$tr" "$mr"
  done
  qt=${med_time[$key,quarlin]} qm=${med_mem[$key,quarlin]}
  if [[ $qt != - ]]; then
    for name in "${converter_names[@]}"; do
      [[ $name == floor || $name == quarlin ]] && continue
      t=${med_time[$key,$name]} m=${med_mem[$key,$name]}
      [[ $t == - ]] && continue
      echo "quarlin / $name: time $(ratio "$qt" "$t"), memory $(ratio "$qm" "$m")"
    done
  fi
done
rm -rf "$work/out"
