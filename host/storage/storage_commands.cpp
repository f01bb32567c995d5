#include "storage/storage_commands.h"

namespace vostral::storage {

namespace {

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

} // namespace

std::vector<bridge::CommandSpec> storage_commands(LocalDbState& state, std::string identifier)
{
    using Args = std::vector<std::string>;
    std::vector<bridge::CommandSpec> commands;
    commands.push_back(sync("local_db_exec", {"identityPublicKey", "sql"}, [&state, identifier](const Args& args) {
        return nothing(local_db_exec(state, identifier, args[0], args[1]));
    }));
    commands.push_back(sync("local_db_run", {"identityPublicKey", "sql", "paramsJson"},
                            [&state, identifier](const Args& args) {
                                return nothing(local_db_run(state, identifier, args[0], args[1], args[2]));
                            }));
    commands.push_back(sync("local_db_query", {"identityPublicKey", "sql", "paramsJson"},
                            [&state, identifier](const Args& args) {
                                return local_db_query(state, identifier, args[0], args[1], args[2]);
                            }));
    return commands;
}

} // namespace vostral::storage
