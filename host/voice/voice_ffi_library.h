// Finding and loading LiveKit's room library (the C entry points of its Node add-on build).
//
// The library is loaded once per process and never unloaded: it runs its own threads, which
// must not outlive its code. Before it, the Node-API stand-ins (libvostral_napi_stubs.so) are
// loaded with RTLD_GLOBAL so its references to Node's functions resolve.
#pragma once

#include "core/core_result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vostral::voice {

// The C interface of the room library.
using FfiCallbackFn = void (*)(const std::uint8_t* data, std::size_t length);
struct FfiFunctions {
    void (*initialize)(FfiCallbackFn callback, bool capture_logs, const char* sdk, const char* sdk_version) = nullptr;
    std::uint64_t (*request)(const std::uint8_t* data, std::size_t length, const std::uint8_t** response,
                             std::size_t* response_length) = nullptr;
    bool (*drop_handle)(std::uint64_t handle) = nullptr;
    void (*dispose)() = nullptr;
};

// Where one copy of the library and its stand-ins would be.
struct FfiLibraryLocation {
    std::filesystem::path library;
    std::filesystem::path napi_stubs;
};

// The places to look, in order. `override_path` is $VOSTRAL_LIVEKIT_FFI (the library file);
// when given it is the only library considered, with the stand-ins beside it or beside the
// executable. Otherwise: beside the executable (a build tree), then ../lib/vostral/ from the
// executable's folder (the installed package: /usr/bin -> /usr/lib/vostral).
[[nodiscard]] std::vector<FfiLibraryLocation> ffi_library_locations(const std::filesystem::path& executable,
                                                                    const std::optional<std::string>& override_path);

// The first location whose two files exist, for this process (/proc/self/exe and the
// environment); an error naming where it looked otherwise.
[[nodiscard]] ErrorOr<FfiLibraryLocation> find_ffi_library();

// Loads the library at `location` (once per process; later calls return the loaded one, whatever
// location they name).
[[nodiscard]] ErrorOr<const FfiFunctions*> load_ffi_library(const FfiLibraryLocation& location);

// The loaded library's functions, or null when none is loaded yet.
[[nodiscard]] const FfiFunctions* loaded_ffi_library();

} // namespace vostral::voice
