/*
 * Carries out editor actions on an EditorModel and reports the results to the host as
 * EditorEvents. An action enters through handle_action, which calls the model directly or through
 * helpers for lines, pages, pasting, drags and vim keys. The model's own events come back through
 * on_model_event, which updates the suggestion, the yank buffer, the scroll request and the caret
 * blink. Scroll, hover, wrapping and caret place sit in a shared block, guarded by separate locks.
 * Suggestions, text styles and anchors are snapshots that are replaced as a whole, not edited in
 * place.
 */
#include "editor/view/editor_view.h"

#include <algorithm>
#include <iterator>

#include "accessibility/announcements.h"
#include "appearance/terminal_font.h"
#include "channel/state.h"
#include "editor/view/editor_element.h"
#include "editor/view/editor_keymap.h"
#include "editor/view/model/buffer/subword_boundaries.h"
#include "editor/view/model/buffer/word_boundaries.h"
#include "editor/view/model/word_selection.h"
#include "editor/view/vim_events.h"
#include "log.h"
#include "platform/window_manager.h"
#include "semantic_selection/semantic_selection.h"
#include "settings/editor.h"
#include "settings/selection.h"
#include "ui/appearance/appearance.h"
#include "ui/color/contrast.h"
#include "text/utf8.h"

namespace kivo::editor::view {

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using Kind = EditorViewAction::Kind;
using EventKind = EditorEvent::Kind;

namespace {

// Used only while the host has set no size, either in its options or through set_font.
constexpr float default_font_size = 13;
// Origin codes the host reads from `Edited`.
constexpr std::uint8_t origin_cut_all = 20;
// remove_to_line_edge picks this or origin_cut_all by its cut flag alone; whether it went left or
// right is not part of the code.
constexpr std::uint8_t origin_delete_all = 21;
// clear_lines sends this when the rows also went to the clipboard, and origin_clear_lines when
// they did not.
constexpr std::uint8_t origin_clear_and_copy_lines = 22;
constexpr std::uint8_t origin_clear_lines = 23;
// Sent by paste for both sources; which one it was shows in the Pasted or MiddleClickPasted event
// that follows.
constexpr std::uint8_t origin_paste = 25;
// None of these merges with the edit before or after it.
constexpr buffer::UndoGroupKind undo_yank = 2;
// For accepted suggestions, so one undo takes back the accepted text without the typing around it.
constexpr buffer::UndoGroupKind undo_owned_text = 19;
// Shared by cutting and deleting, in both directions, from a caret to its line's edge.
constexpr buffer::UndoGroupKind undo_remove_to_line_edge = 20;
// Only the copying form of clear_lines uses this; the other form passes a different kind.
constexpr buffer::UndoGroupKind undo_clear_and_copy_lines = 22;
constexpr buffer::UndoGroupKind undo_paste = 25;

auto logger() { return kivo::log::get("kivo::editor::view"); }

// Turns UTF-8 into one element per character, so that an index into the result is a character
// offset like the buffer's. The input is taken as well formed. For the bytes C3 A9 the lead gives
// 0x03, and (0x03 << 6) | 0x29 = 0xE9.
std::u32string decode(std::string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The lead byte alone settles the length, and i then moves by that length, so the next turn
    // starts on a lead byte again.
    const int len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = len == 1 ? lead : len == 2 ? lead & 0x1F : len == 3 ? lead & 0x0F : lead & 0x07;
    // The second bound keeps a sequence cut off at the end of the text from being read past it;
    // the character is then made from the bytes there are.
    for (int k = 1; k < len && i + k < text.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

// The three kinds of run that class_run tells apart. Whatever is neither white space nor
// punctuation counts as Word.
enum class CharClass : std::uint8_t { Space, Punctuation, Word };
// White space is tested first, so a character that both tests accept counts as Space.
CharClass char_class(char32_t c) {
  if (buffer::is_white_space(c)) return CharClass::Space;
  if (buffer::is_punctuation(c)) return CharClass::Punctuation;
  return CharClass::Word;
}

// The row start offset and the row's characters.
std::pair<std::uint64_t, std::u32string> row_of(const Buffer& buffer, std::uint32_t row) {
  // A row the buffer does not have gives offset 0 and an empty string, not an error.
  const std::uint64_t start = buffer.offset_for_point(Point{row, 0}).value_or(0);
  return {start, decode(buffer.line_text(row).value_or(""))};
}

// The run of one character class around a column of a row (a click on a word selects the word,
// on spaces the spaces).
std::pair<std::uint32_t, std::uint32_t> class_run(const std::u32string& row, std::uint32_t column) {
  // An empty row has no character to classify; the result is an empty range at column 0.
  if (row.empty()) return {0, 0};
  // A caret can stand one past the last character, where there is nothing to classify, so the
  // index is held to the last one.
  std::uint32_t at = std::min<std::uint32_t>(column, static_cast<std::uint32_t>(row.size()) - 1);
  // At the end of a word, the word before the caret.
  if (column >= row.size() || (column > 0 && char_class(row[at]) == CharClass::Space &&
                               char_class(row[column - 1]) != CharClass::Space)) {
    // In "foo bar" a caret at column 3 is on the space but touches the word, so index 2 is taken
    // and the run is 0 to 3. At column 7, the row's end, index 6 gives 4 to 7.
    at = column - 1;
  }
  const CharClass cls = char_class(row[at]);
  std::uint32_t start = at;
  // The end is exclusive: the run starts as the one character at the caret and grows both ways
  // until the class changes or the row ends.
  std::uint32_t end = at + 1;
  while (start > 0 && char_class(row[start - 1]) == cls) --start;
  while (end < row.size() && char_class(row[end]) == cls) ++end;
  return {start, end};
}

// The word a double click or a word drag takes at a point: by the semantic-selection rules (word
// characters, smart selection of paths and links) where the application has them, else the run
// of one character class.
CharRange word_at(const Buffer& buffer, Point point, const kivoui::core::AppContext& app) {
  using kivo_core::semantic_selection::SemanticSelection;
  // The class_run fallback below sees only this row, so there a word stops at the line break.
  const auto [row_start, row] = row_of(buffer, point.row);
  if (app.has_singleton_model<SemanticSelection>()) {
    // The offset counts characters from the buffer's start. The column is held to the row's length
    // so that a point beyond the text stays on its own row.
    const std::uint64_t offset = row_start + std::min<std::uint64_t>(point.column, row.size());
    return word_selection_range(buffer, offset, app.read_model(app.get_singleton_model<SemanticSelection>()));
  }
  const auto [start, end] = class_run(row, point.column);
  return {row_start + start, row_start + end};
}

}  // namespace

namespace {

// The kinds' names, in their order.
constexpr std::string_view action_kind_names[] = {
    "Scroll", "Select", "UserInsert", "VimUserInsert", "InsertPaths", "SetMarkedText", "ClearMarkedText", "ImeCommit",
    "Tab", "ShiftTab", "Copy", "Cut", "Paste", "MiddleClickPaste", "Yank", "Newline", "ShiftEnter", "AltEnter", "Enter",
    "CutWordLeft", "CutWordRight", "DeleteWordLeft", "DeleteWordRight", "CutAllRight", "CutAllLeft", "DeleteAllRight",
    "DeleteAllLeft", "Delete", "Backspace", "VimBackspace", "Escape", "VimEscape", "Up", "Down", "Left", "Right", "Home",
    "End", "PageUp", "PageDown", "CmdUp", "CmdDown", "ClearLines", "ClearAndCopyLines", "ClearBuffer",
    "MoveToLineStart", "MoveToParagraphStart", "MoveToBufferStart", "SelectToLineStart", "MoveToLineEnd",
    "MoveToParagraphEnd", "MoveToBufferEnd", "SelectToLineEnd", "MoveToAndSelectBufferStart",
    "MoveToAndSelectBufferEnd", "MoveForwardOneWord", "MoveBackwardOneWord", "MoveForwardOneSubword",
    "MoveBackwardOneSubword", "SelectUp", "SelectDown", "SelectLeft", "SelectRight", "SelectWord", "SelectLine",
    "SelectAll", "SelectRightByWord", "SelectLeftByWord", "SelectRightBySubword", "SelectLeftBySubword",
    "AddNextOccurrence", "Fold", "Unfold", "FoldSelectedRanges", "Undo", "Redo", "Focus", "UnhandledModifierKey",
    "ClearParentSelections", "AddCursorAbove", "AddCursorBelow", "CmdEnter", "CmdI", "TryToShowXRay", "HideXRay",
    "InsertLastWordPrevCommand", "InsertNonExpandingSpace", "ShowCharacterPalette", "InsertAutosuggestion",
    "EmacsBinding", "ToggleVoiceInput",
};
// debug() indexes the table by the enumerator, so a missing name would shift the rest. This
// catches a wrong count but not two names in the wrong order. An enumerator added after
// ToggleVoiceInput must take its place here.
static_assert(std::size(action_kind_names) == static_cast<std::size_t>(EditorViewAction::Kind::ToggleVoiceInput) + 1);

// The role of an editor's announcements.
constexpr std::uint8_t announcement_role = 14;

}  // namespace

// announce_action speaks this name for the actions it has no rule for.
std::string EditorViewAction::debug() const { return std::string(action_kind_names[static_cast<std::size_t>(kind)]); }

// Looks the name up by the enumerator's value, so a new kind needs its name at the same position
// in this list.
std::string_view event_name(EditorEvent::Kind kind) {
  static constexpr std::string_view names[] = {
      "AutosuggestionAccepted", "FocusedByClick", "Edited", "Blurred", "Focused", "SelectionsChanged", "Unused6",
      "Navigate", "Enter", "ShiftEnter", "AltEnter", "BackspaceAtStart", "BackspaceOnEmpty", "BufferCleared",
      "ModelNotice", "CmdUpAtStart", "CopyWithoutSelection", "Escape", "UnhandledModifierKey",
      "ParentSelectionsCleared", "CmdEnter", "ShowXRay", "HideXRay", "InsertLastWordOfPreviousCommand", "VimSignal",
      "VimSignalEnd", "VimInputHandled", "Pasted", "MiddleClickPasted", "DeletedAllLeft",
      "SelectedAllOrEmacsBinding", "ModelSignal", "EdgeKeyOnEmpty"};
  return names[static_cast<std::size_t>(kind)];
}

// ---- Height cell ----

float HeightCell::request(float height, Clock::time_point now) {
  // Growth takes effect at once, shrinking only after smaller requests have gone on for longer
  // than shrink_delay, so content that is briefly smaller does not make the height jump.
  std::lock_guard guard(lock_);
  // An equal height passes here too: it shows that the current height is still needed and cancels
  // a shrink that was waiting.
  if (height >= height_) {
    height_ = height;
    first_shrink_.reset();
    return height_;
  }
  // The first smaller request only starts the clock and still gets the old height back.
  if (!first_shrink_) {
    first_shrink_ = now;
    return height_;
  }
  // With a height of 100 and a request for 60 at time t, a request at exactly t + shrink_delay
  // still gets 100, because the comparison is strict; a later one gets 60. The height taken is
  // that of the latest request, not of the one that started the clock.
  if (now - *first_shrink_ > shrink_delay) {
    height_ = height;
    first_shrink_.reset();
  }
  return height_;
}

// Tells the caller when to ask again, since nothing in the cell wakes by itself. Empty when no
// shrink is waiting.
std::optional<HeightCell::Clock::time_point> HeightCell::pending_until() const {
  std::lock_guard guard(lock_);
  if (!first_shrink_) return std::nullopt;
  // The extra millisecond gets past the strict comparison in request; a call at exactly
  // first_shrink_ + shrink_delay would get the old height once more.
  return *first_shrink_ + shrink_delay + std::chrono::milliseconds(1);
}

// ---- Text forms ----

std::optional<std::string> quoted_paths(const std::vector<std::string>& paths) {
  // Joins the paths with single spaces, each written so that a POSIX shell reads it back as one
  // word.
  std::string out;
  for (const std::string& path : paths) {
    // One such path makes the whole result empty rather than a partial list, so callers insert
    // either all the paths or nothing.
    if (path.find('\0') != std::string::npos || path.find('\n') != std::string::npos ||
        path.find('\r') != std::string::npos) {
      return std::nullopt;
    }
    if (!out.empty()) out += ' ';
    // The listed characters and all bytes of non-ASCII characters may stand unquoted. An empty
    // path is not plain, so it becomes '' and keeps its place as an argument; a space, $ or ~ also
    // leads to quotes.
    const bool plain = !path.empty() && std::all_of(path.begin(), path.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || std::string_view("/._-+,:@%=").find(c) != std::string_view::npos ||
             static_cast<unsigned char>(c) >= 0x80;
    });
    if (plain) {
      out += path;
      continue;
    }
    out += '\'';
    for (char c : path) {
      if (c == '\'') {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one is
        // written and the quoting opens again: it's becomes 'it'\''s'.
        out += "'\\''";
      } else {
        out += c;
      }
    }
    out += '\'';
  }
  return out;
}

// Brings the three line-break forms to a single \n and, on request, turns each break into one
// space. "a\r\nb\rc" becomes "a\nb\nc", or "a b c" with replace_line_breaks.
std::string prepare_paste_text(std::string_view text, bool replace_line_breaks) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      // The \r of a pair is dropped and the \n after it is written on the next turn, so a pair
      // counts as one break.
      if (i + 1 < text.size() && text[i + 1] == '\n') continue;
      c = '\n';
    }
    // Runs after the \r handling, so a lone \r is replaced as well.
    if (c == '\n' && replace_line_breaks) c = ' ';
    out += c;
  }
  return out;
}

// ---- Construction ----

EditorView::EditorView(EditorViewOptions options, ViewContext& cx) : options_(std::move(options)), id_(cx.view_id()) {
  // Settled once and written back to the options, so font_family needs no lookup later; set_font
  // can still replace it.
  if (!options_.font_family) options_.font_family = appearance::terminal_font_family(cx.app);
  // Refers to the member and not to the parameter, which has been moved from by now.
  const EditorViewOptions& o = options_;
  // The model starts with empty text and takes its limits from the options as they are at this
  // moment.
  model_ = cx.app.add_model<EditorModel>([&](EditorContext& ecx) {
    return EditorModel::create("", o.tab_size, o.max_length, o.input_filter, ecx);
  });
  // The view learns of edits through this subscription, even of those it asks for itself: the
  // suggestion, the yank buffer and the Edited event depend on it.
  cx.subscribe<EditorView, EditorModelEvent>(
      model_, [](EditorView& view, const EditorModelEvent& event, ViewContext& vcx) { view.on_model_event(event, vcx); });
  // Lets the vim registers reach the system clipboard through a writing and a reading function.
  // Both hold the application by reference, so it must outlive the view.
  registers_.set_clipboard(vim::VimRegisters::Clipboard{
      [&app = cx.app](const std::string& text) { app.platform().clipboard().write({text, std::nullopt, std::nullopt}); },
      [&app = cx.app]() -> std::optional<std::string> { return app.platform().clipboard().read().plain_text; }});
  follow_editor_settings(cx);
  follow_window_activation(cx);
}

namespace {

// Bar leaves the switch and meets the common return, which also serves a value outside the three
// cases.
CursorDisplayType cursor_shape(settings::editor::CursorDisplayType type) {
  switch (type) {
    case settings::editor::CursorDisplayType::Block: return CursorDisplayType::Block;
    case settings::editor::CursorDisplayType::Underline: return CursorDisplayType::Underline;
    case settings::editor::CursorDisplayType::Bar: break;
  }
  return CursorDisplayType::Bar;
}

}  // namespace

// Copies the settings into fields at the start and keeps them up to date through one subscription.
void EditorView::follow_editor_settings(ViewContext& cx) {
  using namespace settings::editor;
  // Without the settings model the fields keep their initial values and nothing is subscribed.
  if (!cx.app.has_singleton_model<AppEditorSettings>()) return;
  const auto group = cx.app.get_singleton_model<AppEditorSettings>();
  const AppEditorSettings& now = cx.app.read_model(group);
  // The first values go straight into the fields, without the setters: during construction there
  // is no blink timer to restart and no vim command to break off.
  vim_enabled_ = now.get<VimModeEnabled>();
  cursor_blink_ = now.get<CursorBlinkEnabled>() == CursorBlink::Enabled;
  autocomplete_symbols_ = now.get<AutocompleteSymbols>();
  registers_.set_unnamed_clipboard(now.get<VimUnnamedSystemClipboard>());
  // With the option off the application's caret shape has no effect, neither here nor when the
  // setting changes later.
  if (options_.follow_app_cursor_shape) cursor_display_type_ = cursor_shape(now.get<CursorDisplayState>());
  cx.subscribe<EditorView, AppEditorSettings::Event>(
      group, [group](EditorView& view, const AppEditorSettings::Event& event, ViewContext& vcx) {
        // The event is used only to tell which setting changed; the new value is read from the
        // settings model.
        const AppEditorSettings& settings = vcx.app.read_model(group);
        if (event.is<VimModeEnabled>()) {
          // set_vim_enabled puts vim back into insert mode, so an event without a real change must
          // not reach it.
          if (settings.get<VimModeEnabled>() != view.vim_enabled_) view.set_vim_enabled(settings.get<VimModeEnabled>(), vcx);
        } else if (event.is<CursorBlinkEnabled>()) {
          // Goes through the setter because a running timer has to be stopped, or a new one
          // started, with the change.
          view.set_cursor_blink(settings.get<CursorBlinkEnabled>() == CursorBlink::Enabled, vcx);
        } else if (event.is<CursorDisplayState>()) {
          if (view.options_.follow_app_cursor_shape) {
            view.set_cursor_display_type(cursor_shape(settings.get<CursorDisplayState>()), vcx);
          }
        } else if (event.is<AutocompleteSymbols>()) {
          view.autocomplete_symbols_ = settings.get<AutocompleteSymbols>();
        } else if (event.is<VimUnnamedSystemClipboard>()) {
          view.registers_.set_unnamed_clipboard(settings.get<VimUnnamedSystemClipboard>());
        }
      });
}

void EditorView::follow_window_activation(ViewContext& cx) {
  using kivoui::platform::WindowManager;
  // Without a window manager window_active_ keeps its initial value.
  if (!cx.app.has_singleton_model<WindowManager>()) return;
  cx.subscribe<EditorView, WindowManager::Event>(
      cx.app.get_singleton_model<WindowManager>(), [](EditorView& view, const WindowManager::Event& event, ViewContext& vcx) {
        // The event names the active window; comparing it with the view's own window gives the
        // state of this view.
        const bool active = event.new_state.active_window == vcx.window_id();
        // A switch between two other windows leaves this view inactive and needs no work.
        if (active == view.window_active_) return;
        view.window_active_ = active;
        if (active) {
          view.restart_blink(vcx);
        } else {
          // The caret stops in the phase it is in, and notify asks for a redraw in the inactive
          // state.
          view.blink_timer_.cancel();
          vcx.notify();
        }
      });
}

// Works for the application and not for a single view: it ties the action type to handle_action
// and adds the key bindings.
void EditorView::register_type(AppContext& app) {
  app.add_action<EditorView, EditorViewAction>(
      [](EditorView& view, const EditorViewAction& action, ViewContext& cx) {
        // The action runs before the announcement is made, so announce_action sees the state the
        // action left behind.
        view.handle_action(action, cx);
        if (auto content = view.announce_action(action, cx)) kivoui::accessibility::announce(cx.window_id(), std::move(*content));
      });
  register_editor_bindings(app.keymap(),
                           kivo_core::channel::ChannelState::channel() == kivo_core::channel::Channel::Integration);
}

float EditorView::font_size(const AppContext&) const { return options_.font_size.value_or(default_font_size); }
kivoui::fonts::FamilyId EditorView::font_family(const AppContext&) const { return options_.font_family.value_or(0); }

// The element is made anew for each rendering and refers to this view, so state that has to
// outlast it must live in the view or in shared_.
kivoui::elements::ElementPtr EditorView::render(const AppContext& app) const {
  return std::make_unique<EditorElement>(*this, app);
}

// ---- Focus ----

void EditorView::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  // Only a call without an id changes anything here; with an id given the focus state stays as it
  // is.
  if (focused) return;
  // Must come before restart_blink, which schedules no tick while focused_ is false.
  set_focused(true);
  restart_blink(cx);
  // The event goes out before the selection is made, and vim is put into insert mode so that the
  // next typed character is text and not a command.
  if (options_.select_all_on_focus) {
    emit(EventKind::SelectedAllOrEmacsBinding, cx);
    reset_vim();
    update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.select_all(ecx); });
  }
  cx.notify();
}

void EditorView::on_blur(std::optional<kivoui::EntityId> blurred, ViewContext& cx) {
  if (blurred) return;
  set_focused(false);
  // Hidden directly, with the timer cancelled below, because restart_blink would make the caret
  // visible again.
  cursor_visible_ = false;
  blink_timer_.cancel();
  // Ends a drag in progress: drag_to does nothing without a pending selection.
  set_pending_selection(std::nullopt);
  if (options_.clear_selections_on_blur) {
    update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.collapse_selections(ecx); });
  }
  emit(EventKind::Blurred, cx);
  cx.notify();
}

kivoui::keymap::KeymapContext EditorView::keymap_context(const AppContext& app) const {
  kivoui::keymap::KeymapContext context;
  // With the gate closed the context is empty, so a predicate that asks for EditorView cannot
  // match and the editor's keys pass this view by.
  if (key_gate_ && !key_gate_(app)) return context;
  context.add("EditorView");
  // Without the vim adjustment, because the ctrl-d binding asks for the true end of the text,
  // where no character is left to delete.
  if (cursor_at_buffer_end(false, app)) context.add("EditorView_SingleCursorBufferEnd");
  if (vim_active()) {
    // VimNormalMode is added only together with Vim, so a binding may ask for it alone.
    context.add("Vim");
    if (vim_.mode() == vim::VimMode::Normal) context.add("VimNormalMode");
  }
  return context;
}

std::optional<kivoui::platform::CaretPosition> EditorView::caret_position(ViewContext& cx) {
  // The input method's window goes where the element last saw the first caret.
  std::lock_guard guard(shared_->caret_lock);
  // No caret rectangle has been stored, so there is no place to report.
  if (!shared_->caret_rect) return std::nullopt;
  return kivoui::platform::CaretPosition{*shared_->caret_rect, font_size(cx.app)};
}

// ---- Helpers ----

void EditorView::set_focused(bool focused) {
  // The flag is kept both in the view and in the shared state; changing it only through this
  // setter keeps the two equal.
  focused_ = focused;
  shared_->focused = focused;
}

// The shared state holds only whether a drag is going on, not its unit or origin, and has to
// change along with the field.
void EditorView::set_pending_selection(std::optional<PendingSelection> pending) {
  pending_selection_ = pending;
  shared_->selecting = pending.has_value();
}

// Runs f on the model with a context of the model's own. Callers that need offsets work them out
// from the text before the call, since an edit inside f can shift them.
template <class F>
void EditorView::update_model(ViewContext& cx, F&& f) {
  cx.app.update_model(model_, [&](EditorModel& m, EditorContext& ecx) { f(m, ecx); });
}

const EditorModel& EditorView::read_model(const AppContext& app) const { return app.read_model(model_); }

void EditorView::emit(EventKind kind, ViewContext& cx) { cx.emit(EditorEvent(kind)); }

bool EditorView::editable(const AppContext& app) const {
  return read_model(app).interaction_mode() == InteractionMode::Editable;
}
// Not the opposite of editable: a mode other than Editable and ReadOnly answers false to both, and
// selecting with the mouse then works where typing does not.
bool EditorView::disabled(const AppContext& app) const {
  return read_model(app).interaction_mode() == InteractionMode::ReadOnly;
}

// Empty while vim is not active, so a comparison such as vim_mode() == vim::VimMode::Normal is
// false then.
std::optional<vim::VimMode> EditorView::vim_mode() const {
  if (!vim_active()) return std::nullopt;
  return vim_.mode();
}

// Guards input-method text, which does not pass through the vim parser. Without vim it is allowed;
// with vim only in the two modes where typing writes text.
bool EditorView::vim_text_allowed() const {
  return !vim_active() || vim_.mode() == vim::VimMode::Insert || vim_.mode() == vim::VimMode::Replace;
}

// The mode is set after the reset, so the result is insert mode whatever reset leaves. Callers do
// not ask first whether vim is on.
void EditorView::reset_vim() {
  vim_.reset();
  vim_.set_mode(vim::VimMode::Insert);
}

// Takes over the motions that mean more than a caret move: up and down on an edge row go to the
// host, and a move right, to the line's end or a word forward can take the suggestion. True means
// the event is used up and run_vim_event must stop.
bool EditorView::vim_motion_handled(const vim::CountedVimEvent& counted, ViewContext& cx) {
  const auto* navigate = std::get_if<vim::event::Navigate>(&counted.event);
  if (!navigate) return false;
  const AppContext& app = cx.app;
  if (const auto* character = std::get_if<vim::CharacterMotion>(&navigate->motion)) {
    // k and j on the edge rows go to the host, as Up and Down do: the command input opens its
    // history from the top row.
    const bool up = *character == vim::CharacterMotion::Up;
    // A count above 1 stays a plain move, and navigation_mode 2 or more keeps the caret inside the
    // editor, as it does in navigate_or.
    if ((up || *character == vim::CharacterMotion::Down) && counted.count == 1 && options_.navigation_mode < 2 &&
        (up ? cursor_on_first_row(app) : cursor_on_last_row(app))) {
      EditorEvent event(EventKind::Navigate);
      event.navigation = up ? NavigationKey::Up : NavigationKey::Down;
      cx.emit(event);
      return true;
    }
    // Only a move to the right can take the suggestion; the other character motions are left to
    // the model.
    if (*character != vim::CharacterMotion::Right || !at_autosuggestion_point(app)) return false;
    // The result is not looked at: the motion counts as handled even when the editor is not
    // editable and nothing is inserted.
    accept_autosuggestion(false, cx);
    return true;
  }
  if (const auto* line = std::get_if<vim::LineMotion>(&navigate->motion)) {
    // The motion to the line's end takes the whole suggestion, as the End action does outside vim.
    if (*line != vim::LineMotion::End || !at_autosuggestion_point(app)) return false;
    accept_autosuggestion(false, cx);
    return true;
  }
  const auto* word = std::get_if<vim::WordMotion>(&navigate->motion);
  if (!word || word->direction != vim::VimDirection::Forward || !at_autosuggestion_point(app)) return false;
  if (!editable(app)) return true;
  // Up to the end of the count's word of the suggestion; the rest stays pending. The walk starts
  // on the buffer's last character, where the cursor rests, so that a first word of one
  // character is a word of its own.
  const std::string& suggestion = autosuggestion_->text;
  const std::string text = buffer_text(app);
  // Byte offset of the buffer's last character, so that the substring starts on a whole character
  // even when it takes several bytes.
  const std::size_t last = text.empty() ? 0 : kivo::text::code_point_offset(text, kivo::text::code_point_count(text) - 1);
  // One when the walked string begins with a character of the buffer, which must not be counted as
  // accepted text.
  const std::uint64_t lead = text.empty() ? 0 : 1;
  auto boundaries = buffer::WordBoundaries::over_string(text.substr(last) + suggestion, 0, true, true,
                                                        word->word_type == vim::WordType::BigWord);
  // nth counts from 0, so a count of 3 asks for index 2, the third boundary.
  const auto boundary = boundaries.nth(counted.count - 1);
  // With a buffer that ends in t and the suggestion " status --all", a boundary at index 7 of "t
  // status --all" gives 7 + 1 - 1 = 7 characters, " status". Without such a boundary nothing is
  // taken.
  const std::uint64_t chars = boundary ? *boundary + 1 - lead : 0;
  // chars counts characters while substr counts bytes, hence the conversion.
  const std::string accepted = suggestion.substr(0, kivo::text::code_point_offset(suggestion, chars));
  if (!accepted.empty()) accept_autosuggestion_text(accepted, cx);
  return true;
}

// Offers an event to its possible owners in turn: the suggestion and edge-row rules, then the
// editor's own typing and backspace, and the model's vim handler for the rest.
void EditorView::run_vim_event(const vim::CountedVimEvent& event, ViewContext& cx) {
  if (vim_motion_handled(event, cx)) return;
  // Typing and backspace of insert mode are the editor's own, with their autocompletion and events.
  if (const auto* typed = std::get_if<vim::event::InsertChar>(&event.event)) {
    std::string text;
    kivo::text::append_utf8(text, typed->c);
    insert_typed(text, cx);
    return;
  }
  if (std::holds_alternative<vim::event::Backspace>(event.event)) {
    // Goes through the action so that the host still gets BackspaceOnEmpty or BackspaceAtStart
    // where there is nothing to remove.
    handle_action(EditorViewAction(EditorViewAction::Kind::Backspace), cx);
    return;
  }
  // Filled inside the update and looked at after it, so the Escape event goes out when the model
  // is no longer being updated.
  std::optional<VimRequest> request;
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) {
    request = handle_vim_event(m, ecx, registers_, vim_.mode(), event);
  });
  if (request && request->kind == VimRequest::Kind::Escape) emit(EventKind::Escape, cx);
}

// Feeds the parser one character at a time, since one text may hold several commands. A character
// that completes nothing yields no event.
void EditorView::feed_vim_text(std::string_view text, ViewContext& cx) {
  for (char32_t c : decode(text)) {
    if (auto event = vim_.handle_char(c)) run_vim_event(*event, cx);
  }
  // Sent once per call, even when the text led to no event, so the host also hears of a command
  // that is still incomplete.
  emit(EventKind::VimInputHandled, cx);
}

// The counterpart of feed_vim_text for keys that go by a name, such as backspace and escape.
void EditorView::feed_vim_key(std::string_view key, ViewContext& cx) {
  if (auto event = vim_.handle_special_key(key)) run_vim_event(*event, cx);
  emit(EventKind::VimInputHandled, cx);
}

void EditorView::request_autoscroll() {
  std::lock_guard guard(shared_->autoscroll.lock);
  // Only raises a flag under its lock; no scrolling happens here.
  shared_->autoscroll.requested = true;
}

// Brings the model's changes into the view. Edits and caret moves go on to the blink restart at
// the end; a cut text and an announcement return early, since they say nothing about the caret.
void EditorView::on_model_event(const EditorModelEvent& event, ViewContext& cx) {
  switch (event.kind) {
    case EditorModelEvent::Kind::Edited:
      // Comes before the Edited event, so a suggestion that no longer fits is gone before the host
      // is told.
      follow_autosuggestion(cx.app);
      cx.emit(EditorEvent(EventKind::Edited, event.event_byte));
      request_autoscroll();
      break;
    case EditorModelEvent::Kind::SelectionsChanged:
      emit(EventKind::SelectionsChanged, cx);
      request_autoscroll();
      break;
    case EditorModelEvent::Kind::Cut:
      // Kept apart from the system clipboard: the Yank action inserts it from here. A new cut
      // replaces the one before.
      yank_buffer_ = event.text;
      return;
    case EditorModelEvent::Kind::Announced:
      if (event.announcement) kivoui::accessibility::announce(cx.window_id(), *event.announcement);
      return;
    default:
      break;
  }
  // Shows the caret for a full interval after an edit or a move, so it does not vanish while the
  // user types.
  if (focused_) restart_blink(cx);
}

// ---- Autosuggestion ----

void EditorView::set_autosuggestion(std::string text, ViewContext& cx) {
  // An empty suggestion is stored as none, so a set pointer means there is text to accept.
  if (text.empty()) {
    clear_autosuggestion(cx);
    return;
  }
  // Keeps the buffer text the suggestion belongs to, which follow_autosuggestion compares against
  // later. A new object is made each time, so one still held by a reader does not change.
  autosuggestion_ = std::make_shared<const Autosuggestion>(Autosuggestion{buffer_text(cx.app), std::move(text)});
  cx.notify();
}

void EditorView::clear_autosuggestion(ViewContext& cx) {
  autosuggestion_.reset();
  cx.notify();
}

// The vim adjustment counts a normal-mode caret on the last character as being at the end, since
// in that mode it does not rest behind the text.
bool EditorView::at_autosuggestion_point(const AppContext& app) const {
  return autosuggestion_ && cursor_at_buffer_end(true, app);
}

void EditorView::follow_autosuggestion(const AppContext& app) {
  // Typing what the suggestion shows keeps the rest of it; anything else drops it.
  if (!autosuggestion_) return;
  const std::string text = buffer_text(app);
  const Autosuggestion& old = *autosuggestion_;
  // The earlier text must still be the beginning of the buffer; a shorter text or a changed
  // beginning ends the match.
  if (text.size() < old.for_text.size() || text.compare(0, old.for_text.size(), old.for_text) != 0) {
    autosuggestion_.reset();
    return;
  }
  const std::string_view typed = std::string_view(text).substr(old.for_text.size());
  // Once the whole suggestion is typed nothing is left to show, so an equal length drops it too.
  if (typed.size() >= old.text.size() || old.text.compare(0, typed.size(), typed) != 0) {
    autosuggestion_.reset();
    return;
  }
  // The text is what it was, so the suggestion stays as it is.
  if (typed.empty()) return;
  // With the text gi and the suggestion "t status", typing t makes the buffer git and leaves "
  // status", now tied to git.
  autosuggestion_ = std::make_shared<const Autosuggestion>(Autosuggestion{text, old.text.substr(typed.size())});
}

bool EditorView::accept_autosuggestion(bool one_word, ViewContext& cx) {
  if (!at_autosuggestion_point(cx.app) || !editable(cx.app)) return false;
  // A copy, because the insertion raises an Edited event and follow_autosuggestion then replaces
  // or drops autosuggestion_.
  std::string text = autosuggestion_->text;
  // " status --all" is cut to " status", so the blank before a word is taken with it. Only spaces
  // and tabs separate words here.
  if (one_word) {
    // Leading blanks, then the word.
    std::size_t end = 0;
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t') ++end;
    text.resize(end);
  }
  // The suggestion is not cleared here: once the text is in the buffer, follow_autosuggestion
  // keeps the part not taken, or drops a suggestion that is used up.
  accept_autosuggestion_text(text, cx);
  return true;
}

void EditorView::accept_autosuggestion_text(std::string_view text, ViewContext& cx) {
  // Read before the insertion, since the event's cleared_chars field reports the length the text
  // had without the accepted part.
  const std::uint64_t chars_before = read_model(cx.app).active_buffer(cx.app).len();
  // In vim normal mode the cursor rests on the last character: the text goes after it.
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) {
    m.move_to_buffer_end(false, ecx);
    m.insert_owned_text(text, undo_owned_text, 0, ecx);
  });
  EditorEvent event(EventKind::AutosuggestionAccepted);
  event.cleared_chars = chars_before;
  cx.emit(event);
}

// ---- X-ray ----

void EditorView::set_xray_range(CharRange range, ViewContext& cx) {
  std::lock_guard guard(shared_->hover_lock);
  shared_->xray_range = range;
  cx.notify();
}

void EditorView::clear_xray(ViewContext& cx) {
  std::lock_guard guard(shared_->hover_lock);
  shared_->xray_range.reset();
  // The range, the shown flag and the reset flag change under one hold of the lock, so a reader
  // that takes it cannot find a hover shown without its range.
  shared_->hover.shown = false;
  shared_->hover.reset = true;
  cx.notify();
}

// ---- Host operations ----

std::string EditorView::buffer_text(const AppContext& app) const { return read_model(app).buffer_text(app); }

// Leaves the undo history in place, unlike the variant below.
void EditorView::set_buffer_text(std::string_view text, ViewContext& cx) { replace_all_text(text, false, cx); }

// The undo history starts anew, so undo does not lead back to the text before this call.
void EditorView::set_buffer_text_with_options(std::string_view text, ViewContext& cx) {
  replace_all_text(text, true, cx);
}

void EditorView::replace_leading_text(std::uint64_t end_offset, std::string_view text, ViewContext& cx) {
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) {
    // Remembered and put back at the end, so the host's change goes through in a read-only editor
    // and the user's access is the same afterwards.
    const InteractionMode mode = m.interaction_mode();
    m.set_interaction_mode(InteractionMode::Editable);
    m.replace_leading_text(end_offset, text, ecx);
    m.set_interaction_mode(mode);
  });
  cx.notify();
}

void EditorView::replace_all_text(std::string_view text, bool reset_undo, ViewContext& cx) {
  // A programmatic change works in every state: a read-only editor takes it too.
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) {
    const InteractionMode mode = m.interaction_mode();
    m.set_interaction_mode(InteractionMode::Editable);
    m.replace_all_text(text, 0, ecx);
    // The caret goes behind the new text, because its old place may no longer exist.
    m.move_to_buffer_end(false, ecx);
    // Has to follow the replacement; done before it, the replacement itself would be left in the
    // history.
    if (reset_undo) m.reset_undo_history(ecx);
    m.set_interaction_mode(mode);
  });
  cx.notify();
}

// Empty when the model reports no single caret. The position tests built on it are then false, so
// with several carets no key is treated as pressed at an edge.
std::optional<Point> EditorView::single_cursor_point(const AppContext& app) const {
  const EditorModel& m = read_model(app);
  if (!m.has_single_caret(app)) return std::nullopt;
  const auto offset = m.single_cursor_offset(app);
  if (!offset) return std::nullopt;
  return m.active_buffer(app).point_for_offset(*offset).value_or(Point{});
}

// An empty optional does not equal a point, so no separate check is needed.
bool EditorView::cursor_at_buffer_start(const AppContext& app) const {
  return single_cursor_point(app) == Point{0, 0};
}

bool EditorView::cursor_at_buffer_end(bool vim_adjust, const AppContext& app) const {
  const auto point = single_cursor_point(app);
  if (!point) return false;
  const Point last = read_model(app).active_buffer(app).max_point();
  // The place behind the last character, where the caret stands outside normal mode.
  if (*point == last) return true;
  // With "abc" as the last row the end is column 3, and a normal-mode caret at column 2 counts as
  // well. The test for a column above 0 keeps an empty last row from reaching the subtraction.
  return vim_adjust && vim_mode() == vim::VimMode::Normal && last.column > 0 &&
         *point == Point{last.row, last.column - 1};
}

bool EditorView::cursor_on_first_row(const AppContext& app) const {
  const auto point = single_cursor_point(app);
  return point && point->row == 0;
}

// In a buffer of one row this and cursor_on_first_row are both true, so up and down are both edge
// moves there.
bool EditorView::cursor_on_last_row(const AppContext& app) const {
  const auto point = single_cursor_point(app);
  return point && point->row == read_model(app).active_buffer(app).max_point().row;
}

// Cuts the text into styled and plain pieces, in order, and inserts them in one call. The ranges
// are byte ranges and are expected in ascending order. For "ls -la" with the ranges 0 to 2 and 3
// to 6, the pieces are ls with its style, a plain space, and -la with its style.
void EditorView::set_styled_text(std::string_view text, const std::vector<StyledRange>& ranges,
                                 buffer::UndoGroupKind undo_kind, ViewContext& cx) {
  // A byte of the form 10xxxxxx continues a character, so a cut in front of it would split that
  // character. The end of the text is a boundary too.
  const auto on_boundary = [&](std::size_t at) {
    return at == text.size() || (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
  };
  const auto valid = [&](std::size_t start, std::size_t end) {
    return start <= end && end <= text.size() && on_boundary(start) && on_boundary(end);
  };
  std::vector<StyledPiece> pieces;
  // Text before this offset has been dealt with; the next piece starts here.
  std::size_t last_end = 0;
  for (const StyledRange& range : ranges) {
    // A range over text already taken is left out whole, so no text shows twice.
    if (!valid(last_end, range.start)) {
      logger()->warn("last_range_end_to_curr_range_start is not a valid range");
      continue;
    }
    // The gap is added and last_end moved before the range's own end is checked, so a range with a
    // bad end does not make the gap appear twice.
    if (range.start > last_end) {
      pieces.push_back({std::string(text.substr(last_end, range.start - last_end)), std::nullopt});
      last_end = range.start;
    }
    // A bad range's text stays, plain, with the text after it.
    if (!valid(range.start, range.end)) {
      logger()->warn("curr_range_start_to_end is not a valid range");
      continue;
    }
    if (range.end > range.start) pieces.push_back({std::string(text.substr(range.start, range.end - range.start)), range.style});
    last_end = range.end;
  }
  if (!valid(last_end, text.size())) {
    logger()->warn("remaining_text is not a valid range");
  } else if (last_end < text.size()) {
    pieces.push_back({std::string(text.substr(last_end)), std::nullopt});
  }
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.insert_styled_pieces(std::move(pieces), undo_kind, ecx); });
  cx.notify();
}

void EditorView::clear_buffer(ViewContext& cx) {
  update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.clear_text(0, ecx); });
  cx.notify();
}

std::optional<std::string> EditorView::selected_text(const AppContext& app) const {
  const Buffer& buffer = read_model(app).active_buffer(app);
  // Every non-empty selection, so that a copy of several carries all of them.
  std::string text;
  // Tells an empty result from none, and puts line breaks only between pieces: selections of ab
  // and cd give ab, a line break and cd.
  bool any = false;
  for (const CharRange& range : buffer.selection_ranges()) {
    // A caret among the selections adds neither text nor a line break.
    if (range.start == range.end) continue;
    if (any) text += '\n';
    text += buffer.text_in_range(range.start, range.end);
    any = true;
  }
  if (!any) return std::nullopt;
  return text;
}

void EditorView::copy(ViewContext& cx) {
  auto text = selected_text(cx.app);
  if (!text) {
    // The clipboard stays as it was, and the host can answer the event in its own way.
    emit(EventKind::CopyWithoutSelection, cx);
    return;
  }
  cx.app.platform().clipboard().write({std::move(*text), std::nullopt, std::nullopt});
}

void EditorView::select_all(ViewContext& cx) {
  emit(EventKind::SelectedAllOrEmacsBinding, cx);
  reset_vim();
  update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.select_all(ecx); });
  cx.notify();
}

void EditorView::set_placeholder_text(std::string_view text, ViewContext& cx) {
  placeholder_ = std::make_shared<const std::string>(text);
  cx.notify();
}

void EditorView::set_named_anchor(std::string name, DisplayPoint point, ViewContext& cx) {
  // The map is copied, changed and then swapped in, so a holder of the earlier one sees no change.
  // A name already present gets the new point.
  auto anchors = named_anchors_ ? std::make_shared<NamedAnchors>(*named_anchors_) : std::make_shared<NamedAnchors>();
  (*anchors)[std::move(name)] = point;
  named_anchors_ = std::move(anchors);
  cx.notify();
}

void EditorView::remove_named_anchor(std::string_view name, ViewContext& cx) {
  // A name that is not there costs no copy and no redraw. Because of this check the find below has
  // something to erase.
  if (!named_anchors_ || !named_anchors_->contains(name)) return;
  auto anchors = std::make_shared<NamedAnchors>(*named_anchors_);
  anchors->erase(anchors->find(name));
  // An emptied map is stored as null, so a null check is enough to know there are no anchors.
  named_anchors_ = anchors->empty() ? nullptr : std::move(anchors);
  cx.notify();
}

void EditorView::set_interaction_mode(InteractionMode mode, ViewContext& cx) {
  update_model(cx, [mode](EditorModel& m, EditorContext&) { m.set_interaction_mode(mode); });
  cx.notify();
}

void EditorView::set_vim_enabled(bool enabled, ViewContext& cx) {
  // Switching on and switching off both end in insert mode, so typing writes text right after the
  // change.
  vim_enabled_ = enabled;
  reset_vim();
  cx.notify();
}

void EditorView::set_style(EditorStyle style, ViewContext& cx) {
  style_ = style;
  cx.notify();
}

EditorStyle EditorView::style(const AppContext& app) const {
  // A style set by the host is taken whole; theme colours are not mixed into it.
  if (style_) return *style_;
  EditorStyle style;
  // Without theme fills the defaults of EditorStyle remain.
  if (auto fills = local_selection_fills(app)) {
    style.cursor = fills->cursor;
    style.selection = fills->selection;
  }
  return style;
}

// Needs the application and no editor, so the colours can be asked for without a view at hand.
// Empty when no appearance model is registered.
std::optional<SelectionFills> EditorView::local_selection_fills(const AppContext& app) {
  using kivo_core::ui::appearance::Appearance;
  if (!app.has_singleton_model<Appearance>()) return std::nullopt;
  const auto& theme = app.read_model(app.get_singleton_model<Appearance>()).theme();
  // The theme record has no cursor colour of its own: the accent stands for it.
  const auto cursor = kivo_core::ui::color::adjust_for_contrast(theme.accent, theme.background, false);
  // Only the caret follows the theme, with its accent adjusted for contrast against the
  // background; the selection keeps the default colour.
  return SelectionFills{cursor.to_color(), EditorStyle{}.selection};
}

void EditorView::set_cursor_display_type(CursorDisplayType type, ViewContext& cx) {
  cursor_display_type_ = type;
  cx.notify();
}

void EditorView::set_cursor_blink(bool blink, ViewContext& cx) {
  cursor_blink_ = blink;
  // Turning blinking off must not leave the caret in its hidden phase; restart_blink shows it
  // first and then decides about the timer.
  restart_blink(cx);
}

// Begins a new blink chain: the caret is visible, the old timer is void and the next tick comes
// one interval from now. Edits, caret moves, focus and setting changes call it, and so does each
// valid tick to schedule the one after it.
void EditorView::restart_blink(ViewContext& cx) {
  cursor_visible_ = true;
  // Marks ticks of the earlier chain as outdated, in case one is already on its way when the timer
  // is cancelled.
  ++blink_epoch_;
  blink_timer_.cancel();
  cx.notify();
  // A view without focus, a steady caret or an inactive window gets no timer, and cursor_visible_
  // stays true.
  if (!focused_ || !cursor_blink_ || !window_active_) return;
  blink_timer_ = cx.app.foreground().schedule_at(
      kivoui::monotonic_now() + blink_interval,
      [weak = cx.app.weak_self(), window = cx.window_id(), id = id_, epoch = blink_epoch_] {
        // The timer holds a weak reference and the view's ids, not pointers, because the
        // application or the view may be gone when it runs. In either case the chain ends here.
        auto cell = weak.lock();
        if (!cell) return;
        auto app = cell->borrow_mut();
        auto view = app->view_handle<EditorView>(window, id);
        if (!view) return;
        app->update_view(*view, [epoch](EditorView& v, ViewContext& vcx) { v.blink_tick(epoch, vcx); });
        // The tick comes from the timer and not from an input event, so the windows are brought up
        // to date here.
        app->update_windows();
      });
}

void EditorView::blink_tick(std::uint64_t epoch, ViewContext& cx) {
  // A tick of an older chain (a key was typed since) is dropped.
  if (epoch != blink_epoch_ || !focused_ || !cursor_blink_ || !window_active_) return;
  // Worked out before restart_blink, which sets the field to true, and written back after it. A
  // visible caret gives false here, and the last line stores that false so the caret is hidden
  // until the next tick.
  const bool visible = !cursor_visible_;
  restart_blink(cx);
  cursor_visible_ = visible;
}

void EditorView::write_primary_selection(ViewContext& cx) {
  using settings::select::LinuxSelectionClipboard;
  using settings::select::SelectionSettings;
  // Without the settings model a selection still goes to the primary selection; only a setting
  // that is off stops it.
  if (cx.app.has_singleton_model<SelectionSettings>() &&
      !cx.app.read_model(cx.app.get_singleton_model<SelectionSettings>()).get<LinuxSelectionClipboard>()) {
    return;
  }
  // With nothing selected the primary selection keeps its earlier text.
  if (auto text = selected_text(cx.app)) {
    cx.app.platform().clipboard().write_to_selection({std::move(*text), std::nullopt, std::nullopt});
  }
}

// ---- Operations behind the actions ----

void EditorView::insert_typed(std::string_view text, ViewContext& cx) {
  // Typed text, the text of vim's insert mode and dropped paths all meet here, so this one check
  // covers all three.
  if (!editable(cx.app) || text.empty()) return;
  const bool autocomplete = autocomplete_symbols();
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.type_text(text, autocomplete, ecx, pairing_gate_); });
}

void EditorView::set_font(kivoui::fonts::FamilyId family, float size, float line_height_ratio, ViewContext& cx) {
  // Written into the options, so from now on these values win over the defaults in font_size and
  // font_family.
  options_.font_family = family;
  options_.font_size = size;
  options_.line_height_ratio = line_height_ratio;
  cx.notify();
}

namespace {

// A change of another kind leaves the colour alone, so one update can touch a single colour and
// keep the rest.
void apply_change(std::optional<kivoui::Color>& colour, const ColorChange& change) {
  if (change.kind == ColorChange::Kind::Clear) colour.reset();
  if (change.kind == ColorChange::Kind::Set) colour = change.color;
}

}  // namespace

// Takes byte ranges but keeps one style per character. The new record is built beside the old one
// and swapped in at the end, together with the text it belongs to.
void EditorView::update_text_styles(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& byte_ranges,
                                    const TextStyleUpdate& update, ViewContext& cx) {
  auto styles = std::make_shared<TextStyles>();
  styles->for_text = buffer_text(cx.app);
  const std::string& text = styles->for_text;
  // Character index of every byte offset that starts a character.
  std::vector<std::uint64_t> char_at(text.size() + 1, 0);
  std::uint64_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In "é=" the bytes 0 to 2 get the values 0, 1 and 1, and the end gets 2. A range offset that
    // falls inside a character therefore counts as the start of the next one.
    char_at[i] = chars;
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++chars;
  }
  // The extra entry lets a range end exactly at the end of the text.
  char_at[text.size()] = chars;
  // Characters keep their style while the text is the same one.
  if (text_styles_ && text_styles_->for_text == text) {
    // A second update with other ranges thus adds to the first. Once the text differs the old
    // indices fit nothing, and every character starts without a style.
    styles->chars = text_styles_->chars;
  } else {
    styles->chars.assign(chars, {});
  }
  for (const auto& [start, end] : byte_ranges) {
    // Offsets past the text are held to its end. A range wholly outside it, or one that ends
    // before it starts, then covers no character.
    const std::uint64_t from = char_at[std::min<std::uint64_t>(start, text.size())];
    const std::uint64_t to = char_at[std::min<std::uint64_t>(end, text.size())];
    for (std::uint64_t c = from; c < to; ++c) {
      kivoui::text_layout::TextStyle& style = styles->chars[c];
      apply_change(style.foreground_color, update.foreground_color);
      apply_change(style.syntax_color, update.syntax_color);
      apply_change(style.background_color, update.background_color);
      apply_change(style.error_underline_color, update.error_underline_color);
    }
  }
  text_styles_ = std::move(styles);
  cx.notify();
}

void EditorView::insert_newline(ViewContext& cx) {
  if (!editable(cx.app)) return;
  update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.insert_newline(ecx); });
}

std::vector<std::uint64_t> EditorView::selection_starts(const AppContext& app) const {
  std::vector<std::uint64_t> starts;
  for (const auto& [head, tail] : read_model(app).active_buffer(app).selection_head_tail_offsets()) {
    // A selection made backwards has its head before its tail, so the smaller offset is the start;
    // for a caret both are equal.
    starts.push_back(std::min(head, tail));
  }
  return starts;
}

// Shared by the enter keys: inserts a line break or sends the key to the host. A single-line
// editor sends it whatever the option says.
void EditorView::newline_or_event(bool inserts, EventKind event, ViewContext& cx) {
  if (!editable(cx.app)) return;
  if (inserts && !options_.single_line) {
    update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.insert_newline(ecx); });
    return;
  }
  // Only a plain Enter puts vim back into insert mode; the other enter keys leave the mode alone.
  if (event == EventKind::Enter) reset_vim();
  emit(event, cx);
}

std::optional<EditorView::VisualMove> EditorView::visual_row_target(bool up, const AppContext& app) const {
  // Finds where Up or Down lands when wrapping shows one display row as several visual rows. An
  // empty result sends navigate_or on to its ordinary handling: without wrapping, without a single
  // caret, or with no visual row left in that direction.
  if (!options_.soft_wrap) return std::nullopt;
  const EditorModel& m = read_model(app);
  if (!m.has_single_caret(app)) return std::nullopt;
  // The second point of a pair is the head, the end of a selection that moves.
  const DisplayPoint caret = m.selection_display_points(app).front().second;
  std::shared_ptr<const LaidOutText> laid;
  std::uint32_t columns = 0;
  {
    // The lock is held just long enough to copy the pointer and the width; the shared pointer
    // keeps this layout alive even when a newer one replaces it.
    std::lock_guard guard(shared_->wrap_lock);
    laid = shared_->wrapped.text;
    columns = shared_->wrapped.columns;
  }
  // No layout has been stored, so there are no breaks to go by.
  if (!laid) return std::nullopt;
  // The visual rows of the text as it is now: a row the last layout showed as it reads now
  // keeps that layout's breaks; one typed or changed since (keys handled before the next
  // frame) is broken again at the layout's width.
  struct Line {
    std::uint32_t row, start, end;
  };
  std::vector<Line> lines;
  // In characters, like the columns; used at the end to hold the target column inside its display
  // row.
  std::vector<std::uint32_t> row_lengths;
  bool wraps = false;
  // The caret's row and its neighbours are all a move of one visual row can reach.
  const std::uint32_t first = caret.row > 0 ? caret.row - 1 : 0;
  // The end is exclusive. With the caret on row 5 and the last row 9 this asks for rows 4 to 6; at
  // the top or bottom there are fewer.
  const auto texts = m.display_rows(app, first, std::min(m.max_display_point(app).row + 1, caret.row + 2));
  for (std::uint32_t k = 0; k < texts.size(); ++k) {
    const std::uint32_t r = first + k;
    const std::size_t before = lines.size();
    if (r < laid->texts.size() && laid->texts[r] == texts[k] && r < laid->first_rows.size()) {
      // first_rows gives the index of a display row's first visual row, so the next entry, or the
      // end of the list, closes this one.
      const std::size_t end = r + 1 < laid->first_rows.size() ? laid->first_rows[r + 1] : laid->rows.size();
      for (std::size_t i = laid->first_rows[r]; i < end; ++i) lines.push_back({r, laid->rows[i].start, laid->rows[i].end});
    } else {
      for (const auto& [start, end] : wrap_columns(texts[k], columns)) lines.push_back({r, start, end});
    }
    // An empty row may yield no break at all, but it still takes up one visual row on which the
    // caret can stand.
    if (lines.size() == before) lines.push_back({r, 0, 0});
    // The difference is the number of visual rows this display row gave; more than one means it is
    // wrapped.
    wraps = wraps || lines.size() - before > 1;
    row_lengths.push_back(static_cast<std::uint32_t>(
        std::ranges::count_if(texts[k], [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; })));
  }
  // Without a wrapped row every visual row is a display row: the model's own moves serve.
  if (!wraps || caret.row >= first + texts.size()) return std::nullopt;
  // A column where a row breaks belongs to the visual row it starts.
  std::optional<std::size_t> found;
  // The last visual row that starts at or before the caret wins: with starts at 0 and 80, column
  // 79 is in the first and column 80 in the second.
  for (std::size_t i = 0; i < lines.size() && lines[i].row <= caret.row; ++i) {
    if (lines[i].row == caret.row && (!found || lines[i].start <= caret.column)) found = i;
  }
  if (!found) return std::nullopt;
  const std::size_t current = *found;
  // The collected rows end here in the wanted direction; navigate_or then decides whether the host
  // gets the key.
  if (up ? current == 0 : current + 1 >= lines.size()) return std::nullopt;
  // Counted from the visual row's own start; the min keeps the unsigned difference from wrapping
  // round below 0.
  const std::uint32_t offset = caret.column - std::min(caret.column, lines[current].start);
  std::uint32_t goal = offset;
  // The wanted column holds only while the caret is where the last visual move left it and the
  // text has the same version; otherwise the present column counts.
  if (visual_goal_ && visual_goal_->at == caret && visual_goal_->version == m.active_buffer(app).version()) {
    // A move from offset 40 through a row of 10 columns leaves the caret at 10 but the goal at 40,
    // so the next long row takes it back to 40.
    goal = std::max(goal, visual_goal_->goal);
  }
  const Line& target = lines[up ? current - 1 : current + 1];
  // The last column a visual row keeps: before the next one of its row starts, or the row's end.
  const bool row_goes_on = (up ? current : current + 2) < lines.size() && lines[up ? current : current + 2].row == target.row;
  // With visual rows 0 to 80 and 80 to 120 of one display row, a move up stops at column 79 at the
  // latest, because column 80 already belongs to the lower row. The max covers a visual row
  // without characters.
  const std::uint32_t last = row_goes_on ? std::max(target.start, target.end - std::min(target.end, 1u)) : target.end;
  // From column 95 in the row that starts at 80 the offset is 15, so up leads to 0 + 15 = 15. The
  // display row's length is a further limit.
  const std::uint32_t column = std::min({target.start + goal, last, row_lengths[target.row - first]});
  return VisualMove{DisplayPoint{target.row, column}, goal};
}

// Handles Up, Down and the page keys in stages: a move within wrapped rows, then the choice
// between acting and handing the key to the host, then the move itself.
void EditorView::navigate_or(NavigationKey key, bool, ViewContext& cx) {
  if (!editable(cx.app)) return;
  if (key == NavigationKey::Up || key == NavigationKey::Down) {
    if (auto target = visual_row_target(key == NavigationKey::Up, cx.app)) {
      update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.set_cursor_at_display_point(target->point, false, ecx); });
      const EditorModel& m = read_model(cx.app);
      // Stored after the move, with the version and the caret it led to, since visual_row_target
      // compares with these at the next key.
      visual_goal_ = VisualGoal{m.active_buffer(cx.app).version(), m.selection_display_points(cx.app).front().second,
                                target->goal};
      return;
    }
  }
  // 0 gives the key to the host, 1 does so only at an edge, and other values keep it in the
  // editor.
  const auto mode = options_.navigation_mode == 0   ? VerticalNavigationMode::AlwaysHandOff
                    : options_.navigation_mode == 1 ? VerticalNavigationMode::HandOffAtEdge
                                                    : VerticalNavigationMode::NeverHandOff;
  // The last argument is true only for Up and Down in a single-line editor; the page keys do not
  // get it.
  const KeyOutcome outcome =
      vertical_key_outcome(read_model(cx.app), cx.app, key, mode,
                           options_.single_line && (key == NavigationKey::Up || key == NavigationKey::Down));
  if (outcome == KeyOutcome::HandOff) {
    EditorEvent event{EventKind::Navigate};
    event.navigation = key;
    cx.emit(event);
    return;
  }
  // An outcome that is neither a hand-off nor an action uses the key up without effect.
  if (outcome != KeyOutcome::Act) return;
  switch (key) {
    case NavigationKey::Up:
      update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.move_up(false, ecx); });
      break;
    case NavigationKey::Down:
      update_model(cx, [](EditorModel& m, EditorContext& ecx) { m.move_down(false, ecx); });
      break;
    case NavigationKey::PageUp:
      page(true, cx);
      break;
    case NavigationKey::PageDown:
      page(false, cx);
      break;
    default:
      break;
  }
}

// Moves in two steps: the first press goes to the first or last row and keeps the column, the
// second to the outer end of that row. A selection, or carets on different rows, become one caret
// at the buffer's edge.
void EditorView::page(bool up, ViewContext& cx) {
  // PageDown at the end of the text takes the suggestion shown there.
  if (!up && accept_autosuggestion(false, cx)) return;
  const EditorModel& m = read_model(cx.app);
  const Buffer& buffer = m.active_buffer(cx.app);
  const auto points = m.selection_display_points(cx.app);
  // Equal points mean an empty selection, so a single real selection is enough to make this false.
  const bool all_carets_one_row =
      std::all_of(points.begin(), points.end(), [&](const auto& p) { return p.first == p.second && p.second.row == points.front().second.row; });
  const std::uint32_t last_row = buffer.max_point().row;
  const std::uint32_t target_row = up ? 0 : last_row;
  const DisplayPoint head = points.front().second;
  std::vector<CharRange> ranges;
  if (all_carets_one_row) {
    if (head.row != target_row) {
      // A caret at column 12 going to a row of 5 characters lands at column 5.
      const std::uint32_t column = std::min(head.column, buffer.line_len(target_row).value_or(0));
      const std::uint64_t at = buffer.offset_for_point(Point{target_row, column}).value_or(0);
      ranges.push_back({at, at});
    } else {
      // Already on the target row: column 0 for up, the row's end for down.
      const std::uint64_t at = buffer.offset_for_point(Point{target_row, up ? 0 : buffer.line_len(target_row).value_or(0)}).value_or(0);
      ranges.push_back({at, at});
    }
  } else {
    const std::uint64_t at = up ? 0 : buffer.len();
    ranges.push_back({at, at});
  }
  update_model(cx, [&](EditorModel& model, EditorContext& ecx) { model.select_ranges(std::move(ranges), ecx); });
}

// Removes from each head to the start or end of its line. Only the head of a selection counts, not
// the text it covers.
void EditorView::remove_to_line_edge(bool right, bool cut, ViewContext& cx) {
  if (!editable(cx.app)) return;
  const Buffer& buffer = read_model(cx.app).active_buffer(cx.app);
  std::vector<CharRange> ranges;
  for (const auto& [head, tail] : buffer.selection_head_tail_offsets()) {
    const Point point = buffer.point_for_offset(head).value_or(Point{});
    const std::uint64_t row_start = buffer.offset_for_point(Point{point.row, 0}).value_or(head);
    const std::uint64_t row_end = row_start + buffer.line_len(point.row).value_or(0);
    // At a line's start, deleting left joins the line to the one before.
    const std::uint64_t left_start = head == row_start && head > 0 ? head - 1 : row_start;
    // With a row that starts at offset 3 and a caret at 5, left gives 3 to 5 and right gives 5 to
    // the row's end. With the caret at 3, left gives 2 to 3, the line break before the row.
    ranges.push_back(right ? CharRange{head, row_end} : CharRange{left_start, head});
  }
  const std::uint8_t origin = cut ? origin_cut_all : origin_delete_all;
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) {
    // All ranges go into one edit, because they were measured on the same text and a first removal
    // would shift the others.
    m.remove_ranges(std::move(ranges), cut, origin, ecx, undo_remove_to_line_edge);
  });
}

void EditorView::cut(ViewContext& cx) {
  // copy would send the same event, but the check is needed here as well so that nothing is
  // removed afterwards.
  if (!selected_text(cx.app)) {
    emit(EventKind::CopyWithoutSelection, cx);
    return;
  }
  // Comes before the editable check, so cutting in a read-only editor still copies.
  copy(cx);
  if (!editable(cx.app)) return;
  // Only the selected text goes: a caret among the selections keeps the character before it.
  std::vector<CharRange> ranges;
  for (const CharRange& range : read_model(cx.app).active_buffer(cx.app).selection_ranges()) {
    if (range.start != range.end) ranges.push_back(range);
  }
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.remove_ranges(std::move(ranges), false, 1, ecx); });
}

// Only reads and inserts nothing, because announce_action uses it as well as paste. Empty when
// there is nothing to paste or the paths are refused.
std::optional<std::string> EditorView::paste_text(bool from_selection, AppContext& app) const {
  auto& board = app.platform().clipboard();
  // The primary selection serves a middle click, the clipboard the other pastes.
  const kivoui::platform::ClipboardContent content = from_selection ? board.read_from_selection() : board.read();
  std::string text;
  // Paths count only without plain text; a clipboard that holds both pastes the text.
  if (content.plain_text.empty() && content.paths && !content.paths->empty()) {
    // Copied files paste as their paths, quoted as a drop is.
    auto quoted = quoted_paths(*content.paths);
    if (!quoted) {
      logger()->warn("refused to paste a path holding a NUL or a line break");
      return std::nullopt;
    }
    text = std::move(*quoted);
  } else {
    // The branch for paths does without this, as quoted_paths lets no line break through.
    text = prepare_paste_text(content.plain_text, options_.replace_line_breaks_on_paste);
  }
  if (text.empty()) return std::nullopt;
  return text;
}

void EditorView::paste(bool from_selection, ViewContext& cx) {
  if (!editable(cx.app)) return;
  if (from_selection && !options_.middle_click_paste_allowed) return;
  auto text = paste_text(from_selection, cx.app);
  // Nothing to insert means no edit and no event.
  if (!text) return;
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.insert_at_selections(*text, undo_paste, ecx, origin_paste); });
  // Follows the insertion, so a host that reacts to the event finds the text already in the
  // buffer.
  emit(from_selection ? EventKind::MiddleClickPasted : EventKind::Pasted, cx);
}

// Chooses what assistive technology is told after an action. An empty result means that nothing is
// said from here, which is the case for caret moves, selections and the deletion of single
// characters.
std::optional<kivoui::accessibility::AccessibilityContent> EditorView::announce_action(const EditorViewAction& action,
                                                                                       ViewContext& cx) const {
  using kivoui::accessibility::AccessibilityContent;
  switch (action.kind) {
    case Kind::Select: case Kind::Delete: case Kind::Backspace: case Kind::Left: case Kind::Right: case Kind::Home:
    case Kind::End: case Kind::MoveToLineStart: case Kind::MoveToParagraphStart: case Kind::MoveToBufferStart:
    case Kind::SelectToLineStart: case Kind::MoveToLineEnd: case Kind::MoveToParagraphEnd: case Kind::MoveToBufferEnd:
    case Kind::SelectToLineEnd: case Kind::MoveForwardOneWord: case Kind::MoveBackwardOneWord:
    case Kind::MoveForwardOneSubword: case Kind::MoveBackwardOneSubword: case Kind::SelectUp: case Kind::SelectDown:
    case Kind::SelectLeft: case Kind::SelectRight: case Kind::SelectWord: case Kind::SelectLine: case Kind::SelectAll:
    case Kind::SelectRightByWord: case Kind::SelectLeftByWord: case Kind::SelectRightBySubword:
    case Kind::SelectLeftBySubword:
      return std::nullopt;
    case Kind::UserInsert:
      return AccessibilityContent(action.text, std::nullopt, announcement_role);
    case Kind::Paste:
      // Reads the clipboard anew after the paste, through the same quoting and line-break rules as
      // the inserted text. An empty or refused paste is announced with empty text.
      return AccessibilityContent(paste_text(false, cx.app).value_or(std::string()), std::nullopt, announcement_role);
    default:
      // Undo is announced as "Undo."; a kind added to the enumeration lands here unless it gets a
      // case above.
      return AccessibilityContent(action.debug() + ".", std::nullopt, announcement_role);
  }
}

// Inserts dropped files as one quoted, space-separated text by way of insert_typed. Copied files
// that are pasted go through paste instead, with its own origin code and event.
void EditorView::insert_paths(const std::vector<std::string>& paths, ViewContext& cx) {
  if (!editable(cx.app) || paths.empty()) return;
  auto text = quoted_paths(paths);
  // One refused path refuses the whole drop; nothing is inserted in part.
  if (!text) {
    logger()->warn("refused to insert a dropped path holding a NUL or a line break");
    return;
  }
  insert_typed(*text, cx);
}

void EditorView::home(bool select, ViewContext& cx) {
  // Home goes to the first non-blank column, and from there to column 0.
  update_model(cx, [select](EditorModel& m, EditorContext& ecx) {
    // The function gets the offset of a head and returns the one to move to, so with several
    // carets each goes by its own row.
    m.move_heads_to(select, [](const Buffer& buffer, std::uint64_t head) {
      const Point point = buffer.point_for_offset(head).value_or(Point{});
      const auto [row_start, row] = row_of(buffer, point.row);
      std::uint32_t first = 0;
      while (first < row.size() && buffer::is_white_space(row[first])) ++first;
      // With two leading blanks, a caret at column 5 goes to 2, from 2 to 0, and from 0 to 2
      // again. In a row of blanks only, first is the row's length, so the caret goes to its end.
      return row_start + (point.column == first ? 0 : first);
    }, ecx);
  });
}

// Works the target out on the buffer's text for each head. Moving and selecting share the same
// targets and differ only in the select flag.
void EditorView::move_by(Motion motion, bool select, ViewContext& cx) {
  update_model(cx, [motion, select](EditorModel& m, EditorContext& ecx) {
    m.move_heads_to(select, [motion](const Buffer& buffer, std::uint64_t head) -> std::uint64_t {
      switch (motion) {
        case Motion::NextSubword:
        case Motion::PreviousSubword: {
          // The walk may yield the head's own position first, so the loop below passes over it;
          // otherwise the caret would stay where it is.
          auto walk = motion == Motion::NextSubword ? buffer::SubwordBoundaries::forward(buffer, head)
                                                    : buffer::SubwordBoundaries::backward(buffer, head);
          // The first boundary past the head itself.
          while (auto next = walk.next()) {
            if (*next != head) return *next;
          }
          // No boundary is left in that direction, so the buffer's own end or start is the target.
          return motion == Motion::NextSubword ? buffer.len() : 0;
        }
        case Motion::ParagraphStart: {
          // The next blank row above the head's row, or the buffer's start.
          std::uint32_t row = buffer.point_for_offset(head).value_or(Point{}).row;
          const auto blank = [&](std::uint32_t r) {
            const auto text = buffer.line_text(r).value_or("");
            // True for a row without characters, so an empty row counts as blank like one of
            // spaces and tabs.
            return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
          };
          // Blank rows right next to the head are stepped over first.
          while (row > 0) {
            // Take the rows a, empty, b, c. From c the row above is b, which is not blank, and the
            // search below stops at the empty row. From b the empty row is stepped over, a is
            // reached, and the result is the buffer's start.
            --row;
            if (!blank(row)) break;
          }
          for (; row > 0; --row) {
            if (blank(row)) return buffer.offset_for_point(Point{row, 0}).value_or(head);
          }
          return 0;
        }
        case Motion::ParagraphEnd: {
          // A paragraph is a buffer line: its end, or from there the next line's end.
          const Point point = buffer.point_for_offset(head).value_or(Point{});
          std::uint32_t row = point.row;
          // In a row ab a caret at column 1 goes to column 2, and one at column 2 goes on to the
          // end of the next row. On the last row it stays at the end.
          if (point.column == buffer.line_len(row).value_or(0) && row < buffer.max_point().row) ++row;
          return buffer.offset_for_point(Point{row, buffer.line_len(row).value_or(0)}).value_or(head);
        }
      }
      // Reached only by a motion without a case above; the head stays in place.
      return head;
    }, ecx);
  });
}

// Empties whole rows: a selection takes in each row it touches, and a bare caret takes its own
// row.
void EditorView::clear_lines(bool copy_them, ViewContext& cx) {
  if (!editable(cx.app)) return;
  const Buffer& buffer = read_model(cx.app).active_buffer(cx.app);
  std::vector<CharRange> ranges;
  std::string text;
  for (const CharRange& range : buffer.selection_ranges()) {
    const std::uint32_t first = buffer.point_for_offset(range.start).value_or(Point{}).row;
    const std::uint32_t last = buffer.point_for_offset(range.end).value_or(Point{}).row;
    const std::uint64_t start = buffer.offset_for_point(Point{first, 0}).value_or(0);
    // Stops at the end of the last row's text and not behind its line break, so an empty line
    // stays where the rows were.
    const std::uint64_t end = buffer.offset_for_point(Point{last, buffer.line_len(last).value_or(0)}).value_or(start);
    if (!text.empty()) text += '\n';
    // Read before the removal, while the offsets still fit the text.
    text += buffer.text_in_range(start, end);
    ranges.push_back({start, end});
  }
  if (copy_them && !text.empty()) cx.app.platform().clipboard().write({text, std::nullopt, std::nullopt});
  const std::uint8_t origin = copy_them ? origin_clear_and_copy_lines : origin_clear_lines;
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) {
    m.remove_ranges(std::move(ranges), false, origin, ecx, copy_them ? undo_clear_and_copy_lines : buffer::UndoGroupKind{4});
  });
}

// Selects the word or the line at a point and remembers it as the start of a drag by the same
// unit.
void EditorView::select_unit_at(PendingSelection::Unit unit, EditorPosition position, ViewContext& cx) {
  reset_vim();
  const EditorModel& m = read_model(cx.app);
  const Buffer& buffer = m.active_buffer(cx.app);
  // The position is in display coordinates, which differ from the buffer's where rows are folded,
  // so it is converted before the text is looked at.
  const Point point = m.active_display_map(cx.app).to_buffer_point(buffer, position.point);
  CharRange range;
  if (unit == PendingSelection::Unit::Line) {
    const auto [row_start, row] = row_of(buffer, point.row);
    // Covers the row's characters without its line break.
    range = {row_start, row_start + row.size()};
  } else {
    range = word_at(buffer, point, cx.app);
  }
  // The range is kept as the origin from which drag_to grows the selection.
  set_pending_selection(PendingSelection{unit, range});
  update_model(cx, [&](EditorModel& model, EditorContext& ecx) { model.select_ranges({range}, ecx); });
}

void EditorView::drag_to(EditorPosition position, ViewContext& cx) {
  if (!pending_selection_) return;
  if (pending_selection_->unit == PendingSelection::Unit::Character) {
    update_model(cx, [&](EditorModel& m, EditorContext& ecx) {
      // A drag begun by a plain click has a pending selection in the model, which is moved along.
      // One begun by extending opened none, so the present selection is stretched instead.
      if (m.active_buffer(ecx.app).pending_selection()) {
        m.update_pending_selection(position.point, ecx);
      } else {
        m.set_cursor_at_display_point(position.point, true, ecx);
      }
    });
    return;
  }
  // Word and line drags grow by whole units from the first click's unit.
  const EditorModel& m = read_model(cx.app);
  const Buffer& buffer = m.active_buffer(cx.app);
  const Point point = m.active_display_map(cx.app).to_buffer_point(buffer, position.point);
  CharRange unit;
  if (pending_selection_->unit == PendingSelection::Unit::Line) {
    const auto [row_start, row] = row_of(buffer, point.row);
    unit = {row_start, row_start + row.size()};
  } else {
    unit = word_at(buffer, point, cx.app);
  }
  const CharRange origin = pending_selection_->origin;
  // From an origin of 4 to 7, a word at 12 to 15 gives 4 to 15 and one at 0 to 3 gives 0 to 7. The
  // first unit stays selected whichever way the pointer goes.
  CharRange range{std::min(origin.start, unit.start), std::max(origin.end, unit.end)};
  update_model(cx, [&](EditorModel& model, EditorContext& ecx) { model.select_ranges({range}, ecx); });
}

void EditorView::add_next_occurrence(ViewContext& cx) {
  const Buffer& buffer = read_model(cx.app).active_buffer(cx.app);
  std::vector<CharRange> ranges = buffer.selection_ranges();
  const bool all_selected = std::all_of(ranges.begin(), ranges.end(), [](const CharRange& r) { return r.start != r.end; });
  if (!all_selected) {
    // Every caret takes its word first.
    for (CharRange& range : ranges) {
      if (range.start != range.end) continue;
      const Point point = buffer.point_for_offset(range.start).value_or(Point{});
      const auto [row_start, row] = row_of(buffer, point.row);
      // Goes by character class alone, not by the semantic rules that a double click uses where
      // they are available.
      const auto [start, end] = class_run(row, point.column);
      range = {row_start + start, row_start + end};
    }
    // This press only selects the words; the search for a further occurrence starts with the next
    // one.
    update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.select_ranges(std::move(ranges), ecx); });
    return;
  }
  // All selections must hold this same text, so the first one can stand for the search pattern.
  const std::string needle = buffer.text_in_range(ranges.front().start, ranges.front().end);
  for (const CharRange& range : ranges) {
    // Selections of different texts have no common next occurrence, so nothing changes.
    if (buffer.text_in_range(range.start, range.end) != needle) return;
  }
  // Both strings are decoded because find has to return character offsets; byte offsets would be
  // wrong after the first non-ASCII character.
  const std::u32string text = decode(buffer.text());
  const std::u32string pattern = decode(needle);
  // Comparing starts is enough, since a candidate has the same length as the selections.
  const auto taken = [&](std::uint64_t at) {
    return std::any_of(ranges.begin(), ranges.end(), [&](const CharRange& r) { return r.start == at; });
  };
  // After the last selection, then around from the start.
  std::optional<std::uint64_t> found;
  // In "ab ab ab" with the first ab selected, two presses add the ones at 3 and 6. A third finds
  // nothing from 8 on, starts again at 0, meets only places already taken and changes nothing.
  for (std::size_t from : {static_cast<std::size_t>(ranges.back().end), std::size_t{0}}) {
    for (std::size_t at = text.find(pattern, from); at != std::u32string::npos; at = text.find(pattern, at + 1)) {
      if (!taken(at)) {
        found = at;
        break;
      }
    }
    if (found) break;
  }
  if (!found) return;
  ranges.push_back({*found, *found + pattern.size()});
  update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.select_ranges(std::move(ranges), ecx); });
}

// ---- Actions ----

void EditorView::handle_action(const EditorViewAction& action, ViewContext& cx) {
  // A case that breaks goes on to the primary-selection step and the notify at the end; a case
  // that returns skips both, so one that still needs a redraw has to call notify itself.
  const AppContext& app = cx.app;
  const auto model_op = [&](auto&& f) { update_model(cx, f); };
  // Comes before the switch, so a host that asks for these keys gets them instead of a caret move
  // in an empty buffer.
  if (options_.edge_keys_on_empty_to_host) {
    const bool home = action.kind == Kind::Home || action.kind == Kind::SelectToLineStart;
    const bool end = action.kind == Kind::End || action.kind == Kind::SelectToLineEnd;
    // A suggestion keeps the keys in the editor, because End can accept it.
    if ((home || end) && read_model(app).active_buffer(app).len() == 0 && !autosuggestion_) {
      EditorEvent event(EventKind::EdgeKeyOnEmpty);
      event.keystroke.key = home ? "home" : "end";
      // The keystroke is rebuilt from the action's kind: the two selecting kinds stand for the key
      // held with shift.
      event.keystroke.shift = action.kind == Kind::SelectToLineStart || action.kind == Kind::SelectToLineEnd;
      cx.emit(event);
      return;
    }
  }
  switch (action.kind) {
    case Kind::Scroll: {
      // Both coordinates are written under one hold of the lock, so a reader that takes it does
      // not mix an old value with a new one.
      std::lock_guard guard(shared_->scroll.lock);
      shared_->scroll.horizontal = action.scroll.x;
      shared_->scroll.vertical = action.scroll.y;
      cx.notify();
      return;
    }
    case Kind::Select: {
      // Only ReadOnly stops mouse selection; a mode that is merely not editable still allows it.
      if (disabled(app)) return;
      switch (action.phase) {
        case EditorViewAction::SelectPhase::Begin:
          if (!focused_) {
            cx.focus_self();
            emit(EventKind::FocusedByClick, cx);
            // The click that brings the focus then selects everything and starts no drag, so the
            // pointer moves that follow leave the selection alone.
            if (options_.select_all_on_focus) {
              select_all(cx);
              return;
            }
          }
          // The unit makes later pointer moves go by characters. The empty origin is not used for
          // that unit.
          set_pending_selection(PendingSelection{PendingSelection::Unit::Character, {}});
          // An alt-click adds a caret and keeps the others; it joins them when the pointer goes up.
          model_op([&](EditorModel& m, EditorContext& ecx) {
            m.begin_selection(action.position.point, true, action.add, ecx);
          });
          break;
        case EditorViewAction::SelectPhase::Extend:
          reset_vim();
          if (!focused_) {
            cx.focus_self();
            emit(EventKind::FocusedByClick, cx);
          }
          // Pointer moves that follow go on from the extended selection, character by character.
          set_pending_selection(PendingSelection{PendingSelection::Unit::Character, {}});
          model_op([&](EditorModel& m, EditorContext& ecx) { m.set_cursor_at_display_point(action.position.point, true, ecx); });
          {
            // The inner block gives the lock back before the notify that follows the phases.
            std::lock_guard guard(shared_->scroll.lock);
            shared_->scroll.horizontal = action.scroll.x;
            shared_->scroll.vertical = action.scroll.y;
          }
          break;
        case EditorViewAction::SelectPhase::Update:
          reset_vim();
          drag_to(action.position, cx);
          {
            std::lock_guard guard(shared_->scroll.lock);
            shared_->scroll.horizontal = action.scroll.x;
            shared_->scroll.vertical = action.scroll.y;
          }
          break;
        case EditorViewAction::SelectPhase::End:
          set_pending_selection(std::nullopt);
          // Only a drag begun by a plain click has something to close here; extended, word and
          // line selections are already in place.
          if (read_model(app).active_buffer(app).pending_selection()) {
            model_op([&](EditorModel& m, EditorContext& ecx) { m.end_pending_selection(ecx); });
          }
          // Comes last, when the selection has its final extent; during the drag the primary
          // selection is left alone.
          if (focused_) write_primary_selection(cx);
          break;
      }
      cx.notify();
      return;
    }
    case Kind::UserInsert:
    case Kind::VimUserInsert:
      // In vim mode even insert-mode text goes through the parser: `.` and a count repeat it.
      if (vim_active()) {
        feed_vim_text(action.text, cx);
      } else {
        insert_typed(action.text, cx);
      }
      break;
    case Kind::InsertPaths:
      insert_paths(action.paths, cx);
      break;
    case Kind::SetMarkedText:
      // In vim's command modes composed text is not taken, and the commit below follows the same
      // rule.
      if (vim_text_allowed() && editable(app)) model_op([&](EditorModel& m, EditorContext& ecx) { m.set_marked_text(action.text, ecx); });
      break;
    case Kind::ClearMarkedText:
      // Needs no vim check, so a composition can be removed whatever the mode has become since it
      // began.
      if (editable(app)) model_op([](EditorModel& m, EditorContext& ecx) { m.set_marked_text("", ecx); });
      break;
    case Kind::ImeCommit:
      if (vim_text_allowed() && editable(app)) model_op([&](EditorModel& m, EditorContext& ecx) { m.commit_ime_text(action.text, ecx); });
      break;
    case Kind::Tab:
      if (!editable(app)) return;
      // Either option makes Tab a step to the host's next item instead of an indentation.
      if (options_.navigation_mode == 0 || options_.tab_to_host) {
        EditorEvent event{EventKind::Navigate};
        event.navigation = NavigationKey::Next;
        cx.emit(event);
      } else {
        model_op([](EditorModel& m, EditorContext& ecx) { m.insert_tab_spaces(ecx); });
      }
      break;
    case Kind::ShiftTab:
      if (!editable(app)) return;
      if (options_.navigation_mode == 0 || options_.tab_to_host) {
        EditorEvent event{EventKind::Navigate};
        event.navigation = NavigationKey::Previous;
        cx.emit(event);
      } else {
        model_op([](EditorModel& m, EditorContext& ecx) { m.outdent_selection_rows(ecx); });
      }
      break;
    case Kind::Copy:
      copy(cx);
      // Copying changes nothing that is drawn, so the notify at the end is skipped.
      return;
    case Kind::Cut:
      cut(cx);
      break;
    case Kind::Paste:
      paste(false, cx);
      break;
    case Kind::MiddleClickPaste:
      paste(true, cx);
      break;
    case Kind::Yank:
      // Inserts the text the model last reported as cut in this view, not the contents of the
      // system clipboard.
      if (!yank_buffer_.empty() && editable(cx.app)) {
        update_model(cx, [&](EditorModel& m, EditorContext& ecx) { m.insert_owned_text(yank_buffer_, undo_yank, 1, ecx); });
      }
      break;
    case Kind::Newline:
      // Asks for a line break whatever the enter options say; only a single-line editor turns it
      // into a ShiftEnter event.
      newline_or_event(true, EventKind::ShiftEnter, cx);
      break;
    case Kind::ShiftEnter:
      newline_or_event(options_.shift_enter_inserts_newline, EventKind::ShiftEnter, cx);
      break;
    case Kind::AltEnter:
      newline_or_event(options_.alt_enter_inserts_newline, EventKind::AltEnter, cx);
      break;
    case Kind::Enter:
      newline_or_event(options_.enter_inserts_newline, EventKind::Enter, cx);
      break;
    case Kind::CutWordLeft:
      model_op([](EditorModel& m, EditorContext& ecx) { m.cut_word_left(ecx); });
      break;
    case Kind::CutWordRight:
      model_op([](EditorModel& m, EditorContext& ecx) { m.cut_word_right(ecx); });
      break;
    case Kind::DeleteWordLeft:
      model_op([](EditorModel& m, EditorContext& ecx) { m.delete_word_left(ecx); });
      break;
    case Kind::DeleteWordRight:
      model_op([](EditorModel& m, EditorContext& ecx) { m.delete_word_right(ecx); });
      break;
    case Kind::CutAllRight:
      remove_to_line_edge(true, true, cx);
      break;
    case Kind::CutAllLeft:
      remove_to_line_edge(false, true, cx);
      break;
    case Kind::DeleteAllRight:
      remove_to_line_edge(true, false, cx);
      break;
    case Kind::DeleteAllLeft:
      remove_to_line_edge(false, false, cx);
      emit(EventKind::DeletedAllLeft, cx);
      break;
    case Kind::Delete: {
      // Nothing stands behind the caret, so there is neither an edit nor a redraw.
      if (cursor_at_buffer_end(false, app)) return;
      model_op([](EditorModel& model, EditorContext& ecx) { model.delete_forward(ecx); });
      break;
    }
    case Kind::Backspace: {
      if (!editable(app)) return;
      // Tested before the start check: the caret of an empty buffer is at the start too, and the
      // host would get BackspaceAtStart instead.
      if (read_model(app).active_buffer(app).len() == 0) {
        emit(EventKind::BackspaceOnEmpty, cx);
        return;
      }
      if (cursor_at_buffer_start(app)) {
        emit(EventKind::BackspaceAtStart, cx);
        return;
      }
      model_op([](EditorModel& model, EditorContext& ecx) { model.backspace(ecx); });
      break;
    }
    case Kind::VimBackspace:
      feed_vim_key("backspace", cx);
      break;
    case Kind::Escape: {
      // Escape first takes vim back from its other modes; pressed in normal mode it goes on to the
      // editor's own rules below.
      if (vim_active() && options_.vim_handles_escape && vim_.mode() != vim::VimMode::Normal) {
        feed_vim_key("escape", cx);
        break;
      }
      KeyOutcome outcome = escape_outcome(read_model(app), app);
      // Turns an escape the editor would use itself into one for the host, so selections are then
      // not collapsed here.
      if (outcome == KeyOutcome::Act && options_.escape_to_host) outcome = KeyOutcome::HandOff;
      if (outcome == KeyOutcome::HandOff) emit(EventKind::Escape, cx);
      if (outcome == KeyOutcome::Act) model_op([](EditorModel& m, EditorContext& ecx) { m.collapse_selections(ecx); });
      break;
    }
    case Kind::VimEscape:
      feed_vim_key("escape", cx);
      break;
    case Kind::Up:
      navigate_or(NavigationKey::Up, true, cx);
      break;
    case Kind::Down:
      navigate_or(NavigationKey::Down, true, cx);
      break;
    case Kind::PageUp:
      navigate_or(NavigationKey::PageUp, true, cx);
      break;
    case Kind::PageDown:
      navigate_or(NavigationKey::PageDown, true, cx);
      break;
    case Kind::Left:
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_left(false, ecx); });
      break;
    case Kind::Right:
      // At the end of the text the key takes the suggestion; false means there was none to take,
      // and the caret moves as usual.
      if (accept_autosuggestion(false, cx)) break;
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_right(false, ecx); });
      break;
    case Kind::Home:
      home(false, cx);
      break;
    case Kind::End:
    case Kind::MoveToLineEnd:
      if (accept_autosuggestion(false, cx)) break;
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_line_end(false, ecx); });
      break;
    case Kind::CmdUp: {
      if (!editable(app)) return;
      // A caret already at the top has nowhere to go, so the host is told and may act on the key.
      if (cursor_at_buffer_start(app)) {
        emit(EventKind::CmdUpAtStart, cx);
        return;
      }
      model_op([](EditorModel& model, EditorContext& ecx) { model.move_to_buffer_start(false, ecx); });
      break;
    }
    case Kind::MoveToParagraphEnd:
      move_by(Motion::ParagraphEnd, false, cx);
      break;
    case Kind::CmdDown:
    case Kind::MoveToBufferEnd:
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_buffer_end(false, ecx); });
      break;
    case Kind::ClearLines:
      clear_lines(false, cx);
      break;
    case Kind::ClearAndCopyLines:
      clear_lines(true, cx);
      break;
    case Kind::ClearBuffer: {
      // With a selection the key copies, and the text stays.
      if (auto text = selected_text(app)) {
        copy(cx);
        return;
      }
      if (!editable(app)) return;
      // Taken before the clearing, as the event reports how long the text was.
      const std::uint64_t chars = read_model(app).active_buffer(app).len();
      // In vim's other modes the text is kept and the key only brings the mode back to normal.
      if (!vim_active() || vim_.mode() == vim::VimMode::Normal || vim_.mode() == vim::VimMode::Insert) {
        model_op([](EditorModel& m, EditorContext& ecx) { m.clear_text(0, ecx); });
      }
      if (vim_active()) {
        // Ends in normal mode, unlike reset_vim, which ends in insert mode.
        vim_.reset();
        vim_.set_mode(vim::VimMode::Normal);
      }
      EditorEvent event{EventKind::BufferCleared};
      event.cleared_chars = chars;
      cx.emit(event);
      break;
    }
    case Kind::MoveToLineStart:
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_line_start(false, ecx); });
      break;
    case Kind::MoveToParagraphStart:
      move_by(Motion::ParagraphStart, false, cx);
      break;
    case Kind::MoveToBufferStart:
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_buffer_start(false, ecx); });
      break;
    case Kind::SelectToLineStart:
      // Most selecting actions put vim into insert mode first, so that the next typed character is
      // text and not a command.
      reset_vim();
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_line_start(true, ecx); });
      break;
    case Kind::SelectToLineEnd:
      reset_vim();
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_line_end(true, ecx); });
      break;
    case Kind::MoveToAndSelectBufferStart:
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_buffer_start(true, ecx); });
      break;
    case Kind::MoveToAndSelectBufferEnd:
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_buffer_end(true, ecx); });
      break;
    case Kind::MoveForwardOneWord:
      // Takes one word of the suggestion at a time; the rest stays on offer for the next press.
      if (accept_autosuggestion(true, cx)) break;
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_next_word_end(false, ecx); });
      break;
    case Kind::MoveForwardOneSubword:
      move_by(Motion::NextSubword, false, cx);
      break;
    case Kind::MoveBackwardOneWord:
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_previous_word_start(false, ecx); });
      break;
    case Kind::MoveBackwardOneSubword:
      move_by(Motion::PreviousSubword, false, cx);
      break;
    case Kind::SelectUp:
    case Kind::SelectDown:
      // A single-line editor has no other row to select into.
      if (options_.single_line) return;
      reset_vim();
      model_op([up = action.kind == Kind::SelectUp](EditorModel& m, EditorContext& ecx) {
        up ? m.move_up(true, ecx) : m.move_down(true, ecx);
      });
      break;
    case Kind::SelectLeft:
      reset_vim();
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_left(true, ecx); });
      break;
    case Kind::SelectRight:
      reset_vim();
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_right(true, ecx); });
      break;
    case Kind::SelectWord:
      select_unit_at(PendingSelection::Unit::Word, action.position, cx);
      break;
    case Kind::SelectLine:
      select_unit_at(PendingSelection::Unit::Line, action.position, cx);
      break;
    case Kind::SelectAll:
      select_all(cx);
      break;
    case Kind::SelectRightByWord:
      reset_vim();
      // A word of the suggestion is inserted, and the selection is then not extended by this
      // press.
      if (accept_autosuggestion(true, cx)) break;
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_next_word_end(true, ecx); });
      break;
    case Kind::SelectRightBySubword:
      reset_vim();
      move_by(Motion::NextSubword, true, cx);
      break;
    case Kind::SelectLeftByWord:
      reset_vim();
      model_op([](EditorModel& m, EditorContext& ecx) { m.move_to_previous_word_start(true, ecx); });
      break;
    case Kind::SelectLeftBySubword:
      reset_vim();
      move_by(Motion::PreviousSubword, true, cx);
      break;
    case Kind::AddNextOccurrence:
      add_next_occurrence(cx);
      break;
    case Kind::Fold:
      model_op([](EditorModel& m, EditorContext& ecx) { m.fold_indented_blocks(ecx); });
      break;
    case Kind::Unfold:
      model_op([](EditorModel& m, EditorContext& ecx) { m.unfold_selected_rows(ecx); });
      // Unfolding shifts the display rows without an edit, and on_model_event asks for scrolling
      // only on edits and selection changes.
      request_autoscroll();
      break;
    case Kind::FoldSelectedRanges:
      model_op([](EditorModel& m, EditorContext& ecx) { m.fold_selected_ranges(ecx); });
      request_autoscroll();
      break;
    case Kind::Undo:
      model_op([](EditorModel& m, EditorContext& ecx) { m.undo(ecx); });
      break;
    case Kind::Redo:
      model_op([](EditorModel& m, EditorContext& ecx) { m.redo(ecx); });
      break;
    case Kind::Focus:
      // The host hears of it before the focus is asked for.
      emit(EventKind::Focused, cx);
      cx.focus_self();
      break;
    case Kind::UnhandledModifierKey:
      // The key is only passed on with its keystroke; the editor does nothing with it.
      if (!disabled(app)) {
        EditorEvent event{EventKind::UnhandledModifierKey};
        event.keystroke = action.keystroke;
        cx.emit(event);
      }
      return;
    case Kind::ClearParentSelections:
      if (!disabled(app)) emit(EventKind::ParentSelectionsCleared, cx);
      break;
    case Kind::AddCursorAbove:
    case Kind::AddCursorBelow: {
      const bool above = action.kind == Kind::AddCursorAbove;
      model_op([above](EditorModel& m, EditorContext& ecx) { m.add_cursors_vertically(above, ecx); });
      break;
    }
    case Kind::CmdEnter:
      if (editable(app)) emit(EventKind::CmdEnter, cx);
      break;
    case Kind::CmdI: {
      bool shown = false;
      {
        // The lock is given back before the event goes out, because a host that answers through
        // set_xray_range or clear_xray takes the same lock.
        std::lock_guard guard(shared_->hover_lock);
        shown = shared_->xray_range.has_value();
      }
      emit(shown ? EventKind::HideXRay : EventKind::ShowXRay, cx);
      break;
    }
    case Kind::TryToShowXRay: {
      // Unlike the key command above, this form carries a position, so the host knows which place
      // in the text is meant.
      EditorEvent event(EventKind::ShowXRay);
      event.xray_kind = 1;
      event.position = action.position;
      cx.emit(event);
      return;
    }
    case Kind::HideXRay:
      emit(EventKind::HideXRay, cx);
      return;
    case Kind::InsertLastWordPrevCommand:
      // The editor only asks; the word has to come from the host.
      if (editable(app)) emit(EventKind::InsertLastWordOfPreviousCommand, cx);
      break;
    case Kind::InsertNonExpandingSpace:
      if (editable(app)) model_op([](EditorModel& m, EditorContext& ecx) { m.insert_space(ecx); });
      break;
    case Kind::ShowCharacterPalette:
      // The desktops this runs on have no palette to ask for.
      logger()->info("no character palette on this platform");
      return;
    case Kind::InsertAutosuggestion:
      if (accept_autosuggestion(false, cx)) break;
      // Without a suggestion to take, the command acts as Tab. The nested call runs the closing
      // steps itself, hence the return after it.
      handle_action(EditorViewAction(Kind::Tab), cx);
      return;
    case Kind::EmacsBinding:
      emit(EventKind::SelectedAllOrEmacsBinding, cx);
      break;
    case Kind::ToggleVoiceInput:
      return;
  }
  // An editor without focus does not take over the primary selection when an action changes its
  // selection.
  if (focused_) {
    // These selections are complete after one action, so they are copied at once; a mouse drag
    // does this in its End phase instead.
    switch (action.kind) {
      case Kind::SelectToLineStart:
      case Kind::SelectToLineEnd:
      case Kind::SelectUp:
      case Kind::SelectDown:
      case Kind::SelectLeft:
      case Kind::SelectRight:
      case Kind::SelectWord:
      case Kind::SelectLine:
      case Kind::SelectAll:
      case Kind::SelectRightByWord:
      case Kind::SelectLeftByWord:
      case Kind::SelectRightBySubword:
      case Kind::SelectLeftBySubword:
        write_primary_selection(cx);
        break;
      default:
        break;
    }
  }
  cx.notify();
}

}  // namespace kivo::editor::view
