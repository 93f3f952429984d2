// The input's suggestion menus: Tab completion with its menu, the history search of Ctrl-R, and
// what the menu's events do to the editor.
#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "editor/view/model/buffer/buffer.h"
#include "editor/view/model/editor_model.h"
#include "terminal/input/describe.h"
#include "terminal/input/input.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "text/utf8.h"

namespace kivo::terminal::input {

using kivo::editor::view::EditorEvent;
using kivo::editor::EditorModel;
using kivo::editor::view::EditorView;
using kivo::editor::view::NavigationKey;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;

namespace {

// The editor's kind for text it takes whole (an accepted suggestion): its own undo step.
constexpr kivo::editor::buffer::UndoGroupKind undo_completion = 19;

// The Unicode White_Space set, so a pasted no-break space (0xA0) or ideographic space (0x3000)
// counts as blank just as a plain space does.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the UTF-8 by hand and stops at the first character that is not blank. An empty text
// gives false. U+00A0, for example, is C2 A0: the lead gives length 2, the mask 0xFF >> 3 leaves
// 2, and 2 << 6 | 0x20 is 0xA0, which is white space, so the scan goes on.
bool has_non_white_space(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
    // The bound on `i + k` keeps a sequence cut off at the end of the text from being read past
    // its last byte.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) c = c << 6 | (text[i + k] & 0x3F);
    if (!is_white_space(c)) return true;
    i += length;
  }
  return false;
}

// Texts of the items, for their shared start.
std::vector<std::string_view> texts_of(const std::vector<SuggestionItem>& items) {
  // The views point into the items' own strings, so they hold only while the items are neither
  // changed nor freed.
  std::vector<std::string_view> texts;
  for (const auto& item : items) texts.push_back(item.text);
  return texts;
}

}  // namespace

std::string InputAction::debug() const {
  switch (kind) {
    case Kind::CtrlR: return "CtrlR";
    case Kind::MaybeOpenCompletionSuggestions: return "MaybeOpenCompletionSuggestions";
    case Kind::ClearScreen: return "ClearScreen";
    case Kind::CtrlD: return "CtrlD";
  }
  // Reached only by a kind that has no case above; it keeps the function returning a value.
  return "InputAction";
}

void Input::register_type(AppContext& app) {
  app.add_action<Input, InputAction>(
      [](Input& input, const InputAction& action, ViewContext& cx) { input.handle_action(action, cx); });
  using kivoui::keymap::BindingDescription;
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::EditableBinding;
  using kivoui::keymap::Trigger;
  // Each binding below needs this context, and history search adds that no IME composition is
  // open.
  const auto input = ContextPredicate::identifier("Input");
  app.keymap().add_editable_bindings({
      // Tab reaches the input through its editor (`handle_tab`), which honours this binding: with
      // Tab bound elsewhere it never opens the menu.
      EditableBinding("input:open_completion_suggestions", BindingDescription{"Open completions menu", std::nullopt},
                      Trigger::keys("tab"), input,
                      std::make_shared<InputAction>(InputAction::Kind::MaybeOpenCompletionSuggestions)),
      EditableBinding("input:search_command_history", BindingDescription{"History Search", std::nullopt},
                      Trigger::keys("ctrl-r"),
                      ContextPredicate::and_(input, ContextPredicate::negate(ContextPredicate::identifier("IMEOpen"))),
                      std::make_shared<InputAction>(InputAction::Kind::CtrlR)),
      EditableBinding("input:clear_screen", BindingDescription{"Clear screen", std::nullopt}, Trigger::keys("ctrl-l"),
                      input, std::make_shared<InputAction>(InputAction::Kind::ClearScreen)),
  });
  // The editor takes Ctrl-D as a delete except at the end of its text; on an empty input it is
  // the shell's end of input.
  app.keymap().add_fixed_bindings({
      kivoui::keymap::FixedBinding::make("ctrl-d", std::make_shared<InputAction>(InputAction::Kind::CtrlD), input),
  });
}

void Input::handle_action(const InputAction& action, ViewContext& cx) {
  switch (action.kind) {
    case InputAction::Kind::CtrlR:
      // With the search already open, Ctrl-R steps through it. Opening it again would save the
      // selected command as the text to restore, and what the user had typed would be lost.
      if (std::holds_alternative<menu_state::History>(suggestions_state_)) {
        cx.app.update_view(input_suggestions_, [](InputSuggestions& menu, ViewContext& mcx) { menu.select_previous(mcx); });
      } else if (session_accepts_commands(cx.app)) {
        open_history_search(cx);
      }
      break;
    case InputAction::Kind::MaybeOpenCompletionSuggestions:
      // An open completion menu is left as it is. An open history search does not stop the
      // request; its menu gives way when the suggestions arrive.
      if (!std::holds_alternative<menu_state::CompletionSuggestions>(suggestions_state_) &&
          keeps_completion_menu(cx.app)) {
        request_completions(false, cx);
      }
      break;
    case InputAction::Kind::ClearScreen:
      // As the shell's `clear`: what was shown moves up out of view and stays in the scrollback.
      if (session_->model && session_->block_list) {
        // The model's lock also covers the block list, as in `request_completions`. It is released
        // at the end of this scope, before the view is notified.
        std::lock_guard guard(session_->model->lock());
        session_->block_list->clear_gap();
      }
      cx.notify();
      break;
    case InputAction::Kind::CtrlD:
      // As in a shell's own line editor, only an empty line ends the shell: typed text is kept.
      if (buffer_text().empty()) cx.emit(InputEvent{input_event::CtrlD{}});
      break;
  }
}

// ---- Editor reads and edits ------------------------------------------------------------------

Input::EditorSnapshot Input::editor_snapshot(const AppContext& app) const {
  // Text and selections are read together so that `on_completions_ready` can compare a whole
  // snapshot with the one its request was made from.
  const EditorView& editor = app.read_view(editor_);
  const EditorModel& model = app.read_model(editor.model());
  return {model.buffer_text(app), model.active_buffer(app).selection_head_tail_offsets()};
}

// Gives a byte offset into the text, while the editor counts selections in code points. In "é ls"
// a caret after the space is code point 2 but byte 3. The head may lie before the tail, hence the
// minimum. With several selections the last one counts, and with none the end of the text.
std::size_t Input::selection_start_offset(const AppContext& app) const {
  const EditorSnapshot snapshot = editor_snapshot(app);
  if (snapshot.selections.empty()) return snapshot.text.size();
  const auto [head, tail] = snapshot.selections.back();
  return kivo::text::code_point_offset(snapshot.text, std::min(head, tail));
}

// The far end of the same selection, also in bytes. For a plain caret head and tail are equal, so
// both functions give the same offset.
std::size_t Input::selection_end_offset(const AppContext& app) const {
  const EditorSnapshot snapshot = editor_snapshot(app);
  if (snapshot.selections.empty()) return snapshot.text.size();
  const auto [head, tail] = snapshot.selections.back();
  return kivo::text::code_point_offset(snapshot.text, std::max(head, tail));
}

// Takes byte offsets and replaces that part of the editor's text. `on_completions_ready` and the
// menu's events go on to read `text_` once this has returned, so `text_changed` is called here and
// not left to the callers.
void Input::replace_range(std::size_t start, std::size_t end, std::string_view text, ViewContext& cx) {
  const std::string current = cx.app.read_view(editor_).buffer_text(cx.app);
  // The end is clamped first and the start to the clamped end, so the range is never reversed. In
  // a text of 5 bytes, 7 to 9 becomes 5 to 5, an insertion at the end.
  end = std::min(end, current.size());
  start = std::min(start, end);
  // The editor's ranges are in code points, so each byte offset becomes the count of code points
  // before it. An offset must fall between characters, not inside one.
  const kivo::editor::buffer::CharRange range{kivo::text::code_point_count(std::string_view(current).substr(0, start)),
                                              kivo::text::code_point_count(std::string_view(current).substr(0, end))};
  const auto model = cx.app.read_view(editor_).model();
  cx.app.update_model(model, [&](EditorModel& m, kivo::editor::EditorContext& ecx) {
    m.select_and_insert({range}, text, undo_completion, ecx);
  });
  text_changed(cx);
}

// ---- Completion ------------------------------------------------------------------------------

bool Input::keeps_completion_menu(const AppContext& app) const {
  const EditorView& editor = app.read_view(editor_);
  const EditorModel& model = app.read_model(editor.model());
  const std::string text = model.buffer_text(app);
  // The rule both for opening the menu and for keeping it: some visible text and a single caret or
  // selection that is neither still being made nor covers everything. `menu_selection_changed`
  // closes the menu as soon as this fails.
  return has_non_white_space(text) && model.active_buffer(app).selection_head_tail_offsets().size() == 1 &&
         !editor.has_pending_selection() && !model.is_all_text_selected(app);
}

void Input::request_completions(bool opened_while_typing, ViewContext& cx) {
  // Works in the order of gates, session data, snapshot, background task. Nothing in the editor or
  // the menu changes until the results come back.
  if (!editable_ || !session_accepts_commands(cx.app)) return;
  std::string directory;
  std::string home;
  if (session_->model && session_->block_list) {
    // The paths are copied out under the lock, so the background task needs neither the lock nor
    // the block.
    std::lock_guard guard(session_->model->lock());
    // While a program holds the alternate screen there is no command line to complete.
    if (session_->model->is_alt_screen_active()) return;
    const auto& block = session_->block_list->active_block();
    directory = block.pwd.value_or("");
    home = block.home_dir.value_or("");
  }
  if (home.empty()) {
    // Used only when the block does not know its home directory.
    if (const char* own = std::getenv("HOME")) home = own;
  }
  auto context = completion_context(cx.app);
  // Nothing is known of a session that has not reported itself. Until it reported where it
  // stands (the prompt after a `cd` can lag behind the block's end) only relative paths wait.
  if (!context) return;
  // Counted only past all the early returns, so for requests that really start.
  // `on_completions_ready` counts the answers, outdated ones included.
  ++completion_requests_;
  EditorSnapshot snapshot = editor_snapshot(cx.app);
  // Only the text before the caret is completed: with the caret after "ch" in "git ch --all", the
  // request holds "git ch". The full snapshot travels separately, for the comparison when the
  // results arrive.
  CompletionRequest request{snapshot.text.substr(0, selection_start_offset(cx.app)), std::move(*context), directory,
                            home};
  // The work owns its request and touches no view. Only the second function, which is handed the
  // input again, changes anything.
  completions_task_ = cx.spawn<Input>(
      [request = std::move(request)] { return complete(request); },
      [opened_while_typing, snapshot = std::move(snapshot)](Input& in, CompletionResults results, ViewContext& icx) {
        in.on_completions_ready(std::move(results), opened_while_typing, snapshot, icx);
      });
}

void Input::on_completions_ready(CompletionResults results, bool opened_while_typing, const EditorSnapshot& snapshot,
                                 ViewContext& cx) {
  // Ends in one of four ways: an outdated result is dropped, an empty one closes the menu, a
  // single clear suggestion goes straight into the text, and the rest open the menu.
  ++completion_results_;
  // Typed on (or moved the caret) meanwhile: the result answers another text.
  if (editor_snapshot(cx.app) != snapshot) return;
  completions_task_.reset();
  if (results.suggestions.empty()) {
    set_suggestions_state(menu_state::Closed{}, cx);
    cx.notify();
    return;
  }
  // Byte offsets into the request's text: the part from `start` to `cursor` is the word being
  // completed.
  const std::size_t start = results.replacement.start;
  const std::size_t cursor = results.replacement.end;
  // The one suggestion meant to be taken alone: the only marked one, else the only one.
  std::size_t marked = 0;
  // One marked suggestion among three is taken alone; two marked ones cancel each other; with none
  // marked, a list of one is taken. The pointer leads into `results.suggestions`, so it must be
  // used before that list is moved into the state below.
  const CompletionSuggestion* single = nullptr;
  for (const auto& s : results.suggestions) {
    if (s.marked && ++marked == 1) single = &s;
  }
  if (marked == 0 && results.suggestions.size() == 1) single = &results.suggestions.front();
  if (marked > 1) single = nullptr;
  // Only an explicit request may change the text. Suggestions that came up while typing wait in
  // the menu, even a single one.
  if (single && !opened_while_typing) {
    accept_suggestion(single->text, start, true, cx);
    cx.notify();
    return;
  }
  // Taken from the snapshot, before the shared start goes in. `refresh_completion_filter` closes
  // the menu once the text no longer begins with this.
  const std::string typed_prefix = snapshot.text.substr(0, cursor);
  if (!opened_while_typing) {
    std::vector<std::string_view> texts;
    for (const auto& s : results.suggestions) texts.push_back(s.text);
    const std::string common = common_completion_prefix(texts);
    const std::string_view typed = std::string_view(snapshot.text).substr(start, cursor - start);
    // For "git ch" with "checkout" and "cherry-pick", `start` is 4 and `cursor` 6; the shared
    // "che" is longer than "ch" and begins with it, so the text becomes "git che". The
    // `starts_with` test keeps typed characters from being replaced by different ones.
    if (common.size() > cursor - start && common.starts_with(typed)) replace_range(start, cursor, common, cx);
  }
  std::vector<SuggestionItem> items;
  for (const auto& s : results.suggestions) items.push_back({s.text, 0});
  // Read again because the insertion above may have moved the caret. In that example the filter is
  // now "che". The comparison with `start` keeps the unsigned subtraction from wrapping.
  const std::size_t now = selection_start_offset(cx.app);
  const std::string filter = now >= start ? text_.substr(start, now - start) : std::string{};
  // The state is set before the menu gets its items, since `handle_input_suggestions_event`
  // ignores events while it is Closed. The items were copied first because this moves the
  // suggestions away.
  set_suggestions_state(menu_state::CompletionSuggestions{opened_while_typing, start, typed_prefix,
                                                         std::move(results.suggestions)},
                        cx);
  history_.reset();
  cx.app.update_view(input_suggestions_, [&](InputSuggestions& menu, ViewContext& mcx) {
    menu.set_items(std::move(items), filter, InputSuggestions::Matching::Prefix, mcx);
  });
  cx.notify();
}

void Input::accept_suggestion(const std::string& text, std::size_t replacement_start, bool append_space,
                              ViewContext& cx) {
  // Replaces up to the end of the selection, so what was typed since the menu opened goes as well.
  const std::size_t cursor = selection_end_offset(cx.app);
  const bool at_end = cursor >= text_.size();
  const auto context = completion_context(cx.app);
  const char separator = context ? path_separators(*context).main : '/';
  // The space readies the next argument: "ls no" becomes "ls notes.txt ". A directory such as
  // "src/" gets none, so that its path can be continued, nor does a word completed in the middle
  // of the line.
  const bool space = append_space && at_end && !text.ends_with(separator);
  replace_range(replacement_start, cursor, space ? text + " " : text, cx);
}

// Returns true when the menu should close, and leaves the closing to the caller.
bool Input::refresh_completion_filter(ViewContext& cx) {
  const auto* menu = std::get_if<menu_state::CompletionSuggestions>(&suggestions_state_);
  if (!menu) return true;
  const std::size_t cursor = selection_start_offset(cx.app);
  if (cursor < menu->replacement_start) return true;
  // With "git ch" typed when the menu opened, going back to "git c" ends it, while "git che"
  // narrows the list by "che". The suggestions were computed for that first prefix and cannot
  // answer a shorter one.
  if (!text_.starts_with(menu->typed_prefix) || cursor < menu->typed_prefix.size()) return true;
  const std::string filter = text_.substr(menu->replacement_start, cursor - menu->replacement_start);
  bool nothing_left = false;
  cx.app.update_view(input_suggestions_,
                     [&](InputSuggestions& suggestions, ViewContext& mcx) { nothing_left = suggestions.narrow(filter, mcx); });
  cx.notify();
  return nothing_left;
}

void Input::select_previous_suggestion(ViewContext& cx) {
  if (!std::holds_alternative<menu_state::CompletionSuggestions>(suggestions_state_)) return;
  cx.app.update_view(input_suggestions_, [](InputSuggestions& menu, ViewContext& mcx) { menu.select_previous(mcx); });
}

void Input::handle_tab(ViewContext& cx) {
  // With the menu open, Tab first completes as far as the listed items agree and only then walks
  // through them.
  if (const auto* menu = std::get_if<menu_state::CompletionSuggestions>(&suggestions_state_)) {
    const auto& items = cx.app.read_view(input_suggestions_).items();
    // The shared start, the item count and the offset are copied before the edit, because a change
    // of text can narrow the items or close the menu they come from.
    const std::string common = common_completion_prefix(texts_of(items));
    const bool one_item = items.size() == 1;
    const std::size_t start = menu->replacement_start;
    const std::size_t cursor = selection_start_offset(cx.app);
    const std::string typed = cursor >= start ? text_.substr(start, cursor - start) : std::string{};
    // With "ch" typed and "checkout" and "checkout-index" listed, the first Tab inserts
    // "checkout". On the next one the sizes are equal, so the selection moves instead.
    if (!common.empty() && common.size() > typed.size() && common.starts_with(typed)) {
      replace_range(start, selection_end_offset(cx.app), common, cx);
      if (one_item) close_suggestions_menu(true, cx);
      return;
    }
    cx.app.update_view(input_suggestions_, [](InputSuggestions& m, ViewContext& mcx) { m.select_next(mcx); });
    return;
  }
  // Tab opens the menu only while it is bound to that; rebound elsewhere it stays the editor's.
  const auto& bindings = cx.app.keymap().keymap().editable_bindings();
  const kivoui::keymap::KeymapContext context = keymap_context(cx.app);
  // The cast gives null for another type's action, which is tested before its kind is read. The
  // trigger must be exactly one keystroke, so a sequence that merely starts with Tab does not
  // count.
  const bool bound = std::any_of(bindings.begin(), bindings.end(), [&](const auto& binding) {
    const auto* action = dynamic_cast<const InputAction*>(binding.action.get());
    const auto* keys = binding.effective_trigger().keystrokes();
    return action && action->kind == InputAction::Kind::MaybeOpenCompletionSuggestions && binding.is_enabled() &&
           binding.context.eval(context) && keys && keys->size() == 1 && keys->front().normalized() == "tab";
  });
  if (bound && keeps_completion_menu(cx.app)) request_completions(false, cx);
}

// ---- Following the editor --------------------------------------------------------------------

void Input::menu_text_changed(ViewContext& cx) {
  // In a history search the whole text is the query. While a selected command is being written
  // into the editor the flag holds narrowing back, or that command would become the query and
  // filter the list down to itself.
  if (std::holds_alternative<menu_state::CompletionSuggestions>(suggestions_state_)) {
    if (refresh_completion_filter(cx)) close_suggestions_menu(true, cx);
  } else if (std::holds_alternative<menu_state::History>(suggestions_state_) && !showing_history_selection_) {
    cx.app.update_view(input_suggestions_, [&](InputSuggestions& menu, ViewContext& mcx) { menu.narrow(text_, mcx); });
  }
}

// A history search does not depend on the caret, so only the completion menu reacts. The filter
// runs up to the caret and must follow it.
void Input::menu_selection_changed(ViewContext& cx) {
  if (!std::holds_alternative<menu_state::CompletionSuggestions>(suggestions_state_)) return;
  if (!keeps_completion_menu(cx.app) || refresh_completion_filter(cx)) close_suggestions_menu(true, cx);
}

// Returns true when the menu has used the key; on false the key is not the menu's. Up, Down, Enter
// and Escape are used while either menu is open.
bool Input::menu_key(const EditorEvent& event, ViewContext& cx) {
  if (std::holds_alternative<menu_state::Closed>(suggestions_state_)) return false;
  const bool history = std::holds_alternative<menu_state::History>(suggestions_state_);
  const auto on_menu = [&](auto&& f) { cx.app.update_view(input_suggestions_, [&](InputSuggestions& m, ViewContext& mcx) { f(m, mcx); }); };
  switch (event.kind) {
    case EditorEvent::Kind::Navigate:
      if (event.navigation == NavigationKey::Up) {
        on_menu([](InputSuggestions& m, ViewContext& mcx) { m.select_previous(mcx); });
        return true;
      }
      if (event.navigation == NavigationKey::Down) {
        on_menu([](InputSuggestions& m, ViewContext& mcx) { m.select_next(mcx); });
        return true;
      }
      return false;
    case EditorEvent::Kind::Enter:
      // A history search runs the command; a completion goes into the text.
      on_menu([&](InputSuggestions& m, ViewContext& mcx) {
        // The text is not changed here; that happens in `handle_input_suggestions_event`, when the
        // menu reports the choice.
        if (history) {
          m.execute_selected(mcx);
        } else {
          m.accept_selected(mcx);
        }
      });
      return true;
    case EditorEvent::Kind::Escape:
      on_menu([](InputSuggestions& m, ViewContext& mcx) { m.close(true, mcx); });
      return true;
    default:
      return false;
  }
}

// ---- Opening and closing ---------------------------------------------------------------------

void Input::open_history_search(ViewContext& cx) {
  cx.focus(editor_.id());
  cx.notify();
  const std::size_t cursor = selection_start_offset(cx.app);
  // Saves the whole line before any selected command can overwrite it, so that `reset_menus` can
  // put it back.
  set_suggestions_state(menu_state::History{true, text_.substr(0, std::min(cursor, text_.size())), text_}, cx);
  history_.reset();
  // The newest last, nearest the input.
  std::vector<SuggestionItem> items;
  for (std::string& command : history_commands(cx.app)) items.push_back({std::move(command), 0});
  cx.app.update_view(input_suggestions_, [&](InputSuggestions& menu, ViewContext& mcx) {
    // Text already typed serves as the first query, so the list opens filtered.
    menu.set_items(std::move(items), text_, InputSuggestions::Matching::Fuzzy, mcx);
  });
  cx.notify();
}

// Every change of the menu's state has to pass through here; assigning the member directly would
// leave the editor's Escape setting out of step with it.
void Input::set_suggestions_state(InputMenuState state, ViewContext& cx) {
  suggestions_state_ = std::move(state);
  // While a menu is open Escape closes it, before vim would take it to leave insert mode.
  const bool closed = std::holds_alternative<menu_state::Closed>(suggestions_state_);
  cx.app.update_view(editor_, [closed](EditorView& editor, ViewContext&) {
    editor.set_vim_handles_escape(closed);
  });
}

void Input::close_suggestions_menu(bool refocus, ViewContext& cx) {
  // With no menu open, a running request is not aborted; its result still has to match the
  // editor's snapshot.
  if (std::holds_alternative<menu_state::Closed>(suggestions_state_)) {
    cx.notify();
    return;
  }
  set_suggestions_state(menu_state::Closed{}, cx);
  // Aborted before the handle is dropped, so that a late result does not reopen the menu just
  // closed.
  if (completions_task_) completions_task_->abort();
  completions_task_.reset();
  cx.notify();
  if (refocus) cx.focus(editor_.id());
}

void Input::reset_menus(bool restore_history_text, ViewContext& cx) {
  if (const auto* history = std::get_if<menu_state::History>(&suggestions_state_); history && restore_history_text) {
    // Copied because `history` points into the state, which the edit may replace.
    const std::string text = history->text;
    // Marks the edit as the input's own, so `menu_text_changed` does not take the restored line
    // for a new query.
    showing_history_selection_ = true;
    replace_text(text, cx);
    showing_history_selection_ = false;
  }
  // Does not take the focus; a caller that wants it in the editor sets it afterwards.
  close_suggestions_menu(false, cx);
}

// ---- The menu's events -----------------------------------------------------------------------

void Input::handle_input_suggestions_event(const InputSuggestionsEvent& event, ViewContext& cx) {
  // An event that arrives after the menu has closed must not edit the text or run a command.
  if (std::holds_alternative<menu_state::Closed>(suggestions_state_)) return;
  namespace e = suggestions_event;
  const bool history = std::holds_alternative<menu_state::History>(suggestions_state_);
  // Points into the state, so `take` has to run before `close_suggestions_menu` replaces it with
  // Closed.
  const auto* completion = std::get_if<menu_state::CompletionSuggestions>(&suggestions_state_);
  // A history item goes into the editor whole. Selection changes have put it there already,
  // but one picked by the filter alone has not, and the command that runs must be the one shown
  // selected, not the search text.
  const auto take = [&](const std::string& text, bool append_space) {
    if (history) {
      if (text_ != text) replace_text(text, cx);
    } else if (completion) {
      accept_suggestion(text, completion->replacement_start, append_space, cx);
    }
  };
  if (const auto* accepted = std::get_if<e::SuggestionAccepted>(&event)) {
    take(accepted->text, true);
    close_suggestions_menu(true, cx);
  } else if (const auto* executed = std::get_if<e::SuggestionExecuted>(&event)) {
    take(executed->text, false);
    close_suggestions_menu(true, cx);
    // Runs what the editor holds after `take`, with the menu already closed.
    execute_command(text_, cx);
  } else if (const auto* closed = std::get_if<e::SuggestionsClosed>(&event)) {
    reset_menus(closed->restore, cx);
    // `reset_menus` closes without refocusing, so the focus is returned here.
    cx.focus(editor_.id());
  } else if (const auto* changed = std::get_if<e::SuggestionSelectionChanged>(&event)) {
    // Moving through completions only highlights them, and the text waits for an accept. A history
    // selection is shown in the editor at once, under the flag that keeps it from becoming the
    // query.
    if (!history) return;
    showing_history_selection_ = true;
    replace_text(changed->item.text, cx);
    showing_history_selection_ = false;
  }
}

}  // namespace kivo::terminal::input
