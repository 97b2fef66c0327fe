#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for a bounded time.
#   bash fuzz/run.sh BUILD_DIR        (FUZZ_SECONDS per target, default 60)
# Findings land in BUILD_DIR/fuzz-findings/<target>/; the kept corpus in
# tests/image/data/fuzz-corpus seeds the run and is not modified.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${FUZZ_SECONDS:-60}
seed_corpus=tests/image/data/fuzz-corpus

run_target() {
  local target=$1 seeds=$2
  local exe=$build/bin/$target
  if [ ! -x "$exe" ]; then
    echo "fuzz: $exe not built" >&2
    return 1
  fi
  local work=$build/fuzz-work/$target findings=$build/fuzz-findings/$target
  mkdir -p "$work" "$findings"
  echo "fuzz: $target for ${seconds}s"
  "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" "$seeds"
}

run_target fuzz_hex_read "$seed_corpus"
