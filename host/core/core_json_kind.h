// How the page's argument reader names a JSON value of the wrong kind, for error texts the page
// sees (e.g. "boolean `true`", "map").
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vostral::core {

[[nodiscard]] std::string describe_json_kind(const nlohmann::json& value);

} // namespace vostral::core
