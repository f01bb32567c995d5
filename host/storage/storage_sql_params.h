// The parameters of a statement the page runs: read from the page's JSON list and bound to
// the compiled statement by position.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/core_result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace vostral::storage {

// One bound statement parameter: NULL, INTEGER, REAL or TEXT.
using SqlParam = std::variant<std::monostate, std::int64_t, double, std::string>;

// The parameter list of local_db_run / local_db_query: the array's elements as SQL values
// (null -> NULL, booleans -> 1/0, integers in the signed 64-bit range -> INTEGER, other numbers
// -> REAL, strings -> TEXT). A nested array or object rejects with
// "unsupported param value: <element as compact JSON>" (the first such element).
[[nodiscard]] ErrorOr<std::vector<SqlParam>> parse_params(std::string_view params_json);

// Binds the values by position. Values beyond the statement's parameters stop the binding; the
// count reported then is the position of the first value that found no parameter
// ("Wrong number of parameters passed to query. Got <n>, needed <m>").
[[nodiscard]] ErrorOr<void> bind_params(sqlite3* db, sqlite3_stmt* statement, const std::vector<SqlParam>& params);

} // namespace vostral::storage
