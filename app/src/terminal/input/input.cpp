/*
 * Runs the command input around an editor view: it lays out prompt, text and menu, decides who
 * gets the keys, and turns Enter into an event that carries the command. Editor events arrive in
 * `on_editor_event`, and edits pass through `text_changed`, which brings `text_` up to date and
 * then tells the observer, the menus and the decoration timer. Background passes work on copies of
 * the text and are checked against `text_` when they return. Model and block list are read under
 * the model's lock. Up and Down walk a list merged from History, the blocks and the commands sent
 * from here.
 */
#include "terminal/input/input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <mutex>

#include "accessibility/announcements.h"
#include "context_chips/display_chip.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/scroll/clipped.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"
#include "log.h"
#include "presenter/presenter.h"
#include "settings/accessibility.h"
#include "settings/alias_expansion.h"
#include "settings/input.h"
#include "util/merge_ranges.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/grid_renderer/code_points.h"
#include "terminal/history.h"
#include "terminal/long_running.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/session/session_info.h"
#include "terminal/model/session/session_tasks.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shell/command_line.h"
#include "text/utf8.h"

namespace kivo::terminal::input {

using kivo::editor::view::EditorEvent;
using kivo::editor::view::EditorView;
using kivo::editor::view::EditorViewAction;
using kivo::editor::view::NavigationKey;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
namespace elements = kivoui::elements;

namespace {

auto logger() { return log::get("kivo::terminal::input"); }

constexpr float vertical_padding = 8;
constexpr float border_width = 1;
// Enough for any history walk; older commands come from their blocks' text.
constexpr std::size_t max_sent_commands = 1000;

using history::Timestamp;

// A command the shell started in a visible block; restored blocks may have no start.
struct StartedCommand {
  std::optional<Timestamp> start;
  std::string text;
  // As the shell reported it starting.
  std::string shell_text;
};

// What Up recalls of a command sent from here: the text as typed, unless the shell ran more of
// it, lines typed into the block at its continuation prompt (an open quote) taken as well.
const std::string& recalled_text(const std::string& sent, const StartedCommand& started) {
  const std::string& ran = started.shell_text;
  // The newline right after the sent text is what tells a continuation from another command. Sent
  // `echo "a` and run as `echo "a`, newline, `b"` recalls the longer text; sent "ls" against a run
  // "ls -l" keeps "ls".
  const bool continued = ran.size() > sent.size() && ran.starts_with(sent) && ran[sent.size()] == '\n';
  return continued ? ran : sent;
}

// For each send time (oldest first), the started command it became: the first to start after it
// that an earlier send did not take; none while that has not started.
std::vector<std::optional<std::size_t>> match_sends(const std::vector<Timestamp>& sent,
                                                    const std::vector<StartedCommand>& started) {
  std::vector<std::optional<std::size_t>> matched(sent.size());
  // `next` moves forward only, so a started command is taken at most once. Sends at 10 and 20 with
  // starts at 12 and 25 give 0 and 1; with a single start at 12, the second send stays unmatched.
  // Both lists must run oldest first, and commands without a start time are passed over.
  std::size_t next = 0;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    while (next < started.size() && (!started[next].start || *started[next].start < sent[i])) ++next;
    // When no started command is left, this send and all later ones keep their empty entries.
    if (next == started.size()) break;
    matched[i] = next++;
  }
  return matched;
}

// The session the input types into: the newest block's that knows one (a new block learns it
// with its prompt).
std::optional<model::block::SessionId> session_id(const model::blocks::BlockList& list) {
  const auto& blocks = list.blocks();
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (it->session_id) return it->session_id;
  }
  return std::nullopt;
}

std::vector<std::string> each_once(std::vector<std::string> commands) {
  // Empty commands go first, so a blank never takes a place in the list; of equal commands the
  // latest position is kept.
  std::erase(commands, std::string());
  return history::dedupe_keep_latest(std::move(commands), [](const std::string& command) { return command; });
}

kivo::editor::view::EditorViewOptions editor_options() {
  kivo::editor::view::EditorViewOptions options;
  // The terminal's font comes with the input's style; until then the editor's own.
  options.shift_enter_inserts_newline = true;
  options.soft_wrap = true;
  options.size_to_content = true;
  options.navigation_mode = 1;
  options.host_delivers_typed_text = true;
  options.edge_keys_on_empty_to_host = true;
  options.tab_to_host = true;
  // The editor settings decide vim keys, the cursor's shape and closing symbols.
  options.vim_supported = true;
  options.follow_app_cursor_shape = true;
  options.autocomplete_symbols_allowed = true;
  return options;
}

bool is_line_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

}  // namespace

// Tells whether the line before the caret ends in the shell's line continuation, in which case
// Enter adds a line and does not run the text. `offset` counts code points and is turned into a
// byte offset before the text is indexed.
bool continues_line(std::string_view text, std::uint64_t offset, bool powershell) {
  // The characters looked at are ASCII, which no multi-byte sequence contains.
  const std::size_t at = kivo::text::code_point_offset(text, offset);
  if (powershell) {
    // In PowerShell the backtick continues a line only as the first character of the text or after
    // whitespace; in "dir`" it belongs to the word.
    if (at == 0 || text[at - 1] != '`') return false;
    return at == 1 || is_line_space(text[at - 2]);
  }
  std::size_t backslashes = 0;
  while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
  // Backslashes pair up as escaped backslashes, so only an odd run leaves one to escape the
  // newline: one or three before the caret continue the line, two do not.
  return backslashes % 2 == 1;
}

// Finds the last word split at blanks outside quotes, with quotes and backslashes left in, so the
// result can be typed again as it was. For `git commit -m "a b"` it gives `"a b"` with its quotes.
std::string last_shell_word(std::string_view command) {
  std::string word;
  std::string last;
  char quote = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    if (quote == '\'') {
      if (c == '\'') quote = 0;
      word += c;
    } else if (c == '\\' && i + 1 < command.size() && quote != '\'') {
      word += c;
      word += command[++i];
    } else if (quote == '"') {
      if (c == '"') quote = 0;
      word += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      word += c;
    } else if (c == ' ' || c == '\t' || c == '\n') {
      // Runs of blanks leave the last word alone, as only a non-empty word replaces it. The
      // `clear` below is needed because a moved-from string has no guaranteed content.
      if (!word.empty()) last = std::move(word);
      word.clear();
    } else {
      word += c;
    }
  }
  // A word still open at the end of the text is the last one; `last` serves when the command ends
  // in blanks.
  return word.empty() ? last : word;
}

elements::ElementPtr prompt_element(const context_chips::PromptLine& line, const InputStyle& style) {
  return context_chips::styled_text_element(line, style.font_family, style.font_size, style.line_height_ratio,
                                            style.prompt);
}

// Creates the editor and the menu as child views and subscribes to both, so that their events come
// back to this view. The gates and the settings subscription are set up afterwards, once the
// editor exists.
Input::Input(std::string name, ViewContext& cx)
    : name_(std::move(name)),
      editor_(cx.app.add_view<EditorView>(cx.window_id(), [](ViewContext& ecx) { return EditorView(editor_options(), ecx); })),
      input_suggestions_(
          cx.app.add_view<InputSuggestions>(cx.window_id(), [](ViewContext& scx) { return InputSuggestions(scx); })) {
  // The framework keys subscriptions by emitter id; views share that id space with models.
  auto emitter = kivoui::core::ModelHandle<EditorView>::create(cx.app.ref_counts(), editor_.id());
  cx.subscribe<Input, EditorEvent>(
      emitter, [](Input& input, const EditorEvent& event, ViewContext& icx) { input.on_editor_event(event, icx); });
  cx.subscribe_to<Input, InputSuggestionsEvent>(
      input_suggestions_.id(), [](Input& input, const InputSuggestionsEvent& event, ViewContext& icx) {
        input.handle_input_suggestions_event(event, icx);
      });
  // The gates hold a copy of the `session_` pointer and read through it at each call, so a later
  // change in that object counts without setting them again.
  cx.app.update_view(editor_, [session = session_](EditorView& editor, ViewContext&) {
    // Keys belong to the input only while the session is at its prompt.
    editor.set_key_gate([session](const AppContext&) { return input::takes_keys(*session); });
    // Inside a quote or after a backslash the shell takes a typed bracket or quote literally: a
    // closing half there would change what runs.
    editor.set_pairing_gate([session](std::string_view before) {
      return !shell::ends_quoted(before, session->powershell ? ShellType::PowerShell : ShellType::Bash);
    });
  });
  using settings::input::InputSettings;
  // Without the settings model there is nothing to follow, and `decoration_switches` then takes
  // both switches as on.
  if (cx.app.has_singleton_model<InputSettings>()) {
    cx.subscribe<Input, InputSettings::Event>(
        cx.app.get_singleton_model<InputSettings>(), [](Input& input, const InputSettings::Event& event, ViewContext& icx) {
          if (!event.is<settings::input::SyntaxHighlighting>() && !event.is<settings::input::ErrorUnderliningEnabled>()) {
            return;
          }
          // The stored result is painted again under the new switches; a text never described
          // (both were off) is described now.
          input.clear_decorations(icx);
          // The clearing above cannot be left to this call: with both switches off it returns
          // before it paints, and the old colours would stay.
          input.update_decorations(icx);
        });
  }
}

// ---- Rendering -------------------------------------------------------------------------------

elements::ElementPtr Input::render(const AppContext& app) const {
  const float line_height = style_.font_size * style_.line_height_ratio;
  // The editor is at least one line high, so an empty input keeps its row, and at most
  // `editor_max_height`; what goes beyond is clipped.
  elements::ElementPtr lines = std::make_unique<elements::ConstrainedBox>(
      std::make_unique<elements::Clipped>(std::make_unique<kivoui::presenter::ChildView>(editor_.id())),
      elements::SizeConstraint{{0, line_height}, {std::numeric_limits<float>::infinity(), editor_max_height()}});
  if (shell_prompt_) {
    if (shell_prompt_->beside || shell_prompt_->right) {
      const auto one_line = [&](const PromptSource& source) {
        return std::make_unique<elements::ConstrainedBox>(
            source(app), elements::SizeConstraint{{0, line_height}, {std::numeric_limits<float>::infinity(), line_height}});
      };
      auto row = elements::Flex::row();
      if (shell_prompt_->beside) row.child(one_line(shell_prompt_->beside));
      // The editor takes the width the left prompt leaves over.
      row.child(std::make_unique<elements::FlexItem>(std::move(lines), 1.0f));
      lines = std::make_unique<elements::Flex>(std::move(row));
      // The typed text keeps the whole line: the right prompt gives way once the text reaches it,
      // as in the shell itself.
      const std::string_view first_line = std::string_view(text_).substr(0, text_.find('\n'));
      const auto used = static_cast<std::int64_t>(shell_prompt_->beside_columns + grid_renderer::cell_count(first_line));
      // Hidden as soon as the text touches it: with 10 prompt columns, 20 cells of text and the
      // right prompt at column 30, 30 < 30 fails and it is not drawn. Cells are counted, not
      // characters, since a wide character fills two.
      if (shell_prompt_->right && used < shell_prompt_->right_column) {
        const float cell_width = grid_renderer::cell_metrics(app.font_cache(), style_.font_family, style_.font_size,
                                                             style_.line_height_ratio)
                                     .width;
        // The right prompt lies on top of the row at its column and takes no width, so its coming
        // and going does not move the typed text.
        elements::OffsetPositioning at;
        at.x.offset = static_cast<float>(shell_prompt_->right_column) * cell_width;
        elements::Stack over;
        over.child(std::move(lines));
        over.positioned_child(one_line(shell_prompt_->right), at);
        lines = over.finish();
      }
    }
    if (shell_prompt_->above) {
      // The box is exactly `above_rows` lines high, the same number `prompt_rows` reports to
      // `height`; the two have to stay equal for the reserved space to fit.
      const float above = line_height * static_cast<float>(shell_prompt_->above_rows);
      auto column = elements::Flex::column();
      column.child(std::make_unique<elements::ConstrainedBox>(
          shell_prompt_->above(app),
          elements::SizeConstraint{{0, above}, {std::numeric_limits<float>::infinity(), above}}));
      column.child(std::move(lines));
      lines = std::make_unique<elements::Flex>(std::move(column));
    }
  } else if (prompt_) {
    // Held to one line, as `prompt_rows` counts this prompt as one row when it stands above the
    // text and as none when it shares the line.
    auto prompt = std::make_unique<elements::ConstrainedBox>(
        prompt_(app), elements::SizeConstraint{{0, line_height}, {std::numeric_limits<float>::infinity(), line_height}});
    auto both = prompt_same_line_ ? elements::Flex::row() : elements::Flex::column();
    both.child(std::move(prompt));
    both.child(prompt_same_line_ ? std::make_unique<elements::FlexItem>(std::move(lines), 1.0f) : std::move(lines));
    lines = std::make_unique<elements::Flex>(std::move(both));
  }
  auto container = std::make_unique<elements::Container>(std::move(lines));
  container->with_padding({vertical_padding, style_.horizontal_padding, vertical_padding, style_.horizontal_padding});
  container->with_border(kivoui::scene::Border{style_.border, border_width, {}, true, false, false, false});
  if (std::holds_alternative<menu_state::Closed>(suggestions_state_)) return container;
  // The open menu lies over the block list, its bottom on the input's top edge.
  elements::OffsetPositioning above;
  above.x.offset = style_.horizontal_padding;
  // No wider than the input within its side paddings: a long history entry is cut, not run past
  // the pane's edge.
  above.x.bounds_mode = 1;
  above.y.child_alignment = elements::ChildAlignment::End;
  auto menu = std::make_unique<elements::Container>(std::make_unique<kivoui::presenter::ChildView>(input_suggestions_.id()));
  menu->with_padding({0, 0, 0, style_.horizontal_padding});
  elements::Stack stack;
  stack.child(std::move(container));
  stack.overlay_child(std::move(menu), above);
  return stack.finish();
}

void Input::set_style(InputStyle style, ViewContext& cx) {
  style_ = style;
  cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) {
    editor.set_font(style_.font_family, style_.font_size, style_.line_height_ratio, ecx);
    // Starts from the editor's current style, so the fields not set here keep their values.
    kivo::editor::view::EditorStyle colours = editor.style(ecx.app);
    colours.text = style_.text;
    colours.cursor = style_.cursor;
    colours.selection = style_.selection;
    editor.set_style(colours, ecx);
  });
  cx.app.update_view(input_suggestions_, [&](InputSuggestions& menu, ViewContext& mcx) {
    InputSuggestionsStyle colours;
    colours.font_family = style_.font_family;
    colours.font_size = style_.font_size;
    colours.text = style_.text;
    colours.selected_background = style_.selection;
    menu.set_style(colours, mcx);
  });
  // A new theme recolours the words at once.
  apply_decorations(cx);
  // Called after the editor and the menu have the new style, so an observer that looks at them
  // finds them up to date.
  if (style_observer_) style_observer_(style_, cx.app);
  cx.notify();
}

// The editor gets about half the pane, rounded to whole lines so that no line is cut in two, and
// never less than one. A pane of 400 with lines of 18 gives 200 / 18 = 11.1, so 11 lines or 198.
// Before the pane's height is known there is no limit.
float Input::editor_max_height() const {
  if (!pane_height_) return std::numeric_limits<float>::infinity();
  const float line_height = style_.font_size * style_.line_height_ratio;
  return line_height * std::max(std::round(0.5f * *pane_height_ / line_height), 1.0f);
}

void Input::set_pane_height(float height, ViewContext& cx) {
  if (pane_height_ == height) return;
  pane_height_ = height;
  cx.notify();
}

// Adds up what `render` lays out and must change along with it. Three lines of 18 under a prompt
// on its own line give 18 + 54 + 16 + 1 = 89, the last two being the padding above and below and
// the border.
float Input::height() const {
  const float line_height = style_.font_size * style_.line_height_ratio;
  const float rows = std::min(static_cast<float>(line_count()) * line_height, editor_max_height());
  return prompt_rows() * line_height + rows + 2 * vertical_padding + border_width;
}

float Input::prompt_rows() const {
  // A shell prompt takes precedence over `prompt_`, as in `render`. Its left and right parts share
  // the first text line and add no row.
  if (shell_prompt_) return shell_prompt_->above ? static_cast<float>(shell_prompt_->above_rows) : 0;
  return prompt_ && !prompt_same_line_ ? 1 : 0;
}

// The distance from the top of the padding to the end of the prompt's rows, or none when the
// prompt has no row of its own.
std::optional<float> Input::prompt_bottom() const {
  const float rows = prompt_rows();
  if (rows == 0) return std::nullopt;
  return vertical_padding + rows * style_.font_size * style_.line_height_ratio;
}

void Input::set_shell_prompt(std::optional<ShellPrompt> prompt, ViewContext& cx) {
  shell_prompt_ = std::move(prompt);
  cx.notify();
}

void Input::set_prompt(PromptSource prompt, ViewContext& cx) {
  prompt_ = std::move(prompt);
  cx.notify();
}

void Input::set_prompt_same_line(bool same_line, ViewContext& cx) {
  if (same_line == prompt_same_line_) return;
  prompt_same_line_ = same_line;
  cx.notify();
}

// ---- Focus and keys --------------------------------------------------------------------------

void Input::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  // Focus that moved to the editor (or another child) was announced when the input took it.
  if (focused) return;
  cx.notify();
  cx.focus(editor_.id());
  cx.notify();
  using settings::accessibility::AccessibilitySettings;
  using settings::accessibility::AccessibilityVerbosity;
  using settings::accessibility::AccessibilityVerbosityState;
  // Without the accessibility settings the long help is spoken; only an explicit concise setting
  // leaves it out.
  const bool concise = cx.app.has_singleton_model<AccessibilitySettings>() &&
                       cx.app.read_model(cx.app.get_singleton_model<AccessibilitySettings>())
                               .get<AccessibilityVerbosityState>() == AccessibilityVerbosity::Concise;
  std::optional<std::string> help;
  if (!concise) {
    help = "Input your shell command, press enter to execute. Press cmd-up to navigate to output of previously "
           "executed commands. Press cmd-l to re-focus command input.";
  }
  kivoui::accessibility::announce(cx.window_id(), {"Command Input.", std::move(help), 11});
}

kivoui::keymap::KeymapContext Input::keymap_context(const AppContext&) const {
  kivoui::keymap::KeymapContext context;
  // While a program owns the keys, the input's bindings stand aside as its editor's do (Ctrl-R
  // is then the program's).
  if (!takes_keys()) return context;
  context.add("Input");
  if (!std::holds_alternative<menu_state::Closed>(suggestions_state_)) context.add("InputSuggestionsOpen");
  return context;
}

// Decides whether a key goes to the input or to what runs in the terminal. An open menu or held
// keys refuse it first, before the lock is needed. An input with no model or block list has no
// program to give way to and takes the key.
bool takes_keys(const InputSession& session) {
  if (session.menu_open && *session.menu_open) return false;
  if (session.keys_held && *session.keys_held) return false;
  if (!session.model || !session.block_list) return true;
  // Everything below reads the model and its blocks, so the lock is held until the answer is made.
  // The full-screen check comes before the startup one: an active alternate screen gets the keys
  // even while the shell is starting.
  std::lock_guard guard(session.model->lock());
  if (session.model->is_alt_screen_active()) return false;
  if (shell_starting(*session.model, *session.block_list)) return true;
  // A command that runs takes what is typed (the shell gets keys typed while it ends).
  return !session.block_list->active_block().takes_typed_bytes() || session.model->withholds_typed_input();
}

// Asks whether a command may be run now, which is a different question from `takes_keys`: menus
// and held keys play no part here. `execute_command` refuses the command when this says no.
bool Input::session_accepts_commands(const AppContext& app) const {
  if (!session_->model || !session_->block_list) return true;
  std::lock_guard guard(session_->model->lock());
  if (session_->model->is_alt_screen_active() ||
      command_owns_keys(*session_->model, *session_->block_list, std::chrono::steady_clock::now())) {
    return false;
  }
  // Until the first prompt the view queues what is typed; afterwards the session takes commands
  // once History knows it.
  const auto session = session_id(*session_->block_list);
  if (shell_starting(*session_->model, *session_->block_list) || !session ||
      !app.has_singleton_model<history::History>()) {
    return true;
  }
  // The second condition lets a shared session's active executor run commands even when History
  // does not know the session.
  return app.read_model(app.get_singleton_model<history::History>()).knows_session(history::SessionId{*session}) ||
         session_->model->shared_session_status() == model::SharedSessionStatus::ActiveExecutor;
}

// ---- Text ------------------------------------------------------------------------------------

void Input::set_editable(bool on, ViewContext& cx) {
  // The flag and the editor's mode are set together. `insert`, `backspace`, `handle_enter` and
  // `enter` test the flag, while `replace_text` does not, so a program can still set the text of a
  // locked input.
  editable_ = on;
  cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) {
    editor.set_interaction_mode(on ? kivo::editor::InteractionMode::Editable : kivo::editor::InteractionMode::Selectable,
                                ecx);
  });
  cx.notify();
}

void Input::replace_text(std::string_view text, ViewContext& cx) {
  cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) { editor.set_buffer_text(text, ecx); });
  // Called directly, so `text_` is up to date when this returns. Should the editor report the same
  // edit again, `text_changed` finds equal text and does nothing.
  text_changed(cx);
}

void Input::set_buffer_text(std::string text, ViewContext& cx) {
  // `text_changed` cannot be relied on to end the walk: when the new text equals the recalled
  // command it returns early and the walk would go on.
  history_.reset();
  reset_menus(false, cx);
  replace_text(text, cx);
}

// Puts the command into the input and marks it to be run by `apply_run_when_ready`, which leaves
// the mark in place until the session accepts commands.
void Input::set_run_when_ready(std::string command, ViewContext& cx) {
  run_when_ready_ = true;
  set_buffer_text(std::move(command), cx);
}

void Input::apply_run_when_ready(ViewContext& cx) {
  if (!run_when_ready_ || !session_accepts_commands(cx.app)) return;
  // Cleared before the command runs, so a call that comes back here during `enter` does not run it
  // a second time.
  run_when_ready_ = false;
  enter(cx);
}

// Counts newlines, so an empty text is one line and "a", newline, "b" is two.
std::size_t Input::line_count() const { return 1 + static_cast<std::size_t>(std::count(text_.begin(), text_.end(), '\n')); }

void Input::insert(std::string_view text, ViewContext& cx) {
  if (!editable_ || text.empty()) return;
  cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) {
    // With vim keys on, the insertion goes in as its own kind of action, so the editor can tell it
    // from ordinary typing.
    const auto kind = editor.vim_mode() ? EditorViewAction::Kind::VimUserInsert : EditorViewAction::Kind::UserInsert;
    editor.handle_action(EditorViewAction::with_text(kind, std::string(text)), ecx);
  });
  text_changed(cx);
}

void Input::backspace(ViewContext& cx) {
  if (!editable_) return;
  cx.app.update_view(editor_, [](EditorView& editor, ViewContext& ecx) {
    editor.handle_action(EditorViewAction(EditorViewAction::Kind::Backspace), ecx);
  });
  text_changed(cx);
}

void Input::apply_typeahead(std::size_t replaced, std::string_view typeahead, ViewContext& cx) {
  // In place: what was typed into the input meanwhile keeps its caret (and a quote it closed).
  cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) {
    editor.replace_leading_text(replaced, typeahead, ecx);
  });
  text_changed(cx);
}

// Brings `text_` in line with the editor and passes the change on. It may be called after any
// possible edit, since equal text ends it at once.
void Input::text_changed(ViewContext& cx) {
  std::string text = cx.app.read_view(editor_).buffer_text(cx.app);
  if (text == text_) return;
  // Recognises one space added at the very end, as when "gs" becomes "gs ". A space typed in the
  // middle, or a paste of several characters, does not count.
  const bool typed_space = text.size() == text_.size() + 1 && text.back() == ' ' && text.starts_with(text_);
  text_ = std::move(text);
  // Needs `text_` already updated, because the expansion works on it. A successful expansion calls
  // `replace_text`, whose own `text_changed` informs the observer, menus and timer; going on here
  // would tell them twice.
  if (typed_space && expand_alias_after_space(cx)) return;
  // Typing over a recalled command keeps it: the walk ends there.
  if (history_ && text_ != history_->commands[history_->index]) history_.reset();
  if (text_observer_) text_observer_(text_, cx.app);
  // The description belonged to a word of the old text.
  hover_description_.reset();
  menu_text_changed(cx);
  schedule_decorations(cx);
  cx.notify();
}

// ---- Enter -----------------------------------------------------------------------------------

void Input::handle_enter(ViewContext& cx) {
  if (!editable_) return;
  // Picks up an edit the editor has not reported yet, so the text that runs is the one on screen.
  text_changed(cx);
  const EditorView& editor = cx.app.read_view(editor_);
  // With several carets, one that stands after a continuation is enough: Enter then adds a newline
  // and nothing runs.
  for (std::uint64_t start : editor.selection_starts(cx.app)) {
    if (!continues_line(text_, start, session_->powershell)) continue;
    cx.app.update_view(editor_, [](EditorView& e, ViewContext& ecx) { e.insert_newline(ecx); });
    text_changed(cx);
    return;
  }
  // Unlike `enter`, which runs the text as it stands, this path looks for a continuation and
  // expands an alias at the caret.
  execute_command(command_to_execute(cx.app), cx);
}

std::string Input::command_to_execute(const AppContext& app) const {
  // With alias expansion on, a caret right after an alias as the command's first word runs its
  // value, as a space there would have shown it.
  using ::kivo::settings::alias_expansion::AliasExpansionEnabled;
  using ::kivo::settings::alias_expansion::AliasExpansionSettings;
  if (!app.has_singleton_model<AliasExpansionSettings>() ||
      !app.read_model(app.get_singleton_model<AliasExpansionSettings>()).get<AliasExpansionEnabled>()) {
    return text_;
  }
  auto record = session_record(app);
  const EditorSnapshot snapshot = editor_snapshot(app);
  // The selection's offsets are valid only for the text they were taken from, so a snapshot that
  // differs from `text_` is not used. Several carets or a selected range name no single word to
  // expand.
  if (!record || snapshot.text != text_ || snapshot.selections.size() != 1 ||
      snapshot.selections[0].first != snapshot.selections[0].second) {
    return text_;
  }
  // The editor counts code points, while the slices below need bytes; the two differ as soon as a
  // non-ASCII character comes before the caret.
  const std::size_t caret = kivo::text::code_point_offset(text_, snapshot.selections[0].first);
  const std::string_view typed = std::string_view(text_).substr(0, caret);
  const auto expansion = kivo::terminal::model::session::expansion_of_last_command_word(typed, *record, true);
  // Only the command line's first word, and only an alias (a fish abbreviation is the shell's).
  if (!expansion || typed.substr(0, expansion->begin).find_first_not_of(" \t") != std::string_view::npos ||
      !record->info().aliases.contains(std::string(typed.substr(expansion->begin, expansion->end - expansion->begin)))) {
    return text_;
  }
  // What follows the caret is kept. With gs set to "git status", the text "gs -s" and the caret
  // after "gs" give "git status -s". The result goes to the caller, and the text in the input
  // stays as typed.
  return std::string(typed.substr(0, expansion->begin)) + expansion->expansion + text_.substr(caret);
}

void Input::enter(ViewContext& cx) {
  if (!editable_) return;
  text_changed(cx);
  execute_command(text_, cx);
}

// Hands the command on as an event and does not touch the text itself. A refused command changes
// nothing here: the history walk and the menus are ended only once the session accepts it.
void Input::execute_command(const std::string& command, ViewContext& cx) {
  if (!session_accepts_commands(cx.app)) {
    logger()->warn("Tried to execute command but can_execute_command was false");
    return;
  }
  history_.reset();
  reset_menus(false, cx);
  cx.emit(InputEvent{input_event::ExecuteCommand{command, CommandSource::User}});
}

void Input::command_sent(const std::string& command) {
  if (!session_->model || !session_->block_list) return;
  // At the precision of a block's start, which comes later.
  sent_commands_.push_back({command, std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now())});
  // The oldest goes first. `started_commands` builds its list of matches from this queue at each
  // call, so the shifted indexes do no harm.
  if (sent_commands_.size() > max_sent_commands) sent_commands_.pop_front();
  std::lock_guard guard(session_->model->lock());
  // The command is kept for putting back only where this side is an active viewer of a shared
  // session; elsewhere the earlier value stays as it is.
  if (model::is_active_viewer(session_->model->shared_session_status())) pending_command_ = command;
}

void Input::restore_pending_command(ViewContext& cx) {
  // Taken out before the checks, so it is offered once: whatever happens below, a second call
  // finds nothing.
  auto command = std::exchange(pending_command_, std::nullopt);
  if (!command || !session_->model) return;
  {
    // The lock covers the status check alone and is released before the text changes, which runs
    // observers and other views.
    std::lock_guard guard(session_->model->lock());
    if (!model::is_active_viewer(session_->model->shared_session_status())) return;
  }
  if (!text_.empty()) {
    logger()->info("The input holds newer text; the refused command is not put back");
    return;
  }
  set_buffer_text(std::move(*command), cx);
}

void Input::emit(const InputEvent& event, ViewContext& cx) { cx.emit(event); }

// ---- Earlier commands ------------------------------------------------------------------------

struct Input::StartedCommands {
  std::optional<model::block::SessionId> session_id;
  // In block order, oldest first. The numbers in `sent` are positions in this list, so entries
  // must not be removed or moved while they are in use.
  std::vector<StartedCommand> commands;
  std::vector<std::optional<std::size_t>> sent;  // for each of `sent_commands_`
};

// Copies what the callers need out of the blocks, so they can work on the result without the
// model's lock. The matching, too, runs after the lock is released.
Input::StartedCommands Input::started_commands() const {
  StartedCommands out;
  if (session_->model && session_->block_list) {
    std::lock_guard guard(session_->model->lock());
    out.session_id = session_id(*session_->block_list);
    for (const auto& block : session_->block_list->blocks()) {
      const auto state = block.state();
      // Leaves out hidden blocks and those that have not begun to execute, such as the one at the
      // prompt.
      if (block.is_hidden() ||
          (state != model::block::BlockState::DoneWithExecution && state != model::block::BlockState::Executing))
        continue;
      std::optional<Timestamp> start;
      // A block without a start time stays in the list and can be recalled, but no sent command is
      // matched to it.
      if (block.start_ts()) start = history::timestamp_of(*block.start_ts());
      out.commands.push_back({start, block.command_text(), block.shell_command()});
    }
  }
  std::vector<Timestamp> sent_at;
  for (const auto& sent : sent_commands_) sent_at.push_back(sent.at);
  out.sent = match_sends(sent_at, out.commands);
  return out;
}

std::vector<std::string> Input::block_commands() const { return block_commands(started_commands()); }

std::vector<std::string> Input::block_commands(const StartedCommands& started) const {
  std::vector<std::string> commands;
  for (const auto& command : started.commands) commands.push_back(command.text);
  for (std::size_t i = 0; i < sent_commands_.size(); ++i) {
    if (started.sent[i]) {
      // A matched command replaces its block's text in place, which keeps the order. One that has
      // not started goes to the end, as the newest.
      commands[*started.sent[i]] = recalled_text(sent_commands_[i].text, started.commands[*started.sent[i]]);
    } else {
      commands.push_back(sent_commands_[i].text);
    }
  }
  // Empty texts are removed last; removing them earlier would shift the positions `started.sent`
  // refers to.
  std::erase(commands, std::string());
  return commands;
}

// Builds the list Up walks through, oldest first. History gives the base, texts sent from here
// replace its versions where the start times agree, and sends it has not recorded yet are added at
// the end.
std::vector<std::string> Input::history_commands(const AppContext& app) const {
  using history::History;
  const StartedCommands started = started_commands();
  std::optional<std::vector<const history::HistoryEntry*>> entries;
  if (started.session_id && app.has_singleton_model<History>()) {
    entries = app.read_model(app.get_singleton_model<History>()).commands_for_session(history::SessionId{*started.session_id});
  }
  // With no session, no History or no list for this session, the blocks and the sent commands have
  // to do.
  if (!entries) return each_once(block_commands(started));
  const history::SessionId session{*started.session_id};
  // History keeps a block's text; a command sent from here shows as typed, found by its start.
  std::map<Timestamp, std::size_t> sent_by_start;
  for (std::size_t i = 0; i < sent_commands_.size(); ++i) {
    // The start can be read without a check, because `match_sends` never matches a command that
    // lacks one.
    if (started.sent[i]) sent_by_start.emplace(*started.commands[*started.sent[i]].start, i);
  }
  const auto recalled = [&](std::size_t i) -> const std::string& {
    return started.sent[i] ? recalled_text(sent_commands_[i].text, started.commands[*started.sent[i]])
                           : sent_commands_[i].text;
  };
  std::vector<bool> shown(sent_commands_.size());
  std::optional<Timestamp> newest_recorded;
  std::vector<std::string> commands;
  for (const history::HistoryEntry* entry : *entries) {
    std::string text = entry->command;
    // Start times are compared within this session only; another session's command that began at
    // the same moment keeps its own text.
    if (entry->session_id == session && entry->start_ts) {
      if (auto sent = sent_by_start.find(*entry->start_ts); sent != sent_by_start.end()) {
        text = recalled(sent->second);
        shown[sent->second] = true;
      }
      // The latest start History has for this session, compared below with the sends it did not
      // list. The first entry compares with itself, as there is no earlier value.
      newest_recorded = std::max(newest_recorded.value_or(*entry->start_ts), *entry->start_ts);
    }
    commands.push_back(std::move(text));
  }
  // Sent commands History has not recorded yet: not started, or their start not reported yet.
  // One History passed over (an older copy, one the shell leaves out of its history) stays out.
  const auto record = session_record(app);
  for (std::size_t i = 0; i < sent_commands_.size(); ++i) {
    if (shown[i]) continue;
    // With the newest recorded start at 30, an unlisted send that started at 25 was passed over
    // and stays out, while one that started at 35 is still to be recorded and is added.
    if (started.sent[i] && newest_recorded && *started.commands[*started.sent[i]].start <= *newest_recorded) continue;
    if (record && !history::should_add_to_history(record->info(), sent_commands_[i].text)) continue;
    commands.push_back(recalled(i));
  }
  return each_once(std::move(commands));
}

void Input::history_up(ViewContext& cx) {
  if (!history_) {
    std::vector<std::string> commands = history_commands(cx.app);
    if (commands.empty()) return;
    const std::size_t last = commands.size() - 1;
    // The list is taken once, when the walk begins, so commands that finish meanwhile do not shift
    // the position. The typed text is kept so that Down or Escape can bring it back.
    history_ = HistoryWalk{std::move(commands), last, text_};
  } else if (history_->index == 0) {
    // At the oldest command Up does nothing; the walk does not wrap round to the newest.
    return;
  } else {
    --history_->index;
  }
  // The index is moved before the text is replaced, because `text_changed` compares the new text
  // with the command at that index and would end the walk if they differed.
  replace_text(history_->commands[history_->index], cx);
}

void Input::history_down(ViewContext& cx) {
  if (!history_) return;
  if (history_->index + 1 < history_->commands.size()) {
    ++history_->index;
    replace_text(history_->commands[history_->index], cx);
    return;
  }
  // Moved out before the reset, which destroys the walk that owns it. This is the step down past
  // the newest command, back to what was typed before the walk.
  std::string original = std::move(history_->original);
  history_.reset();
  replace_text(original, cx);
}

void Input::insert_last_word(ViewContext& cx) {
  const std::vector<std::string> commands = history_commands(cx.app);
  if (commands.empty()) return;
  // A repeat is recognised by the text being the same as after the last call; it then goes one
  // command further back. Any edit in between starts again at the newest.
  last_word_depth_ = after_last_word_ && *after_last_word_ == text_ ? last_word_depth_ + 1 : 0;
  // Stops at the oldest command: with three commands, depths 0, 1, 2 and 3 give the indexes 2, 1,
  // 0 and 0.
  const std::size_t index = commands.size() - 1 - std::min(last_word_depth_, commands.size() - 1);
  const std::string word = last_shell_word(commands[index]);
  if (!word.empty()) insert(word, cx);
  // Noted after the insertion, which has already updated `text_`; noted earlier, the next call
  // would not be seen as a repeat.
  after_last_word_ = text_;
}

// Replaces the command word before a space just typed and returns true when it did, which tells
// `text_changed` that the nested call has done its work.
bool Input::expand_alias_after_space(ViewContext& cx) {
  auto record = session_record(cx.app);
  if (!record || !editable_) return false;
  // Only a caret at the end, right after the command word and the space typed after it.
  const EditorView& editor = cx.app.read_view(editor_);
  const auto starts = editor.selection_starts(cx.app);
  // The caret's position is in code points, so it is compared with the text's length in code
  // points, not in bytes.
  if (starts.size() != 1 || starts[0] != kivo::text::code_point_count(text_)) return false;
  const std::string_view typed = std::string_view(text_).substr(0, text_.size() - 1);
  using ::kivo::settings::alias_expansion::AliasExpansionSettings;
  // The switch is passed on and does not end the method, so the session helper decides what may
  // still be expanded while alias expansion is off.
  const bool expand_aliases =
      cx.app.has_singleton_model<AliasExpansionSettings>() &&
      cx.app.read_model(cx.app.get_singleton_model<AliasExpansionSettings>())
          .get<::kivo::settings::alias_expansion::AliasExpansionEnabled>();
  const auto expansion =
      kivo::terminal::model::session::expansion_of_last_command_word(typed, *record, expand_aliases);
  if (!expansion) return false;
  // Puts back the space that was left out of `typed`: "gs " becomes "git status ". What stands
  // before the word is kept.
  replace_text(text_.substr(0, expansion->begin) + expansion->expansion + " ", cx);
  return true;
}

// ---- Decorations -----------------------------------------------------------------------------

void Input::schedule_decorations(ViewContext& cx) {
  // A burst of keys gives one pass, once it is over.
  decoration_timer_ = cx.app.foreground().schedule_at(
      kivoui::monotonic_now() + decoration_debounce,
      [weak = cx.app.weak_self(), window = cx.window_id(), id = cx.view_id()] {
        // The app or the view may be gone when the timer fires, so both are looked up again, and a
        // missing one ends the callback quietly.
        auto cell = weak.lock();
        if (!cell) return;
        auto app = cell->borrow_mut();
        auto input = app->view_handle<Input>(window, id);
        if (!input) return;
        app->update_view(*input, [](Input& in, ViewContext& icx) {
          in.update_decorations(icx);
          in.update_autosuggestion(icx);
        });
        app->update_windows();
      });
}

std::shared_ptr<const model::session::Session> Input::session_record(const AppContext& app) const {
  if (!session_->sessions || !session_->model_events) return nullptr;
  return app.read_model(*session_->model_events).active_session_record(app.read_model(*session_->sessions));
}

std::optional<CompletionSessionContext> Input::completion_context(const AppContext& app) const {
  auto record = session_record(app);
  if (!record) return std::nullopt;
  CompletionSessionContext context;
  // Either source is enough to choose PowerShell parsing: the input's own flag or the shell type
  // the session reported.
  context.is_powershell = session_->powershell || record->info().shell.shell_type == ShellType::PowerShell;
  context.text = text_;
  context.session = std::move(record);
  // Replaces the cache the context was created with by the input's own, so results of file checks
  // carry over from one pass to the next.
  context.path_lookups = path_lookups_;
  return context;
}

Input::DecorationSwitches Input::decoration_switches(const AppContext& app) {
  using settings::input::InputSettings;
  if (!app.has_singleton_model<InputSettings>()) return {true, true};
  const InputSettings& group = app.read_model(app.get_singleton_model<InputSettings>());
  return {group.get<settings::input::SyntaxHighlighting>(), group.get<settings::input::ErrorUnderliningEnabled>()};
}

void Input::clear_decorations(ViewContext& cx) {
  // The range is in bytes and covers the whole text, since earlier paint may lie on any word. Both
  // the colour and the underline are cleared.
  const std::size_t size = text_.size();
  cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) {
    kivo::editor::view::TextStyleUpdate clear;
    clear.syntax_color = kivo::editor::view::ColorChange::clear();
    clear.error_underline_color = kivo::editor::view::ColorChange::clear();
    editor.update_text_styles({{0, size}}, clear, ecx);
  });
}

void Input::update_decorations(ViewContext& cx) {
  // With both switches off nothing is shown, so nothing is described.
  if (const auto on = decoration_switches(cx.app); !on.colours && !on.underlines) return;
  auto context = completion_context(cx.app);
  // The same text again (typed and taken back) in the same session: the stored result, no task.
  if (decorations_ && decorations_->text == text_ && (!context || context->session == decorated_for_)) {
    apply_decorations(cx);
    return;
  }
  // Without a bootstrapped session nothing is known of the commands: nothing is decorated.
  if (!context) return;
  // Remembered with the pass, so the same text in another session is described anew and does not
  // reuse these results.
  decorated_for_ = context->session;
  // Stops the previous pass at its next word. Each pass gets a flag of its own, shared with its
  // task; resetting a common one would set the old pass going again.
  if (decoration_abort_) decoration_abort_->store(true);
  auto abort = std::make_shared<std::atomic<bool>>(false);
  decoration_abort_ = abort;
  ++decoration_passes_;
  cx.spawn<Input>(
      [context = std::move(*context), text = text_, abort] {
        return decorations::compute_decorations(context, text, abort.get());
      },
      [](Input& in, decorations::CommandDecorations result, ViewContext& icx) {
        // An aborted result holds only part of the words. One that finished just before the abort
        // is stored all the same, and `apply_decorations` paints it only if its text is still the
        // current one.
        if (result.aborted) return;
        in.decorations_ = std::move(result);
        in.apply_decorations(icx);
      });
}

void Input::update_autosuggestion(ViewContext& cx) {
  // Done before any early return, so a result still on its way cannot replace a suggestion that is
  // kept below.
  if (autosuggestion_abort_) autosuggestion_abort_->store(true);
  autosuggestion_abort_.reset();
  const auto clear = [&] {
    cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) {
      if (editor.autosuggestion()) editor.clear_autosuggestion(ecx);
    });
  };
  // A suggestion made for "gi" with the rest "t status" still fits when "git" has been typed, so
  // no new pass starts. Once the text is all of "git status" nothing is left to show, and the
  // method goes on.
  const auto& current = cx.app.read_view(editor_).autosuggestion();
  // The editor keeps a suggestion the typed text follows.
  if (current && current->for_text + current->text != text_ && text_.starts_with(current->for_text) &&
      (current->for_text + current->text).starts_with(text_)) {
    return;
  }
  const auto starts = cx.app.read_view(editor_).selection_starts(cx.app);
  // A suggestion continues the text at its end, so it needs a single caret there, in a text of one
  // line. During a history walk none is shown, as the text is a recalled command.
  if (!editable_ || history_ || text_.empty() || text_.find('\n') != std::string::npos || starts.size() != 1 ||
      starts[0] != kivo::text::code_point_count(text_)) {
    clear();
    return;
  }
  auto abort = std::make_shared<std::atomic<bool>>(false);
  autosuggestion_abort_ = abort;
  ++autosuggestion_passes_;
  std::vector<std::string> history = block_commands();
  if (history.size() > autosuggestion_history_rows) {
    // The newest commands are at the end of the list, so the cut is made at the front.
    history.erase(history.begin(), history.end() - static_cast<std::ptrdiff_t>(autosuggestion_history_rows));
  }
  cx.spawn<Input>(
      [context = completion_context(cx.app), history = std::move(history), typed = text_, abort] {
        // A pass overtaken before its task began returns at once. The flag is tested again on
        // return, since it may be raised while the suggestion is being computed.
        if (abort->load()) return AutosuggestionOutput{typed, std::nullopt};
        return compute_autosuggestion(typed, history, context ? &*context : nullptr);
      },
      [abort](Input& in, AutosuggestionOutput output, ViewContext& icx) {
        if (abort->load()) return;
        // Only for the text it was made for.
        if (output.typed != in.text_) return;
        icx.app.update_view(in.editor_, [&](EditorView& editor, ViewContext& ecx) {
          // The editor may already hold an edit that `text_` has not taken over, so its own buffer
          // is compared as well.
          if (editor.buffer_text(ecx.app) != output.typed) return;
          if (output.suggestion) {
            // The suggestion is the whole line and the editor wants the part after the typed text:
            // "git status" for the typed "git" gives " status".
            editor.set_autosuggestion(output.suggestion->substr(output.typed.size()), ecx);
          } else if (editor.autosuggestion()) {
            editor.clear_autosuggestion(ecx);
          }
        });
      });
}

// Describes the word at byte `position` in the background and keeps the result for display. A new
// request drops the answer of the one before it, so a moving pointer does not show an old word.
void Input::describe_at(std::uint64_t position, ViewContext& cx, bool from_keyboard) {
  if (hover_abort_) hover_abort_->store(true);
  auto context = completion_context(cx.app);
  if (!context) {
    hover_description_.reset();
    return;
  }
  auto abort = std::make_shared<std::atomic<bool>>(false);
  hover_abort_ = abort;
  cx.spawn<Input>(
      [context = std::move(*context), text = text_, position] { return describe_token_at(context, text, position); },
      [abort, text = text_, from_keyboard](Input& in, std::optional<TokenDescription> description, ViewContext& icx) {
        // The task itself does not look at the flag; it runs to its end and its result is dropped
        // here. A changed text also drops it, as the span would no longer fit.
        if (abort->load() || in.text_ != text) return;
        // Asked for by key, the description is read out; the pointer's is only shown.
        if (from_keyboard && description) {
          std::string spoken = "Command inspector triggered for " + description->text;
          if (description->description) spoken += ", " + *description->description;
          kivoui::accessibility::announce(icx.window_id(), {spoken, std::nullopt, 2});
        }
        in.hover_description_ = std::move(description);
        icx.notify();
      });
}

void Input::apply_decorations(ViewContext& cx) {
  using kivo::editor::view::ColorChange;
  using kivo::editor::view::TextStyleUpdate;
  using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  // A result for a text the editor no longer shows is kept, not painted.
  if (!decorations_ || decorations_->text != text_) return;
  // The switches are read at painting time, not stored with the result, so turning one on or off
  // needs a repaint and no new description.
  const DecorationSwitches on = decoration_switches(cx.app);
  // Command, variable, argument, subcommand, then every option type.
  std::array<Ranges, 5> by_kind;
  Ranges unknown;
  for (const auto& token : decorations_->tokens) {
    const auto range = std::pair{token.word.span.start, token.word.span.end};
    if (token.description) {
      const std::uint8_t type = token.description->suggestion_type;
      // Types 2 to 5 go to the places 0 to 3 and any other value to place 4. A variable, type 3,
      // lands in place 1 and gets palette colour 5.
      if (on.colours) by_kind[type >= 2 && type <= 5 ? type - 2 : 4].push_back(range);
    } else if (on.underlines && token.word_index == 0 && decorations::is_plain_word(token.word.item)) {
      // A missing description means an unknown command only for the command word. Words past the
      // limit of described words have none either, but they never have index 0.
      unknown.push_back(range);
    }
  }
  // Command green, variable magenta, argument cyan, subcommand blue, option yellow.
  constexpr std::array<std::size_t, 5> colour_of{2, 5, 6, 4, 3};
  // Removes the previous paint first, so a word that changed its kind or became known does not
  // keep its old colour or underline. It comes after the text check, so a stale result clears
  // nothing.
  clear_decorations(cx);
  cx.app.update_view(editor_, [&](EditorView& editor, ViewContext& ecx) {
    for (std::size_t kind = 0; kind < by_kind.size(); ++kind) {
      if (by_kind[kind].empty()) continue;
      TextStyleUpdate colour;
      colour.syntax_color = ColorChange::set(style_.palette[colour_of[kind]].with_alpha(255));
      // One call for each kind of word, with overlapping ranges joined first, in place of one
      // editor update per word.
      editor.update_text_styles(util::merge_overlapping_ranges(by_kind[kind]), colour, ecx);
    }
    if (!unknown.empty()) {
      TextStyleUpdate underline;
      underline.error_underline_color = ColorChange::set(style_.palette[1].with_alpha(255));
      editor.update_text_styles(util::merge_overlapping_ranges(unknown), underline, ecx);
    }
  });
}

// ---- Editor events ---------------------------------------------------------------------------

void Input::on_editor_event(const EditorEvent& event, ViewContext& cx) {
  using Kind = EditorEvent::Kind;
  // The menu sees the event first. One it has used goes no further, so it does not also reach the
  // history walk or run the command.
  if (menu_key(event, cx)) return;
  switch (event.kind) {
    case Kind::BufferCleared:
      // `text_` is brought up to date before the event goes out, so a listener that asks the input
      // finds the cleared text.
      text_changed(cx);
      cx.emit(InputEvent{input_event::Cleared{}});
      break;
    case Kind::Edited:
    case Kind::Pasted:
    case Kind::MiddleClickPasted:
    case Kind::DeletedAllLeft:
    case Kind::AutosuggestionAccepted:
      text_changed(cx);
      break;
    case Kind::Enter:
      handle_enter(cx);
      break;
    case Kind::Navigate:
      // An Up that reaches this point walks the history; while the menu makes use of the key, the
      // check at the top has already returned.
      if (event.navigation == NavigationKey::Up) history_up(cx);
      if (event.navigation == NavigationKey::Down) history_down(cx);
      if (event.navigation == NavigationKey::Next) handle_tab(cx);
      if (event.navigation == NavigationKey::Previous) select_previous_suggestion(cx);
      if (event.navigation == NavigationKey::PageUp) cx.emit(InputEvent{input_event::ScrollList{"pageup"}});
      if (event.navigation == NavigationKey::PageDown) cx.emit(InputEvent{input_event::ScrollList{"pagedown"}});
      break;
    case Kind::InsertLastWordOfPreviousCommand:
      insert_last_word(cx);
      break;
    case Kind::EdgeKeyOnEmpty:
      cx.emit(InputEvent{input_event::ScrollList{event.keystroke.key}});
      break;
    case Kind::Escape:
      if (history_) {
        // During a walk Escape brings back the text typed before it and goes no further. The next
        // Escape, with no walk left, is passed on as an event.
        std::string original = std::move(history_->original);
        history_.reset();
        replace_text(original, cx);
      } else {
        cx.emit(InputEvent{input_event::Escape{}});
      }
      break;
    case Kind::ShowXRay: {
      // The word under the pointer (or at the caret) is described off the UI thread.
      std::uint64_t chars = 0;
      // Kind 1 carries a row and a column, which have to be turned into an offset; any other kind
      // uses the first caret.
      if (event.xray_kind == 1) {
        std::size_t line_start = 0;
        for (std::uint32_t row = 0; row < event.position.point.row && line_start != std::string::npos; ++row) {
          // Each turn moves to the character after the next newline. With the lines "a", "bc" and
          // "d", row 2 moves the start from 0 to 2 and then to 5. A row past the last line gives
          // npos, and nothing is described.
          line_start = text_.find('\n', line_start);
          if (line_start != std::string::npos) ++line_start;
        }
        if (line_start == std::string::npos) break;
        // The line start is in bytes and the column is added as code points, so the start is
        // converted before the two are added; the sum becomes a byte offset below.
        chars = kivo::text::code_point_count(std::string_view(text_).substr(0, line_start)) + event.position.point.column;
      } else {
        const auto starts = cx.app.read_view(editor_).selection_starts(cx.app);
        if (starts.empty()) break;
        chars = starts.front();
      }
      describe_at(kivo::text::code_point_offset(text_, chars), cx, event.xray_kind != 1);
      break;
    }
    case Kind::HideXRay:
      // Raised so that a description still being made does not appear after it was dismissed.
      if (hover_abort_) hover_abort_->store(true);
      hover_description_.reset();
      cx.notify();
      break;
    case Kind::CopyWithoutSelection:
      cx.emit(InputEvent{input_event::CtrlC{}});
      break;
    case Kind::Focused:
      cx.emit(InputEvent{input_event::EditorFocused{}});
      break;
    case Kind::SelectionsChanged:
      menu_selection_changed(cx);
      break;
    default:
      break;
  }
}

}  // namespace kivo::terminal::input
