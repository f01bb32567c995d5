/*
 * Wraps three local database calls as command handlers for the router. Each handler holds `state`
 * by reference and its own copy of `identifier`; its arguments are the identity key, the SQL text
 * and, except for exec, the parameters as JSON text.
 */
#include "storage/storage_commands.h"

namespace vostral::storage {

using app::CommandId;
using bridge::CommandBinding;

std::vector<CommandBinding> storage_commands(LocalDbState& state, std::string identifier)
{
    // The arguments come in the catalogue's order (app_commands.def).
    using Args = std::vector<std::string>;
    std::vector<CommandBinding> commands;
    commands.push_back(CommandBinding{CommandId::local_db_exec, [&state, identifier](const Args& args) {
        return bridge::answer_of(local_db_exec(state, identifier, args[0], args[1]));
    }});
    commands.push_back(CommandBinding{CommandId::local_db_run, [&state, identifier](const Args& args) {
        return bridge::answer_of(local_db_run(state, identifier, args[0], args[1], args[2]));
    }});
    // The query already yields JSON rows or an error, so its result goes out without answer_of.
    commands.push_back(CommandBinding{CommandId::local_db_query, [&state, identifier](const Args& args) {
        return local_db_query(state, identifier, args[0], args[1], args[2]);
    }});
    return commands;
}

} // namespace vostral::storage
