#!/usr/bin/env bash
# Figures of a real voice call in the desktop program (prints, asserts nothing): join time,
# mouth-to-ear latency both ways on loopback, CPU and memory of a three-person call, and the
# screen share's frame rate and delay as the other side sees them; then the CPU of a three-person
# call in the desktop program beside the same call in Chromium, measured in turns in one run. The
# other participants are LiveKit Node SDK peers (and Chromium pages); the media servers run on
# loopback (built on first use).
#
#   bash scripts/bench-voice.sh        (after scripts/build.sh)
#   bash scripts/bench-voice.sh cpu    only the side-by-side CPU figures
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/build-media-server.sh >/dev/null
export VOSTRAL_BUILD_DIR="$root/build"
export VOSTRAL_BINARY="${VOSTRAL_BINARY:-$root/build/host/shell/vostral}"
if [[ "${1:-}" != cpu ]]; then
  bash scripts/headless.sh env -C "$root/tests" node voice/bench/voice_call_bench.mjs
fi
bash scripts/headless.sh env -C "$root/tests" node voice/bench/call-cpu.bench.mjs
