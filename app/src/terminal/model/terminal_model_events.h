// What a terminal session reports to the interface: TerminalEvent, and HandlerEvent (the
// shell-integration and mode events that travel inside TerminalEvent::Handler).
//
// Values are moved across threads through the event listener's channels; payloads own their
// data. The variant order is the order of the discriminants.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/ansi/handler.h"
#include "terminal/model/tmux/commands.h"

namespace kivo::terminal::model {

namespace block {
class Block;
}  // namespace block
namespace blocks {
struct BlockCompletionSummary;
}  // namespace blocks
namespace session {
struct SessionInfo;
}  // namespace session

// ---- HandlerEvent ---------------------------------------------------------------------------

struct BootstrappedEvent {
    std::optional<std::string> spawning_command;
    std::shared_ptr<const session::SessionInfo> session_info;
    std::vector<std::string> restored_block_commands;
    std::optional<double> rcfiles_duration_seconds;
    bool is_subshell = false;
};

enum class CommandType : std::uint8_t { InBandCommand, User, Bootstrap };

// The tmux session the program started itself (it then asks tmux to end it when unattached).
struct TmuxControlModeContext {
    bool started_by_program = false;
};

namespace handler_event {
struct InitShell {
    std::shared_ptr<const session::SessionInfo> pending_session_info;
};
struct Bootstrapped {
    BootstrappedEvent event;
};
struct Precmd {
    std::optional<std::uint64_t> session_id;
    bool handled_after_inband = false;
    std::optional<std::map<std::string, std::string>> env_vars;
};
struct Preexec {};
struct CommandFinished {
    CommandType command_type = CommandType::User;
};
struct PromptStart {};
struct RPromptStart {};
struct PromptEnd {};
struct SetMode {
    ansi::Mode mode;
};
struct UnsetMode {
    ansi::Mode mode;
};
struct StartTmuxControlMode {};
struct TmuxControlModeReady {
    std::uint32_t primary_pane = 0;
    TmuxControlModeContext context;
};
struct EndTmuxControlMode {};
struct RunTmuxCommand {
    tmux::TmuxCommand command;
};
}  // namespace handler_event

using HandlerEvent = std::variant<handler_event::InitShell, handler_event::Bootstrapped, handler_event::Precmd,
                                  handler_event::Preexec, handler_event::CommandFinished, handler_event::PromptStart,
                                  handler_event::RPromptStart, handler_event::PromptEnd, handler_event::SetMode,
                                  handler_event::UnsetMode, handler_event::StartTmuxControlMode,
                                  handler_event::TmuxControlModeReady, handler_event::EndTmuxControlMode,
                                  handler_event::RunTmuxCommand>;

// Debug form, e.g. "PromptEnd", "SetMode { mode: ShowCursor }".
std::string debug_text(const HandlerEvent& event);

// ---- TerminalEvent --------------------------------------------------------------------------

struct CompletionResult {
    std::string text;
    std::optional<std::string> description;
    bool operator==(const CompletionResult&) const = default;
};
// Raw text, or the list of results.
using CompletionsOutput = std::variant<std::string, std::vector<CompletionResult>>;

enum class TerminalMode : std::uint8_t { AltScreen = 0, BlockList = 1 };
enum class SshLoginState : std::uint8_t { ReadyToKivoify, RecheckBeforeKivoifying };

namespace terminal_event {
struct CompletionsFinished {
    CompletionsOutput output;
};
struct MouseCursorDirty {};
struct Title {
    std::string title;
};
struct VisibleBootstrapBlock {};
struct BlockCompleted {
    std::string block_id;
    std::size_t block_index = 0;
    std::string command;
    std::int32_t exit_code = 0;
    std::size_t total_rows = 0;  // command grid plus output grid
    std::size_t redacted_secrets = 0;
    // Set for the trivial commands ("", "pwd", "whoami", "cd") of a bootstrapped session.
    std::optional<std::string> trivial_command;
};
struct AfterBlockCompleted {
    std::string block_id;
    std::string command;
    std::string output;
    std::int32_t exit_code = 0;
    // What the finished block was and, for a user's command, its texts (shared: it can be large).
    std::shared_ptr<const blocks::BlockCompletionSummary> summary;
    // From the shell's CommandFinished to its next Precmd; measured only for a user's command.
    std::optional<std::chrono::nanoseconds> precmd_delay;
    // Secrets redacted in the block's command and output grids.
    std::size_t redacted_secrets = 0;
};
struct BlockExecutionStarted {
    std::string block_id;
    std::string command;
    bool in_band = false;
};
struct BlockStarted {
    std::optional<std::uint64_t> session_id;
    std::optional<std::string> working_directory;
    std::size_t block_index = 0;
    bool done_bootstrapping = false;
};
struct BackgroundBlockStarted {};
struct ClipboardStore {
    std::string text;
    bool primary = false;
};
struct ClipboardLoad {
    bool primary = false;
    // Given the clipboard's text, the reply to write to the program.
    std::function<std::string(std::string_view)> format_reply;
};
struct CursorBlinking {
    bool blinking = false;
};
struct TerminalClear {};
struct Bell {};
struct Exit {};
struct PreInteractiveSSHSession {};
struct SSH {
    std::string remote_shell;
};
struct SSHControlMasterError {};
struct TerminalModeSwapped {
    TerminalMode mode = TerminalMode::BlockList;
};
struct ExecutedInBandCommand {
    std::string command_id;
    std::int32_t exit_code = 0;
    std::string output;
};
struct TmuxControlModeReady {
    std::uint32_t primary_pane = 0;
};
struct DetectedEndOfSshLogin {
    SshLoginState state = SshLoginState::ReadyToKivoify;
};
struct RemoteKivoificationIsUnavailable {
    ansi::KivoificationUnavailableReason reason;
};
struct SshTmuxInstaller {
    ansi::TmuxInstallationState state;
};
struct TmuxInstallFailed {
    std::string line;
    std::string command;
};
struct InitSsh {
    ansi::InitSshValue value;
};
struct InitSubshell {
    ansi::InitSubshellValue value;
};
struct SourcedRcFileInSubshell {
    ansi::SourcedRcFileForKivoValue value;
};
struct PromptUpdated {};
struct HonorPS1OutOfSync {};
struct Typeahead {};
struct Handler {
    HandlerEvent event;
};
struct FinishUpdate {
    std::string update_id;
};
struct TextSelectionChanged {};
struct ShellSpawned {
    std::string shell;
};
struct SendCompletionsPrompt {};
struct ImageReceived {
    std::shared_ptr<const std::string> image;
    std::uint32_t image_id = 0;
    bool from_osc_1337 = false;  // clear for kitty images
};
// The text the agent action model keeps a copy of.
struct AgentText {
    std::optional<std::string> text;
};
}  // namespace terminal_event

using TerminalEvent = std::variant<
    terminal_event::CompletionsFinished, terminal_event::MouseCursorDirty, terminal_event::Title,
    terminal_event::VisibleBootstrapBlock, terminal_event::BlockCompleted, terminal_event::AfterBlockCompleted,
    terminal_event::BlockExecutionStarted, terminal_event::BlockStarted, terminal_event::BackgroundBlockStarted,
    terminal_event::ClipboardStore, terminal_event::ClipboardLoad, terminal_event::CursorBlinking,
    terminal_event::TerminalClear, terminal_event::Bell, terminal_event::Exit, terminal_event::PreInteractiveSSHSession,
    terminal_event::SSH, terminal_event::SSHControlMasterError, terminal_event::TerminalModeSwapped,
    terminal_event::ExecutedInBandCommand, terminal_event::TmuxControlModeReady, terminal_event::DetectedEndOfSshLogin,
    terminal_event::RemoteKivoificationIsUnavailable, terminal_event::SshTmuxInstaller,
    terminal_event::TmuxInstallFailed, terminal_event::InitSsh, terminal_event::InitSubshell,
    terminal_event::SourcedRcFileInSubshell, terminal_event::PromptUpdated, terminal_event::HonorPS1OutOfSync,
    terminal_event::Typeahead, terminal_event::Handler, terminal_event::FinishUpdate,
    terminal_event::TextSelectionChanged, terminal_event::ShellSpawned, terminal_event::SendCompletionsPrompt,
    terminal_event::ImageReceived, terminal_event::AgentText>;

// The report of a finished block, sent when the shell's next prompt arrives (or when the block
// closes without one: background and restored blocks, no delay).
terminal_event::AfterBlockCompleted after_block_completed_event(const block::Block& block,
                                                                std::optional<std::chrono::nanoseconds> precmd_delay);

// The display form the failure log prints, e.g. "Title(foo)", "Handler(PromptEnd))".
std::string display_text(const TerminalEvent& event);

}  // namespace kivo::terminal::model
