#!/usr/bin/env bash
# Builds the LiveKit media server the voice tests run against, from the Go module proxy, and
# keeps the binary in build/media-server/. Nothing happens when the binary of the pinned version
# is already there.
#
#   bash scripts/build-media-server.sh        prints the binary's path on its last line
#
# Needs Go (1.23 or newer; GOTOOLCHAIN may fetch a newer toolchain from the module proxy).
# VOSTRAL_MEDIA_SERVER_VERSION overrides the pinned release.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '[media-server] %s\n' "$*" >&2; }
die() { printf '[media-server] error: %s\n' "$*" >&2; exit 1; }

version="${VOSTRAL_MEDIA_SERVER_VERSION:-v1.9.11}"
work="$root/build/media-server"
binary="$work/livekit-server-$version"

if [[ -x "$binary" ]]; then
  say "livekit-server $version is built: ${binary#"$root"/}"
  printf '%s\n' "$binary"
  exit 0
fi

command -v go >/dev/null 2>&1 || die "go is missing: install Go 1.23 or newer (https://go.dev/dl/)"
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
say "built in $((SECONDS - started)) s: ${binary#"$root"/}"
printf '%s\n' "$binary"
