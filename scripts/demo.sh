#!/usr/bin/env bash
# The demo: reads and prepares an example image with the command line.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
example=examples/app-1d010000.hex
"$bin/quorvel-cli" info "$example"
"$bin/quorvel-cli" prepare "$example" -o build/app-prepared.hex
echo "Prepared image written to build/app-prepared.hex"
