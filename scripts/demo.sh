#!/usr/bin/env bash
# The demo: starts a simulated board on loopback TCP, then programs, verifies
# and reads the user ID of the example image with the command line, and stops
# the board. Settings come from a throw-away folder, so the user's own
# settings are neither used nor changed.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${QUORVEL_BIN:-build/bin}
example=examples/app-1d010000.hex
work=$(mktemp -d)
sim_pid=""
cleanup() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid"
        wait "$sim_pid" || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"

echo "== The example image"
"$bin/quorvel-cli" info "$example"

echo
echo "== Starting a simulated board"
"$bin/quorvel-board-sim" --tcp 127.0.0.1:0 --dump "$work/board-flash.hex" >"$work/endpoints" 2>"$work/sim.log" &
sim_pid=$!
endpoint=""
for _ in $(seq 1 100); do
    endpoint=$(awk '$1 == "tcp" { print $2; exit }' "$work/endpoints")
    [ -n "$endpoint" ] && break
    kill -0 "$sim_pid" 2>/dev/null || { cat "$work/sim.log" >&2; exit 1; }
    sleep 0.1
done
[ -n "$endpoint" ] || { echo "demo: the simulated board did not start" >&2; exit 1; }
echo "Board listening on $endpoint"

echo
echo "== Program"
"$bin/quorvel-cli" program "$example" --port "$endpoint"
echo
echo "== Verify"
"$bin/quorvel-cli" verify "$example" --port "$endpoint"
echo
echo "== Read User ID"
"$bin/quorvel-cli" read-id --port "$endpoint"

kill -TERM "$sim_pid"
wait "$sim_pid" || true
sim_pid=""
echo
echo "== The board's flash after the demo: $(grep -c '^:10' "$work/board-flash.hex") data records in its dump"
echo "Demo finished: programmed, verified and read the user ID of a simulated board."
