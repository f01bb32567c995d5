#!/usr/bin/env bash
# Builds the noise suppressor: RNNoise with our block wrapper (denoiser/), as the WebAssembly
# module that the web client ships and as native programs for the tests and benchmarks.
#
#   bash scripts/build-denoiser.sh
#
# RNNoise (BSD-3-Clause) is not kept in this repository: Debian ships its C sources inside the
# obs-studio source package (plugins/obs-filters/rnnoise/), which this script downloads with apt
# from Debian's own archive on first use (a private apt configuration under build/denoiser/, so
# neither root nor a change to the machine's sources is needed) and keeps in build/denoiser/.
#
# Writes:
#   web/public/wasm/audio-native.wasm          the module, copied into the web client's build
#   build/denoiser/audio-native-identity.wasm  the wrapper around an identity stand-in, with the
#                                              wrapper's test hooks exported (tests only)
#   build/denoiser/audio-native-probed.wasm    the module with the test hooks and a probe of its
#                                              allocations (tests only)
#   build/denoiser/denoise_stream              native build of the module's sources
#   build/denoiser/denoise_stream_identity     native wrapper around the identity stand-in, with
#                                              AddressSanitizer and UBSan (tests only)
# Nothing is rebuilt while the inputs are unchanged.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
say() { printf '[denoiser] %s\n' "$*"; }
die() { printf '[denoiser] error: %s\n' "$*" >&2; exit 1; }

work="$root/build/denoiser"
module_out="$root/web/public/wasm/audio-native.wasm"
source_dir="$work/source/rnnoise"
mkdir -p "$work"

# --- RNNoise sources from Debian --------------------------------------------------------------
fetch_sources() {
  local codename mirror apt_dir
  # shellcheck disable=SC1091
  codename="$(. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}")"
  [[ -n "$codename" ]] || die "cannot tell the Debian release from /etc/os-release"
  mirror="${VOSTRAL_DEBIAN_MIRROR:-http://deb.debian.org/debian}"
  apt_dir="$work/apt"
  rm -rf -- "$apt_dir" "$work/download" "$work/source"
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$work/download"
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
    "$mirror" "$codename" >"$apt_dir/sources.list"
  local apt_options=(
    -o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/none"
    -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o Debug::NoLocking=1
    -o APT::Sandbox::User="$(id -un)" -qq
  )
  say "downloading the obs-studio source package ($codename) for its RNNoise sources"
  apt-get "${apt_options[@]}" update || die "apt-get update of the source index failed"
  (cd "$work/download" && apt-get "${apt_options[@]}" source --download-only obs-studio) ||
    die "apt-get source obs-studio failed"
  local dsc
  dsc="$(find "$work/download" -maxdepth 1 -name 'obs-studio_*.dsc' | head -n 1)"
  [[ -n "$dsc" ]] || die "no obs-studio .dsc was downloaded"
  # The whole package is unpacked with Debian's patches applied, then only RNNoise is kept.
  dpkg-source --no-check -x "$dsc" "$work/download/unpacked" >/dev/null
  local rnnoise="$work/download/unpacked/plugins/obs-filters/rnnoise"
  [[ -f "$rnnoise/src/denoise.c" && -f "$rnnoise/COPYING" ]] || die "the source package holds no RNNoise"
  mkdir -p "$work/source"
  cp -a "$rnnoise" "$source_dir"
  basename "$dsc" .dsc >"$source_dir/.debian-source"
  rm -rf -- "$work/download" "$apt_dir"
}

if [[ ! -f "$source_dir/.debian-source" ]]; then
  fetch_sources
fi
say "RNNoise from $(cat "$source_dir/.debian-source")"

# --- Build ------------------------------------------------------------------------------------
rnnoise_sources=()
for file in denoise.c kiss_fft.c pitch.c celt_lpc.c rnn.c rnn_data.c; do
  rnnoise_sources+=("$source_dir/src/$file")
done
wrapper=("$root/denoiser/audio_native.c")
identity=("$root/denoiser/testing/identity_denoiser.c")
probe=("$root/denoiser/testing/allocation_probe.c")
stream_tool=("$root/denoiser/tools/denoise_stream.c")

stamp_file="$work/inputs.sha256"
want="$(
  {
    cat "${BASH_SOURCE[0]}" "$source_dir/.debian-source"
    find "$root/denoiser" -type f \( -name '*.c' -o -name '*.h' \) -print0 | sort -z | xargs -0 cat
    clang --version
  } | sha256sum | cut -d' ' -f1
)"
outputs=("$module_out" "$work/audio-native-identity.wasm" "$work/audio-native-probed.wasm" "$work/denoise_stream"
  "$work/denoise_stream_identity")
up_to_date=1
for output in "${outputs[@]}"; do
  [[ -f "$output" ]] || up_to_date=0
done
if [[ $up_to_date == 1 && -f "$stamp_file" && "$(cat "$stamp_file")" == "$want" ]]; then
  say "up to date"
  exit 0
fi

# Both builds compute the same floats: no fused multiply-add anywhere, so the module's output is
# bit for bit the native build's.
common=(-O2 -ffp-contract=off -DCOMPILE_OPUS -I"$source_dir/include" -I"$source_dir/src")
own_warnings=(-Wall -Wextra -Werror)
# RNNoise's own sources are compiled as Debian ships them, their warnings unread.
third_party=(-w)

# The module: no start files and no entry, so it imports nothing and exports only what the
# wrapper marks (plus the memory). 18 pages to start with and no maximum; the stack comes first,
# so that running past it traps instead of overwriting the model.
wasm=(clang --target=wasm32-wasi "${common[@]}")
wasm_link=(-nostartfiles -Wl,--no-entry -Wl,--initial-memory=1179648 -Wl,--stack-first
  -Wl,-z,stack-size=131072 -Wl,--strip-all)
native=(clang "${common[@]}")

tmp="$(mktemp -d "$work/tmp.XXXXXX")"
trap 'rm -rf -- "$tmp"' EXIT

build_module() {
  "${wasm[@]}" "${own_warnings[@]}" -c "${wrapper[0]}" -o "$tmp/wrapper.wasm.o"
  "${wasm[@]}" "${own_warnings[@]}" -DAUDIO_NATIVE_TEST_HOOKS -c "${wrapper[0]}" -o "$tmp/wrapper-hooks.wasm.o"
  "${wasm[@]}" "${own_warnings[@]}" -c "${probe[0]}" -o "$tmp/probe.wasm.o"
  local objects=() file
  for file in "${rnnoise_sources[@]}"; do
    "${wasm[@]}" "${third_party[@]}" -c "$file" -o "$tmp/$(basename "$file").wasm.o"
    objects+=("$tmp/$(basename "$file").wasm.o")
  done
  "${wasm[@]}" "${wasm_link[@]}" -o "$tmp/audio-native.wasm" "$tmp/wrapper.wasm.o" "${objects[@]}" -lm
  "${wasm[@]}" "${wasm_link[@]}" -Wl,--wrap=malloc -Wl,--wrap=calloc -Wl,--wrap=realloc \
    -o "$tmp/audio-native-probed.wasm" "$tmp/wrapper-hooks.wasm.o" "$tmp/probe.wasm.o" "${objects[@]}" -lm
}
build_identity_module() {
  "${wasm[@]}" "${wasm_link[@]}" "${own_warnings[@]}" -DAUDIO_NATIVE_TEST_HOOKS -o "$tmp/audio-native-identity.wasm" \
    "${wrapper[@]}" "${identity[@]}"
}
build_native() {
  local objects=() file
  for file in "${rnnoise_sources[@]}"; do
    "${native[@]}" "${third_party[@]}" -c "$file" -o "$tmp/$(basename "$file").o"
    objects+=("$tmp/$(basename "$file").o")
  done
  "${native[@]}" "${own_warnings[@]}" -o "$tmp/denoise_stream" "${stream_tool[@]}" "${wrapper[@]}" "${objects[@]}" -lm
}
build_native_identity() {
  "${native[@]}" "${own_warnings[@]}" -DAUDIO_NATIVE_TEST_HOOKS -fsanitize=address,undefined \
    -fno-sanitize-recover=all -g -o "$tmp/denoise_stream_identity" "${stream_tool[@]}" "${wrapper[@]}" "${identity[@]}"
}

say "compiling (wasm32-wasi module, identity test module, native programs)"
pids=()
build_module & pids+=($!)
build_identity_module & pids+=($!)
build_native & pids+=($!)
build_native_identity & pids+=($!)
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
[[ $failed == 0 ]] || die "compilation failed"

# Replaced only when different: the web build reruns whenever a file under web/public/ changes.
mkdir -p "$(dirname "$module_out")"
if ! cmp -s "$tmp/audio-native.wasm" "$module_out"; then
  chmod 0644 "$tmp/audio-native.wasm"
  mv -f "$tmp/audio-native.wasm" "$module_out"
  say "wrote ${module_out#"$root"/} ($(stat -c %s "$module_out") bytes)"
fi
for name in audio-native-identity.wasm audio-native-probed.wasm denoise_stream denoise_stream_identity; do
  mv -f "$tmp/$name" "$work/$name"
done
printf '%s\n' "$want" >"$stamp_file"
say "done"
