# The start the benchmark scripts share; sourced, after `set -euo pipefail`, by those that
# time quarlin against its floor.
#
#   bench_start NAME [QUARLIN] [WORK_FOLDER]
#
# Sets `quarlin` (the built program, absolute; default build/src/quarlin), `tools` (the bench
# programs of its build folder), `runs` (BENCH_RUNS, default 5) and `work` (WORK_FOLDER, made
# when missing; else a new folder below the temp folder named after NAME, removed at exit).
# Stops with a message when quarlin, the bench programs make_inputs and floor, or
# /usr/bin/time are missing, or BENCH_RUNS is not a positive number.

bench_root=$(dirname "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)")

die() { echo "bench: $*" >&2; exit 1; }

bench_start() {
  local name=$1
  quarlin=${2:-$bench_root/build/src/quarlin}
  runs=${BENCH_RUNS:-5}
  [[ -x $quarlin ]] || die "no quarlin at $quarlin (build it first, or pass its path)"
  quarlin=$(cd "$(dirname "$quarlin")" && pwd)/$(basename "$quarlin")
  tools=$(dirname "$(dirname "$quarlin")")/bench
  local program
  for program in make_inputs floor; do
    [[ -x $tools/$program ]] ||
      die "no $tools/$program: configure with -DQUARLIN_BENCH=ON and build the target bench"
  done
  [[ -x /usr/bin/time ]] || die "/usr/bin/time is missing: run scripts/install-deps --bench"
  [[ $runs =~ ^[1-9][0-9]*$ ]] || die "BENCH_RUNS must be a positive number"
  if [[ -n ${3:-} ]]; then
    work=$3
    mkdir -p "$work"
  else
    work=$(mktemp -d "${TMPDIR:-/tmp}/quarlin-$name.XXXXXX")
    trap 'rm -rf "$work"' EXIT
  fi
}

# The median of the numbers on standard input, one a line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# A / B with DIGITS decimals (default 2), "-" when B is not above 0.
ratio() {
  awk -v a="$1" -v b="$2" -v d="${3:-2}" 'BEGIN { if (b > 0) printf "%.*f", d, a / b; else print "-" }'
}
