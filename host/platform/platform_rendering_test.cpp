#include "platform/platform_rendering.h"

#include <fstream>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "core/core_test_temp_dir.h"

namespace vostral::platform {
namespace {

namespace fs = std::filesystem;

using Environment = std::map<std::string, std::string>;
using Variables = std::vector<std::pair<std::string, std::string>>;

const Variables kSoftware = {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}};

// A machine of the test's making: a device folder, a sysfs-like driver tree and an environment.
class Machine {
public:
    Machine()
    {
        fs::create_directories(dri());
        fs::create_directories(drm_class());
    }

    fs::path dri() const { return m_temp.path() / "dev" / "dri"; }
    fs::path drm_class() const { return m_temp.path() / "sys" / "class" / "drm"; }

    // A node that opens for reading and writing (a plain file stands in for the device).
    void add_node(const std::string& name) { std::ofstream(dri() / name) << ""; }

    void set_driver(const std::string& node, const std::string& driver)
    {
        fs::path device = drm_class() / node / "device";
        fs::create_directories(device);
        fs::path target = m_temp.path() / "sys" / "bus" / "drivers" / driver;
        fs::create_directories(target);
        fs::create_directory_symlink(target, device / "driver");
    }

    Environment environment;

    RenderingProbe probe() const
    {
        RenderingProbe probe;
        probe.dri_dir = dri();
        probe.drm_class_dir = drm_class();
        probe.getenv = [this](const char* name) -> const char* {
            auto it = environment.find(name);
            return it == environment.end() ? nullptr : it->second.c_str();
        };
        return probe;
    }

private:
    test::TempDir m_temp{"vostral-rendering"};
};

TEST(SoftwareRendering, NoDeviceFolderMeansNoGpu)
{
    Machine machine;
    fs::remove_all(machine.dri());
    EXPECT_FALSE(has_usable_render_node(machine.probe()));
    EXPECT_EQ(software_rendering_environment(machine.probe()), kSoftware);
}

TEST(SoftwareRendering, AnOpenableRenderNodeMeansAGpu)
{
    Machine machine;
    machine.add_node("card0");
    EXPECT_FALSE(has_usable_render_node(machine.probe())) << "a display node alone does not render";
    EXPECT_EQ(software_rendering_environment(machine.probe()), kSoftware);

    machine.add_node("renderD128");
    EXPECT_TRUE(has_usable_render_node(machine.probe()));
    EXPECT_TRUE(software_rendering_environment(machine.probe()).empty());
}

TEST(SoftwareRendering, ANodeThatCannotBeOpenedDoesNotCount)
{
    Machine machine;
    // A folder under the node's name cannot be opened for writing, whoever runs the test.
    fs::create_directory(machine.dri() / "renderD128");
    EXPECT_FALSE(has_usable_render_node(machine.probe()));
    EXPECT_EQ(software_rendering_environment(machine.probe()), kSoftware);
}

TEST(SoftwareRendering, TheKernelDriverDecidesWhetherANodeRenders)
{
    Machine machine;
    machine.add_node("renderD128");
    machine.set_driver("renderD128", "vgem");
    EXPECT_FALSE(has_usable_render_node(machine.probe()));

    machine.add_node("renderD129");
    machine.set_driver("renderD129", "amdgpu");
    EXPECT_TRUE(has_usable_render_node(machine.probe()));
}

TEST(SoftwareRendering, ForcedSoftwareGlCountsAsNoGpu)
{
    Machine machine;
    machine.add_node("renderD128");
    for (const char* value : {"1", "true", "YES", "y"}) {
        machine.environment = {{"LIBGL_ALWAYS_SOFTWARE", value}};
        EXPECT_TRUE(software_gl_forced(machine.probe())) << value;
        EXPECT_EQ(software_rendering_environment(machine.probe()), kSoftware) << value;
    }
    for (const char* value : {"0", "false", "", "no"}) {
        machine.environment = {{"LIBGL_ALWAYS_SOFTWARE", value}};
        EXPECT_FALSE(software_gl_forced(machine.probe())) << value;
    }
    for (const char* driver : {"llvmpipe", "softpipe", "swr", "LLVMpipe"}) {
        machine.environment = {{"GALLIUM_DRIVER", driver}};
        EXPECT_EQ(software_rendering_environment(machine.probe()), kSoftware) << driver;
    }
    machine.environment = {{"GALLIUM_DRIVER", "radeonsi"}};
    EXPECT_TRUE(software_rendering_environment(machine.probe()).empty());
}

TEST(SoftwareRendering, TheUsersOwnChoiceIsLeftAlone)
{
    Machine machine;  // no GPU
    for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"}) {
        for (const char* value : {"0", "1", ""}) {
            machine.environment = {{name, value}};
            EXPECT_TRUE(software_rendering_environment(machine.probe()).empty()) << name << "=" << value;
        }
    }
    machine.environment = {{"WEBKIT_DISABLE_COMPOSITING_MODE", "0"}, {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    EXPECT_TRUE(software_rendering_environment(machine.probe()).empty());
}

} // namespace
} // namespace vostral::platform
