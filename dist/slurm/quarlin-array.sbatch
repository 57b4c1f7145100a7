#!/usr/bin/env bash
# One task of a Quarlin batch spread over a Slurm job array.
#
#   sbatch --array=0-(N-1) [-c CPUS] quarlin-array.sbatch INPUT_FOLDER OUTPUT_FOLDER [quarlin options...]
#
# Task K of N converts every K-th file of the sorted input tree (shard K+1 of N), skipping
# pages whose JPEGs already exist, so a resubmitted array finishes what an earlier one left
# and converts nothing twice. It uses the CPUs Slurm gave it, writes its report to
# OUTPUT_FOLDER/.quarlin-reports/task-K.jsonl and ends with quarlin's exit status, so Slurm
# marks a task that could not convert a file as failed.
#
# The program is $QUARLIN when that is set, else quarlin on PATH. QUARLIN_SHARDS overrides
# the number of shards when only some tasks of an array are resubmitted
# (sbatch --array=3,7 --export=ALL,QUARLIN_SHARDS=10 ...).
#SBATCH --job-name=quarlin
#SBATCH --open-mode=append
set -euo pipefail

fail() {
  echo "quarlin-array: $*" >&2
  exit 64
}

(($# >= 2)) || fail "usage: sbatch --array=0-(N-1) $0 INPUT_FOLDER OUTPUT_FOLDER [quarlin options...]"
input=$1
output=$2
shift 2
[[ -d $input ]] || fail "the input folder $input does not exist"
[[ -d $output ]] || fail "the output folder $output does not exist; create it before submitting"

task=${SLURM_ARRAY_TASK_ID:-}
[[ $task =~ ^[0-9]+$ ]] || fail "not an array task: submit with sbatch --array=0-(N-1)"
shards=${QUARLIN_SHARDS:-${SLURM_ARRAY_TASK_COUNT:-}}
[[ $shards =~ ^[0-9]+$ ]] && ((shards > 0)) || fail "unknown number of shards"
((task < shards)) ||
  fail "task $task is outside 0-$((shards - 1)): number the array from 0, or set QUARLIN_SHARDS"

cpus=${SLURM_CPUS_PER_TASK:-1}
[[ $cpus =~ ^[0-9]+$ ]] && ((cpus > 0)) || cpus=1

quarlin=${QUARLIN:-quarlin}
command -v "$quarlin" >/dev/null || fail "cannot find $quarlin: put it on PATH or set QUARLIN"

reports=$output/.quarlin-reports
mkdir -p "$reports"

status=0
"$quarlin" --input-folder="$input" --recursive -o "$output" --skip-existing \
  --shard="$((task + 1))/$shards" --jobs="$cpus" --report="$reports/task-$task.jsonl" \
  "$@" || status=$?
exit "$status"
