#!/usr/bin/env bash
# Runs inside scripts/headless.sh: starts PROGRAM, waits for its main window (named "Vostral",
# 1200x800; the 420x260 splash of the same name may come first), checks the window's WM_CLASS
# against the desktop entry's StartupWMClass, then ends the program.
#
#   bash tests/package/window-check.sh PROGRAM EXPECTED_WM_CLASS
set -euo pipefail

program="$1"
want_class="$2"
say() { printf '[window-check] %s\n' "$*"; }
fail() { printf '[window-check] FAIL: %s\n' "$*" >&2; exit 1; }

log="$VOSTRAL_HEADLESS_DIR/program.log"
"$program" >"$log" 2>&1 &
pid=$!
stop_program() {
  if kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 40); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.25
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  wait "$pid" 2>/dev/null || true
}
trap stop_program EXIT

# Windows of the program whose title is exactly "Vostral", as "ID WIDTHxHEIGHT" lines. xdotool's
# name match is a case-insensitive pattern (it also finds GTK's hidden "vostral" leader window),
# so the exact title and the size are checked here.
vostral_windows() {
  local id
  for id in $(xdotool search --all --pid "$pid" --name '^Vostral$' 2>/dev/null || true); do
    [[ "$(xdotool getwindowname "$id" 2>/dev/null || true)" == Vostral ]] || continue
    local size
    size="$(xdotool getwindowgeometry "$id" 2>/dev/null | sed -n 's/^ *Geometry: *//p')"
    printf '%s %s\n' "$id" "$size"
  done
}

started=$SECONDS
seen_splash=0
main_id=""
while (( SECONDS - started < 30 )); do
  kill -0 "$pid" 2>/dev/null || { cat "$log" >&2; fail "the program exited early"; }
  while read -r id size; do
    [[ -n "$id" ]] || continue
    case "$size" in
      420x260) seen_splash=1 ;;
      1200x800) main_id="$id" ;;
    esac
  done < <(vostral_windows)
  [[ -n "$main_id" ]] && break
  sleep 0.2
done

if [[ -z "$main_id" ]]; then
  say "windows of the program:"
  vostral_windows >&2 || true
  cat "$log" >&2
  fail "no 1200x800 window named \"Vostral\" within 30 s"
fi
say "main window \"Vostral\" 1200x800 (id $main_id) after ~$((SECONDS - started)) s; splash seen first: $([[ $seen_splash == 1 ]] && echo yes || echo no)"

class="$(xprop -id "$main_id" WM_CLASS)"
say "$class"
[[ "$class" == *"\"$want_class\""* ]] || fail "WM_CLASS does not name \"$want_class\" (the desktop entry's StartupWMClass)"

stop_program
trap - EXIT
say "ok"
