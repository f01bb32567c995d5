#!/usr/bin/env bash
# Sets up the machine and runs every test, stopping at the first failure:
#   setup, build, C++ unit tests, sanitizer build and its unit tests, web client tests, the
#   denoiser module's tests and the README's layout check, the end-to-end tests against the
#   built program inside a private headless session, and the voice tests (Chromium and the
#   desktop program) against a real media server.
#
#   bash scripts/test.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
jobs="$(nproc)"
started=$SECONDS
results=()

say() { printf '[test] %s\n' "$*"; }

summary() {
  local outcome="$1"
  printf '\n[test] ===================== summary =====================\n'
  local line
  for line in "${results[@]}"; do
    printf '[test]   %s\n' "$line"
  done
  printf '[test] %s after %d s\n' "$outcome" "$((SECONDS - started))"
}

# The processor time (user and system, whole seconds) of the finished processes this shell has
# waited for, in $cpu_seconds. The builtin must run in this shell: in a command substitution it
# would count only the subshell's own children, none. So its output goes through a file.
times_file="$(mktemp "${TMPDIR:-/tmp}/vostral-test-times.XXXXXX")"
children_cpu() {
  times >"$times_file"
  local line total=0 part minutes seconds
  line="$(sed -n 2p "$times_file")"
  # Each part reads like 12m3.456s.
  for part in $line; do
    minutes="${part%%m*}"
    seconds="${part#*m}"
    seconds="${seconds%s}"
    total=$((total + minutes * 60000 + 10#${seconds%%.*} * 1000 + 10#${seconds#*.}))
  done
  cpu_seconds=$((total / 1000))
}

# step NAME COMMAND...: runs one step; on failure prints the summary and exits with its code. The
# summary gives each step's time and the processor time its processes used (on all cores).
step() {
  local name="$1"
  shift
  local step_started=$SECONDS status=0 cpu_before
  children_cpu
  cpu_before=$cpu_seconds
  printf '\n[test] ===== %s =====\n' "$name"
  "$@" || status=$?
  children_cpu
  local took=$((SECONDS - step_started)) cpu=$((cpu_seconds - cpu_before))
  if [[ $status -ne 0 ]]; then
    results+=("FAILED  $name (exit $status, ${took} s, processor ${cpu} s)")
    summary "FAILED at: $name"
    exit "$status"
  fi
  results+=("ok      $name (${took} s, processor ${cpu} s)")
}

# Sanitizer findings stop the test with a stack trace.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# npm reads no user configuration inside the headless session (its HOME is fresh); keep it quiet.
export NPM_CONFIG_UPDATE_NOTIFIER=false NPM_CONFIG_FUND=false NPM_CONFIG_AUDIT=false

# What the end-to-end tests drive.
export VOSTRAL_BUILD_DIR="$root/build"
export VOSTRAL_BINARY="$root/build/host/shell/vostral"

step "setup" bash scripts/setup.sh

# The media server for the voice tests needs only Go and the network: it is built beside the steps
# below, at the lowest priority so that it takes only the processor time they leave, and its step
# further down waits for it.
media_log="$(mktemp "${TMPDIR:-/tmp}/vostral-media-server.XXXXXX")"
setsid nice -n 19 bash scripts/build-media-server.sh >"$media_log" 2>&1 &
media_pid=$!
# A session of its own is a scheduling group of its own on Linux (autogroup), and nice ranks
# processes only within a group: the group itself must get the lowest weight too, or it takes
# half of the processor from the builds.
echo 19 >"/proc/$media_pid/autogroup" 2>/dev/null || true
# shellcheck disable=SC2317  # called through the EXIT trap
stop_media_build() {
  kill -- -"$media_pid" 2>/dev/null || true
  rm -f -- "$media_log" "$times_file"
}
trap stop_media_build EXIT
media_server_built() {
  local status=0
  wait "$media_pid" || status=$?
  cat -- "$media_log"
  return "$status"
}

step "build" bash scripts/build.sh
# The credential-store tests talk to a real Secret Service, so the unit tests run in the headless
# session too, where they must find one.
export VOSTRAL_REQUIRE_SECRET_SERVICE=1
step "C++ unit tests" bash scripts/headless.sh ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs"
# It packs the web client that the build above has just built rather than building it again.
step "sanitizer build" env VOSTRAL_SANITIZE=1 bash scripts/build.sh -DVOSTRAL_WEB_DIST="$root/web/dist"
step "C++ unit tests under sanitizers" bash scripts/headless.sh ctest --test-dir build-asan --output-on-failure --no-tests=error -j"$jobs"
step "fuzzers (short run)" env VOSTRAL_FUZZ_SECONDS="${VOSTRAL_FUZZ_SECONDS:-20}" bash scripts/fuzz.sh
step "web client tests" env -C "$root/web" npm test
step "web client tests of the built modules" env -C "$root/web" npm run test:built
# Plain Node tests: the noise suppressor's module (built above), and the README's map of the tree.
step "denoiser module and docs tests" node --test denoiser/tests/ tests/docs/
step "test chat server checks" bash -c 'cd tests && npm run --silent typecheck:server && npm run --silent test:server'
step "updater test build" bash scripts/build-update-test.sh
export VOSTRAL_UPDATE_TEST_BINARY="$root/build-update-test/host/shell/vostral"
export VOSTRAL_UPDATE_TEST_CA="$root/build-update-test/test-ca.pem"
# Several headless sessions side by side, each running one test file at a time (tests/lanes.mjs).
step "end-to-end tests (headless)" env -C "$root/tests" node lanes.mjs e2e/
# The voice session against a real LiveKit media server, in Chromium and in the desktop program
# (its room engine in the host, a Node SDK peer on the other side, the headless session's
# PulseAudio): the server is built from the Go module proxy once and kept in build/media-server/.
step "media server build (waiting for it)" media_server_built
# Each voice file holds real-time calls that keep the processor busy throughout: two side by side
# on a small machine starve each other's sound and video (late clicks, undrawn frames), so they
# get one session per four cores.
voice_lanes=$((jobs / 4))
((voice_lanes >= 1)) || voice_lanes=1
step "voice tests (Chromium and the desktop program, media server)" env -C "$root/tests" node lanes.mjs --lanes "$voice_lanes" voice/
# Builds the Debian package and installs it on this machine for a moment (root or sudo needed). It
# packs the web client built above, like the sanitizer build.
step "Debian package" bash tests/package/test-package.sh -DVOSTRAL_WEB_DIST="$root/web/dist"

summary "ALL STEPS SUCCEEDED"
