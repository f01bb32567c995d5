#include "storage/storage_local_db.h"

#include <sqlite3.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/core_files.h"
#include "storage/storage_json.h"
#include "storage/storage_sql_params.h"
#include "core/core_utf8.h"

namespace vostral::storage {

class LocalDbConnection {
public:
    explicit LocalDbConnection(sqlite3* db) : m_db(db) {}
    LocalDbConnection(const LocalDbConnection&) = delete;
    LocalDbConnection& operator=(const LocalDbConnection&) = delete;
    ~LocalDbConnection() { sqlite3_close_v2(m_db); }

    [[nodiscard]] sqlite3* db() const { return m_db; }

private:
    sqlite3* m_db;
};

LocalDbState::LocalDbState() = default;
LocalDbState::~LocalDbState() = default;

namespace {

struct StatementFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

Error db_error(sqlite3* db) { return make_error(sqlite3_errmsg(db)); }

// A statement that SQLite could not compile names the place of the fault when it knows it.
Error prepare_error(sqlite3* db, std::string_view sql)
{
    std::string text = sqlite3_errmsg(db);
    int offset = sqlite3_error_offset(db);
    if (offset >= 0) {
        text += " in ";
        text += sql;
        text += " at offset ";
        text += std::to_string(offset);
    }
    return make_error(std::move(text));
}

// Compiles the first statement of `sql`; a null statement when the text holds none. `tail`
// receives the byte offset of the text after it.
ErrorOr<StatementPtr> prepare(sqlite3* db, std::string_view sql, std::size_t* tail = nullptr)
{
    if (sql.size() > static_cast<std::size_t>(INT_MAX))
        return make_error(sqlite3_errstr(SQLITE_TOOBIG));
    sqlite3_stmt* raw = nullptr;
    const char* rest = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &rest);
    StatementPtr statement(raw);
    if (rc != SQLITE_OK)
        return prepare_error(db, sql);
    if (tail != nullptr)
        *tail = rest != nullptr ? static_cast<std::size_t>(rest - sql.data()) : sql.size();
    return statement;
}

ErrorOr<sqlite3_stmt*> prepare_first(sqlite3* db, std::string_view sql, StatementPtr& holder)
{
    holder = TRY(prepare(db, sql));
    if (!holder)
        return make_error("SQL text holds no statement");
    return holder.get();
}

// Opens the identity's database file. The file is created private before SQLite opens it, as
// SQLite would create it readable by everyone (its journals copy the file's mode).
ErrorOr<std::unique_ptr<LocalDbConnection>> open_database(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    // Any failure above shows again when SQLite opens the file, with SQLite's text.
    sqlite3* raw = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &raw,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = raw != nullptr ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        return make_error(std::move(text));
    }
    auto connection = std::make_unique<LocalDbConnection>(raw);
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, 5000);
    // The system SQLite is built with foreign keys off; the page's schema relies on them.
    if (sqlite3_exec(raw, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) != SQLITE_OK)
        return db_error(raw);
    return connection;
}

// The identity's connection; opened on first use and kept, so later calls touch no file.
ErrorOr<sqlite3*> get_connection(LocalDbState& state, std::string_view identifier, std::string_view identity_key)
{
    std::string key(identity_key);
    auto found = state.connections.find(key);
    if (found != state.connections.end())
        return found->second->db();
    auto dir = TRY(core::app_data_dir(identifier));
    auto connection = TRY(open_database(dir / ("cache_" + sanitize_identity_key(identity_key) + ".db")));
    sqlite3* db = connection->db();
    state.connections.emplace(std::move(key), std::move(connection));
    return db;
}

nlohmann::json column_value(sqlite3_stmt* statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
    case SQLITE_FLOAT: {
        double value = sqlite3_column_double(statement, column);
        if (!std::isfinite(value))
            return nullptr;
        return value;
    }
    case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
        int length = sqlite3_column_bytes(statement, column);
        if (text == nullptr)
            return "";
        return core::lossy_utf8(std::string_view(text, static_cast<std::size_t>(length)));
    }
    default:
        // NULL, and BLOB, which the page has no use for.
        return nullptr;
    }
}

} // namespace

std::string sanitize_identity_key(std::string_view identity_key)
{
    std::string out;
    out.reserve(identity_key.size());
    std::size_t offset = 0;
    while (offset < identity_key.size()) {
        core::Utf8Step step = core::decode_utf8_step(identity_key, offset);
        if (!step.valid) {
            // Each ill-formed byte stands for one replaced character.
            out += '_';
            offset += 1;
            continue;
        }
        char32_t c = step.scalar;
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        out += kept ? static_cast<char>(c) : '_';
        offset += step.length;
    }
    return out;
}

ErrorOr<void> local_db_exec(LocalDbState& state, std::string_view identifier, std::string_view identity_key,
                            std::string_view sql)
{
    std::lock_guard guard(state.lock);
    sqlite3* db = TRY(get_connection(state, identifier, identity_key));
    std::string_view rest = sql;
    while (!rest.empty()) {
        std::size_t tail = 0;
        StatementPtr statement = TRY(prepare(db, rest, &tail));
        if (!statement)
            break;
        // Each statement runs one step: enough to complete any statement that returns no rows,
        // and a statement that does return rows is not an error here.
        int rc = sqlite3_step(statement.get());
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            return db_error(db);
        if (tail == 0 || tail >= rest.size())
            break;
        rest.remove_prefix(tail);
    }
    return {};
}

ErrorOr<void> local_db_run(LocalDbState& state, std::string_view identifier, std::string_view identity_key,
                           std::string_view sql, std::string_view params_json)
{
    auto params = TRY(parse_params(params_json));
    std::lock_guard guard(state.lock);
    sqlite3* db = TRY(get_connection(state, identifier, identity_key));
    StatementPtr holder;
    sqlite3_stmt* statement = TRY(prepare_first(db, sql, holder));
    TRY(bind_params(db, statement, params));
    int rc = sqlite3_step(statement);
    Error step_error = rc == SQLITE_DONE || rc == SQLITE_ROW ? Error{} : db_error(db);
    int reset = sqlite3_reset(statement);
    if (rc == SQLITE_ROW)
        return make_error("Execute returned results - did you mean to call query?");
    if (rc != SQLITE_DONE)
        return step_error;
    if (reset != SQLITE_OK)
        return db_error(db);
    return {};
}

ErrorOr<nlohmann::json> local_db_query(LocalDbState& state, std::string_view identifier,
                                       std::string_view identity_key, std::string_view sql,
                                       std::string_view params_json)
{
    auto params = TRY(parse_params(params_json));
    std::lock_guard guard(state.lock);
    sqlite3* db = TRY(get_connection(state, identifier, identity_key));
    StatementPtr holder;
    sqlite3_stmt* statement = TRY(prepare_first(db, sql, holder));
    int column_count = sqlite3_column_count(statement);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(column_count));
    for (int column = 0; column < column_count; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        names.push_back(name != nullptr ? core::lossy_utf8(name) : std::string());
    }
    TRY(bind_params(db, statement, params));
    nlohmann::json rows = nlohmann::json::array();
    while (true) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return db_error(db);
        // Members are kept sorted by name; a repeated column name keeps the later column's value.
        nlohmann::json row = nlohmann::json::object();
        for (int column = 0; column < column_count; ++column)
            row[names[static_cast<std::size_t>(column)]] = column_value(statement, column);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace vostral::storage
