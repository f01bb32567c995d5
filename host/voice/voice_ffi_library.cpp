/*
 * Finds the room library on disk, loads it once per process and looks up the C functions the
 * client calls. The search goes through pairs of library and stubs in order and takes the first
 * pair whose files both exist. Loading publishes the function table through an atomic pointer once
 * every symbol is found, so readers see either null or a complete table.
 */
#include "voice/voice_ffi_library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <system_error>

namespace vostral::voice {

namespace {

constexpr const char* kLibraryName = VOSTRAL_LIVEKIT_LIBRARY_NAME;
constexpr const char* kStubsName = VOSTRAL_NAPI_STUBS_NAME;

// Serialises loading only; loaded_ffi_library reads the pointer without it.
std::mutex g_load_mutex;
FfiFunctions g_functions;
std::atomic<const FfiFunctions*> g_loaded{nullptr};

bool is_file(const std::filesystem::path& path) {
    // With an error_code, a path that cannot be examined counts as "no file" instead of throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::string dl_error_text() {
    const char* text = dlerror();
    // dlerror returns null when it has nothing to report, and a std::string must not be built from
    // null.
    return text ? text : "unknown error";
}

template <class Function>
ErrorOr<Function> symbol(void* library, const char* name) {
    // Clears any older error, so that a text read below belongs to this lookup.
    dlerror();
    void* address = dlsym(library, name);
    if (!address)
        return make_error("the room library has no " + std::string(name) + ": " + dl_error_text());
    return reinterpret_cast<Function>(address);
}

} // namespace

std::vector<FfiLibraryLocation> ffi_library_locations(const std::filesystem::path& executable,
                                                      const std::optional<std::string>& override_path) {
    const std::filesystem::path folder = executable.parent_path();
    // An empty override counts as none. Otherwise it replaces the library in both candidates, and
    // only the stubs' folder varies.
    if (override_path && !override_path->empty()) {
        const std::filesystem::path library{*override_path};
        return {{library, library.parent_path() / kStubsName}, {library, folder / kStubsName}};
    }
    // Normalised as text, without touching the disk: /usr/bin/../lib/vostral becomes
    // /usr/lib/vostral.
    const std::filesystem::path installed = (folder / ".." / "lib" / "vostral").lexically_normal();
    return {{folder / kLibraryName, folder / kStubsName}, {installed / kLibraryName, installed / kStubsName}};
}

ErrorOr<FfiLibraryLocation> find_ffi_library() {
    std::error_code error;
    // On Linux this link names the running executable, so the search does not depend on the
    // working directory.
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return make_error("cannot tell where this program is: " + error.message());
    std::optional<std::string> override_path;
    if (const char* value = std::getenv("VOSTRAL_LIVEKIT_FFI"))
        override_path = value;

    const auto locations = ffi_library_locations(executable, override_path);
    std::string tried;
    for (const auto& location : locations) {
        if (is_file(location.library) && is_file(location.napi_stubs))
            return location;
        tried += (tried.empty() ? "" : ", ") + location.library.string();
    }
    return make_error("the room library is missing (looked for " + tried + ")");
}

ErrorOr<const FfiFunctions*> load_ffi_library(const FfiLibraryLocation& location) {
    std::lock_guard lock(g_load_mutex);
    // Once loaded, later calls get the same table whatever location they pass.
    if (const FfiFunctions* loaded = g_loaded.load())
        return loaded;

    // Both handles stay open for the rest of the process (see the header).
    void* stubs = dlopen(location.napi_stubs.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!stubs)
        return make_error("cannot load " + location.napi_stubs.string() + ": " + dl_error_text());
    // RTLD_NOW resolves the library's undefined symbols during this call, so the stubs must
    // already be loaded, and with RTLD_GLOBAL, for theirs to be found.
    void* library = dlopen(location.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return make_error("cannot load the room library " + location.library.string() + ": " + dl_error_text());

    // Filled locally first: if a symbol is missing, TRY returns and the shared table stays
    // unpublished.
    FfiFunctions functions;
    functions.initialize = TRY(symbol<decltype(functions.initialize)>(library, "livekit_ffi_initialize"));
    functions.request = TRY(symbol<decltype(functions.request)>(library, "livekit_ffi_request"));
    functions.drop_handle = TRY(symbol<decltype(functions.drop_handle)>(library, "livekit_ffi_drop_handle"));
    functions.dispose = TRY(symbol<decltype(functions.dispose)>(library, "livekit_ffi_dispose"));
    g_functions = functions;
    g_loaded.store(&g_functions);
    return &g_functions;
}

const FfiFunctions* loaded_ffi_library() { return g_loaded.load(); }

} // namespace vostral::voice
