#!/usr/bin/env bash
# Fetches LiveKit's prebuilt room library and its protocol description from the npm registry into
# a build folder, each tarball checked against the sha512 integrity pinned below.
#
#   bash scripts/fetch-livekit-ffi.sh DEST
#
# DEST gets an ordinary node_modules layout, so the protocol modules find their runtime:
#   DEST/node_modules/@livekit/rtc-ffi-bindings/proto/*_pb.js        protocol (protobuf-es)
#   DEST/node_modules/@livekit/rtc-ffi-bindings-linux-x64-gnu/rtc-node.linux-x64-gnu.node
#                                                                     the library (livekit_ffi_*)
#   DEST/node_modules/@bufbuild/protobuf                               protobuf-es runtime, only
#                                                                     read by the build
# Tarballs are kept in $VOSTRAL_CACHE_DIR (default ~/.cache/vostral/npm) so a rebuilt tree does
# not download them again; a cached file is used only while its integrity still matches. Nothing
# here is ever committed. Runs again cheaply: a package already unpacked from the same pinned
# tarball is left alone.
set -euo pipefail

say() { printf '[livekit-ffi] %s\n' "$*"; }
die() { printf '[livekit-ffi] error: %s\n' "$*" >&2; exit 1; }

[[ $# -eq 1 ]] || die "usage: fetch-livekit-ffi.sh DEST"
dest="$1"
registry="${VOSTRAL_NPM_REGISTRY:-https://registry.npmjs.org}"
cache="${VOSTRAL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vostral}/npm"

# name|version|tarball file name|integrity (npm's dist.integrity of that version)
packages=(
  "@livekit/rtc-ffi-bindings|0.12.75|rtc-ffi-bindings-0.12.75.tgz|sha512-MeYEquoLzeAvP6lMQa6TEauUVr8UPdvy3u7aWoxzKeQPV+3W1zSzBu+MR1uftvyQsrPaRyiUNMaY4Rrgxy/nsQ=="
  "@livekit/rtc-ffi-bindings-linux-x64-gnu|0.12.75|rtc-ffi-bindings-linux-x64-gnu-0.12.75.tgz|sha512-6KAzj7vUQ87bOq7HT0XCx892iCZCjZ22NCZ1b5Ymwwc8dzUQRW/mS2WCoQlnFttDZdeCsPOdhrZJIuwy8ZGdng=="
  "@bufbuild/protobuf|1.10.1|protobuf-1.10.1.tgz|sha512-wJ8ReQbHxsAfXhrf9ixl0aYbZorRuOWpBNzm8pL8ftmSxQx/wnJD5Eg861NwJU/czy2VXFIebCeZnZrI9rktIQ=="
)

integrity_of() {
  printf 'sha512-%s' "$(openssl dgst -sha512 -binary "$1" | base64 -w0)"
}

command -v curl >/dev/null 2>&1 || die "curl is missing"
command -v openssl >/dev/null 2>&1 || die "openssl is missing"
mkdir -p "$cache" "$dest/node_modules"

for entry in "${packages[@]}"; do
  IFS='|' read -r name version file integrity <<<"$entry"
  target="$dest/node_modules/$name"
  stamp="$target/.vostral-integrity"
  if [[ -f "$stamp" && "$(cat "$stamp")" == "$integrity" ]]; then
    continue
  fi

  tarball="$cache/${name//\//+}-$version.tgz"
  if [[ ! -f "$tarball" || "$(integrity_of "$tarball")" != "$integrity" ]]; then
    say "downloading $name@$version"
    partial="$tarball.partial.$$"
    curl --fail --silent --show-error --location --retry 3 --output "$partial" \
      "$registry/$name/-/$file" || { rm -f -- "$partial"; die "download of $name@$version failed"; }
    got="$(integrity_of "$partial")"
    if [[ "$got" != "$integrity" ]]; then
      rm -f -- "$partial"
      die "$name@$version does not match its pinned integrity (got $got)"
    fi
    mv -f -- "$partial" "$tarball"
  fi

  say "unpacking $name@$version"
  rm -rf -- "$target"
  mkdir -p "$target"
  # npm tarballs hold one top folder, "package/".
  tar -xzf "$tarball" -C "$target" --strip-components=1 --no-same-owner
  printf '%s\n' "$integrity" >"$stamp"
done
