#include "app/app_commands.h"

#include <algorithm>

namespace vostral::app {

namespace {

consteval ArgKind parse_kind(std::string_view text)
{
    if (text == "text")
        return ArgKind::Text;
    if (text == "flag")
        return ArgKind::Flag;
    if (text == "number")
        return ArgKind::Number;
    if (text == "text?")
        return ArgKind::OptionalText;
    if (text == "flag?")
        return ArgKind::OptionalFlag;
    if (text == "positive?")
        return ArgKind::OptionalPositive;
    if (text == "numbers?")
        return ArgKind::OptionalNumbers;
    throw "unknown argument kind";  // not a constant expression: the build fails
}

struct ParsedArgs {
    std::array<CommandArg, kMaxCommandArgs> args{};
    std::size_t count = 0;
};

// "key:kind key:kind": a malformed list, or one of more than kMaxCommandArgs, fails the build.
consteval ParsedArgs parse_args(std::string_view text)
{
    ParsedArgs parsed;
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        std::string_view item = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::size_t colon = item.find(':');
        if (colon == std::string_view::npos || colon == 0 || parsed.count == kMaxCommandArgs)
            throw "malformed argument list";
        parsed.args[parsed.count++] = CommandArg{item.substr(0, colon), parse_kind(item.substr(colon + 1))};
    }
    return parsed;
}

consteval CommandEntry entry(std::string_view name, CommandOwner owner, CommandRun run, CommandWindows windows,
                             std::string_view args)
{
    ParsedArgs parsed = parse_args(args);
    return CommandEntry{name, owner, run, windows, parsed.args, parsed.count};
}

constexpr CommandEntry kCatalogue[] = {
#define VOSTRAL_COMMAND(id, name, owner, run, windows, args) \
    entry(name, CommandOwner::owner, CommandRun::run, CommandWindows::windows, args),
#include "app/app_commands.def"
#undef VOSTRAL_COMMAND
};

consteval bool names_unique()
{
    for (std::size_t i = 0; i < std::size(kCatalogue); ++i) {
        for (std::size_t j = i + 1; j < std::size(kCatalogue); ++j) {
            if (kCatalogue[i].name == kCatalogue[j].name)
                return false;
        }
    }
    return true;
}
static_assert(names_unique(), "a command name is listed twice");

} // namespace

std::span<const CommandEntry> command_catalogue() { return kCatalogue; }

const CommandEntry& command_entry(CommandId id) { return kCatalogue[static_cast<std::size_t>(id)]; }

const CommandEntry* find_command(std::string_view name)
{
    auto it = std::find_if(std::begin(kCatalogue), std::end(kCatalogue),
                           [name](const CommandEntry& entry) { return entry.name == name; });
    return it == std::end(kCatalogue) ? nullptr : &*it;
}

bool window_may_call(const CommandEntry& entry, std::string_view window_label)
{
    switch (entry.windows) {
    case CommandWindows::AnyWindow:
        return true;
    case CommandWindows::MainWindow:
        return window_label == "main";
    case CommandWindows::MainAndLogBrowser:
        return window_label == "main" || window_label == "logbrowser";
    }
    return false;
}

std::string_view kind_name(ArgKind kind)
{
    switch (kind) {
    case ArgKind::Text:
        return "text";
    case ArgKind::Flag:
        return "flag";
    case ArgKind::Number:
        return "number";
    case ArgKind::OptionalText:
        return "text?";
    case ArgKind::OptionalFlag:
        return "flag?";
    case ArgKind::OptionalPositive:
        return "positive?";
    case ArgKind::OptionalNumbers:
        return "numbers?";
    }
    return "";
}

} // namespace vostral::app
