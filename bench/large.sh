#!/usr/bin/env bash
# One 20000 x 20000 RGB LZW page (1.2 GB decoded): wall time and peak memory of quarlin, which
# writes such a page while decoding it, against vips and the floor.
# Usage: bench/large.sh [QUARLIN] [WORK_FOLDER]   (needs about 400 MB in WORK_FOLDER)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
quarlin=${1:-$(dirname "$here")/build/src/quarlin}
quarlin=$(cd "$(dirname "$quarlin")" && pwd)/$(basename "$quarlin")
tools=$(dirname "$(dirname "$quarlin")")/bench
[[ -x $tools/make_inputs ]] || { echo "bench: build the target bench first" >&2; exit 1; }
if [[ -n ${2:-} ]]; then
  work=$2
  mkdir -p "$work"
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/quarlin-large.XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
[[ -f $work/large.tif ]] || "$tools/make_inputs" "$work" --large
mkdir -p "$work/out"
run() { # name, command...
  local name=$1
  shift
  rm -f "$work"/out/*
  /usr/bin/time -f "$name: %e s, %M KB peak" "$@" >/dev/null
}
run quarlin "$quarlin" -q -i "$work/large.tif" -o "$work/out" --jpg-quality=95 --jpg-chroma=none
command -v vips >/dev/null && run vips vips copy "$work/large.tif" "$work/out/v.jpg[Q=95,subsample-mode=off]"
run floor "$tools/floor" "$work/large.tif" "$work/out" || echo "floor: cannot hold the page"
