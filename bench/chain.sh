#!/usr/bin/env bash
# How the time for one file grows with its number of pages: files of one-pixel pages, every
# page converted, then only the last page. A linear walk of the chain of pages keeps the time
# per page flat; finding each page from the first one again makes it grow with the count.
#
# Usage: bench/chain.sh [QUARLIN] [PAGE_COUNTS...]
#   QUARLIN      the built program (default build/src/quarlin; its build folder must hold
#                bench/make_chain: configure with -DQUARLIN_BENCH=ON, build the target bench)
#   PAGE_COUNTS  default 1000 5000 20000
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
quarlin=$(realpath "${1:-$here/../build/src/quarlin}")
shift || true
counts=("$@")
((${#counts[@]} > 0)) || counts=(1000 5000 20000)
make_chain=$(dirname "$(dirname "$quarlin")")/bench/make_chain
[[ -x $make_chain ]] || { echo "chain: no $make_chain (build the target bench)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/quarlin-chain.XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() { # command... -> wall seconds
  local start end
  start=$(date +%s.%N)
  "$@" > /dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

printf '%8s  %12s  %14s  %12s\n' pages "all (s)" "per page (us)" "last (s)"
for n in "${counts[@]}"; do
  "$make_chain" "$work/chain.tif" "$n"
  rm -rf "$work/out" && mkdir "$work/out"
  all=$(seconds "$quarlin" -q -i "$work/chain.tif" -o "$work/out")
  written=$(find "$work/out" -name '*.jpg' | wc -l)
  [[ $written == "$n" ]] || { echo "chain: $written of $n pages written" >&2; exit 1; }
  rm -rf "$work/out" && mkdir "$work/out"
  last=$(seconds "$quarlin" -q -i "$work/chain.tif" -o "$work/out" --tiff-frame-loading=last)
  printf '%8d  %12.2f  %14.1f  %12.3f\n' "$n" "$all" "$(echo "$all * 1000000 / $n" | bc -l)" \
    "$last"
done
