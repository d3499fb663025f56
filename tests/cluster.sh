#!/usr/bin/env bash
# The README's two cluster recipes on a real cluster made on this machine for the
# test: a one-machine Slurm (munged, slurmctld and slurmd, on ports of their own)
# running scripts/sweep.sbatch as a job array whose tasks run at the same time, and
# GNU parallel's -S over ssh to a second host: an sshd in a network namespace of its
# own. Each merged result must equal one run. Whatever it starts it stops by its pid,
# and it removes what it made; where the daemons or the namespace cannot start it
# skips (77) with the reason.
set -euo pipefail
sweep=$(realpath "$1")
src=$(realpath "$2")
skip() { echo "skipped: $*"; exit 77; }
[ "$(id -u)" -eq 0 ] || skip "a cluster of daemons and a network namespace need root"
for tool in munged munge slurmctld slurmd sbatch squeue sshd ssh ssh-keygen ip parallel; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    skip "$tool is missing (scripts/setup test installs it)"
done
PATH=$PATH:/usr/sbin

dir=$(mktemp -d /tmp/veldrift-cluster.XXXXXX)
# munged wants its socket's folders open to every user's lookups.
chmod 755 "$dir"
pids=() ns="" veth="" madesshd=""
cleanup() {
  local pid
  [ -n "${SLURM_CONF:-}" ] && timeout 10 scancel --quiet --full --user=root 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -S "$dir/munge/socket" ] && munged -S "$dir/munge/socket" --stop >/dev/null 2>&1 || true
  [ -n "$veth" ] && ip link del "$veth" 2>/dev/null || true
  [ -n "$ns" ] && ip netns del "$ns" 2>/dev/null || true
  [ -n "$madesshd" ] && rmdir /run/sshd 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
# Shows a daemon's log and fails.
failed() { echo "$1" >&2; shift; tail -n 20 "$@" >&2 || true; exit 1; }

# A free port, one of its own for each daemon, so that tests run side by side.
freeport() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    ss -Htln "sport = :$p" | grep -q . || { echo "$p"; return; }
  done
}

args=(--space ant:6 --turns LRN --steps 100000)
timeless() { sed 's/"seconds":[0-9.]*,//' "$@"; }
"$sweep" "${args[@]}" -o "$dir/whole.jsonl"

# --- Slurm ---------------------------------------------------------------------
mkdir -m 700 "$dir/munge"
head -c 1024 /dev/urandom >"$dir/munge/key"
chmod 600 "$dir/munge/key"
munged --force -S "$dir/munge/socket" --key-file="$dir/munge/key" --log-file="$dir/munge/log" \
  --pid-file="$dir/munge/pid" --seed-file="$dir/munge/seed" ||
  skip "munged does not start here: $(tail -n 1 "$dir/munge/log" 2>/dev/null)"
echo probe | munge -S "$dir/munge/socket" | unmunge -S "$dir/munge/socket" >/dev/null ||
  failed "munge cannot check its own credential" "$dir/munge/log"

node=$(hostname -s)
cpus=$(nproc)
mkdir "$dir/state" "$dir/spool"
export SLURM_CONF=$dir/slurm.conf
cat >"$SLURM_CONF" <<EOF
ClusterName=veldrift-test
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$(freeport)
SlurmdPort=$(freeport)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=test Nodes=ALL Default=YES MaxTime=10 State=UP
EOF
slurmctld -D -f "$SLURM_CONF" >"$dir/slurmctld.out" 2>&1 &
pids+=($!)
slurmd -D -f "$SLURM_CONF" -N "$node" >"$dir/slurmd.out" 2>&1 &
pids+=($!)
up=""
for _ in $(seq 100); do
  if sinfo -h -o %t 2>/dev/null | grep -qx idle; then up=1; break; fi
  sleep 0.2
done
[ -n "$up" ] || skip "Slurm's node did not come up: $(tail -n 3 "$dir/slurmctld.log" "$dir/slurmd.log" 2>/dev/null | tr '\n' ' ')"

# Each task notes when it ran, so that the test can tell they ran at the same time.
cat >"$dir/timed-sweep" <<EOF
#!/usr/bin/env bash
echo "\$(date +%s.%N) start \$SLURM_ARRAY_TASK_ID" >>"$dir/times"
"$sweep" "\$@"
status=\$?
echo "\$(date +%s.%N) end \$SLURM_ARRAY_TASK_ID" >>"$dir/times"
exit \$status
EOF
chmod +x "$dir/timed-sweep"
tasks=4
(cd "$dir" && VELDRIFT_SWEEP=$dir/timed-sweep timeout 240 sbatch --wait --quiet \
  --array=0-$((tasks - 1)) --cpus-per-task=2 "$src/scripts/sweep.sbatch" "$dir/slurm" "${args[@]}") ||
  failed "the job array failed" "$dir"/veldrift-sweep-*.log "$dir/slurmctld.log"
[ "$(grep -c ' end ' "$dir/times")" -eq $tasks ] || failed "not every task ran" "$dir/times"
# The last start comes before the first end: some tasks overlapped. Two at least
# must have: the earliest end is after the second start.
sort -n "$dir/times" | awk '$2 == "start" { s++ } $2 == "end" { if (s < 2) exit 1; exit 0 }' ||
  failed "the array's tasks ran one at a time" "$dir/times"
"$sweep" --merge "$dir"/slurm/shard-*.jsonl -o "$dir/slurm.jsonl"
cmp <(timeless "$dir/whole.jsonl") <(timeless "$dir/slurm.jsonl")

# --- GNU parallel over ssh to a host in a network namespace ----------------------
ns=veldrift-test-$$
if ! ip netns add "$ns" 2>/dev/null; then ns=""; skip "no network namespace can be made here"; fi
veth=vdh$$
net=10.$((200 + RANDOM % 50)).$((RANDOM % 250)).0
near=${net%.0}.1 far=${net%.0}.2
ip link add "$veth" type veth peer name vdg$$
ip link set vdg$$ netns "$ns"
ip addr add "$near/30" dev "$veth"
ip link set "$veth" up
ip netns exec "$ns" ip addr add "$far/30" dev vdg$$
ip netns exec "$ns" ip link set vdg$$ up
ip netns exec "$ns" ip link set lo up

mkdir -m 700 "$dir/ssh"
ssh-keygen -q -t ed25519 -N '' -f "$dir/ssh/host"
ssh-keygen -q -t ed25519 -N '' -f "$dir/ssh/client"
cp "$dir/ssh/client.pub" "$dir/ssh/authorized"
port=$(freeport)
cat >"$dir/ssh/sshd_config" <<EOF
Port $port
ListenAddress $far
HostKey $dir/ssh/host
PidFile $dir/ssh/sshd.pid
AuthorizedKeysFile $dir/ssh/authorized
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
EOF
# sshd will not start without its privilege-separation folder.
[ -d /run/sshd ] || { mkdir -m 755 /run/sshd && madesshd=1; }
ip netns exec "$ns" /usr/sbin/sshd -D -e -f "$dir/ssh/sshd_config" >"$dir/ssh/log" 2>&1 &
pids+=($!)
ssh=(ssh -i "$dir/ssh/client" -o "UserKnownHostsFile=$dir/ssh/known" -o StrictHostKeyChecking=accept-new
  -o BatchMode=yes -o ConnectTimeout=5 -p "$port")
reached=""
for _ in $(seq 50); do
  if "${ssh[@]}" "root@$far" true 2>/dev/null; then reached=1; break; fi
  sleep 0.2
done
[ -n "$reached" ] || failed "the second host's sshd cannot be reached" "$dir/ssh/log"
# Its network is its own: it does not see this side's end of the link.
if "${ssh[@]}" "root@$far" ip -br link | grep -q "^$veth"; then
  failed "the second host is not in its own namespace" /dev/null
fi

timeout 240 parallel --will-cite -S "1/:,2/${ssh[*]} root@$far" --joblog "$dir/joblog" \
  "$sweep" "${args[@]}" --threads 2 --shard {}/4 --resume "$dir/part.{}" ::: 0 1 2 3
# Jobs ran on the far host, and every one succeeded.
grep -q "root@$far" "$dir/joblog" || failed "no job ran on the second host" "$dir/joblog"
[ "$(awk -F '\t' 'NR > 1 && $7 == 0' "$dir/joblog" | wc -l)" -eq 4 ] || failed "a job failed" "$dir/joblog"
"$sweep" --merge "$dir"/part.* -o "$dir/parallel.jsonl"
cmp <(timeless "$dir/whole.jsonl") <(timeless "$dir/parallel.jsonl")
echo "a Slurm job array and GNU parallel over ssh both equal one run"
