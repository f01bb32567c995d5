#include "platform/platform_rendering.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace vostral::platform {

namespace {

namespace fs = std::filesystem;

// Drivers that register a render node without drawing anything themselves.
constexpr std::array<std::string_view, 1> kNonRenderingDrivers = {"vgem"};

// Mesa's software rasterisers, as GALLIUM_DRIVER names them.
constexpr std::array<std::string_view, 3> kSoftwareGalliumDrivers = {"llvmpipe", "softpipe", "swr"};

// The variables through which a user chooses WebKit's rendering mode.
constexpr std::array<const char*, 2> kUserRenderingChoices = {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"};

std::string lowercase(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Mesa reads its boolean variables this way: "1", "true", "yes" and "y" switch on.
bool mesa_true(const char* value)
{
    if (!value)
        return false;
    std::string text = lowercase(value);
    return text == "1" || text == "true" || text == "yes" || text == "y";
}

bool can_open_for_rendering(const fs::path& node)
{
    int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool driver_renders(const RenderingProbe& probe, const std::string& node_name)
{
    std::error_code error;
    fs::path driver = fs::read_symlink(probe.drm_class_dir / node_name / "device" / "driver", error);
    // Without the kernel's answer the node is taken at its word.
    if (error)
        return true;
    std::string name = driver.filename().string();
    return std::find(kNonRenderingDrivers.begin(), kNonRenderingDrivers.end(), name) == kNonRenderingDrivers.end();
}

} // namespace

bool has_usable_render_node(const RenderingProbe& probe)
{
    std::error_code error;
    fs::directory_iterator entries(probe.dri_dir, error);
    if (error)
        return false;
    for (const fs::directory_entry& entry : entries) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("renderD"))
            continue;
        if (can_open_for_rendering(entry.path()) && driver_renders(probe, name))
            return true;
    }
    return false;
}

bool software_gl_forced(const RenderingProbe& probe)
{
    if (!probe.getenv)
        return false;
    if (mesa_true(probe.getenv("LIBGL_ALWAYS_SOFTWARE")))
        return true;
    const char* gallium = probe.getenv("GALLIUM_DRIVER");
    if (!gallium)
        return false;
    std::string driver = lowercase(gallium);
    return std::find(kSoftwareGalliumDrivers.begin(), kSoftwareGalliumDrivers.end(), driver) != kSoftwareGalliumDrivers.end();
}

std::vector<std::pair<std::string, std::string>> software_rendering_environment(const RenderingProbe& probe)
{
    if (probe.getenv) {
        for (const char* name : kUserRenderingChoices) {
            if (probe.getenv(name))
                return {};
        }
    }
    if (!software_gl_forced(probe) && has_usable_render_node(probe))
        return {};
    return {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};
}

RenderingProbe system_rendering_probe()
{
    RenderingProbe probe;
    probe.getenv = [](const char* name) -> const char* { return std::getenv(name); };
    return probe;
}

} // namespace vostral::platform
