/*
 * Turns the page's JSON list into typed values and binds them to a compiled statement.
 * parse_params works without a database, so a list can be rejected before one is opened.
 * bind_params takes its result later, with the statement and the handle it was compiled on, which
 * supplies the text when SQLite refuses a value.
 */
#include "storage/storage_sql_params.h"

#include <sqlite3.h>

#include <limits>

#include <nlohmann/json.hpp>

#include "storage/storage_json.h"

namespace vostral::storage {

namespace {

using Json = nlohmann::json;

Error parameter_count_error(std::size_t got, int needed)
{
    return make_error("Wrong number of parameters passed to query. Got " + std::to_string(got) + ", needed " +
                      std::to_string(needed));
}

} // namespace

ErrorOr<std::vector<SqlParam>> parse_params(std::string_view params_json)
{
    // Returns the reader's error at once. The whole text is read before an element is judged, so
    // "[[1],x]" reports the x and not the nested list.
    Json array = TRY(read_json_array(params_json));
    std::vector<SqlParam> params;
    params.reserve(array.size());
    for (const Json& element : array) {
        switch (element.type()) {
        case Json::value_t::null:
            params.emplace_back(std::monostate{});
            break;
        case Json::value_t::boolean:
            params.emplace_back(std::int64_t{element.get<bool>() ? 1 : 0});
            break;
        case Json::value_t::number_integer:
            params.emplace_back(element.get<std::int64_t>());
            break;
        case Json::value_t::number_unsigned: {
            auto value = element.get<std::uint64_t>();
            // A plain cast above this limit would turn 9223372036854775808 into a negative
            // integer; as a double it keeps its size, though large values may be rounded.
            if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                params.emplace_back(static_cast<std::int64_t>(value));
            else
                params.emplace_back(static_cast<double>(value));
            break;
        }
        case Json::value_t::number_float:
            params.emplace_back(element.get<double>());
            break;
        case Json::value_t::string:
            params.emplace_back(element.get<std::string>());
            break;
        default:
            return make_error("unsupported param value: " + compact_json(element));
        }
    }
    return params;
}

ErrorOr<void> bind_params(sqlite3* db, sqlite3_stmt* statement, const std::vector<SqlParam>& params)
{
    int needed = sqlite3_bind_parameter_count(statement);
    std::size_t index = 0;
    for (const SqlParam& param : params) {
        // Raised before use because SQLite numbers parameters from 1.
        ++index;
        if (index > static_cast<std::size_t>(needed))
            break;
        auto position = static_cast<int>(index);
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::monostate>(param)) {
            rc = sqlite3_bind_null(statement, position);
        } else if (const auto* integer = std::get_if<std::int64_t>(&param)) {
            rc = sqlite3_bind_int64(statement, position, *integer);
        } else if (const auto* real = std::get_if<double>(&param)) {
            rc = sqlite3_bind_double(statement, position, *real);
        } else {
            const auto& text = std::get<std::string>(param);
            // SQLITE_TRANSIENT makes SQLite copy the text, so params may be destroyed before the
            // statement is stepped.
            rc = sqlite3_bind_text64(statement, position, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        if (rc != SQLITE_OK)
            return make_error(sqlite3_errmsg(db));
    }
    // Covers both directions: two values for three parameters end with index 2, and five values
    // for two leave the loop at 3.
    if (index != static_cast<std::size_t>(needed))
        return parameter_count_error(index, needed);
    return {};
}

} // namespace vostral::storage
