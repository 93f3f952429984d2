/*
 * Builds the tables that turn keystrokes into EditorViewAction objects and hands them to the
 * keymap matcher. Small helpers make one entry from a key string, an action kind and a context
 * predicate; three functions return fresh vectors of such entries, and register_editor_bindings
 * adds them in a set sequence with a few more made on the spot. Nothing is kept between calls, so
 * editor_binding_count rebuilds the tables to measure them and adds the on-the-spot entries by
 * hand. The names EditorView, Vim, VimNormalMode and EditorView_SingleCursorBufferEnd are reported
 * by EditorView::keymap_context.
 */
#include "editor/view/editor_keymap.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "editor/view/editor_view.h"
#include "features/feature_flag.h"

namespace kivo::editor::view {
namespace {

using kivoui::keymap::BindingDescription;
using kivoui::keymap::ContextPredicate;
using kivoui::keymap::EditableBinding;
using kivoui::keymap::FixedBinding;
using kivoui::keymap::Trigger;
using P = ContextPredicate;
using K = EditorViewAction::Kind;

// Wraps a bare kind, so an action made here carries no text, position or paths; kinds that need
// those have no entry in these tables.
kivoui::SharedAction act(K kind) { return std::make_shared<EditorViewAction>(kind); }

// "EditorView" and not "IMEOpen": keys of an open composition belong to the input method.
P editor() { return P::and_(P::identifier("EditorView"), P::negate(P::identifier("IMEOpen"))); }
// Narrows editor() instead of starting from nothing, so the exclusion of an open composition holds
// here too.
P also(const char* id) { return P::and_(editor(), P::identifier(id)); }
// The complement of also within the editor context: for one id only one of the two can match,
// which lets backspace have two entries without both applying.
P also_not(const char* id) { return P::and_(editor(), P::negate(P::identifier(id))); }

// Makes an entry with a set key. The default context is evaluated anew at each call, so an entry
// owns its predicate and can have it moved in.
FixedBinding fixed(const char* keys, K kind, P context = editor(), const char* description = nullptr) {
  // Stays empty when no description is given; entries such as the arrow keys carry a key and an
  // action but no text.
  std::optional<BindingDescription> text;
  if (description) text = BindingDescription{description, std::nullopt};
  return FixedBinding(std::move(text), Trigger::keys(keys), std::move(context), act(kind));
}

// Makes an entry with a name, with or without a default key. Unlike in fixed, the description is
// required.
EditableBinding editable(const char* name, const char* description, const char* keys, K kind, P context = editor()) {
  // A null key string gives an unbound trigger, so the command exists under its name without a
  // default key.
  return EditableBinding(name, BindingDescription{description, std::nullopt},
                         keys ? Trigger::keys(keys) : Trigger::unbound(), std::move(context), act(kind));
}

// The two backspace entries split on the Vim context: VimBackspace feeds the vim parser, while
// Backspace edits directly. Several actions stand under more than one key, for instance
// SelectLeftByWord under shift-ctrl-left and shift-meta-left; a change to such an action's keys
// has to cover each of its entries.
std::vector<FixedBinding> fixed_bindings() {
  return {
      fixed("escape", K::Escape),
      fixed("backspace", K::Backspace, also_not("Vim")),
      fixed("backspace", K::VimBackspace, also("Vim")),
      fixed("enter", K::Enter),
      // No key: hosts dispatch it themselves.
      FixedBinding(std::nullopt, Trigger{Trigger::Keystrokes{}}, editor(), act(K::CmdEnter)),
      fixed("numpadenter", K::Enter),
      fixed("delete", K::Delete),
      fixed("shift-enter", K::ShiftEnter),
      fixed("ctrl-shift-C", K::Copy, editor(), "Copy"),
      fixed("cmdorctrl-x", K::Cut, editor(), "Cut"),
      fixed("ctrl-shift-V", K::Paste, editor(), "Paste"),
      FixedBinding(std::nullopt, Trigger::standard(9), editor(), act(K::Paste)),
      fixed("ctrl-v", K::Paste, editor(), "Paste"),
      fixed("ctrl-y", K::Yank),
      fixed("shift-tab", K::ShiftTab),
      fixed("tab", K::Tab),
      fixed("up", K::Up),
      fixed("down", K::Down),
      fixed("left", K::Left),
      fixed("right", K::Right),
      fixed("home", K::Home),
      fixed("end", K::End),
      fixed("shift-up", K::SelectUp),
      fixed("shift-down", K::SelectDown),
      fixed("shift-left", K::SelectLeft),
      fixed("shift-right", K::SelectRight),
      fixed("shift-ctrl-left", K::SelectLeftByWord),
      fixed("shift-meta-left", K::SelectLeftByWord),
      fixed("shift-ctrl-right", K::SelectRightByWord),
      fixed("shift-meta-right", K::SelectRightByWord),
      fixed("shift-home", K::SelectToLineStart),
      fixed("shift-end", K::SelectToLineEnd),
      fixed("pageup", K::PageUp),
      fixed("pagedown", K::PageDown),
      fixed("shift-backspace", K::Backspace),
      fixed("ctrl-enter", K::Newline),
      fixed("alt-enter", K::AltEnter),
      fixed("cmdorctrl-z", K::Undo, editor(), "Undo"),
      fixed("cmdorctrl-shift-Z", K::Redo, editor(), "Redo"),
      fixed("ctrl-right", K::MoveForwardOneWord),
      fixed("meta-f", K::MoveForwardOneWord),
      fixed("meta-right", K::MoveForwardOneWord),
      fixed("meta-b", K::MoveBackwardOneWord),
      fixed("meta-left", K::MoveBackwardOneWord),
      fixed("meta-backspace", K::CutWordLeft),
      // Alt is the Meta of the shells' line editors where the platform reports no Meta key.
      fixed("alt-backspace", K::CutWordLeft),
      fixed("meta-d", K::CutWordRight),
      fixed("meta-shift-{", K::MoveToParagraphStart),
      fixed("meta-shift-}", K::MoveToParagraphEnd),
  };
}

// Five more entries without descriptions, added only when register_editor_bindings is told to.
// Some repeat a key and action of the other tables, such as ctrl-g for AddNextOccurrence.
std::vector<FixedBinding> integration_bindings() {
  return {
      fixed("cmdorctrl-z", K::Undo),
      fixed("shift-cmdorctrl-Z", K::Redo),
      fixed("ctrl-shift-up", K::AddCursorAbove),
      fixed("ctrl-shift-A", K::SelectAll),
      fixed("ctrl-g", K::AddNextOccurrence),
  };
}

// A name may occur twice to give one command two default keys: move_backward_one_word has meta-b
// first and ctrl-left further down. The ctrl-d entry brings its own context, which fails while a
// single caret stands at the buffer's end, so there the delete command does not take the
// keystroke.
std::vector<EditableBinding> editable_bindings() {
  return {
      editable("editor_view:select_left_by_word", "Select one word to the left", "shift-meta-B", K::SelectLeftByWord),
      editable("editor_view:select_right_by_word", "Select one word to the right", "shift-meta-F", K::SelectRightByWord),
      editable("editor_view:select_left", "Select one character to the left", nullptr, K::SelectLeft),
      editable("editor_view:select_right", "Select one character to the right", nullptr, K::SelectRight),
      editable("editor_view:select_up", "Select up", nullptr, K::SelectUp),
      editable("editor_view:select_down", "Select down", nullptr, K::SelectDown),
      editable("editor_view:select_all", "Select all", "cmdorctrl-a", K::SelectAll),
      editable("editor:select_to_line_start", "Select to start of line", nullptr, K::SelectToLineStart),
      editable("editor:select_to_line_end", "Select to end of line", nullptr, K::SelectToLineEnd),
      editable("editor_view:clear_and_copy_lines", "Copy and clear selected lines", "ctrl-u", K::ClearAndCopyLines),
      editable("editor_view:add_next_occurrence", "Add selection for next occurrence", "ctrl-g", K::AddNextOccurrence),
      editable("editor_view:select_to_line_end", "Select To Line End", nullptr, K::SelectToLineEnd),
      editable("editor_view:select_to_line_start", "Select To Line Start", nullptr, K::SelectToLineStart),
      editable("editor_view:up", "Move cursor up", "ctrl-p", K::Up),
      editable("editor_view:down", "Move cursor down", "ctrl-n", K::Down),
      editable("editor_view:left", "Move cursor left", "ctrl-b", K::Left),
      editable("editor_view:right", "Move cursor right", "ctrl-f", K::Right),
      editable("editor_view:move_to_line_start", "Move to start of line", nullptr, K::MoveToLineStart),
      editable("editor_view:move_to_line_end", "Move to end of line", nullptr, K::MoveToLineEnd),
      editable("editor_view:home", "Home", "home", K::Home),
      editable("editor_view:end", "End", "end", K::End),
      editable("editor_view:cmd_down", "Move cursor to the bottom", "ctrl-end", K::CmdDown),
      editable("editor_view:cmd_up", "Move cursor to the top", "ctrl-home", K::CmdUp),
      editable("editor_view:move_to_and_select_buffer_start", "Select and move to the top", "ctrl-shift-home",
               K::MoveToAndSelectBufferStart),
      editable("editor_view:move_to_and_select_buffer_end", "Select and move to the bottom", "ctrl-shift-end",
               K::MoveToAndSelectBufferEnd),
      editable("editor_view:move_forward_one_word", "Move forward one word", "meta-f", K::MoveForwardOneWord),
      editable("editor_view:move_backward_one_word", "Move backward one word", "meta-b", K::MoveBackwardOneWord),
      editable("editor_view:move_to_paragraph_start", "Move to the start of the paragraph", "meta-a",
               K::MoveToParagraphStart),
      editable("editor_view:move_to_paragraph_end", "Move to the end of the paragraph", "meta-e", K::MoveToParagraphEnd),
      editable("editor_view:move_to_buffer_start", "Move to the start of the buffer", "meta-shift-<", K::MoveToBufferStart),
      editable("editor_view:move_to_buffer_end", "Move to the end of the buffer", "meta-shift->", K::MoveToBufferEnd),
      editable("editor_view:backspace", "Remove the previous character", "ctrl-h", K::Backspace),
      editable("editor_view:cut_word_left", "Cut word left", "ctrl-w", K::CutWordLeft),
      editable("editor:delete_word_left", "Delete word left", "ctrl-backspace", K::DeleteWordLeft),
      editable("editor_view:cut_word_right", "Cut word right", "alt-d", K::CutWordRight),
      editable("editor_view:delete", "Delete", "ctrl-d", K::Delete,
               P::and_(P::identifier("EditorView"), P::negate(P::identifier("EditorView_SingleCursorBufferEnd")))),
      editable("editor:delete_word_right", "Delete word right", "ctrl-delete", K::DeleteWordRight),
      editable("editor_view:clear_lines", "Clear selected lines", nullptr, K::ClearAndCopyLines, also_not("Vim")),
      editable("editor_view:cut_all_right", "Cut all right", "ctrl-k", K::CutAllRight),
      editable("editor_view:delete_all_right", "Delete all right", nullptr, K::DeleteAllRight),
      editable("editor_view:delete_all_left", "Delete all left", "ctrl-y", K::DeleteAllLeft),
      editable("editor_view:insert_newline", "Insert newline", "ctrl-j", K::Newline),
      editable("editor_view:fold", "Fold", "alt-cmdorctrl-[", K::Fold),
      editable("editor_view:unfold", "Unfold", "alt-cmdorctrl-]", K::Unfold),
      editable("editor_view:fold_selected_ranges", "Fold selected ranges", "alt-cmdorctrl-f", K::FoldSelectedRanges),
      editable("editor:insert_last_word_previous_command", "Insert last word of previous command", "meta-.",
               K::InsertLastWordPrevCommand),
      editable("editor_view:move_backward_one_word", "Move Backward One Word", "ctrl-left", K::MoveBackwardOneWord),
      editable("editor_view:move_forward_one_word", "Move Forward One Word", "ctrl-right", K::MoveForwardOneWord),
      editable("editor_view:move_backward_one_subword", "Move Backward One Subword", nullptr, K::MoveBackwardOneSubword),
      editable("editor_view:move_forward_one_subword", "Move Forward One Subword", nullptr, K::MoveForwardOneSubword),
      editable("editor_view:select_left_by_subword", "Select one subword to the left", nullptr, K::SelectLeftBySubword),
      editable("editor_view:select_right_by_subword", "Select one subword to the right", nullptr,
               K::SelectRightBySubword),
      editable("editor_view:insert_autosuggestion", "Accept autosuggestion", nullptr, K::InsertAutosuggestion),
  };
}

}  // namespace

// The sequence of the calls below matters because the tables share keys: ctrl-y is Yank among the
// fixed entries and DeleteAllLeft among the editable ones, and home is in both. A second call on
// the same matcher would hand it the whole set again.
void register_editor_bindings(kivoui::keymap::Matcher& keymap, bool integration_channel) {
  keymap.add_fixed_bindings(fixed_bindings());
  if (integration_channel) keymap.add_fixed_bindings(integration_bindings());
  keymap.add_editable_bindings(editable_bindings());
  // With agent mode on, ctrl-i is left to the agent's views.
  EditableBinding inspect_agent = editable("editor_view:cmd_i", "Inspect Command", nullptr, K::CmdI);
  // The flag is read when the predicate is called and not at registration, so a change of agent
  // mode switches between the two entries without registering again.
  inspect_agent.enabled = [] { return kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::AgentMode); };
  // Same name and action as the entry above, but with a default key. The two predicates are exact
  // opposites, so for a given flag value one of the pair is enabled and the other is not.
  EditableBinding inspect = editable("editor_view:cmd_i", "Inspect Command", "cmdorctrl-i", K::CmdI);
  inspect.enabled = [] { return !kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::AgentMode); };
  keymap.add_editable_bindings({std::move(inspect_agent), std::move(inspect)});
  // The ClearBuffer case of EditorView::handle_action copies when text is selected and clears only
  // without a selection; the choice is made there and not by a context here.
  keymap.add_editable_bindings({editable("editor_view:clear_buffer", "Clear command editor", "ctrl-c", K::ClearBuffer)});
  // The integration table binds ctrl-shift-up to the same action, so with that table added both
  // entries lead to the same result.
  keymap.add_editable_bindings({
      editable("editor_view:add_cursor_above", "Add cursor above", "ctrl-shift-up", K::AddCursorAbove),
      editable("editor_view:add_cursor_below", "Add cursor below", "ctrl-shift-down", K::AddCursorBelow),
  });
  keymap.add_editable_bindings(
      {editable("editor_view:insert_nonexpanding_space", "Insert non-expanding space", "alt-space", K::InsertNonExpandingSpace)});
  // Needs the Vim context, so without vim mode this entry leaves ctrl-[ alone. VimEscape goes
  // straight to the vim parser, while the plain escape key first weighs the editor's options.
  keymap.add_editable_bindings({editable("editor_view:vim_exit_insert_mode", "Exit Vim insert mode", "ctrl-[", K::VimEscape,
                                         also("Vim"))});
  // Asks for normal mode, so in insert mode ctrl-r finds no match in this entry. It is a fixed
  // entry added after the editable ones and is therefore counted apart from the fixed table.
  keymap.add_fixed_bindings({fixed("ctrl-r", K::Redo, also("VimNormalMode"))});
}

// Must be kept in step with register_editor_bindings. The numbers are the entries added outside
// the tables, in the order of the calls: 2 for cmd_i, 1 for clear_buffer, 2 for the added cursors,
// 1 for the non-expanding space, 1 for leaving insert mode and 1 for ctrl-r, 8 together. An entry
// added to one of the tables is counted without a change here.
std::size_t editor_binding_count(bool integration_channel) {
  // Builds the vectors, actions included, just to take their sizes and drop them, so a call costs
  // about as much as building them for registration.
  return fixed_bindings().size() + (integration_channel ? integration_bindings().size() : 0) +
         editable_bindings().size() + 2 + 1 + 2 + 1 + 1 + 1;
}

}  // namespace kivo::editor::view
