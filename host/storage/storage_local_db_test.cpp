/*
 * Drives the three local_db calls against real SQLite files and checks the JSON or error text they
 * return together with what they leave on disk. The LocalDb fixture owns one LocalDbState, so the
 * helpers of a test share its open connections, and a table made through exec_ok is there for
 * later run_ok and query_ok calls. The _ok helpers fail the test on an error, while the _error
 * helpers turn the outcome into text to compare. Tables of column expressions, bound values and
 * parameter counts go through the same helpers; sanitize_identity_key is tested directly, without
 * a database.
 */
#include "storage/storage_local_db.h"
#include "core/core_test_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vostral::storage {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

using core::test::mode_of;
using core::test::printable;
using core::test::ScopedEnv;

constexpr const char* kDbIdentifier = "k-tarn.vostral-test";
// Its hyphen is sanitized to an underscore, which is why the tests look for cache_identity_key.db.
constexpr const char* key = "identity-key";

class LocalDb : public core::test::DataHomeTest {
protected:
    LocalDb() : DataHomeTest("vostral-db-test") {}

    fs::path app_dir() const { return m_root / "data" / kDbIdentifier; }

    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on
    // with its next line.
    void exec_ok(std::string_view sql, const char* db_key = key)
    {
        auto result = local_db_exec(m_state, kDbIdentifier, db_key, sql);
        ASSERT_FALSE(result.is_error()) << sql << ": " << result.error().text;
    }
    void run_ok(std::string_view sql, std::string_view params = "[]", const char* db_key = key)
    {
        auto result = local_db_run(m_state, kDbIdentifier, db_key, sql, params);
        ASSERT_FALSE(result.is_error()) << sql << ": " << result.error().text;
    }
    // EXPECT is used because ASSERT needs a function returning void. After an error the answer is
    // a null Json, so release_value is not called on a failed result.
    Json query_ok(std::string_view sql, std::string_view params = "[]", const char* db_key = key)
    {
        auto result = local_db_query(m_state, kDbIdentifier, db_key, sql, params);
        EXPECT_FALSE(result.is_error()) << sql << ": " << (result.is_error() ? result.error().text : "");
        return result.is_error() ? Json() : result.release_value();
    }
    // Success comes back as "(no error)", so one comparison can expect either an error text or its
    // absence.
    std::string query_error(std::string_view sql, std::string_view params = "[]")
    {
        auto result = local_db_query(m_state, kDbIdentifier, key, sql, params);
        return result.is_error() ? result.error().text : "(no error)";
    }
    std::string run_error(std::string_view sql, std::string_view params = "[]")
    {
        auto result = local_db_run(m_state, kDbIdentifier, key, sql, params);
        return result.is_error() ? result.error().text : "(no error)";
    }
    std::string exec_error(std::string_view sql)
    {
        auto result = local_db_exec(m_state, kDbIdentifier, key, sql);
        return result.is_error() ? result.error().text : "(no error)";
    }

    // GoogleTest builds a new fixture object for each test, so a test starts with an empty
    // connection map and closes its own connections at the end.
    LocalDbState m_state;
};

TEST_F(LocalDb, TheFirstCommandCreatesAPrivateFolderAndFile)
{
    // Constructing the fixture and its LocalDbState must not create anything; the folder appears
    // with the first command.
    EXPECT_FALSE(fs::exists(app_dir()));
    exec_ok("CREATE TABLE t(a)");
    EXPECT_TRUE(fs::is_directory(app_dir()));
    EXPECT_EQ(mode_of(app_dir()), 0700u);
    fs::path file = app_dir() / "cache_identity_key.db";
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(mode_of(file), 0600u);
}

TEST_F(LocalDb, ALaterCommandTouchesNoFile)
{
    exec_ok("CREATE TABLE t(a)");
    // Once the connection is open, the data folder is neither looked up nor created again: a
    // data home that cannot be created, or an empty one, changes nothing.
    std::ofstream(m_root / "plain-file") << "x";
    {
        // A folder cannot be made beneath a regular file, so opening a database again at this
        // point would fail. The insert works only through the connection that is already open.
        ScopedEnv data_home("XDG_DATA_HOME", (m_root / "plain-file" / "data").c_str());
        run_ok("INSERT INTO t VALUES (?)", "[42]");
    }
    fs::create_directories(m_root / "other");
    {
        ScopedEnv data_home("XDG_DATA_HOME", (m_root / "other").c_str());
        // Reading 42 back shows that the query still uses the first database; a new one under
        // "other" would have no table t.
        EXPECT_EQ(query_ok("SELECT a FROM t"), Json::parse(R"([{"a":42}])"));
    }
    EXPECT_TRUE(fs::is_empty(m_root / "other"));
    EXPECT_EQ(m_state.connections.size(), 1u);
}

TEST_F(LocalDb, KeysThatSanitizeAlikeShareTheFileButNotTheConnection)
{
    exec_ok("CREATE TABLE shared(a)", "a-b");
    run_ok("INSERT INTO shared VALUES (1)", "[]", "a_b");
    // The map counts two connections for one file, so the row written through "a_b" reaches "a-b"
    // by way of the file and not through a shared handle.
    EXPECT_EQ(m_state.connections.size(), 2u);
    EXPECT_EQ(query_ok("SELECT a FROM shared", "[]", "a-b"), Json::parse(R"([{"a":1}])"));
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(app_dir()))
        files.push_back(entry.path().filename().string());
    // The whole folder listing is compared, so a second database or a journal file left behind
    // would fail the test too.
    EXPECT_EQ(files, std::vector<std::string>{"cache_a_b.db"});
}

TEST_F(LocalDb, APathErrorKeepsNoConnection)
{
    std::ofstream(m_root / "plain-file") << "x";
    // The data home is itself a regular file here, so creating the application folder beneath it
    // fails with ENOTDIR, which is 20 on Linux.
    ScopedEnv data_home("XDG_DATA_HOME", (m_root / "plain-file").c_str());
    EXPECT_EQ(exec_error("SELECT 1"), "Not a directory (os error 20)");
    // The second call meets the same error, so the first failure left nothing behind that a later
    // call would take for an open connection.
    EXPECT_EQ(query_error("SELECT 1"), "Not a directory (os error 20)");
    EXPECT_TRUE(m_state.connections.empty());
}

TEST_F(LocalDb, AnOpenErrorKeepsNoConnection)
{
    std::error_code error;
    // A directory at the database's own path lets the folder step succeed and makes the SQLite
    // open fail, which separates this case from the path error above.
    fs::create_directories(app_dir() / "cache_identity_key.db", error);
    ASSERT_FALSE(error);
    EXPECT_EQ(exec_error("SELECT 1"), "unable to open database file");
    EXPECT_TRUE(m_state.connections.empty());
}

struct SanitizeCase {
    std::string key;
    std::string file_part;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. The keys include
// a NUL and invalid UTF-8, so they are passed through printable first.
void PrintTo(const SanitizeCase& c, std::ostream* out) { *out << printable(c.key); }

class LocalDbSanitize : public ::testing::TestWithParam<SanitizeCase> {};

TEST_P(LocalDbSanitize, KeepsOnlyAsciiLettersAndDigits)
{
    EXPECT_EQ(sanitize_identity_key(GetParam().key), GetParam().file_part);
}

// Underscores count characters, not bytes: the two bytes of U+00E9 and the four of U+1F600 give
// one each. The cut-off sequence E2 82 is no character, and its two bytes give two. The explicit
// length 3 keeps the NUL and the "b" after it, which a string built from the bare literal would
// lose.
INSTANTIATE_TEST_SUITE_P(Table, LocalDbSanitize,
                         ::testing::Values(SanitizeCase{"", ""}, SanitizeCase{"AZaz09", "AZaz09"},
                                           SanitizeCase{"a-b", "a_b"}, SanitizeCase{"a b/c.d+e=", "a_b_c_d_e_"},
                                           SanitizeCase{"\u00e9", "_"}, SanitizeCase{"x\U0001F600y", "x_y"},
                                           SanitizeCase{"a\xFF" "b", "a_b"}, SanitizeCase{"\xE2\x82", "__"},
                                           SanitizeCase{std::string("a\0b", 3), "a_b"}));

TEST_F(LocalDb, ExecRunsEveryStatementOnceAndStopsAtTheEnd)
{
    // The SELECTs between the inserts return rows, which exec drops before going on. The blank
    // after the last semicolon must not count as another statement.
    exec_ok("CREATE TABLE t(a); SELECT 1; INSERT INTO t VALUES (1); SELECT * FROM t; INSERT INTO t VALUES (2); ");
    EXPECT_EQ(query_ok("SELECT a FROM t ORDER BY a"), Json::parse(R"([{"a":1},{"a":2}])"));
    // Text without a statement is a success for exec, whereas run and query report an error for
    // it.
    exec_ok("");
    exec_ok("   -- only a comment");
}

TEST_F(LocalDb, ExecPassesOverEmptyStatements)
{
    // SQLite itself skips lone semicolons while looking for the next statement.
    exec_ok("CREATE TABLE t(a); ; ; INSERT INTO t VALUES (1);;");
    EXPECT_EQ(query_ok("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":1}])"));
}

TEST_F(LocalDb, ExecRejectsWithTheFirstFailure)
{
    exec_ok("CREATE TABLE t(a UNIQUE)");
    // The list is not wrapped in a transaction: the first insert stays, the second fails, and the
    // third is not reached, which leaves the single row 1.
    EXPECT_EQ(exec_error("INSERT INTO t VALUES (1); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)"),
              "UNIQUE constraint failed: t.a");
    EXPECT_EQ(query_ok("SELECT a FROM t"), Json::parse(R"([{"a":1}])"));
    // Statements are compiled one at a time, so 3 is already inserted when the bad one is met, and
    // the count becomes 2. The offset is counted in the text left after the first semicolon, "
    // SELEC 2", whose leading space makes it 1 and doubles the space in the message.
    EXPECT_EQ(exec_error("INSERT INTO t VALUES (3); SELEC 2"), "near \"SELEC\": syntax error in  SELEC 2 at offset 1");
    EXPECT_EQ(query_ok("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":2}])"));
}

TEST_F(LocalDb, RunExecutesTheFirstStatementOnly)
{
    exec_ok("CREATE TABLE t(a)");
    // Had the DELETE run as well, the table would be empty in the next check.
    run_ok("INSERT INTO t VALUES (1); DELETE FROM t");
    EXPECT_EQ(query_ok("SELECT a FROM t"), Json::parse(R"([{"a":1}])"));
}

TEST_F(LocalDb, QueryAnswersTheFirstStatementOnly)
{
    EXPECT_EQ(query_ok("SELECT 1 AS first; SELECT 2 AS second"), Json::parse(R"([{"first":1}])"));
}

TEST_F(LocalDb, RunRejectsAStatementThatReturnsRows)
{
    exec_ok("CREATE TABLE t(a)");
    // The same SELECT passes on an empty table and fails once there is a row, so what is rejected
    // is a returned row and not the kind of statement.
    EXPECT_EQ(run_error("SELECT a FROM t"), "(no error)");
    run_ok("INSERT INTO t VALUES (1)");
    EXPECT_EQ(run_error("SELECT a FROM t"), "Execute returned results - did you mean to call query?");
}

TEST_F(LocalDb, TextWithoutAStatementIsAnError)
{
    EXPECT_EQ(run_error(""), "SQL text holds no statement");
    EXPECT_EQ(query_error("  -- nothing"), "SQL text holds no statement");
}

TEST_F(LocalDb, ACompileErrorNamesItsPlace)
{
    EXPECT_EQ(query_error("SELEC 1"), "near \"SELEC\": syntax error in SELEC 1 at offset 0");
    // SQLite knows no place for this one.
    EXPECT_EQ(run_error("SELECT * FROM missing"), "no such table: missing");
}

TEST_F(LocalDb, ForeignKeysAreEnforced)
{
    exec_ok("CREATE TABLE parent(id INTEGER PRIMARY KEY); CREATE TABLE child(p INTEGER REFERENCES parent(id))");
    // SQLite does not enforce foreign keys by default, so this fails if opening a connection stops
    // turning them on.
    EXPECT_EQ(run_error("INSERT INTO child VALUES (7)"), "FOREIGN KEY constraint failed");
    run_ok("INSERT INTO parent VALUES (7)");
    run_ok("INSERT INTO child VALUES (7)");
}

TEST_F(LocalDb, RowsAreObjectsWithSortedMembers)
{
    Json rows = query_ok("SELECT 1 AS b, 2 AS a");
    // The dumped text is compared because Json equality does not depend on how members are written
    // out. The SELECT names b first, yet a comes first in the result.
    EXPECT_EQ(rows.dump(), R"([{"a":2,"b":1}])");
    // Byte order of the UTF-8 names: digits, upper case, "_", lower case, then non-ASCII; names
    // that look like numbers are ordered as text, not as numbers.
    EXPECT_EQ(query_ok("SELECT 1 AS dup, 2 AS \"é\", 3 AS B, 4 AS _x, 5 AS \"2\", 6 AS \"10\", 7 AS a").dump(),
              "[{\"10\":6,\"2\":5,\"B\":3,\"_x\":4,\"a\":7,\"dup\":1,\"\u00e9\":2}]");
    // Two columns with one name leave a single member holding the later value, 2.
    EXPECT_EQ(query_ok("SELECT 1 AS x, 2 AS x"), Json::parse(R"([{"x":2}])"));
    // No rows give an empty array, not null, so a caller can loop over the answer without a
    // special case.
    EXPECT_EQ(query_ok("SELECT 1 AS a WHERE 0"), Json::array());
}

struct ColumnCase {
    std::string expression;
    Json expected;
};

void PrintTo(const ColumnCase& c, std::ostream* out) { *out << printable(c.expression); }

class LocalDbColumns : public LocalDb, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(LocalDbColumns, ConvertsEachStorageClass)
{
    Json rows = query_ok("SELECT " + GetParam().expression + " AS v");
    ASSERT_EQ(rows.size(), 1u);
    const Json& value = rows[0]["v"];
    EXPECT_EQ(value, GetParam().expected) << GetParam().expression;
    // Json compares numbers across kinds, so 1 equals 1.0; the type is checked separately to tell
    // an integer from a real.
    EXPECT_EQ(value.type(), GetParam().expected.type()) << GetParam().expression;
}

// Blobs become null, and so do 9e999 and -9e999, which SQLite reads as infinities that JSON cannot
// express. Invalid UTF-8 in text is replaced by U+FFFD: the byte FF gives one before the "A", and
// the cut-off pair E2 82 gives one in total.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalDbColumns,
    ::testing::Values(ColumnCase{"NULL", nullptr}, ColumnCase{"x'0001'", nullptr}, ColumnCase{"1.5", 1.5},
                      ColumnCase{"9223372036854775807", std::int64_t{9223372036854775807}},
                      ColumnCase{"-9223372036854775807 - 1", std::numeric_limits<std::int64_t>::min()},
                      ColumnCase{"-5", std::int64_t{-5}}, ColumnCase{"9e999", nullptr}, ColumnCase{"-9e999", nullptr},
                      ColumnCase{"'text'", "text"}, ColumnCase{"''", ""},
                      ColumnCase{"CAST(x'ff41' AS TEXT)", "\xEF\xBF\xBD" "A"},
                      ColumnCase{"CAST(x'e282' AS TEXT)", "\xEF\xBF\xBD"},
                      ColumnCase{"'\u00e9\U0001F600'", "\u00e9\U0001F600"}));

struct BindCase {
    std::string params;
    std::string type;
    Json value;
};

void PrintTo(const BindCase& c, std::ostream* out) { *out << printable(c.params); }

class LocalDbBinding : public LocalDb, public ::testing::WithParamInterface<BindCase> {};

TEST_P(LocalDbBinding, BindsEachKindAsItsStorageClass)
{
    // Both uses of ?1 name the same parameter, so a list of one element satisfies the statement.
    Json rows = query_ok("SELECT typeof(?1) AS type, ?1 AS value", GetParam().params);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["type"], GetParam().type) << GetParam().params;
    EXPECT_EQ(rows[0]["value"], GetParam().value) << GetParam().params;
}

// 9223372036854775807 is the largest signed 64-bit integer and stays an integer; one more no
// longer fits and is bound as a real. "-0" is a real as well, since an integer zero has no sign.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalDbBinding,
    ::testing::Values(BindCase{"[1]", "integer", 1}, BindCase{"[\"s\"]", "text", "s"},
                      BindCase{"[null]", "null", nullptr}, BindCase{"[true]", "integer", 1},
                      BindCase{"[false]", "integer", 0}, BindCase{"[1.5]", "real", 1.5},
                      BindCase{"[1.0]", "real", 1.0},
                      BindCase{"[9223372036854775807]", "integer", std::int64_t{9223372036854775807}},
                      BindCase{"[-9223372036854775808]", "integer", std::numeric_limits<std::int64_t>::min()},
                      BindCase{"[9223372036854775808]", "real", 9223372036854775808.0},
                      BindCase{"[-0]", "real", 0.0}, BindCase{"[\"\"]", "text", ""},
                      BindCase{"[\"\\u00e9\"]", "text", "\u00e9"}));

TEST_F(LocalDb, RunBindsTheListInOrder)
{
    // Columns declared without a type have no affinity, so typeof later shows the storage class
    // just as it was bound.
    exec_ok("CREATE TABLE p(a, b, c, d)");
    run_ok("INSERT INTO p VALUES (?, ?, ?, ?)", R"([1, "s", null, true])");
    EXPECT_EQ(query_ok("SELECT typeof(a) AS ta, typeof(b) AS tb, typeof(c) AS tc, typeof(d) AS td, a, b, c, d FROM p"),
              Json::parse(R"([{"ta":"integer","tb":"text","tc":"null","td":"integer","a":1,"b":"s","c":null,"d":1}])"));
}

struct CountCase {
    std::string sql;
    std::string params;
    std::string error; // empty: no error
};

void PrintTo(const CountCase& c, std::ostream* out) { *out << printable(c.sql) << " " << printable(c.params); }

class LocalDbParameterCount : public LocalDb, public ::testing::WithParamInterface<CountCase> {};

TEST_P(LocalDbParameterCount, NeedsExactlyTheStatementsParameters)
{
    std::string expected = GetParam().error.empty() ? "(no error)" : GetParam().error;
    EXPECT_EQ(query_error(GetParam().sql, GetParam().params), expected);
}

// With five values for two parameters the message says 3, the position of the first value left
// over, not the length of the list. A lone ?3 needs three values, because SQLite counts up to the
// highest number used. Named parameters take positions in order of appearance, so :a is 1 and :b
// is 2.
INSTANTIATE_TEST_SUITE_P(
    Table, LocalDbParameterCount,
    ::testing::Values(
        CountCase{"SELECT ?, ?, ?", "[1, 2]", "Wrong number of parameters passed to query. Got 2, needed 3"},
        CountCase{"SELECT ?, ?", "[1, 2, 3, 4, 5]", "Wrong number of parameters passed to query. Got 3, needed 2"},
        CountCase{"SELECT 1", "[1]", "Wrong number of parameters passed to query. Got 1, needed 0"},
        CountCase{"SELECT 1", "[]", ""}, CountCase{"SELECT ?, ?", "[1, 2]", ""},
        CountCase{"SELECT ?3", "[1, 2, 3]", ""},
        CountCase{"SELECT ?3", "[1]", "Wrong number of parameters passed to query. Got 1, needed 3"},
        CountCase{"SELECT :a, :b", "[1, 2]", ""}));

TEST_F(LocalDb, ParameterErrorsComeBeforeAnyFileIsTouched)
{
    EXPECT_EQ(query_error("SELECT ?", "[[1,2]]"), "unsupported param value: [1,2]");
    EXPECT_EQ(run_error("SELECT ?", "{}"), "invalid type: map, expected a sequence at line 1 column 2");
    EXPECT_EQ(run_error("SELECT ?", ""), "EOF while parsing a value at line 1 column 0");
    // The list is read before the data folder is created or a connection opened, so a bad list
    // leaves no trace on disk or in the map.
    EXPECT_FALSE(fs::exists(app_dir()));
    EXPECT_TRUE(m_state.connections.empty());
}

TEST_F(LocalDb, AnErrorWhileSteppingDropsTheRows)
{
    exec_ok("CREATE TABLE t(a); INSERT INTO t VALUES (1); INSERT INTO t VALUES (2)");
    // The row with 1 is produced first; then abs of the smallest 64-bit integer overflows, because
    // its positive counterpart does not fit. The call answers with the error alone and not with
    // the row already read.
    EXPECT_EQ(query_error("SELECT CASE WHEN a = 2 THEN abs(-9223372036854775807 - 1) ELSE a END AS v FROM t ORDER BY a"),
              "integer overflow");
}

TEST_F(LocalDb, ConcurrentCallsAreSerialised)
{
    exec_ok("CREATE TABLE t(a)");
    constexpr int threads = 4;
    constexpr int inserts = 25;
    std::vector<std::thread> workers;
    // One counter for each worker, so no two threads write the same element. The assertions run on
    // the main thread after the joins.
    std::vector<int> failures(threads, 0);
    for (int worker = 0; worker < threads; ++worker) {
        workers.emplace_back([this, worker, &failures] {
            for (int i = 0; i < inserts; ++i) {
                // Builds the lists "[0]" to "[24]" by putting a bracket on either side of the
                // number.
                if (local_db_run(m_state, kDbIdentifier, key, "INSERT INTO t VALUES (?)", std::to_string(i).insert(0, 1, '[') + ']')
                        .is_error())
                    ++failures[static_cast<std::size_t>(worker)];
            }
        });
    }
    // The joins must come before the counters are read, and destroying a thread that is still
    // joinable would end the process.
    for (auto& worker : workers)
        worker.join();
    for (int count : failures)
        EXPECT_EQ(count, 0);
    // 4 workers with 25 inserts each make 100 rows; a lower count would mean a lost insert.
    EXPECT_EQ(query_ok("SELECT count(*) AS n FROM t"), Json::parse(R"([{"n":100}])"));
    EXPECT_EQ(m_state.connections.size(), 1u);
}

} // namespace
} // namespace vostral::storage
