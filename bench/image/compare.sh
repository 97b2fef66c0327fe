#!/usr/bin/env bash
# Whole-process comparison on the generated HEX inputs: Debian's objcopy and
# srec_cat (HEX to binary) against `quorvel-cli info --version 3` (read,
# copy, pad to pages; the generated images fill the places where versions 1
# and 2 insert their words, so those preparations fail early). Prints the
# median and the best of several runs for each, side by side.
#   bash bench/image/compare.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
gen=$build/bench/image_bench
cli=$build/bin/quorvel-cli
if [ ! -x "$gen" ]; then
  echo "compare: $gen not built" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$gen" --write-inputs "$work"

# time_ms RUNS CMD...: prints "median best" in milliseconds; runs the command
# once first to warm the page cache.
time_ms() {
  local runs=$1
  shift
  "$@" >/dev/null 2>&1 || return 1
  local t=()
  for ((i = 0; i < runs; i++)); do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    t+=($(((end - start) / 1000)))
  done
  printf '%s\n' "${t[@]}" | sort -n | awk '{ a[NR] = $1 } END {
    printf "%.1f %.1f\n", a[int((NR + 1) / 2)] / 1000, a[1] / 1000 }'
}

printf '%-18s %9s | %-15s | %-15s | %-15s | %s\n' file "text MB" \
  "objcopy ms" "srec_cat ms" "quorvel-cli ms" "objcopy/quorvel"
printf '%-18s %9s | %-15s | %-15s | %-15s |\n' "" "" "median (best)" "median (best)" "median (best)"
for name in full-512k descending-512k scattered-10k full-16m; do
  f=$work/$name.hex
  runs=11
  [ "$name" = full-16m ] && runs=5
  mb=$(awk -v s="$(stat -c %s "$f")" 'BEGIN { printf "%.2f", s / 1e6 }')
  read -r o_med o_best < <(time_ms "$runs" objcopy -I ihex -O binary "$f" "$work/out.bin")
  s_med=- s_best=-
  if command -v srec_cat >/dev/null; then
    read -r s_med s_best < <(time_ms "$runs" srec_cat "$f" -intel -o "$work/out.bin" -binary)
  fi
  q_med=- q_best=- ratio=-
  if [ -x "$cli" ] && out=$(time_ms "$runs" "$cli" info --version 3 "$f"); then
    read -r q_med q_best <<<"$out"
    ratio=$(awk -v o="$o_med" -v q="$q_med" 'BEGIN { printf "%.1fx", o / q }')
  fi
  printf '%-18s %9s | %6s (%6s) | %6s (%6s) | %6s (%6s) | %s\n' "$name" "$mb" \
    "$o_med" "$o_best" "$s_med" "$s_best" "$q_med" "$q_best" "$ratio"
done
