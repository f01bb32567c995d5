// The credential store against a real Secret Service. Run inside scripts/headless.sh, which
// starts a private, unlocked keyring; where none is reachable these tests skip, unless
// VOSTRAL_REQUIRE_SECRET_SERVICE is set, which turns that into a failure.
#include "identity/identity_keychain.h"
#include "core/core_test_env.h"

#include <gtest/gtest.h>

#include <libsecret/secret.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Checks keychain_get and keychain_set against a running Secret Service, and reads or plants items
// through libsecret itself where the two functions alone could not show the result. Fixture tests
// first probe for a service and skip or fail without one; the names they use are recorded, so that
// TearDown can clear them whatever the outcome. Two tests stand outside the fixture: one runs this
// same executable again with a dead bus address, built from `environ`, and compares the texts the
// child wrote down, and one covers the limits that are decided before the store is contacted.
extern char** environ;

namespace vostral::identity {
namespace {

namespace fs = std::filesystem;

using core::test::printable;

// Has to match the text store_error puts before an unreachable service's message. If the two drift
// apart, the probe takes a missing service for a present one, and the fixture's tests fail where
// they should skip.
const std::string access_prefix = "Couldn't access platform secure storage: ";

// The schema as the store should hold it, written out independently of the code under test.
const SecretSchema* expected_schema()
{
    // Built once and kept for the life of the process, so the returned pointer stays valid for any
    // libsecret call.
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "org.k-tarn.vostral.Credential";
        // With no flags set, libsecret also matches the schema name on lookups, so an item stored
        // under another name would not be found.
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[2] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
        // The null name ends the list; libsecret stops reading attributes here.
        value.attributes[3] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

// Empty when a Secret Service answered; otherwise why none could be reached.
std::string unreachable_reason()
{
    // The entry need not exist, since a missing one is a successful null. An error without the
    // access prefix also counts as reachable: the service answered, and the tests should run and
    // show the failure.
    auto probe = keychain_get("vostral-test-probe");
    if (probe.is_error() && probe.error().text.starts_with(access_prefix))
        return probe.error().text;
    return {};
}

// A macro because FAIL and GTEST_SKIP return from the function they stand in; in a helper function
// they would end the helper and SetUp would carry on.
#define REQUIRE_SECRET_SERVICE()                                                                            \
    do {                                                                                                    \
        std::string reason = unreachable_reason();                                                          \
        if (!reason.empty()) {                                                                              \
            if (std::getenv("VOSTRAL_REQUIRE_SECRET_SERVICE") != nullptr)                                   \
                FAIL() << "no Secret Service is reachable: " << reason;                                     \
            GTEST_SKIP() << "no Secret Service is reachable (run inside scripts/headless.sh): " << reason; \
        }                                                                                                   \
    } while (false)

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

class Keychain : public ::testing::Test {
protected:
    // After a skip or a fatal failure here GoogleTest leaves out the test body but still calls
    // TearDown, which then finds no accounts to clear.
    void SetUp() override { REQUIRE_SECRET_SERVICE(); }

    void TearDown() override
    {
        // The suffix must be the one credential_for adds, or the clear matches nothing and the
        // item stays in the keyring. The second null discards errors: an account that was never
        // written has nothing to remove, and that is no failure.
        for (const std::string& account : m_accounts) {
            std::string target = account + ".vostral";
            secret_password_clear_sync(expected_schema(), nullptr, nullptr, "service", "vostral", "account",
                                       account.c_str(), "target", target.c_str(), nullptr);
        }
    }

    // A name private to this process, removed from the store after the test.
    std::string account(const std::string& name)
    {
        // The process id keeps concurrent runs on one keyring apart: in process 4242, "twice"
        // becomes "vostral-test-4242-twice".
        std::string value = "vostral-test-" + std::to_string(::getpid()) + "-" + name;
        m_accounts.push_back(value);
        return value;
    }
    // For tests that depend on the exact byte length, where the prefix of account() would spoil
    // the count. The name is still recorded for removal.
    std::string exact_account(std::string value)
    {
        m_accounts.push_back(value);
        return value;
    }

    // Filled before the write takes place, so an assertion that returns early from a test still
    // leaves the name here for TearDown.
    std::vector<std::string> m_accounts;
};

// An error also comes back as null, but it has been recorded as a test failure by then. The
// streamed error text is evaluated only when the expectation fails, so error() is not called on a
// success.
std::optional<std::string> get_ok(const std::string& account)
{
    auto result = keychain_get(account);
    EXPECT_FALSE(result.is_error()) << result.error().text;
    return result.is_error() ? std::nullopt : result.value();
}

TEST_F(Keychain, ANeverWrittenAccountReadsAsNull)
{
    EXPECT_EQ(get_ok(account("never-written")), std::nullopt);
}

struct PasswordCase {
    std::string password;
};

// GoogleTest finds this through argument-dependent lookup and uses it to describe the parameter,
// in place of a dump of the struct's bytes.
void PrintTo(const PasswordCase& c, std::ostream* out) { *out << printable(c.password); }

class KeychainRoundTrip : public Keychain, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(KeychainRoundTrip, ReadsBackTheExactPassword)
{
    std::string name = account("round-trip");
    auto set = keychain_set(name, GetParam().password);
    ASSERT_FALSE(set.is_error()) << set.error().text;
    EXPECT_EQ(get_ok(name), std::optional<std::string>(GetParam().password));
}

// The empty password must come back as an empty string and not as null, which would mean a missing
// entry. The accented letter and the emoji take 2 + 4 = 6 bytes in UTF-8, so a store that
// miscounted characters as bytes would cut them.
INSTANTIATE_TEST_SUITE_P(Table, KeychainRoundTrip,
                         ::testing::Values(PasswordCase{std::string()}, PasswordCase{"secret"},
                                           PasswordCase{"\u00e9\U0001F600"}, PasswordCase{"two\nlines"},
                                           PasswordCase{std::string(1280, 'a')}, PasswordCase{std::string(20000, 't')}));

// Both writes carry the same three attributes, and libsecret replaces an item whose attributes
// match.
TEST_F(Keychain, ASecondWriteReplacesTheFirst)
{
    std::string name = account("twice");
    ASSERT_FALSE(keychain_set(name, "first").is_error());
    ASSERT_FALSE(keychain_set(name, "second").is_error());
    EXPECT_EQ(get_ok(name), std::optional<std::string>("second"));
}

TEST_F(Keychain, StoresOneLabelledItemInTheDefaultCollection)
{
    std::string name = account("attributes");
    // Written twice on purpose: the count of one further down then also shows that the second
    // write did not add a duplicate.
    ASSERT_FALSE(keychain_set(name, "value").is_error());
    ASSERT_FALSE(keychain_set(name, "value").is_error());

    GError* raw_error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw_error);
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    ASSERT_NE(service, nullptr) << (error ? error->message : "");
    std::unique_ptr<SecretService, decltype(&g_object_unref)> service_ref(service, g_object_unref);

    // raw_error is still null here, as GLib demands of an error location: a failed first call
    // would have ended the test at the assertion above.
    SecretCollection* collection = secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT,
                                                                     SECRET_COLLECTION_NONE, nullptr, &raw_error);
    error.reset(raw_error);
    ASSERT_NE(collection, nullptr) << (error ? error->message : "");
    std::unique_ptr<SecretCollection, decltype(&g_object_unref)> collection_ref(collection, g_object_unref);
    std::string collection_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection));

    std::string target = name + ".vostral";
    GHashTable* attributes = secret_attributes_build(expected_schema(), "service", "vostral", "account", name.c_str(),
                                                     "target", target.c_str(), nullptr);
    ASSERT_NE(attributes, nullptr);
    // SECRET_SEARCH_ALL is what gives the count its meaning; without it the search returns at most
    // one match, and a duplicate would go unseen.
    GList* items = secret_service_search_sync(service, expected_schema(), attributes,
                                              static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK),
                                              nullptr, &raw_error);
    // Released before the assertions below, which may return early.
    g_hash_table_unref(attributes);
    error.reset(raw_error);
    // The error is tested and not the list, because an empty GList is itself a null pointer and
    // would look like a failure.
    ASSERT_FALSE(error) << error->message;
    std::unique_ptr<GList, void (*)(GList*)> items_ref(items, [](GList* list) { g_list_free_full(list, g_object_unref); });
    ASSERT_EQ(g_list_length(items), 1u);

    // Borrowed from the list: the item lives as long as items_ref. The label, in contrast, is a
    // fresh string that has to be freed here.
    auto* item = static_cast<SecretItem*>(items->data);
    gchar* label = secret_item_get_label(item);
    EXPECT_STREQ(label, ("Vostral credential for " + name).c_str());
    g_free(label);
    std::string item_path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    // The slash matters: without it a collection whose path ends in "login" would also accept an
    // item from one ending in "login2".
    EXPECT_TRUE(item_path.starts_with(collection_path + "/")) << item_path << " not in " << collection_path;

    GHashTable* stored = secret_item_get_attributes(item);
    ASSERT_NE(stored, nullptr);
    // The table owns the strings, so the lambda copies them; a null result becomes a visible
    // "(missing)" because a std::string cannot be built from null.
    auto attribute = [stored](const char* attribute_name) {
        const auto* value = static_cast<const char*>(g_hash_table_lookup(stored, attribute_name));
        return std::string(value != nullptr ? value : "(missing)");
    };
    EXPECT_EQ(attribute("service"), "vostral");
    EXPECT_EQ(attribute("account"), name);
    EXPECT_EQ(attribute("target"), target);
    EXPECT_EQ(attribute("xdg:schema"), "org.k-tarn.vostral.Credential");
    // The three attributes of the schema plus xdg:schema, which libsecret adds itself. One more
    // would mean that something unexpected is stored in the clear beside the secret.
    EXPECT_EQ(g_hash_table_size(stored), 4u);
    g_hash_table_unref(stored);
}

TEST_F(Keychain, AnAccountOfUpTo513BytesIsAccepted)
{
    // Both names are 513 bytes long, the second with 256 * 2 + 1 bytes in just 257 characters. The
    // derived target adds 8 bytes, which makes 521 and stays far below its own limit.
    for (const std::string& name : {std::string(513, 'u'), [] {
                                        std::string accented;
                                        for (int i = 0; i < 256; ++i)
                                            accented += "\u00e9";
                                        return accented + "a";
                                    }()}) {
        ASSERT_EQ(name.size(), 513u);
        std::string stored = exact_account(name);
        auto set = keychain_set(stored, "long user");
        ASSERT_FALSE(set.is_error()) << set.error().text;
        EXPECT_EQ(get_ok(stored), std::optional<std::string>("long user"));
    }
}

TEST_F(Keychain, ALongerAccountIsRejectedAndReadsAsNull)
{
    // 257 * 2 = 514 bytes, one too many, although a count of characters would find only 257 and
    // let the name pass.
    std::string accented;
    for (int i = 0; i < 257; ++i)
        accented += "\u00e9";
    for (const std::string& name : {std::string(514, 'u'), accented}) {
        ASSERT_EQ(name.size(), 514u);
        // Recorded even though the write should be refused, so that an item accepted by mistake is
        // still removed.
        auto set = keychain_set(exact_account(name), "value");
        ASSERT_TRUE(set.is_error());
        EXPECT_EQ(set.error().text, "Attribute 'user' is longer than platform limit of 513 chars");
        // Reading turns the same limit error into null, where writing reports its text.
        EXPECT_EQ(get_ok(name), std::nullopt);
    }
}

struct PasswordLimitCase {
    // Also becomes the suffix of the generated test name, so it has to be unique in the table and
    // consist of letters, digits and underscores.
    const char* name;
    std::string password;
    bool accepted;
};

// `count` is in units and not in bytes: 65536 euro signs of 3 bytes each make 196608 bytes.
std::string repeat(const std::string& unit, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += unit;
    return out;
}

// Prints the name alone, since the password may be a megabyte long.
void PrintTo(const PasswordLimitCase& c, std::ostream* out) { *out << c.name; }

class KeychainPasswordLimit : public Keychain, public ::testing::WithParamInterface<PasswordLimitCase> {};

// Repeats the store's limit, which is private to its source file. The number in the text below is
// the same 1 << 20 = 1048576, so the three have to change together.
constexpr std::size_t password_limit = std::size_t{1} << 20;
constexpr const char* password_limit_text = "Attribute 'password' is longer than platform limit of 1048576 bytes";

// The entry holds every joined server's session token, so it must take far more than the few
// kilobytes some credential stores allow, and still stop somewhere.
TEST_P(KeychainPasswordLimit, CountsUtf8Bytes)
{
    std::string name = account("limit");
    // Gives the refused cases something to lose: reading "old value" afterwards shows that the
    // size check comes before the existing entry is touched.
    ASSERT_FALSE(keychain_set(name, "old value").is_error());
    auto set = keychain_set(name, GetParam().password);
    if (GetParam().accepted) {
        ASSERT_FALSE(set.is_error()) << set.error().text;
        EXPECT_EQ(get_ok(name), std::optional<std::string>(GetParam().password));
    } else {
        ASSERT_TRUE(set.is_error());
        EXPECT_EQ(set.error().text, password_limit_text);
        EXPECT_EQ(get_ok(name), std::optional<std::string>("old value"));
    }
}

// At the limit, 262144 emoji of 4 bytes give exactly 1048576 bytes. In the crossing case 1048573 +
// 4 = 1048577 is one byte over, though it is only 1048574 characters.
INSTANTIATE_TEST_SUITE_P(
    Table, KeychainPasswordLimit,
    ::testing::Values(
        // Once the limit: 1,280 UTF-16 code units; one more must be fine now.
        PasswordLimitCase{"ascii_1281", std::string(1281, 'a'), true},
        PasswordLimitCase{"ascii_64k", std::string(64 * 1024, 'a'), true},
        PasswordLimitCase{"bmp_64k", repeat("\u20ac", 64 * 1024), true},
        PasswordLimitCase{"ascii_at_limit", std::string(password_limit, 'a'), true},
        PasswordLimitCase{"ascii_over_limit", std::string(password_limit + 1, 'a'), false},
        // Bytes count, not characters: a four-byte character that crosses the limit is refused.
        PasswordLimitCase{"astral_at_limit", repeat("\U0001F600", static_cast<int>(password_limit / 4)), true},
        PasswordLimitCase{"astral_crossing_limit", std::string(password_limit - 3, 'a') + "\U0001F600", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Keychain, ASecretThatIsNotTextReadsAsNull)
{
    std::string name = account("binary");
    std::string target = name + ".vostral";
    // 0xFF and 0xFE occur nowhere in valid UTF-8. The item is planted through libsecret under the
    // attributes keychain_get searches for, so the lookup finds it and the decoding is what fails.
    SecretValue* value = secret_value_new("\xFF\xFE\x41", 3, "application/octet-stream");
    GError* raw_error = nullptr;
    gboolean stored = secret_password_store_binary_sync(expected_schema(), SECRET_COLLECTION_DEFAULT, "binary item",
                                                        value, nullptr, &raw_error, "service", "vostral", "account",
                                                        name.c_str(), "target", target.c_str(), nullptr);
    secret_value_unref(value);
    std::unique_ptr<GError, ErrorFree> error(raw_error);
    ASSERT_TRUE(stored) << (error ? error->message : "");
    EXPECT_EQ(get_ok(name), std::nullopt);
}

// libsecret keeps one service connection per process, so a store that cannot be reached is
// tried in a fresh process: this test runs itself again with the session bus address pointing
// at a socket nobody listens on; the child records the two answers for the parent to check.
TEST(KeychainUnreachable, RejectsWithTheAccessText)
{
    // The variable is set only for the child, so this branch is what stops the test from spawning
    // itself without end. The child judges nothing: it returns normally, exits with 0 and leaves
    // the texts to the parent.
    if (const char* record = std::getenv("VOSTRAL_KEYCHAIN_CHILD_RECORD")) {
        // Account and password are within the limits; otherwise the calls would be answered before
        // they reach the bus.
        auto get = keychain_get("vostral-test-unreachable");
        auto set = keychain_set("vostral-test-unreachable", "value");
        std::ofstream out(record);
        out << (get.is_error() ? get.error().text : "(no error)") << "\n"
            << (set.is_error() ? set.error().text : "(no error)") << "\n";
        return;
    }

    fs::path dir = core::test::make_temp_dir("vostral-keychain-test");
    ASSERT_FALSE(dir.empty());
    fs::path socket_path = dir / "dead-bus";
    fs::path record = dir / "record.txt";
    {
        // Binding creates the socket file, and closing the descriptor does not remove it. As
        // listen() is never called, a connection attempt is refused at once instead of waiting for
        // a timeout.
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string path_text = socket_path.string();
        // Strictly less, so that at least one of the zeros from the initialiser remains after the
        // path as its terminator.
        ASSERT_LT(path_text.size(), sizeof address.sun_path);
        std::copy(path_text.begin(), path_text.end(), address.sun_path);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }

    // The old bus address and record path are left out so that the values added below are the only
    // ones. GTEST_ variables go too: sharding could drop the test in the child, and an output
    // setting could overwrite the parent's report.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view variable = *entry;
        if (!variable.starts_with("DBUS_SESSION_BUS_ADDRESS=") && !variable.starts_with("VOSTRAL_KEYCHAIN_CHILD_RECORD=") &&
            !variable.starts_with("GTEST_"))
            environment.emplace_back(variable);
    }
    environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + socket_path.string());
    environment.push_back("VOSTRAL_KEYCHAIN_CHILD_RECORD=" + record.string());
    // Pointers into the strings above, taken only after the last push_back: a growing vector moves
    // its strings and would leave these dangling. The list must end with a null pointer.
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    // Names the running executable even when it was started through a relative path; the link
    // resolves to the same binary in the child.
    std::string program = "/proc/self/exe";
    std::string filter = "--gtest_filter=KeychainUnreachable.RejectsWithTheAccessText";
    std::vector<char*> argv = {program.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
    int status = 0;
    // The record is complete only once the child has exited, so the wait has to come before the
    // file is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;

    // If the child wrote nothing, both strings stay empty and the prefix checks below fail.
    std::ifstream in(record);
    std::string get_text;
    std::string set_text;
    std::getline(in, get_text);
    std::getline(in, set_text);
    EXPECT_TRUE(get_text.starts_with(access_prefix)) << get_text;
    EXPECT_TRUE(set_text.starts_with(access_prefix)) << set_text;
    // Something must follow the prefix, so the cause reported by the library has not been lost.
    EXPECT_GT(get_text.size(), access_prefix.size()) << get_text;

    // With an error code the removal does not throw, and leftovers do not fail the test.
    std::error_code error;
    fs::remove_all(dir, error);
}

TEST(KeychainLimits, ALongAccountNeedsNoStore)
{
    // The limits are checked before the store is asked, so they hold with no store at all.
    auto set = keychain_set(std::string(514, 'u'), "value");
    ASSERT_TRUE(set.is_error());
    EXPECT_EQ(set.error().text, "Attribute 'user' is longer than platform limit of 513 chars");
    auto get = keychain_get(std::string(514, 'u'));
    ASSERT_FALSE(get.is_error()) << get.error().text;
    EXPECT_EQ(get.value(), std::nullopt);
    // One byte over the limit with a valid account, so the password check is the one that answers.
    // Nothing is stored, hence no cleanup.
    auto long_password = keychain_set("vostral-test-unstored", std::string((std::size_t{1} << 20) + 1, 'a'));
    ASSERT_TRUE(long_password.is_error());
    EXPECT_EQ(long_password.error().text, "Attribute 'password' is longer than platform limit of 1048576 bytes");
}

} // namespace
} // namespace vostral::identity
