#!/usr/bin/env bash
# Builds the libFuzzer targets of the key, envelope and updater code with clang (AddressSanitizer
# and UBSan on) in build-fuzz/ and runs each for a fixed time from a freshly written seed corpus.
# Fails when any fuzzer finds a crash, a leak, a sanitizer fault or a broken property.
#
#   bash scripts/fuzz.sh                          -> 60 seconds per fuzzer
#   VOSTRAL_FUZZ_SECONDS=600 bash scripts/fuzz.sh -> longer runs
#
# Fuzzers: base64 (decoder and encoders, UTF-8 check), pkcs8 (key reader and signing-key load),
# envelope (opening direct messages under a fixed key), release (the updater's feed reader,
# version order, address placeholders), minisign (signature and key texts, verification under a
# fixed key).
#   build-fuzz/fuzz-corpus/<fuzzer>/   what each fuzzer found interesting; kept between runs
#   build-fuzz/fuzz-seeds/<fuzzer>/    valid keys, envelopes, feeds and signatures, rewritten on every run
#   build-fuzz/fuzz-findings/<fuzzer>/ the input of a failure (reproduce: <binary> <that file>)
#   build-fuzz/fuzz-logs/<fuzzer>.log  the fuzzer's output
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build-fuzz"
seconds="${VOSTRAL_FUZZ_SECONDS:-60}"
say() { printf '[fuzz] %s\n' "$*"; }
die() { printf '[fuzz] error: %s\n' "$*" >&2; exit 1; }

[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || die "VOSTRAL_FUZZ_SECONDS must be a positive whole number, not '$seconds'"
for tool in clang clang++ cmake ninja; do
  command -v "$tool" >/dev/null 2>&1 || die "'$tool' is missing; run scripts/setup.sh first"
done

# A folder configured with another generator or compiler cannot be reused.
cache="$build_dir/CMakeCache.txt"
if [[ -f "$cache" ]]; then
  if ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache" ||
     ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++' "$cache"; then
    say "build-fuzz/ was configured differently; starting it afresh"
    rm -rf -- "$build_dir"
  fi
fi

say "cmake configure (clang, fuzzers only)"
CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTRAL_WERROR=ON \
  -DVOSTRAL_FUZZ=ON -DVOSTRAL_BUILD_SHELL=OFF -DVOSTRAL_BUILD_BENCH=OFF -DVOSTRAL_BUILD_TESTS=OFF
say "cmake build"
cmake --build "$build_dir" --target vostral_fuzzers --parallel "$(nproc)"

bin_dir="$build_dir/fuzz"
seeds="$build_dir/fuzz-seeds"
rm -rf -- "$seeds"
"$bin_dir/vostral_fuzz_seeds" "$seeds"
"$bin_dir/vostral_fuzz_updater_seeds" "$seeds"

# Leaks count as failures; UBSan stops at its first finding with a stack.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# One fuzzer per core at a time: each is single-threaded and runs for its fixed time.
run_fuzzer() {
  local name="$1"
  local corpus="$build_dir/fuzz-corpus/$name"
  local findings="$build_dir/fuzz-findings/$name"
  local log="$build_dir/fuzz-logs/$name.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  say "$name: ${seconds} s"
  local status=0
  "$bin_dir/vostral_fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "$seeds/$name" >"$log" 2>&1 || status=$?
  if [[ $status -ne 0 ]]; then
    tail -n 40 "$log" >&2
    say "$name: FAILED (exit $status); input in ${findings#"$root"/}/, log in ${log#"$root"/}"
    return 1
  fi
  say "$name: $(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs, no findings"
}

failed=()
declare -A running=()
wait_for_one() {
  local finished status=0
  wait -n -p finished "${!running[@]}" || status=$?
  [[ $status -eq 0 ]] || failed+=("${running[$finished]}")
  unset "running[$finished]"
}
for name in base64 pkcs8 envelope release minisign; do
  while [[ ${#running[@]} -ge $(nproc) ]]; do wait_for_one; done
  run_fuzzer "$name" &
  running[$!]="$name"
done
while [[ ${#running[@]} -gt 0 ]]; do wait_for_one; done

if [[ ${#failed[@]} -ne 0 ]]; then
  die "failing fuzzers: ${failed[*]}"
fi
say "done"
