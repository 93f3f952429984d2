// The workspace's typed action: the commands the workspace itself carries out.
//
// Only the commands whose operations exist are variants; each further command joins the enum
// together with the operation that serves it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "core/action.h"
#include "core/geometry.h"
#include "core/ids.h"
#include "settings/accessibility.h"

namespace kivo::workspace {

// What an entry of the share-session menu does. Views are named by window and id: an entry holds
// nothing alive, and one whose view has gone does nothing.
struct ShareSessionMenuItem {
  struct ShareSession { kivoui::WindowId window = {}; kivoui::EntityId terminal_view = {}; };
  struct ShareNewSession {};
  struct StopSharingSession { kivoui::EntityId terminal_view_id = {}; };
  struct StopSharingAll {};
  struct CopyLink { kivoui::EntityId terminal_view_id = {}; };
  struct FocusSharedSession { kivoui::EntityId terminal_view_id = {}; };
  std::variant<ShareSession, ShareNewSession, StopSharingSession, StopSharingAll, CopyLink, FocusSharedSession> value = ShareNewSession{};
};

struct WorkspaceAction : kivoui::ActionBase<WorkspaceAction> {
  struct ActivateTab { std::size_t index; };
  struct ActivatePrevTab {};
  struct ActivateNextTab {};
  struct ActivateLastTab {};
  struct CyclePrevSession {};
  struct CycleNextSession {};
  struct MoveActiveTabLeft {};
  struct MoveActiveTabRight {};
  struct MoveTabLeft { std::size_t index; };
  struct MoveTabRight { std::size_t index; };
  struct CloseTab { std::size_t index; };
  struct CloseActiveTab {};
  struct CloseOtherTabs { std::size_t index; };
  struct CloseNonActiveTabs {};
  struct CloseTabsRight { std::size_t index; };
  struct CloseTabsRightActiveTab {};
  struct AddTab {};
  struct ActivateTabByNumber { std::size_t number; };
  struct AddWindow {};
  struct CloseWindow {};
  struct TabHoverWidthStart { float width; };
  struct TabHoverWidthEnd {};
  struct StartTabDrag {};
  // `tab_position`: where the dragged tab is drawn now.
  struct DragTab { std::size_t tab_index; kivoui::Rect tab_position; };
  struct DropTab {};
  // `color`: 0-7 black, red, green, yellow, blue, magenta, cyan, white; the tab's own colour again
  // removes it.
  struct ToggleTabColor { std::uint8_t color; std::size_t tab_index; };
  // The tab's title in an editor in its place in the bar; Enter or leaving it commits, Escape cancels.
  struct RenameTab { std::size_t index = 0; };
  struct RenameActiveTab {};
  // The tab shows its panes' titles again.
  struct ResetTabName { std::size_t index = 0; };
  // The most recently closed tab comes back where it was, while it is still held.
  struct ReopenClosedSession {};
  // Opens the tab's menu at `position` in the window, or closes the menu that is open.
  struct ToggleTabRightClickMenu { std::size_t tab_index = 0; kivoui::Vec2 position = {}; };
  // A click beside the open tab menu.
  struct CloseTabRightClickMenu {};
  // The terminal font one point larger or smaller (within 5 to 25), or back to 13.
  struct IncreaseFontSize {};
  struct DecreaseFontSize {};
  struct ResetFontSize {};
  // The terminal's reporting to programs that ask for the mouse, the wheel or the focus.
  struct ToggleMouseReporting {};
  struct ToggleScrollReporting {};
  struct ToggleFocusReporting {};
  // The sticky command header over a long block.
  struct ToggleBlockSnackbar {};
  // Desktop notifications on or off, once the user has chosen either.
  struct ToggleNotifications {};
  // Quits the app, through the quit warning.
  struct TerminateApp {};
  // Developer switches: recording mode, the memory figures, in-band generators in every session,
  // and a network that counts as unreachable.
  struct ToggleRecordingMode {};
  struct ToggleShowMemoryStats {};
  struct ToggleInBandGenerators {};
  struct ToggleDebugNetworkStatus {};
  // Developer aids, carried out only in our own builds: a hard crash and a program stop, for the
  // crash and error reporting.
  struct Crash {};
  struct Panic {};
  // How much the screen reader is told.
  struct SetA11yVerbosityLevel { settings::accessibility::AccessibilityVerbosity verbosity = {}; };
  // The chip prompt on the command's own line, or above it.
  struct ToggleKivoSameLinePrompt {};
  // A fresh tab whose session the user means to share.
  struct ShareSessionInNewTab {};
  // Fills and opens the share-session menu for the active tab's focused session.
  struct OpenShareSessionMenu {};
  struct ShareSessionMenuItemSelected { ShareSessionMenuItem item = {}; };
  // The share-session menu is done: a click beside it.
  struct CloseShareSessionMenu {};
  // Puts the command that prints the build's debug information into the active terminal's input,
  // in a new tab when the focused pane is not a terminal; the user runs it.
  struct DumpDebugInfo {};
  // The command input's underlining of unknown commands, and its syntax colours.
  struct ToggleErrorUnderlining {};
  struct ToggleSyntaxHighlighting {};
  using Value = std::variant<ActivateTab, ActivatePrevTab, ActivateNextTab, ActivateLastTab, CyclePrevSession,
                             CycleNextSession, MoveActiveTabLeft, MoveActiveTabRight, MoveTabLeft, MoveTabRight,
                             CloseTab, CloseActiveTab, CloseOtherTabs, CloseNonActiveTabs, CloseTabsRight,
                             CloseTabsRightActiveTab, AddTab, ActivateTabByNumber, AddWindow, CloseWindow,
                             TabHoverWidthStart, TabHoverWidthEnd, StartTabDrag, DragTab, DropTab,
                             ToggleTabColor, RenameTab, RenameActiveTab, ResetTabName, ReopenClosedSession,
                             ToggleTabRightClickMenu, CloseTabRightClickMenu, IncreaseFontSize,
                             DecreaseFontSize, ResetFontSize, ToggleMouseReporting, ToggleScrollReporting,
                             ToggleFocusReporting, ToggleBlockSnackbar, ToggleNotifications, TerminateApp,
                             ShareSessionInNewTab, OpenShareSessionMenu, ShareSessionMenuItemSelected,
                             CloseShareSessionMenu, ToggleRecordingMode, ToggleShowMemoryStats,
                             ToggleInBandGenerators, ToggleDebugNetworkStatus, SetA11yVerbosityLevel,
                             ToggleKivoSameLinePrompt, Crash, Panic, DumpDebugInfo, ToggleErrorUnderlining,
                             ToggleSyntaxHighlighting>;

  template <class V>
  explicit WorkspaceAction(V v) : value(std::move(v)) {}
  // The variant's name, then a tuple payload in parentheses: "ActivateTab(3)", "AddTab".
  std::string debug() const override;
  Value value;
};

}  // namespace kivo::workspace
