#!/usr/bin/env bash
# Speed of whole update jobs against the simulated board, run as a user runs
# them (quorvel-cli program: prepare, erase, write, verify, run):
#  (a) a full application image (0x1D010000..0x1D07FFFF, random data) over
#      loopback TCP without throttle; target: within 1.0 s plus the 100 ms
#      run pause;
#  (b) 64 KiB over a pty paced like 115200 baud 8N1 (11520 bytes/s); target:
#      wall time at most 1.03 x (bytes on the wire both ways / 11520).
# Usage: bench/bootloader/compare_jobs.sh [BUILD_DIR]   (default: build); bench/run.sh
# runs it with the others.
set -euo pipefail
cd "$(dirname "$0")/../.."
bin="${1:-build}/bin"
work="$(mktemp -d)"
sim_pid=""
cleanup() {
  if [ -n "$sim_pid" ]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" # default settings, nothing stored

# Random bytes at 0x1D010000 as Intel HEX.
make_image() { # size out.hex
  head -c "$1" /dev/urandom > "$work/image.bin"
  srec_cat "$work/image.bin" -binary -offset 0x1D010000 -o "$2" -intel -line-length=43
}

# Starts the simulator with the given options; sets sim_pid and endpoint.
start_sim() {
  local fifo="$work/sim.out"
  rm -f "$fifo"; mkfifo "$fifo"
  "$bin/quorvel-board-sim" "$@" > "$fifo" 2> "$work/sim.err" &
  sim_pid=$!
  exec 3< "$fifo"
  read -r _ endpoint <&3
}

stop_sim() {
  kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""
  exec 3<&-
}

now() { date +%s.%N; }

# Bytes of one program job on the wire, both ways: per page an erase
# (6 + 6), per row a write (518 + 6) and a read (6 + 518), and the run frame.
wire_bytes() { # size
  local pages=$(( ($1 + 4095) / 4096 )) rows=$(( ($1 + 511) / 512 ))
  echo $(( pages * 12 + rows * 524 * 2 + 6 ))
}

run_program() { # image port
  local t0 t1
  t0=$(now)
  "$bin/quorvel-cli" program "$1" --version 0 --port "$2" > "$work/job.log"
  t1=$(now)
  echo "$t0 $t1" | awk '{ printf "%.3f", $2 - $1 }'
}

# (a) full image over TCP
size_a=$(( 0x70000 ))
make_image "$size_a" "$work/full.hex"
start_sim --tcp 127.0.0.1:0
best_a=""
for _ in 1 2 3; do
  t=$(run_program "$work/full.hex" "$endpoint")
  if [ -z "$best_a" ] || awk -v a="$t" -v b="$best_a" 'BEGIN { exit !(a < b) }'; then best_a=$t; fi
done
stop_sim
verdict=$(awk -v t="$best_a" 'BEGIN { print (t <= 1.1) ? "met" : "MISSED" }')
echo "jobs/program_full_tcp: ${best_a} s for $(( size_a / 1024 )) KiB (best of 3; target <= 1.100 s: $verdict)"

# (b) 64 KiB over a throttled pty
size_b=$(( 64 * 1024 ))
make_image "$size_b" "$work/64k.hex"
start_sim --pty --throttle-bps 11520
t=$(run_program "$work/64k.hex" "$endpoint")
stop_sim
bytes=$(wire_bytes "$size_b")
awk -v t="$t" -v b="$bytes" 'BEGIN {
  ideal = b / 11520
  printf "jobs/program_64k_pty_11520: %.3f s, line time %.3f s, ratio %.4f (target <= 1.03: %s)\n",
         t, ideal, t / ideal, (t / ideal <= 1.03) ? "met" : "MISSED" }'
