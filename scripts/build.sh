#!/usr/bin/env bash
# Configures and builds Vostral with CMake and Ninja (release build with debug information).
#
#   bash scripts/build.sh                    -> build/
#   VOSTRAL_SANITIZE=1 bash scripts/build.sh -> build-asan/: AddressSanitizer and UBSan, core
#                                               library and its tests only (no shell, no benchmarks)
# Extra arguments are passed to the CMake configure step (e.g. -DVOSTRAL_BUILD_BENCH=OFF).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '[build] %s\n' "$*"; }

if [[ "${VOSTRAL_SANITIZE:-0}" == 1 ]]; then
  build_dir="$root/build-asan"
  # -Og with line tables only gives the sanitizers exact reports and readable stack traces, and
  # compiles in well under half the time of -O2 with full debug information (and a third less
  # than -O1, whose extra passes run over all the instrumentation).
  options=(-DVOSTRAL_SANITIZE=ON -DVOSTRAL_BUILD_SHELL=OFF -DVOSTRAL_BUILD_BENCH=OFF
    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-Og -g1 -DNDEBUG")
  say "sanitizer build in ${build_dir#"$root"/}/"
else
  build_dir="$root/build"
  options=()
  say "build in ${build_dir#"$root"/}/"
fi

# A folder configured with another generator cannot be reused by Ninja.
cache="$build_dir/CMakeCache.txt"
if [[ -f "$cache" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; then
  say "${build_dir#"$root"/}/ was configured with another generator; starting it afresh"
  rm -rf -- "$build_dir"
fi

say "cmake configure"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTRAL_WERROR=ON "${options[@]}" "$@"
say "cmake build ($(nproc) jobs)"
cmake --build "$build_dir" --parallel "$(nproc)"
say "done: ${build_dir#"$root"/}/"
