#!/usr/bin/env bash
# Prepares a Debian 12 machine for building and testing Vostral. Safe to run again: it skips the
# package step when every package is installed, and reinstalls a Node project's packages only
# when its lock file changed since the last install.
#
#   bash scripts/setup.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '[setup] %s\n' "$*"; }
die() { printf '[setup] error: %s\n' "$*" >&2; exit 1; }

# Debian packages the build, the tests and the headless session need. Node.js and npm are not
# among them: they come with the machine image (Debian's nodejs is too old for the web build).
packages=(
  build-essential cmake ninja-build ccache pkg-config git ca-certificates
  libwebkit2gtk-4.1-dev webkit2gtk-driver libgtk-3-dev
  libsecret-1-dev libsodium-dev brotli libbrotli-dev nlohmann-json3-dev libcurl4-openssl-dev
  gperf libgtest-dev libgmock-dev googletest libbenchmark-dev libsqlite3-dev
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools xdg-utils
  minisign imagemagick x11-utils xdotool openbox python3-gi gir1.2-glib-2.0 iproute2 fonts-dejavu-core
  clang libclang-rt-14-dev
  # the denoiser's WebAssembly build (C library, compiler runtime, linker); test speech and noise
  wasi-libc libclang-rt-14-dev-wasm32 lld-14 espeak-ng sox
  # reading the device-sync QR code off the window
  zbar-tools
  # colour emoji in the web view (the package recommends it; without it emoji are empty boxes)
  fonts-noto-color-emoji
  dpkg-dev desktop-file-utils
  # screen sharing: capture of the X11 screen and the JPEG frames shown in the page
  libxcb1-dev libxcb-shm0-dev libx11-dev libturbojpeg0-dev
  # the voice tests: a browser with WebRTC and its WebDriver
  chromium chromium-driver
  # the media server's build when no recent Go is installed (toolchain zip from the module proxy)
  unzip
  # remote voice audio through the sound server; the headless session's own PulseAudio daemon
  libpulse-dev pulseaudio pulseaudio-utils
  # the host's room engine: fetching LiveKit's room library, its protocol compiled for C++
  curl openssl protobuf-compiler libprotobuf-dev
)

# --- Debian packages ------------------------------------------------------------------------
missing=()
for package in "${packages[@]}"; do
  status="$(dpkg-query -W -f='${db:Status-Abbrev}' "$package" 2>/dev/null || true)"
  if [[ "$status" != ii* ]]; then
    missing+=("$package")
  fi
done

if [[ ${#missing[@]} -eq 0 ]]; then
  say "all ${#packages[@]} Debian packages are installed; skipping apt-get"
else
  sudo=()
  if [[ $EUID -ne 0 ]]; then
    command -v sudo >/dev/null 2>&1 || die "not root and sudo is missing; run this as root"
    sudo=(sudo)
  fi
  say "missing Debian packages: ${missing[*]}"
  say "apt-get update"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update
  say "apt-get install -y --no-install-recommends (${#packages[@]} packages)"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
fi

# --- Node.js ----------------------------------------------------------------------------------
command -v node >/dev/null 2>&1 ||
  die "node is missing: Node.js 20.19 or newer (with npm) must be on PATH; Debian's nodejs package is too old"
command -v npm >/dev/null 2>&1 || die "npm is missing: it comes with Node.js; put it on PATH"
node_version="$(node -p 'process.versions.node')"
IFS=. read -r node_major node_minor _ <<<"$node_version"
if (( node_major < 20 || (node_major == 20 && node_minor < 19) )); then
  die "Node.js $node_version is too old: the web build needs 20.19 or newer"
fi
say "node $node_version, npm $(npm --version)"

# --- Node projects ----------------------------------------------------------------------------
# A stamp inside node_modules records the hash of the lock (and package.json) it was installed
# from; a missing or different stamp means `npm ci`.
install_node_project() {
  local dir="$1"
  local stamp="$dir/node_modules/.vostral-install-stamp"
  [[ -f "$dir/package-lock.json" ]] || die "$dir/package-lock.json is missing"
  local want
  want="$(cat "$dir/package-lock.json" "$dir/package.json" | sha256sum | cut -d' ' -f1)"
  if [[ -d "$dir/node_modules" && -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then
    say "${dir#"$root"/}: node_modules matches package-lock.json; skipping npm ci"
    return 0
  fi
  say "${dir#"$root"/}: npm ci"
  (cd "$dir" && npm ci --no-audit --no-fund)
  mkdir -p "$dir/node_modules"
  printf '%s\n' "$want" >"$stamp"
}

install_node_project "$root/web"
install_node_project "$root/tests"

say "done"
