#!/usr/bin/env bash
# Takes the README's picture of the desktop application: a virtual X display,
# a simulated board on loopback TCP, the example image open and a finished
# "Program" in the Output pane; saves docs/screenshot.png.
#
# The program is started as `quorvel --run-program FILE`: once the file is
# open it starts Program as if chosen from the Update menu, and prints
# "quorvel: job ended" when the job is over. Settings come from a throw-away
# folder, so the user's own settings are neither used nor changed.
#
# Usage: scripts/screenshot.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build}/bin
example=examples/app-1d010000.hex
out=docs/screenshot.png
width=1024
height=720
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$XDG_CONFIG_HOME/Varnom" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

# A display number nobody uses.
display=99
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
    display=$((display + 1))
done
Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
export DISPLAY=":$display"
for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$display" ] && break
    sleep 0.1
done

"$bin/quorvel-board-sim" --tcp 127.0.0.1:0 >"$work/endpoints" 2>"$work/sim.log" &
pids+=($!)
endpoint=""
for _ in $(seq 1 100); do
    endpoint=$(awk '$1 == "tcp" { print $2; exit }' "$work/endpoints")
    [ -n "$endpoint" ] && break
    sleep 0.1
done
[ -n "$endpoint" ] || { echo "screenshot: the simulated board did not start" >&2; exit 1; }

# The board's address, the example's boot version, and a window that fills
# the screen.
cat >"$XDG_CONFIG_HOME/Varnom/Quorvel.conf" <<CONF
[Settings]
Port=$endpoint
Version=1
CONF

QT_QPA_PLATFORM=xcb "$bin/quorvel" -geometry "${width}x${height}+0+0" --run-program "$example" \
    >"$work/quorvel.out" 2>"$work/quorvel.log" &
pids+=($!)
for _ in $(seq 1 600); do
    grep -q "quorvel: job ended" "$work/quorvel.out" && break
    sleep 0.1
done
grep -q "quorvel: job ended" "$work/quorvel.out" ||
    { echo "screenshot: the job did not end" >&2; cat "$work/quorvel.log" >&2; exit 1; }
sleep 2 # let the last log lines and the repaint through

mkdir -p "$(dirname "$out")"
import -display "$DISPLAY" -window root "$out"
echo "screenshot: wrote $out"
