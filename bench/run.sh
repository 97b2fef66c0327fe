#!/usr/bin/env bash
# Runs every benchmark binary of a build, then every comparison script under
# bench/*/ (compare*.sh), each with the build folder as its argument.
#   bash bench/run.sh [BUILD_DIR]     (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
status=0
shopt -s nullglob
for exe in "$build"/bench/*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe" || status=1
done
for script in bench/*/compare*.sh; do
  echo "== $script"
  bash "$script" "$build" || status=1
done
exit $status
