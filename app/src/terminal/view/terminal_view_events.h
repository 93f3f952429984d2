// Events between the terminal view and its child views.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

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
enum class PaneActionKind : std::uint8_t {
  ToggleMaximize,
  SplitRight,
  SplitLeft,
  SplitDown,
  SplitUp,
  ShareSession,
  StopSharing
};
struct PaneAction {
  PaneActionKind kind = PaneActionKind::ToggleMaximize;
};
// How the last finished command ended, told after each finished block.
enum class CommandStatus : std::uint8_t { Failed = 0, Success = 2 };
struct LastCommandStatus {
  CommandStatus status = CommandStatus::Success;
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
                 terminal_view_event::BufferCleared, terminal_view_event::LastCommandStatus>;

}  // namespace kivo::terminal::view
