#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh, examines it, installs it on this machine
# with apt-get (which pulls its runtime dependencies), starts the installed program in a private
# headless session and checks its window and its recorded package kind, then removes the package.
#
#   bash tests/package/test-package.sh [CMAKE_OPTION...]
#
# Options are passed to scripts/package.sh (e.g. -DVOSTRAL_WEB_DIST=$PWD/web/dist to pack a web client
# that is built already).
# Needs root (or sudo) for apt-get, and a machine prepared by scripts/setup.sh. Exits non-zero on
# the first failure; the package is removed again on every way out once it was installed.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/package"
cd "$root"
started=$SECONDS

say() { printf '[test-package] %s\n' "$*"; }
fail() { printf '[test-package] FAIL: %s\n' "$*" >&2; exit 1; }
check() { # check DESCRIPTION COMMAND...
  local what="$1"
  shift
  "$@" || fail "$what"
  say "ok: $what"
}

sudo=()
if [[ $EUID -ne 0 ]]; then
  command -v sudo >/dev/null 2>&1 || fail "not root and sudo is missing"
  sudo=(sudo)
fi
apt_get() { "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get "$@"; }
installed() { [[ "$(dpkg-query -W -f='${db:Status-Abbrev}' vostral 2>/dev/null || true)" == ii* ]]; }
not_installed() { ! installed; }
lacks() { ! grep -q -- "$1" <<<"$2"; }
stripped() {
  local sections
  sections="$(readelf -S "$1")" || return 1
  ! grep -q -e '\.symtab' -e '\.debug_info' <<<"$sections"
}

for tool in dpkg-deb desktop-file-validate xdotool xprop identify readelf WebKitWebDriver node; do
  command -v "$tool" >/dev/null 2>&1 || fail "'$tool' is missing; run scripts/setup.sh first"
done

installed_by_us=0
work="$(mktemp -d "${TMPDIR:-/tmp}/vostral-package-test.XXXXXX")"
# shellcheck disable=SC2317  # called through the EXIT trap
cleanup() {
  local status=$?
  if [[ $installed_by_us == 1 ]] && installed; then
    say "removing the package after a failure"
    apt_get remove -y vostral >/dev/null 2>&1 || true
  fi
  rm -rf -- "$work"
  say "took $((SECONDS - started)) s"
  exit "$status"
}
trap cleanup EXIT

# --- Build --------------------------------------------------------------------------------------
say "building the package (scripts/package.sh)"
deb="$(bash scripts/package.sh "$@" | tail -n 1)"
[[ -f "$deb" ]] || fail "scripts/package.sh named no package file ($deb)"
say "package: ${deb#"$root"/}"
check "file name is vostral_1.12.2_amd64.deb" test "$(basename "$deb")" == vostral_1.12.2_amd64.deb

# --- Control fields -------------------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -I "$deb" | sed 's/^/    /'
check "Package: vostral" test "$(field Package)" == vostral
check "Version: 1.12.2" test "$(field Version)" == 1.12.2
check "Architecture: amd64" test "$(field Architecture)" == amd64
check "Maintainer" test "$(field Maintainer)" == "Vostral developers <dev@vostral.invalid>"
check "Section: net" test "$(field Section)" == net
check "Description is the one line" test "$(field Description)" == "Desktop client for self-hosted chat servers"
depends="$(field Depends)"
# The package names alone, one per alternative, between spaces.
depends_names=" $(sed 's/(.*)//; s/^ *//; s/ *$//' <<<"${depends//[,|]/$'\n'}" | tr '\n' ' ') "
for name in libwebkit2gtk-4.1-0 libgtk-3-0 libsecret-1-0 libsodium23 libsqlite3-0 xdg-utils; do
  check "Depends names $name" grep -q " $name " <<<"$depends_names"
done
check "Depends does not name the WebKit driver" lacks webkit2gtk-driver "$depends"
check "Recommends: gnome-keyring, fonts-noto-color-emoji" test "$(field Recommends)" == "gnome-keyring, fonts-noto-color-emoji"

# --- Contents -------------------------------------------------------------------------------------
contents="$(dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|')"
for path in /usr/bin/vostral /usr/share/applications/vostral.desktop \
  /usr/share/icons/hicolor/32x32/apps/vostral.png /usr/share/icons/hicolor/128x128/apps/vostral.png \
  /usr/share/icons/hicolor/256x256/apps/vostral.png /usr/share/doc/vostral/rnnoise/COPYING \
  /usr/lib/vostral/rtc-node.linux-x64-gnu.node /usr/lib/vostral/libvostral_napi_stubs.so \
  /usr/share/doc/vostral/livekit/NOTICE /usr/share/doc/vostral/livekit/package.json; do
  check "contains $path" grep -qx "$path" <<<"$contents"
done
unexpected="$(grep -v -x -e '/usr/' -e '/usr/bin/' -e '/usr/share/' -e '/usr/share/applications/' \
  -e '/usr/share/icons/' -e '/usr/share/icons/hicolor/' -e '/usr/share/icons/hicolor/[0-9x]*/' \
  -e '/usr/share/icons/hicolor/[0-9x]*/apps/' -e '/usr/bin/vostral' -e '/usr/share/applications/vostral.desktop' \
  -e '/usr/share/icons/hicolor/[0-9x]*/apps/vostral.png' -e '/usr/share/doc/' -e '/usr/share/doc/vostral/' \
  -e '/usr/share/doc/vostral/rnnoise/' -e '/usr/share/doc/vostral/rnnoise/COPYING' \
  -e '/usr/lib/' -e '/usr/lib/vostral/' -e '/usr/lib/vostral/rtc-node.linux-x64-gnu.node' \
  -e '/usr/lib/vostral/libvostral_napi_stubs.so' -e '/usr/share/doc/vostral/livekit/' \
  -e '/usr/share/doc/vostral/livekit/NOTICE' -e '/usr/share/doc/vostral/livekit/package.json' <<<"$contents" || true)"
check "contains nothing else" test -z "$unexpected"

dpkg-deb -x "$deb" "$work/tree"
check "the executable is stripped" stripped "$work/tree/usr/bin/vostral"
check "the executable is mode 0755" test "$(stat -c %a "$work/tree/usr/bin/vostral")" == 755
for icon in 32x32 128x128 256x256; do
  file="$work/tree/usr/share/icons/hicolor/$icon/apps/vostral.png"
  check "icon $icon is a ${icon} PNG" test "$(identify -format '%m %wx%h' "$file")" == "PNG $icon"
done

desktop="$work/tree/usr/share/applications/vostral.desktop"
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
check "Name=Vostral" test "$(entry Name)" == Vostral
check "Exec=vostral" test "$(entry Exec)" == vostral
check "Icon=vostral" test "$(entry Icon)" == vostral
check "Terminal=false" test "$(entry Terminal)" == false
check "Type=Application" test "$(entry Type)" == Application
check "Categories" test "$(entry Categories)" == "Network;InstantMessaging;Chat;"
check "Comment is set" test -n "$(entry Comment)"
wm_class="$(entry StartupWMClass)"
check "StartupWMClass is set" test -n "$wm_class"

# --- Install ---------------------------------------------------------------------------------------
if installed; then
  say "vostral $(dpkg-query -W -f='${Version}' vostral) is installed already (left from an earlier run?); removing it first"
  apt_get remove -y vostral
fi
say "apt-get install -y ./${deb#"$root"/}"
installed_by_us=1
apt_get install -y "./${deb#"$root"/}"
check "dpkg reports vostral 1.12.2 installed" test "$(dpkg-query -W -f='${db:Status-Abbrev} ${Version}' vostral)" == "ii  1.12.2"
check "vostral is on PATH as /usr/bin/vostral" test "$(command -v vostral)" == /usr/bin/vostral
check "/usr/share/applications/vostral.desktop exists" test -f /usr/share/applications/vostral.desktop
check "/usr/share/icons/hicolor/256x256/apps/vostral.png exists" test -f /usr/share/icons/hicolor/256x256/apps/vostral.png
# The room engine finds its library in ../lib/vostral/ from the executable's folder.
check "/usr/lib/vostral/rtc-node.linux-x64-gnu.node exists" test -f /usr/lib/vostral/rtc-node.linux-x64-gnu.node
check "/usr/lib/vostral/libvostral_napi_stubs.so exists" test -f /usr/lib/vostral/libvostral_napi_stubs.so

# --- Run ----------------------------------------------------------------------------------------------
say "starting /usr/bin/vostral in a headless session"
bash scripts/headless.sh bash "$here/window-check.sh" /usr/bin/vostral "$wm_class" ||
  fail "the installed program did not show its main window"
say "ok: the installed program shows its window \"Vostral\" (WM_CLASS matches StartupWMClass=$wm_class)"

say "asking the installed program for its package kind (plugin:app|bundle_type)"
bash scripts/headless.sh env VOSTRAL_BINARY=/usr/bin/vostral node "$here/bundle-type.mjs" "$work/bundle-type.json" ||
  fail "could not ask the installed program for its package kind"
answer="$(cat "$work/bundle-type.json")"
check "plugin:app|bundle_type answers \"deb\" (got $answer)" test "$answer" == '["ok","deb"]'

# --- Remove -------------------------------------------------------------------------------------------
say "apt-get remove -y vostral"
apt_get remove -y vostral
installed_by_us=0
check "the package is removed" not_installed
check "/usr/bin/vostral is gone" test ! -e /usr/bin/vostral
check "/usr/share/applications/vostral.desktop is gone" test ! -e /usr/share/applications/vostral.desktop

say "PASSED"
