// Hands addresses to the desktop's default handler through xdg-open.
#pragma once

#include <string>

#include "bridge/bridge_framework.h"

namespace vostral::platform {

class XdgOpen final : public bridge::ExternalOpener {
public:
    // `program` is looked up on PATH unless it contains a "/".
    explicit XdgOpen(std::string program = "xdg-open");

    // Starts the program with the address as its only argument (no shell is involved) and
    // returns without waiting for it; the child is reaped in the background.
    ErrorOr<void> open(const std::string& address) override;

private:
    std::string m_program;
};

} // namespace vostral::platform
