/*
 * Builds the newline-ended command lines sent to tmux in control mode and reads back what
 * background commands print. A background window wraps its command's output in markers carrying
 * the command id and exit status, and parse_generator_output looks for those same markers, so the
 * two must change together. Typed input takes its own path, as hexadecimal key codes.
 */
#include "terminal/model/tmux/commands.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include "log.h"

namespace kivo::terminal::model::tmux {
namespace {

// Closes the surrounding single-quoted text, adds a double-quoted quote, reopens.
std::string quote_single_quotes(std::string_view text) {
    // For example, it's becomes it'"'"'s.
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c == '\'') {
            out += "'\"'\"'";
        } else {
            out += c;
        }
    }
    return out;
}

const RE2& word_name() {
    static const RE2 pattern("^[[:word:]]+$");
    return pattern;
}

std::string background_window_line(const RunInBackgroundWindow& run) {
    std::string quoted = quote_single_quotes(run.command);
    // Control mode ends a command at a newline, so a raw one would cut this command short; each is
    // written as a backslash and an n instead.
    if (quoted.find('\n') != std::string::npos) {
        kivo::log::get("kivo::terminal::model::tmux::commands")
            ->error("Tmux control mode command contains a newline: `{}`", quoted);
        std::string escaped;
        for (const char c : quoted) {
            if (c == '\n') {
                escaped += "\\n";
            } else {
                escaped += c;
            }
        }
        quoted = std::move(escaped);
    }
    std::string directory;
    if (run.current_directory_path) directory = "-c '" + quote_single_quotes(*run.current_directory_path) + "'";
    std::string variables;
    if (run.environment_variables) {
        for (const auto& [name, value] : *run.environment_variables) {
            // The name goes into the line unquoted, so a variable whose name has other than word
            // characters is left out.
            if (!RE2::FullMatch(name, word_name())) continue;
            variables += "-e " + name + "='" + quote_single_quotes(value) + "' ";
        }
    }
    // The pane command sits in single quotes, which is why the inserted text had its own quotes
    // rewritten. A command with id 7 that prints ok and succeeds yields ^^^7|||ok|||0$$$. Doubled
    // braces come out as single ones for tmux to expand.
    return fmt::format(
        "new-window -d {} {} -PF \"background window: #{{window_id}} #{{pane_id}}\" '(builtin echo -n "
        "\"^^^{}|||\"; {}; builtin echo \"|||$?\\$\\$\\$\")|command cat; command sleep 1'\n",
        directory, variables, run.command_id, quoted);
}

// std::visit needs an overload for each alternative of TmuxCommand, so one without a line here
// does not compile.
struct LineBuilder {
    std::string operator()(const GetPrimaryWindowPane&) const {
        // Only the active pane's line gets the text prefix; other panes print just their ids.
        return "list-panes -F \"#{?pane_active,primary window pane: ,}#{window_id} #{pane_id}\"\n";
    }
    std::string operator()(const RunInBackgroundWindow& run) const { return background_window_line(run); }
    std::string operator()(const UpdateClientSize& size) const {
        // Columns come first: 80 columns by 24 rows gives 80,24.
        return fmt::format("refresh-client -C {},{}\n", size.num_cols, size.num_rows);
    }
    std::string operator()(const SetDestroyUnattached&) const { return "set destroy-unattached on\n"; }
    std::string operator()(const SetWindowSizeToSmallest&) const { return "set window-size smallest\n"; }
};

}  // namespace

std::optional<TmuxGeneratorOutput> parse_generator_output(std::string_view bytes) {
    static const RE2 pattern = [] {
        RE2::Options options(RE2::Latin1);  // raw bytes; \d is ASCII
        // Lets the output span several lines.
        options.set_dot_nl(true);
        return RE2(R"(\^\^\^(.+?)\|\|\|(.*?)\|\|\|(\d+)\$\$\$)", options);
    }();
    std::string id, output, status;
    // A partial match, so other bytes may surround the markers. The output may itself contain |||,
    // since it ends only where digits and $$$ follow.
    if (!RE2::PartialMatch(bytes, pattern, &id, &output, &status)) return std::nullopt;
    std::uint64_t code = 0;
    for (const char c : status) {
        code = code * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the status
        // is.
        if (code > UINT32_MAX) return std::nullopt;
    }
    std::string normalised;
    normalised.reserve(output.size());
    for (std::size_t i = 0; i < output.size(); ++i) {
        // Drops a carriage return only directly before a newline; a lone one stays.
        if (output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n') continue;
        normalised += output[i];
    }
    return TmuxGeneratorOutput{std::move(id), std::move(normalised), static_cast<std::uint32_t>(code)};
}

std::string to_control_mode_line(const TmuxCommand& command) {
    return std::visit(LineBuilder{}, command);
}

std::string send_keys_command(std::uint32_t pane, std::string_view bytes) {
    // tmux reads one command line at a time; 1000 bytes keep a line far below its limits.
    constexpr std::size_t kBytesPerLine = 1000;
    std::string out;
    // 2500 bytes make three lines of 1000, 1000 and 500 keys; empty input gives an empty string.
    for (std::size_t start = 0; start < bytes.size(); start += kBytesPerLine) {
        out += fmt::format("send-keys -Ht %{}", pane);
        // The cast keeps bytes from 0x80 up from printing as negative numbers where char is
        // signed.
        for (const char c : bytes.substr(start, kBytesPerLine)) out += fmt::format(" {:X}", static_cast<unsigned char>(c));
        out += '\n';
    }
    return out;
}

}  // namespace kivo::terminal::model::tmux
