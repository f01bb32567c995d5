#!/usr/bin/env bash
# Builds the program for the self-update tests into build-update-test/: its release feed is a
# local HTTPS server (https://localhost:47321/...), it trusts the test certificate authority file
# build-update-test/test-ca.pem (written by the test) besides the system's, verifies releases
# against the throwaway key of tests/fixtures/updater and records the package kind "deb".
# Release builds have none of this. Needs the web client built (scripts/build.sh).
# It is built with CMake's Release type (-O3), so the test run also shows that the program
# compiles warning-free at the optimisation level a distribution or a user's own build picks.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build-update-test"
pubkey="$(base64 -w0 "$root/tests/fixtures/updater/throwaway-test-key.pub")"
[[ -f "$root/web/dist/index.html" ]] || { echo "[build-update-test] web/dist is missing; run scripts/build.sh first" >&2; exit 1; }
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVOSTRAL_WERROR=ON \
  -DVOSTRAL_BUILD_TESTS=OFF -DVOSTRAL_BUILD_BENCH=OFF -DVOSTRAL_WEB_DIST="$root/web/dist" \
  -DVOSTRAL_BUNDLE_TYPE=deb \
  "-DVOSTRAL_UPDATER_ENDPOINT=https://localhost:47321/feed/{{current_version}}/{{bundle_type}}/latest.json" \
  "-DVOSTRAL_UPDATER_PUBKEY=$pubkey" \
  "-DVOSTRAL_UPDATER_CA_FILE=$build_dir/test-ca.pem"
cmake --build "$build_dir" --target vostral --parallel "$(nproc)"
echo "[build-update-test] $build_dir/host/shell/vostral"
