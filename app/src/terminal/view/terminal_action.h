// The terminal view's one typed action. Key bindings, menu items and the elements' mouse and key
// handlers dispatch a `TerminalAction`; `TerminalView::handle_action` answers every variant.
// The payload types live in `action`; the variant's alternatives are named as the actions are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/action.h"
#include "core/geometry.h"
#include "settings/saved_prompt.h"
#include "terminal/model/block/block.h"
#include "terminal/model/escape_sequences.h"
#include "terminal/model/secrets.h"
#include "terminal/model/grid/selection_range.h"
#include "terminal/model/terminal_model_values.h"
#include "terminal/size_info.h"
#include "terminal/view/file_drop_target.h"
#include "terminal/view/scroll_position.h"
#include "terminal/view/terminal_view_events.h"

namespace kivo::terminal::view {

using model::BlockIndex;

// One secret of one grid: of the alternate screen (no block), or of a block's grid.
struct SecretInGrid {
  std::optional<std::size_t> block;
  model::block::BlockGridKind grid = model::block::BlockGridKind::Output;
  model::secrets::SecretHandle handle = 0;
  bool operator==(const SecretInGrid&) const = default;
};

namespace action {

// ---- Payload types ----

// A pointer selection of the list's text: begun, moved and ended with the left button, at a row
// and column of the list.
struct SelectText {
  enum class Phase : std::uint8_t { Begin, Update, End };
  SelectText(Phase p, double r, std::uint64_t c, Side s, model::grid::SelectionType t = model::grid::SelectionType::Simple)
      : phase(p), row(r), column(c), side(s), type(t) {}
  Phase phase;
  double row;
  std::uint64_t column;
  Side side;
  model::grid::SelectionType type;
};

// Where a block-list menu was asked for.
namespace menu_source {
struct BlockOverflowButton {
  BlockIndex block_index;
};
struct BlockKeybinding {
  BlockIndex block_index;
};
struct RegularBlockRightClick {
  BlockIndex block_index;
  kivoui::Vec2 position_in_terminal_view;
};
struct RegularTextRightClick {
  kivoui::Vec2 position_in_terminal_view;
};
struct RichContentBlockRightClick {
  std::uint64_t rich_content_view_id = 0;
  kivoui::Vec2 position_in_terminal_view;
};
struct RichContentTextRightClick {
  std::uint64_t rich_content_view_id = 0;
  kivoui::Vec2 position_in_block;
};
struct OutsideBlockRightClick {
  kivoui::Vec2 position_in_terminal_view;
};
}  // namespace menu_source
using BlockListContextMenuSource =
    std::variant<menu_source::BlockOverflowButton, menu_source::BlockKeybinding, menu_source::RegularBlockRightClick,
                 menu_source::RegularTextRightClick, menu_source::RichContentBlockRightClick,
                 menu_source::RichContentTextRightClick, menu_source::OutsideBlockRightClick>;

// Whose prompt a copy takes: a block's, as it ran, or the one the command input shows now.
struct PromptPosition {
  std::optional<BlockIndex> block;  // none: the input's
  bool operator==(const PromptPosition&) const = default;
};
// Which part of the prompt a copy takes.
struct PromptPart {
  enum class Kind : std::uint8_t { EntirePrompt, CondaContext, Pwd, GitBranch, VirtualEnv, ContextChip };
  Kind kind = Kind::EntirePrompt;
  ::kivo::settings::ContextChipKind chip = {};  // read for `ContextChip` only
  bool operator==(const PromptPart&) const = default;
};

// The items of the block-list menu.
namespace menu_item {
struct InsertSelectedText {};
struct CopySelectedText {};
struct CopyUrl {
  std::string url;
};
struct CopyBlocks {};
struct CopyBlockCommands {};
struct CopyBlockOutputs {};
// The output rows the block's filter shows.
struct CopyBlockFilteredOutput {};
struct FindWithinBlock {};
// The selected block, published on the service.
struct ShareBlock {};
struct ScrollToBottomOfBlock {};
struct ScrollToTopOfBlock {};
struct CopyPrompt {
  PromptPosition position = {};
  PromptPart part = {};
};
struct CopyRprompt {};
// The folder that holds the path (the path itself when it is a folder), in the file manager.
struct ShowInFileExplorer {
  std::string path;
};
// The file in the desktop's own program for it.
struct OpenInEditor {
  std::string path;
};
}  // namespace menu_item
using BlockContextMenuAction =
    std::variant<menu_item::InsertSelectedText, menu_item::CopySelectedText, menu_item::CopyUrl, menu_item::CopyBlocks,
                 menu_item::CopyBlockCommands, menu_item::CopyBlockOutputs, menu_item::CopyBlockFilteredOutput,
                 menu_item::FindWithinBlock, menu_item::ShareBlock,
                 menu_item::ScrollToBottomOfBlock, menu_item::ScrollToTopOfBlock, menu_item::CopyPrompt,
                 menu_item::CopyRprompt, menu_item::ShowInFileExplorer, menu_item::OpenInEditor>;

// Whole blocks picked with the left button: the press, and the release with the keys held then.
namespace block_select {
struct ClearAllBlocks {};
struct MouseDown {
  std::optional<BlockIndex> block;
};
struct MouseUp {
  BlockIndex block_index;
  bool is_ctrl_down = false;
  bool is_cmd_down = false;
  bool is_shift_down = false;
};
}  // namespace block_select
using BlockSelectAction = std::variant<block_select::ClearAllBlocks, block_select::MouseDown, block_select::MouseUp>;

// The items of the command input's menu, in their one-byte order.
enum class InputContextMenuAction : std::uint8_t { CutSelectedText, CopySelectedText, SelectAll, Paste, EditPrompt };

enum class TextSelectDirection : std::uint8_t { Left, Right, Up, Down };
// The keys the command input takes itself while no program owns the keys.
enum class InputKeyKind : std::uint8_t { Enter, Backspace };

// ---- Variants, in declaration order ----

// Lines towards the start of the list (positive) or its end.
struct Scroll {
  double delta = 0;
};
// Wheel lines over a full-screen program that reports no mouse: they become cursor keys.
struct AltScroll {
  std::int32_t delta = 0;
};
struct BlockTextSelect {
  SelectText step;
};
struct MiddleClickonGrid {};
struct MaybeDismissToolTip {
  bool from_keybinding = false;
};
struct BlockListContextMenu {
  BlockListContextMenuSource source;
};
struct CloseContextMenu {};
// The clipboard, or the primary selection (a middle click), to the program or the input.
struct Paste {
  bool from_selection = false;
};
struct Copy {};
struct CopyOutputs {};
struct CopyCommands {};
struct ClearBuffer {};
struct Focus {};
struct FocusInputAndClearSelection {};
struct SelectPriorBlock {};
struct ScrollToBottomOfSelectedBlocks {};
struct ScrollToTopOfSelectedBlocks {};
struct SelectNextBlock {};
struct Up {};
struct OpenBlockListContextMenu {};
struct Down {};
struct PageUp {};
struct PageDown {};
struct Home {};
struct End {};
struct KeyboardSelectText {
  TextSelectDirection direction = TextSelectDirection::Left;
};
// The final byte of a cursor key; the prefix follows the receiving grid's cursor-key mode.
struct UserInputSequence {
  std::string bytes;
};
// Bytes of a key the running program receives as they stand.
struct ControlSequence {
  std::string bytes;
};
// What the user types, as the view's key bindings hand it on: the bytes of one key press, or text.
struct KeyDown {
  std::string bytes;
};
struct TypedCharacters {
  std::string text;
};
struct ContextMenu {
  BlockContextMenuAction item;
};
struct CtrlD {};
struct CtrlC {};
struct ClearSelectionsWhenShellMode {};
struct Close {};
struct ToggleMaximizeActivePane {};
struct SplitRight {};
struct SplitLeft {};
struct SplitDown {};
struct SplitUp {};
struct SelectAllBlocks {};
// Bookmarks: the nearest bookmarked block above or below the picked one, the picked block's
// bookmark, one block's bookmark (the block menu), and a marker's click.
struct SelectBookmarkUp {};
struct SelectBookmarkDown {};
struct BookmarkSelectedBlock {};
struct BookmarkBlock {
  BlockIndex block_index;
};
struct JumpToBookmark {
  BlockIndex block_index;
};
// The jump button over a block that runs past the viewport's bottom.
struct ScrollToBottomOfOverhangingBlock {
  BlockIndex block_index;
};
struct ExpandBlockSelectionAbove {};
struct ExpandBlockSelectionBelow {};
// Enter or Backspace for the command input while it takes the keys.
struct InputKey {
  InputKeyKind key = InputKeyKind::Enter;
};
// A scroll the list makes by its own rule (Shift with a paging key, for instance).
struct ScrollTo {
  ScrollPositionUpdate update;
};
// Opens the find bar ("terminal:find").
struct ShowFindBar {};
// Right clicks on the command input and on a full-screen program's screen, in the view.
struct OpenInputContextMenu {
  kivoui::Vec2 position = {};
};
struct AltScreenContextMenu {
  kivoui::Vec2 position = {};
};
// A pointer selection of a full-screen program's text, at a line and column of its screen; and
// the selection dropped when a press goes to the program instead.
struct AltSelect {
  SelectText::Phase phase = SelectText::Phase::Begin;
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  Side side = Side::Left;
  model::grid::SelectionType type = model::grid::SelectionType::Simple;
};
struct MaybeClearAltSelect {};
struct InputContextMenuItem {
  InputContextMenuAction item = InputContextMenuAction::Paste;
};
// Share the session, or stop sharing it; `source` says which entry asked.
struct OpenShareSessionModal {
  terminal_view_event::ShareSessionSource source = terminal_view_event::ShareSessionSource::CommandPalette;
};
struct StopSharingCurrentSession {
  terminal_view_event::ShareSessionSource source = terminal_view_event::ShareSessionSource::CommandPalette;
};
struct BlockSelect {
  BlockSelectAction action = block_select::ClearAllBlocks{};
  bool focus_after = false;  // the view takes the focus once the selection changed
};
// The secret tooltip's controls: show or hide a secret, or copy it.
struct ToggleGridSecret {
  SecretInGrid secret = {};
  bool reveal = false;
};
struct CopyGridSecret {
  SecretInGrid secret = {};
};
// The selected blocks' commands, into the input to edit and run again; with sudo, each one
// prefixed "sudo ".
struct ReinputCommands {};
struct ReinputCommandsWithSudo {};
// Shows or hides the sticky command header of this pane.
struct ToggleSnackbarInActivePane {};
// The block filter of the selected block, or of the last one: opened, or switched off and on.
struct ToggleBlockFilterOnSelectedOrLastBlock {};
// A right click on the prompt the command input shows, this far from the prompt's top-left corner.
struct PromptContextMenu {
  kivoui::Vec2 position_offset_from_prompt = {};
};
// A press, release, move or wheel step over a full-screen program that asked for the mouse.
struct AltMouseAction {
  model::escape_sequences::MouseEvent state = {};
};
// The kivoify banner's answers: integrate the subshell, or close the offer (remembering its
// command so it is not offered again, or not).
struct TriggerSubshellBootstrap {};
struct KivoifyBannerDismissal {
  enum class Kind : std::uint8_t { RememberSubshellCommand, RememberSSHHost, DoNotRememberSubshellCommand, DoNotRememberSSHHost };
  Kind kind = Kind::DoNotRememberSubshellCommand;
  std::string text;  // the command or host remembered
  bool operator==(const KivoifyBannerDismissal&) const = default;
};
struct DismissKivoifyBanner {
  KivoifyBannerDismissal dismissal;
};
// The notifications-error banner's controls.
struct NotificationsErrorBanner {
  enum class Kind : std::uint8_t { SetPermissions, Troubleshoot, Close };
  Kind kind = Kind::Close;
};
// A command that starts a subshell has run a while without integrating itself: offer to.
struct ShowSubshellBanner {
  std::string command;
};
// Files dragged over the content and dropped on it (the drop target's own actions).
using file_drop::InsertPaths;
using file_drop::StartFileDropTarget;
using file_drop::StopFileDropTarget;

}  // namespace action

using action::InputContextMenuAction;
using action::InputKeyKind;
using action::SelectText;

using TerminalActionValue =
    std::variant<action::Scroll, action::AltScroll, action::BlockTextSelect, action::MiddleClickonGrid,
                 action::MaybeDismissToolTip, action::BlockListContextMenu, action::CloseContextMenu, action::Paste,
                 action::Copy, action::CopyOutputs, action::CopyCommands, action::ClearBuffer, action::Focus,
                 action::FocusInputAndClearSelection, action::SelectPriorBlock, action::ScrollToBottomOfSelectedBlocks,
                 action::ScrollToTopOfSelectedBlocks, action::SelectNextBlock, action::Up,
                 action::OpenBlockListContextMenu, action::Down, action::PageUp, action::PageDown, action::Home,
                 action::End, action::KeyboardSelectText, action::UserInputSequence, action::ControlSequence,
                 action::KeyDown, action::TypedCharacters, action::ContextMenu, action::CtrlD, action::CtrlC,
                 action::ClearSelectionsWhenShellMode, action::Close, action::ToggleMaximizeActivePane,
                 action::SplitRight, action::SplitLeft, action::SplitDown, action::SplitUp, action::SelectAllBlocks,
                 action::ExpandBlockSelectionAbove, action::ExpandBlockSelectionBelow, action::InputKey,
                 action::ScrollTo, action::ShowFindBar, action::OpenInputContextMenu,
                 action::AltScreenContextMenu, action::AltSelect, action::MaybeClearAltSelect,
                 action::InputContextMenuItem, action::OpenShareSessionModal,
                 action::StopSharingCurrentSession, action::AltMouseAction,
                 action::PromptContextMenu, action::BlockSelect, action::ToggleGridSecret,
                 action::CopyGridSecret, action::ReinputCommands, action::ReinputCommandsWithSudo,
                 action::ToggleSnackbarInActivePane, action::ToggleBlockFilterOnSelectedOrLastBlock,
                 action::TriggerSubshellBootstrap, action::DismissKivoifyBanner, action::ShowSubshellBanner,
                 action::NotificationsErrorBanner, action::SelectBookmarkUp, action::SelectBookmarkDown,
                 action::BookmarkSelectedBlock, action::BookmarkBlock, action::JumpToBookmark,
                 action::ScrollToBottomOfOverhangingBlock,
                 action::InsertPaths, action::StartFileDropTarget, action::StopFileDropTarget>;

struct TerminalAction : kivoui::ActionBase<TerminalAction> {
  template <class V>
    requires std::is_constructible_v<TerminalActionValue, V&&>
  TerminalAction(V&& v)  // NOLINT: every variant converts
      : value(std::forward<V>(v)) {}
  TerminalActionValue value;
  // The variant's name, with its printable fields in parentheses. Typed text and bytes are never
  // printed: they may hold a password.
  std::string debug() const override;
};

// The debug text of one menu item or source.
std::string debug_string(const action::BlockContextMenuAction& item);
std::string debug_string(const action::BlockListContextMenuSource& source);
std::string debug_string(const model::escape_sequences::MouseEvent& state);

}  // namespace kivo::terminal::view
