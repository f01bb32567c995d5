/*
 * Builds the table that ties command ids to small functions. Each function picks its arguments by
 * position, calls the keychain, metadata, signing or envelope code, and hands the outcome to
 * bridge::answer_of. A key loaded through one command stays in the shared states, where later sign
 * or message commands find it.
 */
#include "identity/identity_commands.h"

#include "identity/identity_keychain.h"
#include "identity/identity_store.h"

namespace vostral::identity {

using app::CommandId;
using bridge::CommandBinding;

std::vector<CommandBinding> identity_commands(IdentityStates& states, std::string identifier)
{
    // The arguments come in the catalogue's order (app_commands.def).
    using Args = std::vector<std::string>;
    std::vector<CommandBinding> commands;
    // On failure TRY leaves the lambda with the error, so answer_of sees only a value that was
    // read. The spelled-out return type gives both exits one type.
    commands.push_back(CommandBinding{CommandId::keychain_get, [](const Args& args) -> ErrorOr<bridge::Json> {
        auto value = TRY(keychain_get(args[0]));
        return bridge::answer_of(value);
    }});
    commands.push_back(CommandBinding{CommandId::keychain_set, [](const Args& args) {
        return bridge::answer_of(keychain_set(args[0], args[1]));
    }});
    // The identifier is captured by value, since the parameter is gone once this function returns.
    commands.push_back(CommandBinding{CommandId::identity_meta_get, [identifier](const Args&) -> ErrorOr<bridge::Json> {
        return bridge::answer_of(identity_meta_get(identifier));
    }});
    commands.push_back(CommandBinding{CommandId::identity_meta_set, [identifier](const Args& args) {
        return bridge::answer_of(identity_meta_set(identifier, args[0]));
    }});
    // The states are captured by reference, so they must outlive the returned bindings.
    commands.push_back(CommandBinding{CommandId::load_signing_key, [&states](const Args& args) {
        return bridge::answer_of(load_signing_key(states.signing, args[0]));
    }});
    commands.push_back(CommandBinding{CommandId::sign_payload, [&states](const Args& args) {
        return bridge::answer_of(sign_payload(states.signing, args[0]));
    }});
    commands.push_back(CommandBinding{CommandId::load_encryption_key, [&states](const Args& args) {
        return bridge::answer_of(load_encryption_key(states.encryption, args[0]));
    }});
    commands.push_back(CommandBinding{CommandId::encrypt_dm, [&states](const Args& args) {
        return bridge::answer_of(encrypt_dm(states.encryption, args[0], args[1]));
    }});
    commands.push_back(CommandBinding{CommandId::decrypt_dm, [&states](const Args& args) {
        return bridge::answer_of(decrypt_dm(states.encryption, args[0], args[1]));
    }});
    return commands;
}

} // namespace vostral::identity
