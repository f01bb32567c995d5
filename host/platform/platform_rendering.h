// Whether this machine has a GPU for WebKit's GPU rendering, and the WebKit settings that suit
// a machine without one.
//
// WebKitGTK composites pages with OpenGL and passes the frames between its processes as DMA-BUF
// buffers. Without a GPU, Mesa runs that OpenGL on the CPU (llvmpipe): nothing gets faster, while
// the GL state, buffers and shader compilation take most of a web process's memory and delay its
// first frame. On such a machine WebKit's DMA-BUF renderer is turned off, and WebKit paints with
// its CPU rasteriser into shared memory instead.
//
// The decision is made once at start-up, before GTK and WebKit initialise:
//   - the user's own choice wins: when WEBKIT_DISABLE_DMABUF_RENDERER or
//     WEBKIT_DISABLE_COMPOSITING_MODE is set (to any value), nothing is changed;
//   - a GPU is assumed when a DRM render node (/dev/dri/renderD*) can be opened for reading and
//     writing and its kernel driver renders (vgem, a buffer-sharing stand-in, does not);
//   - no GPU is assumed when there is no such node (virtual machines, containers, CI runners,
//     remote desktops), or when the environment forces Mesa's software rasteriser
//     (LIBGL_ALWAYS_SOFTWARE, or GALLIUM_DRIVER naming llvmpipe, softpipe or swr).
// A render node whose GL still ends up in software (a virtual GPU without 3D support) is not
// detected: that needs a GL context, which costs more start-up time than the check may.
// The variable is set in this process's environment, so the programs it starts inherit it (the
// desktop's handler for a link, the new program after an update); they run on the same machine,
// for which the same choice holds.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace vostral::platform {

struct RenderingProbe {
    // Device nodes (renderD128, ...).
    std::filesystem::path dri_dir = "/dev/dri";
    // The kernel's view of the same nodes: <drm_class_dir>/renderD128/device/driver links to the
    // driver.
    std::filesystem::path drm_class_dir = "/sys/class/drm";
    // The environment; answers nullptr for an unset variable.
    std::function<const char*(const char*)> getenv;
};

// True when some render node under `dri_dir` can be opened for reading and writing and belongs
// to a driver that renders.
[[nodiscard]] bool has_usable_render_node(const RenderingProbe& probe);

// True when the environment makes Mesa render OpenGL in software.
[[nodiscard]] bool software_gl_forced(const RenderingProbe& probe);

// The variables to set before GTK and WebKit start (name, value): empty when a GPU can serve
// or when the user has chosen a WebKit rendering mode.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> software_rendering_environment(const RenderingProbe& probe);

// The probe of this machine and process.
[[nodiscard]] RenderingProbe system_rendering_probe();

} // namespace vostral::platform
