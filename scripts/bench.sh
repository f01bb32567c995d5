#!/usr/bin/env bash
# Benchmarks: prints figures, asserts nothing. Builds first (scripts/build.sh).
#   - packaged asset serving: lookup plus decompression (MB/s)
#   - start-up: process start to the splash's first paint and to the main window shown
#   - command bridge: round trip of a trivial command from the page (median and p99)
#   - chat shell: start-up with 20 servers and 10,000 cached messages; flush of 500 queued messages
#   - composer: keystroke with 5,000 members, the "@" list and the emoji picker opening
#   - memory: PSS of the program's processes 10 s after start (setup screen; one server and 1,000
#     cached messages; 20 servers and 10,000) beside a bare web view and MiniBrowser, all with the
#     program's renderer setting (the memory part of scripts/bench-footprint.sh)
#   - hostile server items: the longest page stall while each is drawn
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
bash scripts/build.sh
echo "[bench] asset serving"
build/bench/vostral_bench_assets --benchmark_min_time=0.5
echo "[bench] start-up and bridge (headless session)"
export VOSTRAL_BINARY="$root/build/host/shell/vostral"
bash scripts/headless.sh node bench/bench_shell.mjs
echo "[bench] chat shell: start-up with 20 servers and 10,000 cached messages, outbox flush (headless session)"
bash scripts/headless.sh node bench/bench_chat.mjs
echo "[bench] message tokeniser: 10,000 ordinary messages; adversarial 1,024-character texts at 1x, 2x and 4x length"
(cd web && npx vitest bench --run messages/content/tokenize.bench.ts)
echo "[bench] composer with 5,000 members: keystroke, the \"@\" list opening, the emoji picker opening (in happy-dom, not WebKit)"
(cd web && npx vitest bench --run conversations/composer/composer.bench.ts)
echo "[bench] memory: the program's processes 10 s after start, beside a bare web view and MiniBrowser (headless session)"
VOSTRAL_BENCH_PARTS=memory bash scripts/headless.sh node bench/bench_footprint.mjs
echo "[bench] noise suppressor: per-frame cost of the module in Node and natively over 60 s of speech and noise, the cut on white noise, the microphone pipeline's start (headless session)"
bash scripts/headless.sh node bench/bench_denoiser.mjs
echo "[bench] channel timeline: open from a 10,000-row local cache and from the server, own and live messages painted, paging back through 10,000 rows (step time, longest frame, top-row movement, mounted rows), memory after paging through and back (headless session)"
bash scripts/headless.sh node bench/bench_timeline.mjs
echo "[bench] hostile server items: the longest page stall while a huge or deeply nested message, 10,000 reactions, 10,002 roles, a 1 MB Log Browser row and a 50 MB answer arrive and are drawn (headless session)"
bash scripts/headless.sh node bench/bench_hostile.mjs
echo "[bench] member pane with 5,000 members: first render, a presence snapshot for every member merged and drawn again, scrolling by a screen (in happy-dom, not WebKit)"
(cd web && npx vitest bench --run conversations/members/members.bench.ts)
echo "[bench] direct messages: a 50-message relay page verified, opened and drawn, the conversation opened in its view, one message sent from Enter to its confirmed row (in happy-dom, not WebKit)"
(cd web && npx vitest bench --run conversations/dm/dm.bench.ts)
