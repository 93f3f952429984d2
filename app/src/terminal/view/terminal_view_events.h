// Events between the terminal view and its child views.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "terminal/model/block/local_date_time.h"

namespace kivo::terminal::view {

// An inline banner's events; the terminal view reacts only to the close.
enum class InlineBannerEvent : std::uint8_t { Close, OpenLink };

using UploadId = std::uint64_t;

namespace ssh_upload_event {
struct Started {
  UploadId id = 0;
};
struct Finished {
  UploadId id = 0;
};
struct Failed {
  std::string message;
  UploadId id = 0;
};
}  // namespace ssh_upload_event
using SshFileUploadEvent =
    std::variant<ssh_upload_event::Started, ssh_upload_event::Finished, ssh_upload_event::Failed>;

// Events the terminal view only passes on to its handlers; their meaning belongs to those.
struct OnboardingBlockEvent {
  std::uint32_t kind = 0;
};
struct SharedSessionViewEvent {
  std::uint32_t kind = 0;
};
// The SSH error block reports one flag: set or cleared.
struct SshErrorBlockEvent {
  bool set = false;
};
struct BlockListViewEvent {
  std::uint32_t kind = 0;
};

namespace terminal_view_event {
struct FileUploadStarted {
  UploadId id = 0;
};
struct FileUploadFinished {
  UploadId id = 0;
};
struct FileUploadFailed {
  std::string message;
  UploadId id = 0;
};
// The block selection changed; the shared-session manager and the pane group follow it.
struct BlockSelectionChanged {};
// The session's blocks were cleared.
struct BufferCleared {};
// The user asked to close the pane.
struct CloseRequested {};
// `ShareSession`: the pane group opens the share dialog for the pane; `StopSharing` ends its share.
// `Reveal`: the pane becomes the focused pane of its window's active tab.
enum class PaneActionKind : std::uint8_t {
  ToggleMaximize,
  SplitRight,
  SplitLeft,
  SplitDown,
  SplitUp,
  ShareSession,
  StopSharing,
  Reveal
};
struct PaneAction {
  PaneActionKind kind = PaneActionKind::ToggleMaximize;
};
// How the last command stands: running, or how it ended; told when it starts and when it ends.
enum class CommandStatus : std::uint8_t { Failed = 0, Executing = 1, Success = 2 };
struct LastCommandStatus {
  CommandStatus status = CommandStatus::Success;
};
// The shell began running a command the user typed (not one of the system's own).
struct CommandStarted {};
// A later prompt of a bootstrapped shell stands in another working directory.
struct WorkingDirectoryChanged {};
// What a finished command left: its session, when it ran and how it ended.
struct FinishedCommand {
  std::optional<std::uint64_t> session_id;
  std::optional<model::block::LocalDateTime> started_at;
  std::optional<model::block::LocalDateTime> completed_at;
  std::int32_t exit_code = 0;
  std::optional<std::chrono::nanoseconds> duration() const {
    if (!started_at || !completed_at) return std::nullopt;
    return std::chrono::nanoseconds(completed_at->utc - started_at->utc);
  }
};
// Told once per finished command block (a user's command or a background block).
struct BlockFinished {
  std::shared_ptr<const FinishedCommand> command;
};
// "Share block...": the pane group's dialog publishes block `block_index`.
struct ShareBlockRequested {
  std::size_t block_index = 0;
};
// Where a request to share the session, or to stop sharing it, came from.
enum class ShareSessionSource : std::uint8_t {
  GlobalShareButton,
  BlocklistContextMenu,
  Tab,
  PaneHeader,
  CommandPalette,
  OnboardingBlock,
  Closed,
  InactivityModal,
  NonUser,
  SharingDialog,
};
}  // namespace terminal_view_event
using TerminalViewEvent =
    std::variant<terminal_view_event::FileUploadStarted, terminal_view_event::FileUploadFinished,
                 terminal_view_event::FileUploadFailed, terminal_view_event::BlockSelectionChanged,
                 terminal_view_event::CloseRequested, terminal_view_event::PaneAction,
                 terminal_view_event::BufferCleared, terminal_view_event::LastCommandStatus,
                 terminal_view_event::CommandStarted, terminal_view_event::WorkingDirectoryChanged,
                 terminal_view_event::BlockFinished, terminal_view_event::ShareBlockRequested>;

}  // namespace kivo::terminal::view
