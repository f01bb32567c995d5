// The credential store on the Secret Service (libsecret). The account limits of the credential
// store the page was designed for hold here too, with their texts, so an account name that works
// on one desktop works on every other. The password is a different matter: the entry holds every
// server's session token, and a cap of a few kilobytes (as some stores have) would make every
// save fail once enough servers are joined, so it is bounded only against a page storing
// unbounded data.
#include "identity/identity_keychain.h"

#include <libsecret/secret.h>

#include <memory>

#include "core/core_utf8.h"
#include "identity/identity_secret.h"

namespace vostral::identity {

namespace {

constexpr std::size_t max_user_bytes = 513;
constexpr std::size_t max_target_bytes = 32767;
// 1 MiB of UTF-8: hundreds of servers' tokens, while a runaway page cannot fill the keyring.
constexpr std::size_t max_password_bytes = std::size_t{1} << 20;

const SecretSchema* credential_schema()
{
    static const SecretSchema schema = [] {
        SecretSchema value{};
        value.name = "org.k-tarn.vostral.Credential";
        value.flags = SECRET_SCHEMA_NONE;
        value.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[2] = {"target", SECRET_SCHEMA_ATTRIBUTE_STRING};
        value.attributes[3] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
        return value;
    }();
    return &schema;
}

struct Credential {
    std::string account;
    std::string target;
};

// The attributes of the entry, or the text of the limit they break.
ErrorOr<Credential> credential_for(std::string_view account)
{
    if (account.size() > max_user_bytes)
        return make_error("Attribute 'user' is longer than platform limit of 513 chars");
    Credential credential{std::string(account), std::string(account) + ".vostral"};
    if (credential.target.empty())
        return make_error("Attribute target is invalid: empty");
    if (credential.target.size() > max_target_bytes)
        return make_error("Attribute 'target' is longer than platform limit of 32767 chars");
    // The store's attribute values are text; the page can only send text, so this guards direct
    // callers only.
    if (!core::is_valid_utf8(credential.account))
        return make_error("Attribute 'user' is invalid: not UTF-8");
    return credential;
}

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// Whether the error says that no Secret Service could be reached at all, as opposed to a
// service that answered with a failure.
bool is_unreachable(const GError* error)
{
    if (error->domain == G_IO_ERROR) {
        // Errors of this domain arise on our side of the bus: no session bus, a socket nobody
        // listens on, a service that did not start or answer in time. Only a cancelled call
        // says nothing about reachability.
        return error->code != G_IO_ERROR_CANCELLED;
    }
    if (error->domain == G_DBUS_ERROR) {
        switch (error->code) {
        case G_DBUS_ERROR_SERVICE_UNKNOWN:
        case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
        case G_DBUS_ERROR_NO_SERVER:
        case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
        case G_DBUS_ERROR_SPAWN_FORK_FAILED:
        case G_DBUS_ERROR_SPAWN_CHILD_EXITED:
        case G_DBUS_ERROR_SPAWN_CHILD_SIGNALED:
        case G_DBUS_ERROR_SPAWN_FAILED:
        case G_DBUS_ERROR_SPAWN_SETUP_FAILED:
        case G_DBUS_ERROR_SPAWN_CONFIG_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_INVALID:
        case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
        case G_DBUS_ERROR_SPAWN_PERMISSIONS_INVALID:
        case G_DBUS_ERROR_SPAWN_FILE_INVALID:
        case G_DBUS_ERROR_SPAWN_NO_MEMORY:
            return true;
        default:
            return false;
        }
    }
    return false;
}

Error store_error(const GError* error)
{
    std::string message = error->message != nullptr ? error->message : "";
    if (is_unreachable(error))
        return make_error("Couldn't access platform secure storage: " + message);
    return make_error("Platform secure storage failure: " + message);
}

} // namespace

ErrorOr<std::optional<std::string>> keychain_get(std::string_view account)
{
    auto credential = credential_for(account);
    if (credential.is_error())
        return std::optional<std::string>();
    GError* raw_error = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(credential_schema(), nullptr, &raw_error, "service", "vostral",
                                                      "account", credential.value().account.c_str(), "target",
                                                      credential.value().target.c_str(), nullptr));
    ErrorPtr error(raw_error);
    if (error)
        return store_error(error.get());
    if (!value)
        return std::optional<std::string>();
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    std::optional<std::string> password;
    if (bytes != nullptr && core::is_valid_utf8(std::string_view(bytes, length)))
        password.emplace(bytes, length);
    else if (bytes == nullptr)
        password.emplace();
    // The value is ours alone (a fresh reference); clear the store's copy before it is released.
    if (bytes != nullptr)
        wipe(const_cast<gchar*>(bytes), length);
    return password;
}

ErrorOr<void> keychain_set(std::string_view account, std::string_view password)
{
    auto credential = TRY(credential_for(account));
    if (password.size() > max_password_bytes)
        return make_error("Attribute 'password' is longer than platform limit of 1048576 bytes");
    // The value takes its own copy of the bytes in non-pageable memory and clears it when released.
    ValuePtr value(secret_value_new(password.data(), static_cast<gssize>(password.size()), "text/plain"));
    if (!value)
        return make_error("Platform secure storage failure: the password could not be prepared");
    std::string label = "Vostral credential for " + credential.account;
    GError* raw_error = nullptr;
    gboolean stored = secret_password_store_binary_sync(
        credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &raw_error, "service",
        "vostral", "account", credential.account.c_str(), "target", credential.target.c_str(), nullptr);
    ErrorPtr error(raw_error);
    if (error)
        return store_error(error.get());
    if (!stored)
        return make_error("Platform secure storage failure: the entry was not stored");
    return {};
}

} // namespace vostral::identity
