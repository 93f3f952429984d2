// The terminal view's default key bindings and the keymap context they are matched against.
#include <mutex>

#include "channel/state.h"
#include "terminal/long_running.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {

namespace {

using kivoui::keymap::BindingDescription;
using kivoui::keymap::ContextPredicate;
using kivoui::keymap::EditableBinding;
using kivoui::keymap::FixedBinding;
using kivoui::keymap::Trigger;
using P = ContextPredicate;

// Moves the value into a shared TerminalAction, the form that both binding helpers below hand to
// the keymap. They pass an already built TerminalActionValue, so an action struct such as
// a::Paste{} converts to that type at the call to fixed or editable, not here.
template <class V>
kivoui::SharedAction act(V value) {
  return std::make_shared<TerminalAction>(std::move(value));
}

P id(const char* name) { return P::identifier(name); }
P no(const char* name) { return P::negate(P::identifier(name)); }
// Folds the parts from left to right into nested conjunctions: {A, B, C} becomes and_(and_(A, B),
// C). A single part comes back unchanged. The list must hold at least one part, because with none
// the result stays unset and the final dereference is undefined behaviour.
P all(std::initializer_list<P> parts) {
  std::optional<P> result;
  for (const P& p : parts) result = result ? P::and_(std::move(*result), p) : p;
  return *result;
}

// The key is shared by the predicates here and by keymap_context, which stores "None", "One" or
// "Many" under it. Both sides must keep the same key and the same spelling of the values, or the
// selection tests stop working.
constexpr const char* cardinality = "TerminalView_BlockSelectionCardinality";

// The base condition for keys that go to the terminal. They stop matching while IMEOpen is in the
// context, so arrows, Backspace and the like are not taken from an input method that is composing
// text.
P terminal_keys() { return all({id("Terminal"), no("IMEOpen")}); }
// Tests for "not None" rather than "One", so bindings with this context apply to a single selected
// block and to many alike. It sets no IMEOpen condition, unlike terminal_keys.
P with_selected_blocks() { return all({id("Terminal"), P::not_equal(cardinality, "None")}); }
// Requires LongRunningCommand, which keymap_context adds when command_owns_keys returns true. The
// line-editing sequences bound under it therefore do not match at the prompt.
P running_command() { return all({id("Terminal"), no("IMEOpen"), id("LongRunningCommand")}); }

FixedBinding fixed(const char* keys, TerminalActionValue value, P context) {
  return FixedBinding::make(keys, act(std::move(value)), std::move(context));
}

// Builds a binding that can be looked up by its name, as the keystroke functions at the end of the
// file do. Passing std::nullopt for the keys registers the action with an unbound trigger: it
// keeps its name and description but has no default chord.
EditableBinding editable(const char* name, const char* description, std::optional<const char*> keys,
                         TerminalActionValue value, P context) {
  return EditableBinding(name, BindingDescription{description, std::nullopt},
                         keys ? Trigger::keys(*keys) : Trigger::unbound(), std::move(context), act(std::move(value)));
}

}  // namespace

// Registers the fixed bindings and the named, editable ones. Several chords appear more than once,
// and the context predicate is what tells them apart. The identifiers are plain strings that must
// match those in the context: a misspelt one makes a positive test fail for good and a negated
// test pass for good, with no compile error.
void register_key_bindings(kivoui::core::AppContext& app) {
  namespace a = action;
  auto& keymap = app.keymap();
  // Escape does not build on terminal_keys, so this binding has no IMEOpen condition; only
  // SshErrorBlockVisible holds it back.
  keymap.add_fixed_bindings({fixed("escape", a::MaybeDismissToolTip{true}, all({no("SshErrorBlockVisible"), id("Terminal")}))});
  // The keys a running program expects.
  keymap.add_fixed_bindings({
      fixed("up", a::Up{}, terminal_keys()),
      fixed("down", a::Down{}, terminal_keys()),
      fixed("left", a::UserInputSequence{"D"}, terminal_keys()),
      fixed("right", a::UserInputSequence{"C"}, terminal_keys()),
      fixed("home", a::Home{}, terminal_keys()),
      fixed("end", a::End{}, terminal_keys()),
      fixed("numpadenter", a::KeyDown{"\r"}, terminal_keys()),
      fixed("backspace", a::ControlSequence{"\x7f"}, terminal_keys()),
      fixed("insert", a::ControlSequence{"\x1b[2~"}, terminal_keys()),
      fixed("delete", a::ControlSequence{"\x1b[3~"}, terminal_keys()),
      fixed("pageup", a::PageUp{}, terminal_keys()),
      fixed("pagedown", a::PageDown{}, terminal_keys()),
      fixed("ctrl-c", a::CtrlC{}, terminal_keys()),
      // Ctrl+- is the program's undo (^_) while it has the keys; only at the prompt does it make
      // the font smaller.
      fixed("ctrl--", a::ControlSequence{"\x1f"}, all({terminal_keys(), P::or_(id("LongRunningCommand"), id("AltScreen"))})),
  });
  // On the Integration channel these chords are also bound as fixed ones, beside the editable
  // defaults further down. The conditions are not all the same: ctrl-shift-K here needs only
  // terminal_keys, while the editable "terminal:clear_blocks" also needs a non-empty block list.
  if (kivo_core::channel::ChannelState::channel() == kivo_core::channel::Channel::Integration) {
    keymap.add_fixed_bindings({
        fixed("ctrl-shift-L", a::FocusInputAndClearSelection{}, id("Terminal")),
        fixed("ctrl-shift-F", a::ShowFindBar{}, id("Terminal")),
        fixed("ctrl-shift-K", a::ClearBuffer{}, terminal_keys()),
        fixed("ctrl-shift-D", a::SplitRight{}, terminal_keys()),
        fixed("ctrl-shift-E", a::SplitDown{}, terminal_keys()),
        fixed("ctrl-shift-V", a::Paste{}, terminal_keys()),
        fixed("ctrl-shift-C", a::Copy{}, terminal_keys()),
    });
  }
  // Ctrl-V is a program's own key (quoted insert in readline, visual block in vim): it pastes
  // only where no program takes the keys.
  keymap.add_editable_bindings({editable("terminal:alternate_terminal_paste", "Alternate terminal paste", "ctrl-v",
                                         a::Paste{}, all({id("Terminal"), no("IMEOpen"), no("LongRunningCommand"),
                                                          no("AltScreen")}))});
  // With text selected in the block list, shift and an arrow extend that text. The expandable
  // predicate near the end negates ActiveBlockTextSelection, so shift-up and shift-down never
  // match both the text and the block bindings in one context.
  const P text_selected = all({terminal_keys(), id("ActiveBlockTextSelection")});
  keymap.add_fixed_bindings({
      fixed("shift-left", a::KeyboardSelectText{action::TextSelectDirection::Left}, text_selected),
      fixed("shift-right", a::KeyboardSelectText{action::TextSelectDirection::Right}, text_selected),
      fixed("shift-up", a::KeyboardSelectText{action::TextSelectDirection::Up}, text_selected),
      fixed("shift-down", a::KeyboardSelectText{action::TextSelectDirection::Down}, text_selected),
  });
  // The running-command entries send the bytes that readline-style editors read: \x01 is Ctrl-A,
  // \x05 Ctrl-E, \x17 Ctrl-W, \x15 Ctrl-U and \x0b Ctrl-K. The word moves send Escape followed by
  // b or f, written as two adjacent literals on purpose. A hex escape takes in every hex digit
  // after it, so "\x1bb" would be read as the single value 0x1bb instead of two characters.
  // "\x1b[Z" needs no split because [ is not a hex digit.
  keymap.add_editable_bindings({
      editable("terminal:focus_input", "Focus terminal input", "ctrl-shift-L", a::FocusInputAndClearSelection{},
               id("Terminal")),
      editable("terminal:paste", "Paste", "ctrl-shift-V", a::Paste{}, terminal_keys()),
      editable("terminal:copy", "Copy", "ctrl-shift-C", a::Copy{}, terminal_keys()),
      editable("terminal:find", "Find in Terminal", "ctrl-shift-F", a::ShowFindBar{}, id("Terminal")),
      editable("terminal:toggle_snackbar_in_active_pane", "Toggle Sticky Command Header in Active Pane", std::nullopt,
               a::ToggleSnackbarInActivePane{}, id("Terminal")),
      editable("terminal:toggle_block_filter_on_selected_or_last_block", "Toggle block filter on selected or last block",
               "shift-alt-F", a::ToggleBlockFilterOnSelectedOrLastBlock{}, all({terminal_keys(), no("AltScreen")})),
      editable("terminal:open_block_list_context_menu_via_keybinding", "Open block context menu", std::nullopt,
               a::OpenBlockListContextMenu{}, with_selected_blocks()),
      editable("terminal:clear_blocks", "Clear Blocks", "ctrl-shift-K", a::ClearBuffer{},
               all({terminal_keys(), id("TerminalView_NonEmptyBlockList")})),
      editable("terminal:executing_command_move_cursor_word_left",
               "Move cursor one word to the left within an executing command", "ctrl-left", a::ControlSequence{"\x1b" "b"},
               running_command()),
      editable("terminal:executing_command_move_cursor_word_right",
               "Move cursor one word to the right within an executing command", "ctrl-right",
               a::ControlSequence{"\x1b" "f"}, running_command()),
      editable("terminal:executing_command_move_cursor_home", "Move cursor home within an executing command",
               std::nullopt, a::ControlSequence{"\x01"}, running_command()),
      editable("terminal:executing_command_move_cursor_end", "Move cursor end within an executing command",
               std::nullopt, a::ControlSequence{"\x05"}, running_command()),
      editable("terminal:executing_command_delete_word_left", "Delete word left within an executing command",
               "ctrl-backspace", a::ControlSequence{"\x17"}, running_command()),
      editable("terminal:executing_command_delete_line_start", "Delete to line start within an executing command",
               std::nullopt, a::ControlSequence{"\x15"}, running_command()),
      editable("terminal:executing_command_delete_line_end", "Delete to line end within an executing command",
               std::nullopt, a::ControlSequence{"\x0b"}, running_command()),
      editable("terminal:backward_tabulation", "Backward tabulation within an executing command", "shift-tab",
               a::ControlSequence{"\x1b[Z"},
               all({id("Terminal"), no("IMEOpen"), P::or_(id("LongRunningCommand"), id("AltScreen"))})),
  });
  // Alt with an arrow is a running program's key too (word moves, tmux panes): it stays theirs.
  const P outside_programs = all({terminal_keys(), no("LongRunningCommand"), no("AltScreen")});
  keymap.add_editable_bindings({
      editable("terminal:select_bookmark_up", "Select the closest bookmark up", "alt-up", a::SelectBookmarkUp{},
               outside_programs),
      editable("terminal:select_bookmark_down", "Select the closest bookmark down", "alt-down", a::SelectBookmarkDown{},
               outside_programs),
  });
  // While the offer to integrate a subshell shows; Tab stays the subshell's.
  keymap.add_editable_bindings({editable("terminal:kivoify_subshell", "Kivoify subshell", "ctrl-i",
                                         a::TriggerSubshellBootstrap{},
                                         all({running_command(), id("SubshellBanner")}))});
  // The two contexts exclude each other, since keymap_context adds at most one SharedSessionStatus
  // identifier. In any other sharing status, or without a session, neither action matches.
  keymap.add_editable_bindings({
      editable("terminal:share_current_session", "Share current session", std::nullopt,
               a::OpenShareSessionModal{terminal_view_event::ShareSessionSource::CommandPalette},
               all({id("Terminal"), id("SharedSessionStatus_NotShared")})),
      editable("terminal:stop_sharing_current_session", "Stop sharing current session", std::nullopt,
               a::StopSharingCurrentSession{terminal_view_event::ShareSessionSource::CommandPalette},
               all({id("Terminal"), id("SharedSessionStatus_ActiveSharer")})),
  });
  // Excludes the alternate screen but not LongRunningCommand, so moving between blocks still works
  // while a command runs on the normal screen.
  const P navigable = all({id("Terminal"), id("TerminalView_NonEmptyBlockList"), no("AltScreen")});
  // "terminal:find" and "terminal:copy" are registered a second time here, with the same chords
  // but other descriptions and with_selected_blocks as context. With a block selected and IMEOpen
  // absent, both the earlier and the later entry match. They carry the same action, so
  // ctrl-shift-C runs a::Copy either way; changing the action in one place only would break that.
  keymap.add_editable_bindings({
      editable("terminal:select_previous_block", "Select previous block", "cmdorctrl-up", a::SelectPriorBlock{},
               navigable),
      editable("terminal:select_next_block", "Select next block", "cmdorctrl-down", a::SelectNextBlock{}, navigable),
      editable("terminal:bookmark_selected_block", "Bookmark selected block", "ctrl-shift-B", a::BookmarkSelectedBlock{},
               with_selected_blocks()),
      editable("terminal:find", "Find within selected block", "ctrl-shift-F", a::ShowFindBar{}, with_selected_blocks()),
      editable("terminal:copy", "Copy Command and Output", "ctrl-shift-C", a::Copy{}, with_selected_blocks()),
      editable("terminal:copy_outputs", "Copy command output", "cmdorctrl-alt-shift-C", a::CopyOutputs{},
               with_selected_blocks()),
      editable("terminal:reinput_commands", "Reinput selected commands", "ctrl-shift-I", a::ReinputCommands{},
               with_selected_blocks()),
      editable("terminal:reinput_commands_with_sudo", "Reinput selected commands as root", std::nullopt,
               a::ReinputCommandsWithSudo{}, with_selected_blocks()),
      editable("terminal:copy_commands", "Copy command", std::nullopt, a::CopyCommands{}, with_selected_blocks()),
  });
  const P non_empty = all({id("Terminal"), id("TerminalView_NonEmptyBlockList")});
  // The sign gives the direction: a positive amount scrolls up and a negative one down, one line
  // per invocation.
  keymap.add_editable_bindings({
      editable("terminal:scroll_up_one_line", "Scroll terminal output up one line", std::nullopt, a::Scroll{1.0},
               non_empty),
      editable("terminal:scroll_down_one_line", "Scroll terminal output down one line", std::nullopt,
               a::Scroll{-1.0}, non_empty),
  });
  // In this view's own context EditorFocused is added only when no block is selected, so there the
  // two conditions agree.
  const P selected_outside_editor = all({id("Terminal"), no("EditorFocused"), P::not_equal(cardinality, "None")});
  keymap.add_editable_bindings({editable("terminal:scroll_to_top_of_selected_block", "Scroll to top of selected block",
                                         "cmdorctrl-shift-up", a::ScrollToTopOfSelectedBlocks{},
                                         selected_outside_editor)});
  keymap.add_editable_bindings({editable("terminal:scroll_to_bottom_of_selected_block",
                                         "Scroll to bottom of selected block", "cmdorctrl-shift-down",
                                         a::ScrollToBottomOfSelectedBlocks{}, selected_outside_editor)});
  keymap.add_editable_bindings({editable("terminal:select_all_blocks", "Select all blocks", "ctrl-shift-A",
                                         a::SelectAllBlocks{}, all({terminal_keys(), id("TerminalView_NonEmptyBlockList")}))});
  // Needs no selected block and does not exclude LongRunningCommand, so shift-up and shift-down
  // act on blocks even while a command runs on the normal screen. With ActiveBlockTextSelection
  // present they go to the fixed text bindings instead.
  const P expandable = all({id("Terminal"), no("IMEOpen"), no("ActiveBlockTextSelection"), no("AltScreen")});
  keymap.add_editable_bindings({
      editable("terminal:expand_block_selection_above", "Expand selected blocks above", "shift-up",
               a::ExpandBlockSelectionAbove{}, expandable),
      editable("terminal:expand_block_selection_below", "Expand selected blocks below", "shift-down",
               a::ExpandBlockSelectionBelow{}, expandable),
  });
}

// Looks the chord up by action name, so the string must stay equal to the name given in
// register_key_bindings. The result is optional, and callers have to handle the case without a
// keystroke.
std::optional<kivoui::keymap::Keystroke> kivoify_subshell_keystroke(const kivoui::keymap::Keymap& keymap) {
  return keymap.label_keystroke_for_action("terminal:kivoify_subshell");
}

std::optional<kivoui::keymap::Keystroke> kivoify_ssh_session_keystroke(const kivoui::keymap::Keymap& keymap) {
  return keymap.label_keystroke_for_action("terminal:kivoify_ssh_session");
}

// Turns a missing keystroke into an empty string, so a caller can put the result straight into
// text but has to check for empty if it wants to leave the label out.
std::string keystroke_label(const kivoui::keymap::Keymap& keymap, std::string_view name) {
  return keymap.keystroke_for_action(name).value_or(std::string());
}

// Builds the set of identifiers that the predicates above are tested against. It reads the session
// under the model's lock, copies what it needs into locals, and derives the remaining flags after
// the lock is released.
kivoui::keymap::KeymapContext TerminalView::keymap_context(const kivoui::core::AppContext&) const {
  kivoui::keymap::KeymapContext context;
  context.add("Terminal");
  // Selections are ranges, so one range counts as "One" only if it starts and ends on the same
  // block. A single range from block 3 to block 5 gives "Many", as do two separate one-block
  // ranges. It is set before the early return, so the key is always present.
  context.set(cardinality, selected_blocks_.empty()                                                   ? "None"
                           : selected_blocks_.size() == 1 && selected_blocks_[0].first == selected_blocks_[0].last ? "One"
                                                                                                       : "Many");
  // Without a model or block list the context holds just "Terminal" and the cardinality. Bindings
  // that require a block list, a sharing status or a running command then cannot match, while
  // those that only negate such identifiers still can.
  if (!session_.model || !session_.block_list) return context;
  bool owns_keys = false;
  bool alt = false;
  {
    // The lock must stay held for the whole block, because list is a reference into the session
    // rather than a copy and is read up to the selection check. Only the two booleans and the
    // context outlive it.
    std::lock_guard guard(session_.model->lock());
    const auto& list = *session_.block_list;
    alt = session_.model->is_alt_screen_active();
    owns_keys = command_owns_keys(*session_.model, list, std::chrono::steady_clock::now());
    for (const auto& block : list.blocks()) {
      // Hidden blocks and blocks with practically no height do not count, so a list made up only
      // of those is treated as empty and block navigation, scrolling and clearing stay off. One
      // visible block is enough, hence the break.
      if (!block.is_hidden() && block.height_in_lines() >= std::numeric_limits<double>::epsilon()) {
        context.add("TerminalView_NonEmptyBlockList");
        break;
      }
    }
    // A selection whose start equals its end covers no text and is ignored. Otherwise shift-up and
    // shift-down would go to text selection instead of expanding the block selection.
    if (const auto& selection = list.selection(); selection && !(selection->start == selection->end)) {
      context.add("ActiveBlockTextSelection");
    }
    switch (session_.model->shared_session_status()) {
      case model::SharedSessionStatus::NotShared: context.add("SharedSessionStatus_NotShared"); break;
      case model::SharedSessionStatus::ActiveSharer: context.add("SharedSessionStatus_ActiveSharer"); break;
      // Every other status adds no identifier, which turns off both the share and the stop-sharing
      // binding.
      default: break;
    }
  }
  // This flag moves keys between the program and the view: with it, ctrl-left and ctrl-- send
  // sequences to the program, and the ctrl-v paste and the alt-arrow bookmark bindings no longer
  // match.
  if (owns_keys) context.add("LongRunningCommand");
  if (kivoify_banner_) context.add("SubshellBanner");
  // Added independently of LongRunningCommand, so both can be present. Predicates that must cover
  // either case, such as the one for shift-tab, join the two with or_.
  if (alt) context.add("AltScreen");
  // The input takes the keys at the prompt unless the user moved to the blocks.
  if (!owns_keys && !alt && selected_blocks_.empty()) context.add("EditorFocused");
  return context;
}

}  // namespace kivo::terminal::view
