#!/usr/bin/env bash
# The README's two ways to spread a sweep: GNU parallel running shards (on this
# machine, and through -S as it reaches other hosts, here ":" for this one) with a
# job log and --resume, and the Slurm array script run with the variables Slurm
# sets. Each, merged, must equal one run (but for the seconds each rule took).
set -euo pipefail
sweep=$1
src=$2
command -v parallel >/dev/null || { echo "GNU parallel is missing (scripts/setup test installs it)"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
args=(--space ant:5 --turns LRN --steps 2000)
timeless() { sed 's/"seconds":[0-9.]*,//' "$@"; }

"$sweep" "${args[@]}" -o "$dir/whole.jsonl"

# GNU parallel, four shards, twice: the second run finds every job in the log done.
for hosts in "" "-S :"; do
  rm -f "$dir"/part.* "$dir/joblog"
  for pass in 1 2; do
    # shellcheck disable=SC2086
    parallel --will-cite $hosts --joblog "$dir/joblog" --resume -j 2 \
      "$sweep" "${args[@]}" --threads 2 --shard {}/4 --resume "$dir/part.{}" ::: 0 1 2 3
  done
  [ "$(tail -n +2 "$dir/joblog" | wc -l)" -eq 4 ]
  "$sweep" --merge "$dir"/part.* -o "$dir/merged.jsonl"
  cmp <(timeless "$dir/whole.jsonl") <(timeless "$dir/merged.jsonl")
done

# The Slurm array script, as three array tasks would run it.
for i in 0 1 2; do
  SLURM_ARRAY_TASK_ID=$i SLURM_ARRAY_TASK_COUNT=3 SLURM_CPUS_PER_TASK=2 VELDRIFT_SWEEP=$sweep \
    "$src/scripts/sweep.sbatch" "$dir/slurm" "${args[@]}"
done
"$sweep" --merge "$dir"/slurm/shard-*.jsonl -o "$dir/slurm.jsonl"
cmp <(timeless "$dir/whole.jsonl") <(timeless "$dir/slurm.jsonl")
# Without the array's variables it says how to start it.
if "$src/scripts/sweep.sbatch" "$dir/x" 2>/dev/null; then exit 1; fi
echo "both recipes equal one run"
