/*
 * Turns the events a terminal session reports into one-line text, and builds the report of a
 * finished block. Each of the two variants has a visitor with one overload per alternative.
 * display_text() visits the outer event, and when that is a Handler its overload calls
 * debug_text() to visit the one inside. Some payloads are reduced to a count, a flag or just the
 * event's name, so the text does not carry everything the event does.
 * after_block_completed_event() stands apart from the formatting: it copies what the report needs
 * out of a Block while the block is at hand.
 */
#include "terminal/model/terminal_model_events.h"

#include <fmt/format.h>

#include "terminal/model/block/block.h"
#include "terminal/model/blocks/completion_summary.h"

namespace kivo::terminal::model {
namespace {

// std::visit needs a result for each alternative, so a type added to HandlerEvent without an
// overload here stops the build. Overloads are picked by type, so their order need not follow the
// variant's. In the format strings a doubled brace prints as a single one.
struct HandlerEventText {
    // The text is fixed and the session_info pointer is not followed, so a null pointer prints the
    // same.
    std::string operator()(const handler_event::InitShell&) const { return "InitShell { pending_session_info: .. }"; }
    std::string operator()(const handler_event::Bootstrapped& b) const {
        // Restored commands appear as a count, not as text. With no spawning command and three
        // restored ones this gives "Bootstrapped({ spawning_command: None,
        // restored_block_commands: 3 })".
        return fmt::format("Bootstrapped({{ spawning_command: {}, restored_block_commands: {} }})",
                           b.event.spawning_command.value_or("None"), b.event.restored_block_commands.size());
    }
    std::string operator()(const handler_event::Precmd& p) const {
        // A missing session id prints as None, which keeps it apart from an id of 0. Whether
        // env_vars came with the event does not show in the text.
        return fmt::format("Precmd {{ session_id: {}, handled_after_inband: {} }}",
                           p.session_id ? std::to_string(*p.session_id) : "None", p.handled_after_inband);
    }
    std::string operator()(const handler_event::Preexec&) const { return "Preexec"; }
    std::string operator()(const handler_event::CommandFinished& c) const {
        // Indexed by the value of CommandType, so the names must stay in the order of the
        // enumerators: User has the value 1 and picks the second entry. An enumerator added there
        // needs its name here at the same position, or the index runs past the array.
        static constexpr const char* kNames[] = {"InBandCommand", "User", "Bootstrap"};
        return fmt::format("CommandFinished {{ command_type: {} }}", kNames[static_cast<int>(c.command_type)]);
    }
    std::string operator()(const handler_event::PromptStart&) const { return "PromptStart"; }
    std::string operator()(const handler_event::RPromptStart&) const { return "RPromptStart"; }
    std::string operator()(const handler_event::PromptEnd&) const { return "PromptEnd"; }
    std::string operator()(const handler_event::SetMode& m) const {
        return fmt::format("SetMode {{ mode: {} }}", kivo_terminal::model::ansi::to_string(m.mode));
    }
    std::string operator()(const handler_event::UnsetMode& m) const {
        return fmt::format("UnsetMode {{ mode: {} }}", kivo_terminal::model::ansi::to_string(m.mode));
    }
    std::string operator()(const handler_event::StartTmuxControlMode&) const { return "StartTmuxControlMode"; }
    std::string operator()(const handler_event::TmuxControlModeReady& r) const {
        return fmt::format("TmuxControlModeReady {{ primary_pane: {} }}", r.primary_pane);
    }
    std::string operator()(const handler_event::EndTmuxControlMode&) const { return "EndTmuxControlMode"; }
    std::string operator()(const handler_event::RunTmuxCommand& r) const {
        // The ? format puts the line in quotes and escapes control characters, so a newline inside
        // the command shows as \n and does not split the log entry.
        return fmt::format("RunTmuxCommand({:?})", tmux::to_control_mode_line(r.command));
    }
};

// The same scheme for the outer variant. Events with the same name exist in both namespaces, such
// as TmuxControlModeReady, and their texts differ in form: braces for the handler event,
// parentheses here.
struct TerminalEventText {
    std::string operator()(const terminal_event::CompletionsFinished&) const { return "CompletionsFinished"; }
    std::string operator()(const terminal_event::MouseCursorDirty&) const { return "MouseCursorDirty"; }
    std::string operator()(const terminal_event::Title& t) const { return fmt::format("Title({})", t.title); }
    std::string operator()(const terminal_event::VisibleBootstrapBlock&) const { return "VisibleBootstrapBlock"; }
    std::string operator()(const terminal_event::BlockCompleted&) const { return "BlockCompleted"; }
    std::string operator()(const terminal_event::AfterBlockCompleted&) const { return "AfterBlockCompleted"; }
    std::string operator()(const terminal_event::BlockExecutionStarted&) const { return "BlockExecutionStarted"; }
    std::string operator()(const terminal_event::BlockStarted& b) const {
        // Both values are printed bare, for example "BlockStarted(4, Done bootstrapping: true)".
        // The session id and working directory are left out.
        return fmt::format("BlockStarted({}, Done bootstrapping: {})", b.block_index, b.done_bootstrapping);
    }
    std::string operator()(const terminal_event::BackgroundBlockStarted&) const { return "BackgroundBlockStarted"; }
    // What a program copies may be a secret, and this text reaches the log: only its length.
    std::string operator()(const terminal_event::ClipboardStore& c) const {
        return fmt::format("ClipboardStore(<{} bytes>)", c.text.size());
    }
    std::string operator()(const terminal_event::ClipboardLoad&) const { return "ClipboardLoad()"; }
    std::string operator()(const terminal_event::CursorBlinking& c) const { return fmt::format("CursorBlinking({})", c.blinking); }
    std::string operator()(const terminal_event::TerminalClear&) const { return "TerminalClear"; }
    std::string operator()(const terminal_event::Bell&) const { return "Bell"; }
    std::string operator()(const terminal_event::Exit&) const { return "Exit"; }
    std::string operator()(const terminal_event::PreInteractiveSSHSession&) const { return "Pre-Interactive SSH Session"; }
    std::string operator()(const terminal_event::SSH& s) const { return "SSH(remote shell: " + s.remote_shell; }
    std::string operator()(const terminal_event::SSHControlMasterError&) const { return "SSH ControlMaster error"; }
    std::string operator()(const terminal_event::TerminalModeSwapped&) const { return "Terminal mode swapped"; }
    std::string operator()(const terminal_event::ExecutedInBandCommand& e) const {
        // The command's output is left out; the id is what ties this line to the command that was
        // run.
        return fmt::format("Executed in-band command with ID {} and exit code {}", e.command_id, e.exit_code);
    }
    std::string operator()(const terminal_event::TmuxControlModeReady& r) const {
        return fmt::format("TmuxControlModeReady(primary_pane: {})", r.primary_pane);
    }
    std::string operator()(const terminal_event::DetectedEndOfSshLogin& d) const {
        // Prints a bool rather than the state's name: true for ReadyToKivoify, false for
        // RecheckBeforeKivoifying. A third state would also print false and could not be told from
        // the second.
        return fmt::format("DetectedEndOfSshLogin: {}", d.state == SshLoginState::ReadyToKivoify);
    }
    std::string operator()(const terminal_event::RemoteKivoificationIsUnavailable&) const {
        return "RemoteKivoificationIsUnavailable";
    }
    std::string operator()(const terminal_event::SshTmuxInstaller& s) const {
        // The state is printed as its number, so reordering the enumerators of
        // TmuxInstallationState changes what this line says.
        return fmt::format("SshTmuxInstaller({})", static_cast<int>(s.state));
    }
    std::string operator()(const terminal_event::TmuxInstallFailed& t) const {
        return fmt::format("TmuxInstallFailed(line: {}, command: {})", t.line, t.command);
    }
    std::string operator()(const terminal_event::InitSsh& i) const { return fmt::format("InitSsh({})", i.value.shell); }
    std::string operator()(const terminal_event::InitSubshell& i) const {
        return fmt::format("InitSubshell({})", i.value.shell);
    }
    std::string operator()(const terminal_event::SourcedRcFileInSubshell& s) const {
        return fmt::format("SourcedRcFileInSubshell({})", s.value.shell);
    }
    std::string operator()(const terminal_event::PromptUpdated&) const { return "PromptUpdated"; }
    std::string operator()(const terminal_event::HonorPS1OutOfSync&) const { return "HonorPS1OutOfSync"; }
    std::string operator()(const terminal_event::Typeahead&) const { return "Typeahead"; }
    // Goes through the header's declaration of debug_text(), since the definition comes further
    // down.
    std::string operator()(const terminal_event::Handler& h) const { return "Handler(" + debug_text(h.event) + "))"; }
    std::string operator()(const terminal_event::FinishUpdate& f) const { return fmt::format("FinishUpdate({})", f.update_id); }
    std::string operator()(const terminal_event::TextSelectionChanged&) const { return "TextSelectionChanged"; }
    std::string operator()(const terminal_event::ShellSpawned& s) const { return fmt::format("ShellSpawned({})", s.shell); }
    std::string operator()(const terminal_event::SendCompletionsPrompt&) const { return "SendCompletionsPrompt"; }
    std::string operator()(const terminal_event::AgentText&) const { return "AgentText"; }
    std::string operator()(const terminal_event::ImageReceived& i) const {
        return fmt::format("ImageReceived(image_id: {})", i.image_id);
    }
};

}  // namespace

// The visitor has no state, so a fresh one is made for each call. Like any std::visit, this throws
// std::bad_variant_access if the variant was left without a value by an exception during
// assignment.
std::string debug_text(const HandlerEvent& event) {
    return std::visit(HandlerEventText{}, event);
}

std::string display_text(const TerminalEvent& event) {
    return std::visit(TerminalEventText{}, event);
}

// The event owns its strings and shares ownership of the summary, so a listener on another thread
// can use it after the block has changed or gone. The block is only read. precmd_delay passes
// through untouched, so an empty value stays empty and does not become zero. The designated
// initializers must follow the field order of AfterBlockCompleted. The header only declares
// BlockCompletionSummary, so make_shared depends on completion_summary.h being included here.
terminal_event::AfterBlockCompleted after_block_completed_event(const block::Block& block,
                                                                std::optional<std::chrono::nanoseconds> precmd_delay) {
    return terminal_event::AfterBlockCompleted{
        .block_id = block.id(),
        .command = block.command_text(),
        .output = blocks::output_excerpt(block.output_grid(), false),
        .exit_code = block.exit_code(),
        .summary = std::make_shared<const blocks::BlockCompletionSummary>(blocks::completion_summary(block, false)),
        .precmd_delay = precmd_delay,
        .redacted_secrets = block.secret_count(),
    };
}

}  // namespace kivo::terminal::model
