#!/usr/bin/env bash
# Builds the LiveKit media server the voice tests run against, from the Go module proxy, and
# keeps the binary in build/media-server/ and, by version, in $VOSTRAL_CACHE_DIR/media-server/
# (default ~/.cache/vostral), where another checkout on the machine finds it. Nothing is built
# when the binary of the pinned version is in either place.
#
#   bash scripts/build-media-server.sh        prints the binary's path on its last line
#
# Uses the installed Go when it is 1.24 or newer (the server's go.mod asks for 1.24); otherwise
# it fetches Go 1.24.6 once from the Go module proxy's toolchain module into
# $VOSTRAL_CACHE_DIR/go-toolchain/, checked against the SHA-256 pinned below.
# VOSTRAL_MEDIA_SERVER_VERSION overrides the pinned release.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '[media-server] %s\n' "$*" >&2; }
die() { printf '[media-server] error: %s\n' "$*" >&2; exit 1; }

version="${VOSTRAL_MEDIA_SERVER_VERSION:-v1.9.11}"
work="$root/build/media-server"
binary="$work/livekit-server-$version"

cache="${VOSTRAL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vostral}"
cached="$cache/media-server/livekit-server-$version"

if [[ -x "$binary" ]]; then
  say "livekit-server $version is built: ${binary#"$root"/}"
  printf '%s\n' "$binary"
  exit 0
fi
if [[ -x "$cached" ]]; then
  mkdir -p "$work"
  cp -- "$cached" "$binary.partial.$$"
  mv -f -- "$binary.partial.$$" "$binary"
  say "livekit-server $version from $cached: ${binary#"$root"/}"
  printf '%s\n' "$binary"
  exit 0
fi

toolchain_version="go1.24.6"
toolchain_sha256="e7f0fd16d1b06c716162a0938744bb7ebf7edbc3248d42432271a1b5c1fde1ce"

# True when `go` on PATH is Go 1.24 or newer.
installed_go_is_recent() {
  command -v go >/dev/null 2>&1 || return 1
  local version minor
  version="$(go env GOVERSION 2>/dev/null)" || return 1
  [[ "$version" =~ ^go1\.([0-9]+) ]] || return 1
  minor="${BASH_REMATCH[1]}"
  ((minor >= 24))
}

if ! installed_go_is_recent; then
  toolchains="$cache/go-toolchain"
  goroot="$toolchains/golang.org/toolchain@v0.0.1-$toolchain_version.linux-amd64"
  if [[ ! -x "$goroot/bin/go" ]]; then
    command -v curl >/dev/null 2>&1 || die "curl is missing; run scripts/setup.sh first"
    command -v unzip >/dev/null 2>&1 || die "unzip is missing; run scripts/setup.sh first"
    say "no Go 1.24 or newer here: fetching $toolchain_version from the Go module proxy"
    mkdir -p "$toolchains"
    archive="$toolchains/$toolchain_version.zip.partial.$$"
    curl --fail --silent --show-error --location --retry 3 --output "$archive" \
      "${GOPROXY_TOOLCHAIN_BASE:-https://proxy.golang.org}/golang.org/toolchain/@v/v0.0.1-$toolchain_version.linux-amd64.zip" ||
      { rm -f -- "$archive"; die "download of $toolchain_version failed"; }
    got="$(sha256sum "$archive" | cut -d' ' -f1)"
    if [[ "$got" != "$toolchain_sha256" ]]; then
      rm -f -- "$archive"
      die "$toolchain_version does not match its pinned SHA-256 (got $got)"
    fi
    rm -rf -- "$goroot"
    unzip -q "$archive" -d "$toolchains"
    rm -f -- "$archive"
    chmod +x "$goroot/bin/"* "$goroot/pkg/tool/"*/* 2>/dev/null || true
  fi
  export PATH="$goroot/bin:$PATH" GOROOT="$goroot" GOTOOLCHAIN=local
fi
mkdir -p "$work"
say "building livekit-server $version with $(go version | cut -d' ' -f3) (first build takes minutes)"
started=$SECONDS
# The server's go.mod carries replace directives, so `go install pkg@version` refuses it: fetch
# the module's source through the proxy and build it as the main module from a writable copy.
dir="$(go mod download -json "github.com/livekit/livekit-server@$version" |
  sed -n 's/^[[:space:]]*"Dir": "\(.*\)",$/\1/p')"
[[ -n "$dir" && -d "$dir" ]] || die "could not fetch github.com/livekit/livekit-server@$version"
source="$work/source-$version"
rm -rf "$source"
cp -r "$dir" "$source"
chmod -R u+w "$source"
(cd "$source" && CGO_ENABLED=0 go build -trimpath -o "$binary.partial" ./cmd/server)
mv "$binary.partial" "$binary"
rm -rf "$source"
mkdir -p "$(dirname "$cached")"
cp -- "$binary" "$cached.partial.$$"
mv -f -- "$cached.partial.$$" "$cached"
say "built in $((SECONDS - started)) s: ${binary#"$root"/}"
printf '%s\n' "$binary"
