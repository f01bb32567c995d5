// JSON as the page's database layer expects it: the strict reader of a statement's parameter
// list and the compact writer of query results, in that layer's notation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/core_result.h"

namespace vostral::storage {

// Reads `text` as one JSON array followed by nothing but white space. The page's database layer
// was written against a Rust JSON reader, so the error texts and positions follow that reader:
// "<message> at line <line> column <column>", where the column counts the bytes consumed on the
// line (0 when none was), e.g. "EOF while parsing a value at line 1 column 0" for "" and
// "invalid type: map, expected a sequence at line 1 column 2" for "{}".
// Numbers keep their exact kind: integers in the signed 64-bit range, unsigned integers above it,
// everything else (a fraction, an exponent, "-0", integers beyond 64 bits) floating point.
[[nodiscard]] ErrorOr<nlohmann::json> read_json_array(std::string_view text);

// Compact JSON text of a value in that reader's notation (members sorted, floating point numbers
// in shortest round-trip form such as "1.5", "1e20", "1e-7").
[[nodiscard]] std::string compact_json(const nlohmann::json& value);

} // namespace vostral::storage
