#include "identity/identity_commands.h"

#include "identity/identity_keychain.h"
#include "identity/identity_store.h"

namespace vostral::identity {

namespace {

bridge::Json text_or_null(const std::optional<std::string>& text)
{
    return text ? bridge::Json(*text) : bridge::Json(nullptr);
}

template <class Run>
bridge::CommandSpec sync(std::string name, std::vector<std::string> keys, Run run)
{
    return bridge::CommandSpec{std::move(name), std::move(keys), bridge::CommandRun::Sync, std::move(run)};
}

ErrorOr<bridge::Json> nothing(ErrorOr<void> outcome)
{
    if (outcome.is_error())
        return outcome.release_error();
    return bridge::Json(nullptr);
}

ErrorOr<bridge::Json> text(ErrorOr<std::string> outcome)
{
    if (outcome.is_error())
        return outcome.release_error();
    return bridge::Json(outcome.release_value());
}

} // namespace

std::vector<bridge::CommandSpec> identity_commands(IdentityStates& states, std::string identifier)
{
    using Args = std::vector<std::string>;
    std::vector<bridge::CommandSpec> commands;
    commands.push_back(sync("keychain_get", {"account"}, [](const Args& args) -> ErrorOr<bridge::Json> {
        auto value = TRY(keychain_get(args[0]));
        return text_or_null(value);
    }));
    commands.push_back(sync("keychain_set", {"account", "password"},
                            [](const Args& args) { return nothing(keychain_set(args[0], args[1])); }));
    commands.push_back(sync("identity_meta_get", {}, [identifier](const Args&) -> ErrorOr<bridge::Json> {
        return text_or_null(identity_meta_get(identifier));
    }));
    commands.push_back(sync("identity_meta_set", {"meta"},
                            [identifier](const Args& args) { return nothing(identity_meta_set(identifier, args[0])); }));
    commands.push_back(sync("load_signing_key", {"pkcs8B64"},
                            [&states](const Args& args) { return nothing(load_signing_key(states.signing, args[0])); }));
    commands.push_back(sync("sign_payload", {"payload"},
                            [&states](const Args& args) { return text(sign_payload(states.signing, args[0])); }));
    commands.push_back(sync("load_encryption_key", {"rawB64"}, [&states](const Args& args) {
        return nothing(load_encryption_key(states.encryption, args[0]));
    }));
    commands.push_back(sync("encrypt_dm", {"recipientPublicKeyB64", "plaintext"}, [&states](const Args& args) {
        return text(encrypt_dm(states.encryption, args[0], args[1]));
    }));
    commands.push_back(sync("decrypt_dm", {"senderPublicKeyB64", "envelopeB64"}, [&states](const Args& args) {
        return text(decrypt_dm(states.encryption, args[0], args[1]));
    }));
    return commands;
}

} // namespace vostral::identity
