#!/usr/bin/env bash
# The cost of colour management: converts the same A4 page with and without its colour
# transform and prints hyperfine's median wall time and mean CPU time (user and system) of
# each. The CPU time shows the transform's work also where other load on the machine keeps the
# page's threads from running side by side.
# Usage: bench/colour.sh [QUARLIN] [TOOLS_FOLDER]   (the build's bench folder by default)
set -euo pipefail

quarlin=${1:-build/src/quarlin}
tools=${2:-$(dirname "$quarlin")/../bench}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tools/make_colour_inputs" "$work"
mkdir "$work/out"

# name, input, extra option
pairs=(
  "CMYK page: plain formula|cmyk.tif|"
  "CMYK page: through its profile|cmyk-icc.tif|"
  "16-bit CMYK page: plain formula|cmyk16.tif|"
  "16-bit CMYK page: through its profile|cmyk16-icc.tif|"
  "Adobe RGB page: profile kept|adobe.tif|--icc=keep"
  "Adobe RGB page: converted to sRGB|adobe.tif|--icc=srgb"
  "Noisy Adobe RGB page: profile kept|adobe-noisy.tif|--icc=keep"
  "Noisy Adobe RGB page: converted to sRGB|adobe-noisy.tif|--icc=srgb"
  "16-bit Adobe RGB page: profile kept|adobe16.tif|--icc=keep"
  "16-bit Adobe RGB page: to sRGB|adobe16.tif|--icc=srgb"
  "Planar RGB page: no transform|rgb-planar.tif|"
  "Planar L*a*b* page: to sRGB|lab.tif|"
  "16-bit L*a*b* page|lab16.tif|"
)
for pair in "${pairs[@]}"; do
  IFS='|' read -r name input option <<<"$pair"
  hyperfine --runs "${BENCH_RUNS:-10}" --warmup 1 --export-json "$work/result.json" --style none \
    "$quarlin -q -i $work/$input -o $work/out --jpg-quality=95 --jpg-chroma=none $option" \
    >/dev/null
  times=$(python3 -c 'import json,sys; r = json.load(open(sys.argv[1]))["results"][0]
print("%.3f s wall, %.3f s CPU" % (r["median"], r["user"] + r["system"]))' "$work/result.json")
  printf '%-40s %s\n' "$name" "$times"
done
