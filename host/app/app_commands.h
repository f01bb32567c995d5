// The host-command catalogue: every command a page may call, with its arguments, how it runs and
// which windows may call it. The router registers its commands from it and the window rule for
// host commands reads it; the list itself is app_commands.def.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace vostral::app {

enum class CommandOwner : std::uint8_t { Identity, Storage, Updater, Voice, Shell, Framework };
enum class CommandRun : std::uint8_t { Sync, Async };
enum class CommandWindows : std::uint8_t { AnyWindow, MainWindow, MainAndLogBrowser };
enum class ArgKind : std::uint8_t { Text, Flag, Number, OptionalText, OptionalFlag, OptionalPositive, OptionalNumbers };

struct CommandArg {
    std::string_view key;
    ArgKind kind = ArgKind::Text;
};

inline constexpr std::size_t kMaxCommandArgs = 4;

struct CommandEntry {
    std::string_view name;
    CommandOwner owner;
    CommandRun run;
    CommandWindows windows;
    std::array<CommandArg, kMaxCommandArgs> args;
    std::size_t arg_count;

    [[nodiscard]] std::span<const CommandArg> arguments() const { return {args.data(), arg_count}; }
};

enum class CommandId : std::uint16_t {
#define VOSTRAL_COMMAND(id, name, owner, run, windows, args) id,
#include "app/app_commands.def"
#undef VOSTRAL_COMMAND
};

[[nodiscard]] std::span<const CommandEntry> command_catalogue();
[[nodiscard]] const CommandEntry& command_entry(CommandId id);
// Null for a name the catalogue does not hold.
[[nodiscard]] const CommandEntry* find_command(std::string_view name);
[[nodiscard]] bool window_may_call(const CommandEntry& entry, std::string_view window_label);
[[nodiscard]] std::string_view kind_name(ArgKind kind);

} // namespace vostral::app
