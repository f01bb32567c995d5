// The host command router: exact-name matching, argument extraction in declaration order and
// the synchronous / asynchronous split.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/app_commands.h"
#include "bridge/bridge_invoke.h"
#include "core/core_result.h"
#include "core/core_task_runner.h"

namespace vostral::bridge {

using app::CommandRun;

// Handler arguments are the payload strings in the order of `keys`.
using CommandHandler = std::function<ErrorOr<Json>(const std::vector<std::string>& args)>;

// A command that reads its own arguments (numbers, booleans) and answers through the responder,
// at once or later from a thread of its own; it must answer exactly once.
using RawCommandHandler = std::function<void(const Payload& payload, std::shared_ptr<Responder> responder)>;

struct RoutedCommand {
    RoutedCommand() = default;
    RoutedCommand(std::string name, std::vector<std::string> keys, CommandRun run, CommandHandler handler)
        : name(std::move(name)), keys(std::move(keys)), run(run), handler(std::move(handler))
    {
    }
    RoutedCommand(std::string name, CommandRun run, RawCommandHandler raw)
        : name(std::move(name)), run(run), raw(std::move(raw))
    {
    }

    std::string name;
    std::vector<std::string> keys;
    CommandRun run = CommandRun::Sync;
    CommandHandler handler;
    // When set, replaces `keys` and `handler`.
    RawCommandHandler raw;
};

// A body's answer to the page: null for a bare success, the text itself, or null when there is
// no text; an error stays the error.
[[nodiscard]] ErrorOr<Json> answer_of(ErrorOr<void> outcome);
[[nodiscard]] ErrorOr<Json> answer_of(ErrorOr<std::string> outcome);
[[nodiscard]] Json answer_of(const std::optional<std::string>& text);

// A domain's body for one command of the catalogue: `handler` gets the arguments as strings in the
// catalogue's order (every argument must be text), `raw` reads its own. Most bodies take text, so
// `{id, handler}` is a whole binding.
struct CommandBinding {
    app::CommandId id;
    CommandHandler handler;
    RawCommandHandler raw{};
};

// The router's commands for `bindings`, named, ordered and run as the catalogue says. A binding
// for a framework command, a doubled one or a string handler for non-text arguments is an error
// naming the command.
[[nodiscard]] ErrorOr<std::vector<RoutedCommand>> bind_commands(std::vector<CommandBinding> bindings);

// As bind_commands, and every routed command of the catalogue must be bound.
[[nodiscard]] ErrorOr<std::vector<RoutedCommand>> bind_catalogue(std::vector<CommandBinding> bindings);

// Reads one required string argument. On failure the error text is the complete text the page
// sees: "invalid args `<key>` for command `<command>`: <inner>".
[[nodiscard]] ErrorOr<std::string> extract_string_arg(const Payload& payload, std::string_view command,
                                                      std::string_view key);

// Reads one required boolean argument, with the same error texts ("expected a boolean").
[[nodiscard]] ErrorOr<bool> extract_bool_arg(const Payload& payload, std::string_view command, std::string_view key);

// Reads one required number argument, with the same error texts ("expected a number").
[[nodiscard]] ErrorOr<double> extract_number_arg(const Payload& payload, std::string_view command, std::string_view key);

// A command's arguments read as the catalogue declares them, by position. Texts are wiped when
// the arguments go: they may carry secrets.
class CommandArgs {
public:
    CommandArgs() = default;
    ~CommandArgs();
    CommandArgs(CommandArgs&&) = default;
    CommandArgs& operator=(CommandArgs&&) = default;
    CommandArgs(const CommandArgs&) = delete;
    CommandArgs& operator=(const CommandArgs&) = delete;

    [[nodiscard]] const std::string& text(std::size_t index) const;
    // Moves the text out; the caller wipes it when done.
    [[nodiscard]] std::string take_text(std::size_t index);
    [[nodiscard]] bool flag(std::size_t index) const;
    [[nodiscard]] double number(std::size_t index) const;
    // Empty when the page left the argument out.
    [[nodiscard]] std::optional<bool> optional_flag(std::size_t index) const;
    [[nodiscard]] std::optional<double> optional_number(std::size_t index) const;

private:
    friend ErrorOr<CommandArgs> read_command_args(const app::CommandEntry& entry, const Payload& payload);
    std::vector<std::variant<std::monostate, std::string, bool, double>> m_values;
};

// Reads `entry`'s arguments from the payload in the catalogue's order, with the texts of the
// extractors above; "positive?" adds "expected a number above 0". The first argument that does
// not fit is the error. "numbers?" lists are left to the command's body, which knows their limits.
[[nodiscard]] ErrorOr<CommandArgs> read_command_args(const app::CommandEntry& entry, const Payload& payload);

class Router {
public:
    Router(std::vector<RoutedCommand> commands, core::TaskRunner& runner);

    // Returns false (and answers nothing) when the name is not one of the routed commands.
    // Otherwise takes the invoke and answers it through its responder, at once for synchronous
    // commands, from a task for asynchronous ones.
    bool route_command(Invoke invoke);

    [[nodiscard]] bool routes(std::string_view name) const;

private:
    // Shared with queued asynchronous tasks, which may still run while the router goes away.
    std::shared_ptr<const std::vector<RoutedCommand>> m_commands;
    core::TaskRunner& m_runner;
};

} // namespace vostral::bridge
