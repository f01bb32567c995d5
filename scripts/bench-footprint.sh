#!/usr/bin/env bash
# Memory and smoothness of the desktop program beside a bare web view, measured in one run: prints
# each figure with its aim and its reference (bench/bench_footprint.mjs). Builds first.
#   VOSTRAL_BENCH_RUNS     turns of the memory and bridge measurements (default 3)
#   VOSTRAL_BENCH_PARTS    a comma list of memory,timeline,startup,bridge (default all)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
export VOSTRAL_BINARY="$root/build/host/shell/vostral"
bash scripts/headless.sh node bench/bench_footprint.mjs
