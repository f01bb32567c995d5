/*
 * Turns a table of named commands into answers for the page. Binding joins each body to its
 * catalogue entry, which supplies the name, the argument keys and whether it runs at once or from
 * a task; the router then finds an invoke's command by exact name and runs it that way. Text
 * handlers have their arguments extracted before they are called, while raw bodies receive the
 * payload and the responder themselves. Extraction stops at the first argument that does not fit,
 * and for a text handler that error becomes the rejection.
 */
#include "bridge/bridge_router.h"

#include "core/core_json_kind.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <utility>

namespace vostral::bridge {

namespace {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view inner)
{
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += inner;
    return text;
}

// The member `key` of an object payload, or the complete error text explaining its absence.
ErrorOr<const Json*> find_member(const Payload& payload, std::string_view command, std::string_view key)
{
    if (std::holds_alternative<BytesPayload>(payload)) {
        std::string inner = "command ";
        inner += command;
        inner += " expected a value for key ";
        inner += key;
        inner += " but the IPC call used a bytes payload";
        return make_error(invalid_args(command, key, inner));
    }
    const Json& json = std::get<Json>(payload);
    // Null, array and string payloads skip the lookup and end in the same missing-key text as an
    // object without the key. A member that is present but null is found, and the extractors then
    // report it as a wrong type.
    if (json.is_object()) {
        // The returned pointer refers into the payload, so it is valid only while the payload is.
        auto member = json.find(key);
        if (member != json.end())
            return &*member;
    }
    std::string inner = "command ";
    inner += command;
    inner += " missing required key ";
    inner += key;
    return make_error(invalid_args(command, key, inner));
}

Error wrong_type(std::string_view command, std::string_view key, const Json& value, std::string_view expected)
{
    return make_error(invalid_args(command, key, "invalid type: " + core::describe_json_kind(value) + ", expected " +
                                                     std::string(expected)));
}

// Arguments may be secrets (passwords, private keys): their copies are cleared once the command
// has run, so they do not linger in freed memory.
struct ClearedArgs {
    std::vector<std::string> values;
    ~ClearedArgs()
    {
        for (auto& value : values)
            explicit_bzero(value.data(), value.size());
    }
};

// Runs one command with the payload's arguments and answers through the responder.
void run_command(const RoutedCommand& command, const Invoke& invoke)
{
    // A raw body may keep the responder and answer after this returns, so nothing is answered on
    // its behalf here.
    if (command.raw) {
        command.raw(invoke.payload, invoke.responder);
        return;
    }
    ClearedArgs cleared;
    std::vector<std::string>& args = cleared.values;
    // With the room reserved, adding arguments never moves earlier ones to a new buffer, which
    // would leave the characters of short strings behind in the old one.
    args.reserve(command.keys.size());
    for (const std::string& key : command.keys) {
        auto arg = extract_string_arg(invoke.payload, command.name, key);
        // The first bad argument ends the call: the handler is not run, and the arguments read so
        // far are cleared on return.
        if (arg.is_error()) {
            invoke.responder->reject(arg.release_error().text);
            return;
        }
        args.push_back(arg.release_value());
    }
    ErrorOr<Json> result = make_error("");
    // A handler is not supposed to throw; if one does, the page still gets an answer and the
    // host keeps running.
    try {
        result = command.handler(args);
    } catch (const std::exception& exception) {
        result = make_error(exception.what());
    } catch (...) {
        result = make_error("command " + command.name + " failed");
    }
    // Answering happens outside the try, so an exception from the responder is not mistaken for a
    // failed handler and answered a second time.
    if (result.is_error())
        invoke.responder->reject(result.release_error().text);
    else
        invoke.responder->resolve(result.release_value());
}

} // namespace

ErrorOr<std::string> extract_string_arg(const Payload& payload, std::string_view command, std::string_view key)
{
    const Json* member = TRY(find_member(payload, command, key));
    if (!member->is_string())
        return wrong_type(command, key, *member, "a string");
    return member->get_ref<const std::string&>();
}

ErrorOr<bool> extract_bool_arg(const Payload& payload, std::string_view command, std::string_view key)
{
    const Json* member = TRY(find_member(payload, command, key));
    if (!member->is_boolean())
        return wrong_type(command, key, *member, "a boolean");
    return member->get<bool>();
}

ErrorOr<double> extract_number_arg(const Payload& payload, std::string_view command, std::string_view key)
{
    const Json* member = TRY(find_member(payload, command, key));
    if (!member->is_number())
        return wrong_type(command, key, *member, "a number");
    return member->get<double>();
}

ErrorOr<Json> answer_of(ErrorOr<void> outcome)
{
    if (outcome.is_error())
        return outcome.release_error();
    return Json(nullptr);
}

ErrorOr<Json> answer_of(ErrorOr<std::string> outcome)
{
    if (outcome.is_error())
        return outcome.release_error();
    return Json(outcome.release_value());
}

// Only a missing text becomes null; an empty one stays an empty string.
Json answer_of(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

// Only the text alternative holds characters to clear. After a move construction the source's list
// is empty, so its destructor has nothing left to do.
CommandArgs::~CommandArgs()
{
    for (auto& value : m_values) {
        if (auto* text = std::get_if<std::string>(&value))
            explicit_bzero(text->data(), text->size());
    }
}

// The index is the argument's position in the catalogue. An index past the end throws, and so does
// asking for text where another kind, or a left-out optional argument, is stored.
const std::string& CommandArgs::text(std::size_t index) const { return std::get<std::string>(m_values.at(index)); }

std::string CommandArgs::take_text(std::size_t index) { return std::move(std::get<std::string>(m_values.at(index))); }

bool CommandArgs::flag(std::size_t index) const { return std::get<bool>(m_values.at(index)); }

double CommandArgs::number(std::size_t index) const { return std::get<double>(m_values.at(index)); }

// Absence is stored as monostate, so any value that is not a boolean reads as empty; only an index
// past the end throws.
std::optional<bool> CommandArgs::optional_flag(std::size_t index) const
{
    const auto& value = m_values.at(index);
    return std::holds_alternative<bool>(value) ? std::optional<bool>(std::get<bool>(value)) : std::nullopt;
}

std::optional<double> CommandArgs::optional_number(std::size_t index) const
{
    const auto& value = m_values.at(index);
    return std::holds_alternative<double>(value) ? std::optional<double>(std::get<double>(value)) : std::nullopt;
}

ErrorOr<CommandArgs> read_command_args(const app::CommandEntry& entry, const Payload& payload)
{
    using app::ArgKind;
    const Json* object = std::get_if<Json>(&payload);
    CommandArgs args;
    for (const app::CommandArg& arg : entry.arguments()) {
        bool optional = arg.kind == ArgKind::OptionalText || arg.kind == ArgKind::OptionalFlag ||
                        arg.kind == ArgKind::OptionalPositive || arg.kind == ArgKind::OptionalNumbers;
        bool present = object && object->is_object() && object->contains(arg.key);
        // A left-out argument still takes a slot, so positions match the catalogue: with a text,
        // an optional flag and a number declared, the number stays at index 2 when the flag is
        // missing. Number lists get the empty slot even when they were sent.
        if ((optional && !present) || arg.kind == ArgKind::OptionalNumbers) {
            args.m_values.emplace_back(std::monostate{});
            continue;
        }
        // An optional argument that is present must still have the right type; sending null for it
        // is an error, not an omission.
        switch (arg.kind) {
        case ArgKind::Text:
        case ArgKind::OptionalText:
            args.m_values.emplace_back(TRY(extract_string_arg(payload, entry.name, arg.key)));
            break;
        case ArgKind::Flag:
        case ArgKind::OptionalFlag:
            args.m_values.emplace_back(TRY(extract_bool_arg(payload, entry.name, arg.key)));
            break;
        case ArgKind::Number:
            args.m_values.emplace_back(TRY(extract_number_arg(payload, entry.name, arg.key)));
            break;
        case ArgKind::OptionalPositive: {
            double value = TRY(extract_number_arg(payload, entry.name, arg.key));
            // NaN compares false with 0, so the finite check is needed to refuse it; it also
            // refuses infinity. 0 and -1 fail, 0.5 passes.
            if (!std::isfinite(value) || value <= 0) {
                return make_error("invalid args `" + std::string(arg.key) + "` for command `" + std::string(entry.name) +
                                  "`: expected a number above 0");
            }
            args.m_values.emplace_back(value);
            break;
        }
        case ArgKind::OptionalNumbers:
            break;
        }
    }
    return args;
}

ErrorOr<std::vector<RoutedCommand>> bind_commands(std::vector<CommandBinding> bindings)
{
    std::vector<RoutedCommand> commands;
    commands.reserve(bindings.size());
    for (CommandBinding& binding : bindings) {
        const app::CommandEntry& entry = app::command_entry(binding.id);
        std::string name(entry.name);
        if (entry.owner == app::CommandOwner::Framework)
            return make_error("the command " + name + " is answered by the bridge itself");
        // Lookup takes the first entry of a name, so a second binding could never be reached.
        if (std::any_of(commands.begin(), commands.end(), [&name](const RoutedCommand& bound) { return bound.name == name; }))
            return make_error("the command " + name + " is bound twice");
        // A raw body wins over a handler, and the argument kinds are not checked because it reads
        // them itself.
        if (binding.raw) {
            commands.emplace_back(std::move(name), entry.run, std::move(binding.raw));
            continue;
        }
        if (!binding.handler)
            return make_error("the command " + name + " has no body");
        std::vector<std::string> keys;
        // A handler is given only strings and each of its keys is required, so even optional text
        // is refused here.
        for (const app::CommandArg& arg : entry.arguments()) {
            if (arg.kind != app::ArgKind::Text)
                return make_error("the command " + name + " takes more than text: its body must read its own arguments");
            keys.emplace_back(arg.key);
        }
        commands.emplace_back(std::move(name), std::move(keys), entry.run, std::move(binding.handler));
    }
    return commands;
}

ErrorOr<std::vector<RoutedCommand>> bind_catalogue(std::vector<CommandBinding> bindings)
{
    std::vector<RoutedCommand> commands = TRY(bind_commands(std::move(bindings)));
    // Framework commands, doubles and bindings without a body have already been refused, so only
    // the opposite gap is left: a catalogue command nobody bound.
    for (const app::CommandEntry& entry : app::command_catalogue()) {
        if (entry.owner == app::CommandOwner::Framework)
            continue;
        if (std::none_of(commands.begin(), commands.end(), [&entry](const RoutedCommand& bound) { return bound.name == entry.name; }))
            return make_error("the command " + std::string(entry.name) + " is not bound");
    }
    return commands;
}

// The runner is kept by reference and must outlive the router.
Router::Router(std::vector<RoutedCommand> commands, core::TaskRunner& runner)
    : m_commands(std::make_shared<const std::vector<RoutedCommand>>(std::move(commands)))
    , m_runner(runner)
{
}

bool Router::routes(std::string_view name) const
{
    return std::any_of(m_commands->begin(), m_commands->end(),
                       [name](const RoutedCommand& command) { return command.name == name; });
}

bool Router::route_command(Invoke invoke)
{
    auto entry = std::find_if(m_commands->begin(), m_commands->end(),
                              [&invoke](const RoutedCommand& candidate) { return candidate.name == invoke.command; });
    if (entry == m_commands->end())
        return false;
    // Without a responder there is nowhere to send an answer, so the command is not run, yet the
    // name still counts as routed.
    if (!invoke.responder)
        return true;

    // A synchronous command runs on the caller's thread and blocks it until its body returns. For
    // an asynchronous one even argument extraction waits for the task.
    if (entry->run == CommandRun::Sync) {
        run_command(*entry, invoke);
        return true;
    }
    // The task holds on to the command table, so the entry stays valid even if the router is
    // destroyed before the task runs.
    m_runner.spawn([commands = m_commands, command = &*entry, invoke = std::move(invoke)] {
        run_command(*command, invoke);
    });
    return true;
}

} // namespace vostral::bridge
