#!/usr/bin/env bash
# Sets up the machine, builds Vostral and starts it.
#
#   bash scripts/start.sh [PROGRAM ARGUMENTS...]
#
# With no display (DISPLAY and WAYLAND_DISPLAY both empty) the program runs on a virtual Xvfb
# display, where it works but cannot be seen; without a D-Bus session bus it gets a private one.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '[start] %s\n' "$*"; }

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"

program="$root/build/host/shell/vostral"
if [[ ! -x "$program" ]]; then
  say "error: $program was not built" >&2
  exit 1
fi

launch=("$program" "$@")
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  say "no display (DISPLAY and WAYLAND_DISPLAY are empty): running on a virtual Xvfb display;"
  say "the windows exist but cannot be seen. Stop the program with Ctrl+C."
  launch=(xvfb-run -a -s "-screen 0 1280x900x24" "${launch[@]}")
fi
if [[ -z "${DBUS_SESSION_BUS_ADDRESS:-}" && ! -S "${XDG_RUNTIME_DIR:-/run/user/$(id -u)}/bus" ]]; then
  say "no D-Bus session bus: starting a private one (no Secret Service runs on it, so the"
  say "credential store is unavailable; scripts/headless.sh gives a complete throw-away session)"
  launch=(dbus-run-session -- "${launch[@]}")
fi

say "starting ${launch[*]}"
exec "${launch[@]}"
