// Each identity's SQLite database, run on the page's behalf.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "core/core_result.h"

namespace vostral::storage {

class LocalDbConnection;

struct LocalDbState {
    std::mutex lock;
    // Keyed by the identity key as given, not by its sanitized form: "a-b" and "a_b" get an entry
    // each, although both open the same file.
    std::unordered_map<std::string, std::unique_ptr<LocalDbConnection>> connections;
    // Defined out of line, with the destructor, where LocalDbConnection is a complete type,
    // because destroying the unique_ptr values needs its full definition.
    LocalDbState();
    ~LocalDbState();
};

// Gives one underscore for a character other than an ASCII letter or digit, and one for a byte
// that is not valid UTF-8, so different keys can give the same result.
[[nodiscard]] std::string sanitize_identity_key(std::string_view identity_key);

// `identifier` names the application data folder (see app_data_dir).
[[nodiscard]] ErrorOr<void> local_db_exec(LocalDbState& state, std::string_view identifier, std::string_view identity_key,
                                          std::string_view sql);
[[nodiscard]] ErrorOr<void> local_db_run(LocalDbState& state, std::string_view identifier, std::string_view identity_key,
                                         std::string_view sql, std::string_view params_json);
[[nodiscard]] ErrorOr<nlohmann::json> local_db_query(LocalDbState& state, std::string_view identifier,
                                                     std::string_view identity_key, std::string_view sql,
                                                     std::string_view params_json);

} // namespace vostral::storage
