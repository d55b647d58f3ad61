#!/bin/bash
# An archive of night pictures over a Slurm job array: array task K runs nocturo-cli extract over
# lines K*CHUNK+1 .. (K+1)*CHUNK of a list of pictures (one path a line) and writes its own summary,
# OUTDIR/parts/part-K.csv (K in six digits); one summary-join makes one CSV of all parts.
#
#   find /archive -name '*.jpg' | LC_ALL=C sort > nights.txt
#   chunks=$(( ($(wc -l < nights.txt) + 99) / 100 ))          # 100 pictures a task
#   sbatch --array=0-$((chunks - 1))%32 nocturo-extract-array.sbatch nights.txt results 100
#   nocturo-cli summary-join results/summary.csv results/parts/part-*.csv
#
# Resubmitting the same array skips the tasks whose part exists (a part is written whole or not at
# all); remove a part, or set NOCTURO_REDO=1, to run its task again. NOCTURO_CLI names the program
# (default: nocturo-cli on PATH); NOCTURO_EXTRACT_ARGS adds options to extract, split at blanks
# (e.g. "--threshold 40"). A task's exit status is extract's: 1 when one of its pictures failed,
# whose row in the part then carries the error.
#
#SBATCH --job-name=nocturo-extract
#SBATCH --cpus-per-task=4
#SBATCH --time=02:00:00
#SBATCH --output=%x-%A_%a.log
set -euo pipefail

usage="usage: sbatch --array=0-N nocturo-extract-array.sbatch LIST OUTDIR [CHUNK]"
list=${1:?$usage}
outdir=${2:?$usage}
chunk=${3:-1}
task=${SLURM_ARRAY_TASK_ID:?not an array task (submit with sbatch --array=0-N)}
case "$chunk$task" in
*[!0-9]*) echo "CHUNK and SLURM_ARRAY_TASK_ID must be whole numbers" >&2; exit 2 ;;
esac
[ "$chunk" -ge 1 ] || { echo "CHUNK must be at least 1" >&2; exit 2; }

first=$((task * chunk + 1))
last=$((first + chunk - 1))
mapfile -t inputs < <(sed -n "${first},${last}p" "$list")
if [ "${#inputs[@]}" -eq 0 ]; then
    echo "task $task: $list has no lines $first..$last; nothing to do"
    exit 0
fi

part=$(printf '%s/parts/part-%06d.csv' "$outdir" "$task")
if [ -e "$part" ] && [ -z "${NOCTURO_REDO:-}" ]; then
    echo "task $task: $part is there; skipped"
    exit 0
fi
mkdir -p "$outdir/parts"
read -r -a extra <<< "${NOCTURO_EXTRACT_ARGS:-}"
exec "${NOCTURO_CLI:-nocturo-cli}" extract -j "${SLURM_CPUS_PER_TASK:-1}" --quiet "${extra[@]}" \
    --summary "$part" -- "${inputs[@]}"
