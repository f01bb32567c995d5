#include "platform/platform_scheduling.h"

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace vostral::platform {

namespace {

Error system_error(const char* what)
{
    return make_error(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

ErrorOr<void> forgo_realtime_scheduling()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_RTPRIO, &limit) != 0)
        return system_error("cannot read the real-time priority limit");
    if (limit.rlim_cur != 0) {
        limit.rlim_cur = 0;
        if (setrlimit(RLIMIT_RTPRIO, &limit) != 0)
            return system_error("cannot lower the real-time priority limit");
    }

    // Version 3 describes 64 capabilities in two 32-bit words; CAP_SYS_NICE is in the first.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return system_error("cannot read the thread's capabilities");
    constexpr unsigned word = CAP_SYS_NICE / 32;
    constexpr std::uint32_t bit = 1u << (CAP_SYS_NICE % 32);
    if (((data[word].effective | data[word].permitted) & bit) == 0)
        return {};
    data[word].effective &= ~bit;
    data[word].permitted &= ~bit;
    data[word].inheritable &= ~bit;
    if (syscall(SYS_capset, &header, data) != 0)
        return system_error("cannot give up the scheduling capability");
    return {};
}

} // namespace vostral::platform
