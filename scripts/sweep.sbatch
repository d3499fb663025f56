#!/usr/bin/env bash
# A sweep as a Slurm job array: each task runs its share of the rules on the cores
# it was given and appends to its own file, so a requeued task carries on.
#
#   sbatch --array=0-255 scripts/sweep.sbatch OUTDIR [veldrift-sweep options...]
#   veldrift-sweep --merge OUTDIR/shard-*.jsonl -o all.jsonl     (once all are done)
#
# For example: sbatch --array=0-255 scripts/sweep.sbatch out --space turmite:2,2 --turns LRNU
#SBATCH --job-name=veldrift-sweep
#SBATCH --cpus-per-task=8
#SBATCH --output=veldrift-sweep-%A_%a.log
set -euo pipefail
: "${SLURM_ARRAY_TASK_ID:?run it with sbatch --array=0-N}" "${SLURM_ARRAY_TASK_COUNT:?}"
out=${1:?the folder for the shards}
shift
mkdir -p "$out"
exec "${VELDRIFT_SWEEP:-veldrift-sweep}" "$@" --threads "${SLURM_CPUS_PER_TASK:-0}" \
  --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT" --resume "$out/shard-$SLURM_ARRAY_TASK_ID.jsonl"
