#!/usr/bin/env bash
# Runs a command inside a private desktop session: its own D-Bus session bus, an Xvfb display
# (1280x900, 24 bits), an unlocked Secret Service (gnome-keyring), a fresh HOME and XDG folders,
# and an xdg-open stub that records what would have been opened instead of opening it.
#
#   bash scripts/headless.sh COMMAND [ARGS...]
#
# The exit code is the command's. Inside the command:
#   HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR   fresh, per run
#   VOSTRAL_HEADLESS_DIR   the run's temporary folder (removed afterwards unless VOSTRAL_HEADLESS_KEEP=1)
#   VOSTRAL_XDG_OPEN_LOG   file that the xdg-open stub appends its arguments to, one per line
#                          (default: $HOME/xdg-open.log of the fresh HOME)
#   DISPLAY                the Xvfb display; WAYLAND_DISPLAY is unset so GTK uses X11
#   PULSE_SERVER           the run's own PulseAudio daemon (unix socket in the run folder), when the
#                          pulseaudio program is installed; unset otherwise. Its default sink is the
#                          null sink `vostral_speakers` (its monitor `vostral_speakers.monitor` is
#                          what was played); its default source `vostral_microphone` gives what is
#                          played into the null sink `vostral_mic_feed`. Daemon log: pulse/daemon.log
set -euo pipefail

if [[ $# -eq 0 ]]; then
  echo "usage: $0 COMMAND [ARGS...]" >&2
  exit 2
fi

for tool in dbus-run-session xvfb-run xauth gnome-keyring-daemon; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "headless: '$tool' is missing; run scripts/setup.sh first" >&2
    exit 127
  fi
done

run_dir="$(mktemp -d "${TMPDIR:-/tmp}/vostral-headless.XXXXXX")"
pulse_pid=""
# shellcheck disable=SC2317  # called through the EXIT trap
cleanup() {
  if [[ -n "$pulse_pid" ]]; then
    kill "$pulse_pid" 2>/dev/null || true
    wait "$pulse_pid" 2>/dev/null || true
  fi
  if [[ "${VOSTRAL_HEADLESS_KEEP:-0}" == 1 ]]; then
    echo "headless: kept the run folder $run_dir" >&2
    return 0
  fi
  # Services that the session bus started (the document portal mounts $XDG_RUNTIME_DIR/doc) end
  # a moment after the bus does; wait for them before removing the folder.
  local attempt
  for attempt in $(seq 1 40); do
    if rm -rf -- "$run_dir" 2>/dev/null; then
      return 0
    fi
    if [[ $attempt -eq 20 ]] && mountpoint -q "$run_dir/runtime/doc" 2>/dev/null; then
      fusermount3 -u -z "$run_dir/runtime/doc" 2>/dev/null || fusermount -u -z "$run_dir/runtime/doc" 2>/dev/null || true
    fi
    sleep 0.25
  done
  echo "headless: could not remove $run_dir" >&2
  return 0
}
trap cleanup EXIT

mkdir -p "$run_dir/home" "$run_dir/data" "$run_dir/config" "$run_dir/cache" "$run_dir/runtime" "$run_dir/bin"
chmod 0700 "$run_dir/home" "$run_dir/runtime"

# The stub is found before the real xdg-open because its folder comes first on PATH.
cat >"$run_dir/bin/xdg-open" <<'STUB'
#!/bin/sh
log="${VOSTRAL_XDG_OPEN_LOG:-$HOME/xdg-open.log}"
for arg in "$@"; do
  printf '%s\n' "$arg" >>"$log"
done
exit 0
STUB
chmod 0755 "$run_dir/bin/xdg-open"

export VOSTRAL_HEADLESS_DIR="$run_dir"
export HOME="$run_dir/home"
export XDG_DATA_HOME="$run_dir/data"
export XDG_CONFIG_HOME="$run_dir/config"
export XDG_CACHE_HOME="$run_dir/cache"
export XDG_RUNTIME_DIR="$run_dir/runtime"
export VOSTRAL_XDG_OPEN_LOG="${VOSTRAL_XDG_OPEN_LOG:-$HOME/xdg-open.log}"
export PATH="$run_dir/bin:$PATH"
# No accessibility bus in this session; GTK would otherwise warn on every start.
export NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK PULSE_SERVER

# The run's own sound server, so that nothing plays on (or records from) the machine's real one.
# No real-time or raised priority: the daemon serves null devices only. Root (CI) may run it
# because it is not the system-wide mode and keeps every path in the run folder.
if command -v pulseaudio >/dev/null 2>&1; then
  mkdir -p "$run_dir/pulse/runtime" "$run_dir/pulse/state"
  chmod 0700 "$run_dir/pulse/runtime"
  cat >"$run_dir/pulse/default.pa" <<PULSE
load-module module-native-protocol-unix auth-anonymous=1 socket=$run_dir/pulse/native
load-module module-null-sink sink_name=vostral_speakers rate=48000 channels=2
load-module module-null-sink sink_name=vostral_mic_feed rate=48000 channels=1
load-module module-remap-source master=vostral_mic_feed.monitor source_name=vostral_microphone channels=1
set-default-sink vostral_speakers
set-default-source vostral_microphone
PULSE
  PULSE_RUNTIME_PATH="$run_dir/pulse/runtime" PULSE_STATE_PATH="$run_dir/pulse/state" \
    pulseaudio --daemonize=no --system=no -n -F "$run_dir/pulse/default.pa" --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no --high-priority=no --realtime=no \
    --log-target="file:$run_dir/pulse/daemon.log" </dev/null >/dev/null 2>&1 &
  pulse_pid=$!
  export PULSE_SERVER="unix:$run_dir/pulse/native"
  for attempt in $(seq 1 100); do
    if [[ -S "$run_dir/pulse/native" ]] && pactl info >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$pulse_pid" 2>/dev/null || [[ $attempt -eq 100 ]]; then
      echo "headless: the PulseAudio daemon did not start (see $run_dir/pulse/daemon.log); no sound server" >&2
      kill "$pulse_pid" 2>/dev/null || true
      pulse_pid=""
      unset PULSE_SERVER
      break
    fi
    sleep 0.1
  done
fi

# Runs inside the session bus and the display: starts the Secret Service, then the command.
# shellcheck disable=SC2016  # expanded by the inner shell
inner='
set -euo pipefail
# The newline is the (empty) login password; without it no login keyring is created and every
# store fails. The daemon prints the variables its clients need (it may print none).
# Services that the bus starts on demand (portals, the keyring) need the display too.
dbus-update-activation-environment DISPLAY XAUTHORITY HOME XDG_DATA_HOME XDG_CONFIG_HOME \
  XDG_CACHE_HOME XDG_RUNTIME_DIR PATH NO_AT_BRIDGE 2>/dev/null || true
keyring_env="$(echo "" | gnome-keyring-daemon --daemonize --unlock --components=secrets)"
while IFS= read -r line; do
  if [[ "$line" == [A-Za-z_]*=* ]]; then
    export "${line?}"
  fi
done <<<"$keyring_env"
status=0
"$@" || status=$?
if [[ -n "${GNOME_KEYRING_PID:-}" ]]; then
  kill "$GNOME_KEYRING_PID" 2>/dev/null || true
fi
exit "$status"
'

status=0
dbus-run-session -- xvfb-run -a -s "-screen 0 1280x900x24" bash -c "$inner" vostral-headless "$@" || status=$?
exit "$status"
