// One call from a page to the host, as the shell hands it to the dispatcher.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace vostral::bridge {

using Json = nlohmann::json;
using BytesPayload = std::vector<std::uint8_t>;
// Normally a JSON object whose members are the arguments; a page may also send raw bytes.
using Payload = std::variant<Json, BytesPayload>;

// Carries exactly one answer back to the calling page. Either method may be called from any
// thread; the shell's implementation moves the answer to the page's thread itself.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(Json value) = 0;
    virtual void reject(std::string text) = 0;
};

struct Invoke {
    std::string command;
    Payload payload;
    std::string window_label;
    // True only for a page of the local origin in a top frame that carried this run's bridge
    // token; everything else is treated as a remote caller.
    bool local_origin = false;
    std::shared_ptr<Responder> responder;
};

} // namespace vostral::bridge
