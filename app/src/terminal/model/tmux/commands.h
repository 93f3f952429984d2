// The tmux commands the program writes into tmux's control-mode input, and the wrapping of user
// input as send-keys lines addressed to a pane.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kivo::terminal::model::tmux {

struct GetPrimaryWindowPane {
    bool operator==(const GetPrimaryWindowPane&) const = default;
};
struct RunInBackgroundWindow {
    std::string command_id;
    std::string command;
    std::optional<std::string> current_directory_path;
    std::optional<std::map<std::string, std::string>> environment_variables;
    bool operator==(const RunInBackgroundWindow&) const = default;
};
struct UpdateClientSize {
    std::uint64_t num_rows = 0;
    std::uint64_t num_cols = 0;
    bool operator==(const UpdateClientSize&) const = default;
};
struct SetDestroyUnattached {
    bool operator==(const SetDestroyUnattached&) const = default;
};
struct SetWindowSizeToSmallest {
    bool operator==(const SetWindowSizeToSmallest&) const = default;
};

using TmuxCommand =
    std::variant<GetPrimaryWindowPane, RunInBackgroundWindow, UpdateClientSize, SetDestroyUnattached, SetWindowSizeToSmallest>;

// The framed output of a command run in a background window.
struct TmuxGeneratorOutput {
    std::string command_id;
    std::string output;  // CR LF turned into LF
    std::uint32_t exit_code = 0;
    bool operator==(const TmuxGeneratorOutput&) const = default;
};
// Finds "^^^<id>|||<output>|||<status>$$$" anywhere in a background pane's bytes.
std::optional<TmuxGeneratorOutput> parse_generator_output(std::string_view bytes);

// One command line, ending in a line feed.
std::string to_control_mode_line(const TmuxCommand& command);

// "send-keys -Ht %<pane> <hex byte>..." lines of at most 1000 bytes each; nothing for no bytes.
std::string send_keys_command(std::uint32_t pane, std::string_view bytes);

}  // namespace kivo::terminal::model::tmux
