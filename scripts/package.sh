#!/usr/bin/env bash
# Builds the Debian package of Vostral (CPack, DEB generator) in its own build folder build-deb/:
# a release build with debug information that records the package kind "deb" in the executable,
# without tests and benchmarks. The installed executable is stripped.
#
#   bash scripts/package.sh      -> build-deb/vostral_<version>_amd64.deb
#
# Expects a machine prepared by scripts/setup.sh. The last line of the output is the package's path.
# Extra arguments are passed to the CMake configure step.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$root/build-deb"
say() { printf '[package] %s\n' "$*" >&2; }
die() { printf '[package] error: %s\n' "$*" >&2; exit 1; }

# dpkg-shlibdeps computes the shared-library dependencies; dpkg-deb writes the archive.
for tool in cmake ninja cpack dpkg-shlibdeps dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || die "'$tool' is missing; run scripts/setup.sh first (dpkg-dev)"
done
[[ "$(dpkg --print-architecture)" == amd64 ]] || die "the package is built for amd64 only; this machine is $(dpkg --print-architecture)"

# A folder configured with another generator cannot be reused by Ninja.
cache="$build_dir/CMakeCache.txt"
if [[ -f "$cache" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$cache"; then
  say "${build_dir#"$root"/}/ was configured with another generator; starting it afresh"
  rm -rf -- "$build_dir"
fi

say "cmake configure (${build_dir#"$root"/}/)"
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVOSTRAL_WERROR=ON \
  -DVOSTRAL_BUNDLE_TYPE=deb -DVOSTRAL_BUILD_SHELL=ON -DVOSTRAL_BUILD_TESTS=OFF -DVOSTRAL_BUILD_BENCH=OFF \
  -DVOSTRAL_SANITIZE=OFF -DVOSTRAL_FUZZ=OFF "$@" >&2
say "cmake build ($(nproc) jobs)"
cmake --build "$build_dir" --parallel "$(nproc)" >&2

# Packages of earlier runs (another version) must not be mistaken for this one.
rm -f -- "$build_dir"/vostral_*.deb
say "cpack -G DEB"
(cd "$build_dir" && cpack -G DEB -C RelWithDebInfo) >&2

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$cache")"
deb="$build_dir/vostral_${version}_amd64.deb"
[[ -f "$deb" ]] || die "cpack did not write $deb"
say "done: ${deb#"$root"/} ($(du -h "$deb" | cut -f1))"
printf '%s\n' "$deb"
