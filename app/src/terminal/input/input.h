// The command input under the block list. It hosts the command editor (an `EditorView`): the
// editor edits the text (caret, selections, several lines, undo); the input decides what the
// editor's special keys mean here: Enter continues a line ending in a backslash or hands the
// command to the terminal view, Up at the first row and Down at the last walk the session's
// earlier commands, Escape puts back the text that walk replaced; Tab completes and Ctrl-R
// searches the earlier commands, in a menu above the input (input_menus.cpp). The terminal view
// empties the input once the session took the command. UI thread only.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "core/color.h"
#include "context_chips/prompt_line.h"
#include "core/view.h"
#include "editor/view/editor_view.h"
#include "fonts/types.h"
#include "terminal/input/autosuggestion.h"
#include "terminal/input/completion_context.h"
#include "terminal/input/decorations.h"
#include "terminal/input/input_menus.h"
#include "terminal/input/input_suggestions.h"
#include "terminal/model_events.h"

namespace kivo::terminal::model {
class TerminalModel;
}
namespace kivo::terminal::model::blocks {
class BlockList;
}
namespace kivo::terminal::model::session {
class Session;
}

namespace kivo::terminal::input {

// Where an executed command comes from.
enum class CommandSource : std::uint8_t {
  // Started by another part of the program on the user's behalf.
  Program,
  SharedSession,
  // Typed in the input of a session that is not shared.
  User,
  Restored,
  // A pick in the prompt (a branch to check out).
  Prompt,
};

namespace input_event {
// Enter on the input: the whole text, which may be empty or blank; the terminal view decides.
struct ExecuteCommand {
  std::string command;
  CommandSource source = CommandSource::User;
};
// A copy in the input with nothing selected in it.
struct CtrlC {};
// Ctrl-D on the empty input: the terminal sends the shell its end of input.
struct CtrlD {};
// Escape reached the input and nothing in it took the key.
struct Escape {};
// Ctrl-C cleared the text (with nothing selected in the input).
struct Cleared {};
struct EditorFocused {};
// A key that scrolls the block list: Home or End on an empty input, PageUp at its first row,
// PageDown at its last. `key` is "home", "end", "pageup" or "pagedown".
struct ScrollList {
  std::string key;
};
// The events the terminal view only passes on to its handlers.
struct Passed {
  std::uint32_t kind = 0;
};
}  // namespace input_event
using InputEvent = std::variant<input_event::Passed, input_event::ExecuteCommand, input_event::CtrlC,
                                input_event::Escape, input_event::EditorFocused, input_event::ScrollList,
                                input_event::CtrlD, input_event::Cleared>;

// How the input draws its lines: the terminal's font and colours.
struct InputStyle {
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  float line_height_ratio = 1.2f;
  float horizontal_padding = 20;
  kivoui::Color text = kivoui::Color::white();
  kivoui::Color cursor = kivoui::Color::white();
  kivoui::Color border = kivoui::Color::transparent();
  kivoui::Color prompt = kivoui::Color::white();
  kivoui::Color selection = kivoui::Color{0x3a, 0x5f, 0x99, 0xff};
  // The theme's eight normal terminal colours, for the command's decorations.
  std::array<kivoui::Color, 8> palette{};
};

// The prompt line as one text in the input's font, each run in its own colour and weight.
kivoui::elements::ElementPtr prompt_element(const context_chips::PromptLine& line, const InputStyle& style);

// Whether Enter with a caret at `offset` (a character offset into `text`) continues the command
// on a new line: an odd run of backslashes before it, or, for PowerShell, a backtick that starts
// the text or follows white space.
bool continues_line(std::string_view text, std::uint64_t offset, bool powershell);

// The session the input types into; absent members leave the input on its own (every command
// is handed on, no history).
// The last word of a command as the shell splits it, with its quotes: `-m "fix it"` gives
// `"fix it"`. Empty for a blank command.
std::string last_shell_word(std::string_view command);

struct InputSession {
  model::TerminalModel* model = nullptr;  // every access holds its lock
  model::blocks::BlockList* block_list = nullptr;
  bool powershell = false;
  // The terminal's session registry and the relay that knows its active session: together they
  // give the bootstrapped session's record (its aliases, builtins, executables).
  std::optional<kivoui::core::ModelHandle<model::session::Sessions>> sessions = {};
  std::optional<kivoui::core::ModelHandle<TerminalModelEvents>> model_events = {};
  // Set while a menu of the terminal view is open: the menu takes the keys then.
  std::shared_ptr<const bool> menu_open = {};
  // Set while the terminal view holds keys typed after an Enter for its command: the keys typed
  // after them queue behind them there.
  std::shared_ptr<const bool> keys_held = {};
};

// Whether keys typed now are the input's rather than the running program's. Takes the lock.
bool takes_keys(const InputSession& session);

class Input final : public kivoui::core::View {
 public:
  using Event = InputEvent;
  using EditorView = kivo::editor::view::EditorView;

  Input(std::string name, kivoui::core::ViewContext& cx);
  // The input's actions and key bindings, once per application.
  static void register_type(kivoui::core::AppContext& app);
  std::string_view ui_name() const override { return name_; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  // The input's focus is its editor's.
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;

  const kivoui::core::ViewHandle<EditorView>& editor() const { return editor_; }
  void set_session(InputSession session) { *session_ = session; }
  void set_style(InputStyle style, kivoui::core::ViewContext& cx);
  const InputStyle& style() const { return style_; }
  // The height of its lines with the paddings and the border.
  float height() const;
  // The typed lines grow up to half the pane's height, in whole lines; beyond, the editor scrolls.
  void set_pane_height(float height, kivoui::core::ViewContext& cx);
  // How far below the input's top its prompt line ends; none without a prompt line.
  std::optional<float> prompt_bottom() const;
  // The program's own prompt above the typed lines, while the shell's prompt is not shown: asked
  // for at each render. An empty prompt still takes its row, so the input keeps its height.
  using PromptSource = std::function<kivoui::elements::ElementPtr(const kivoui::core::AppContext&)>;
  void set_prompt(PromptSource prompt, kivoui::core::ViewContext& cx);
  // A same-line prompt stands in front of the first typed line instead of on a row above.
  void set_prompt_same_line(bool same_line, kivoui::core::ViewContext& cx);
  // The shell's own prompt where the command is typed, in place of the program's: its rows above
  // the line the command starts on, its part on that line in front of the typed text, and its
  // right prompt over the line's end from the column the blocks give it, drawn only while the
  // prompt and the first typed line end before that column.
  struct ShellPrompt {
    PromptSource above;
    std::size_t above_rows = 0;
    PromptSource beside;
    std::uint64_t beside_columns = 0;
    PromptSource right;
    std::int64_t right_column = 0;
  };
  void set_shell_prompt(std::optional<ShellPrompt> prompt, kivoui::core::ViewContext& cx);
  bool shows_shell_prompt() const { return shell_prompt_.has_value(); }
  // Told of every change of the typed text (the prompt's chips depend on it).
  using TextObserver = std::function<void(const std::string& text, kivoui::core::AppContext& app)>;
  void set_text_observer(TextObserver observer) { text_observer_ = std::move(observer); }
  // Told of every new style (the prompt's chips are drawn in the input's font).
  using StyleObserver = std::function<void(const InputStyle& style, kivoui::core::AppContext& app)>;
  void set_style_observer(StyleObserver observer) { style_observer_ = std::move(observer); }
  bool editable() const { return editable_; }
  void set_editable(bool on, kivoui::core::ViewContext& cx);
  // The editor's text as of its last change.
  const std::string& buffer_text() const { return text_; }
  void set_buffer_text(std::string text, kivoui::core::ViewContext& cx);
  std::size_t line_count() const;

  // Typed text at the carets. A read-only input ignores it.
  void insert(std::string_view text, kivoui::core::ViewContext& cx);
  void backspace(kivoui::core::ViewContext& cx);
  // What the shell held in its own line editor when its prompt came back (keys typed while the
  // last command ended) goes to the front, in place of the `replaced` characters an earlier
  // report of the same prompt put there; what was typed here since stays after it.
  void apply_typeahead(std::size_t replaced, std::string_view typeahead, kivoui::core::ViewContext& cx);
  // What Enter means now: a new line after a continuation, else the command leaves.
  void handle_enter(kivoui::core::ViewContext& cx);
  // The text Enter runs: the editor's, with an alias right before a lone caret as the command's
  // first word replaced by its value while alias expansion is on.
  std::string command_to_execute(const kivoui::core::AppContext& app) const;
  // Hands the current text on as `ExecuteCommand`, as Enter does once it means execution.
  void enter(kivoui::core::ViewContext& cx);
  // A command to run as soon as the session takes it (a pane opened to run one): it waits in the
  // editor until `apply_run_when_ready` finds the session ready, and runs once.
  void set_run_when_ready(std::string command, kivoui::core::ViewContext& cx);
  void apply_run_when_ready(kivoui::core::ViewContext& cx);
  bool run_when_ready() const { return run_when_ready_; }
  // Refuses (and keeps the text) while the session does not take commands.
  void execute_command(const std::string& command, kivoui::core::ViewContext& cx);
  // False while a command in the session has run long enough to own the keys, or a full-screen
  // program runs; and, with an application History, for a bootstrapped session History does not
  // know, unless the input is the executor of a shared session. Takes the model's lock.
  bool session_accepts_commands(const kivoui::core::AppContext& app) const;
  bool takes_keys() const { return input::takes_keys(*session_); }
  void emit(const InputEvent& event, kivoui::core::ViewContext& cx);

  // ---- Earlier commands ----
  // The session's earlier commands for Up, the history menu and the last word, oldest first,
  // each once where it ran last: History's list of the session (its shell's history file, other
  // sessions of its shell host, its own commands), followed by commands sent from here that
  // History has not recorded yet. Without History, or before History has loaded the session,
  // the commands of the session's blocks.
  std::vector<std::string> history_commands(const kivoui::core::AppContext& app) const;
  // Up at the first row: the next older command of the session replaces the text.
  void history_up(kivoui::core::ViewContext& cx);
  // Down at the last row: the next newer one, then the text the walk started from.
  void history_down(kivoui::core::ViewContext& cx);
  bool browsing_history() const { return history_.has_value(); }
  // A command went to the shell: Up recalls it as it was sent. A viewer's command goes to the
  // sharer, and the input keeps it until the sharer runs or refuses it.
  void command_sent(const std::string& command);
  // The sharer refused the command handed over: it comes back to an empty editor, so nothing
  // typed is lost; a newer text the user typed since stays.
  void restore_pending_command(kivoui::core::ViewContext& cx);
  void drop_pending_command() { pending_command_.reset(); }
  // Inserts the last word of the newest command at the carets; pressed again right after, the
  // last word of the command before it, and so on back to the oldest.
  void insert_last_word(kivoui::core::ViewContext& cx);

  // ---- Suggestion menus (input_menus.cpp) ----
  void handle_action(const InputAction& action, kivoui::core::ViewContext& cx);
  const InputMenuState& suggestions_state() const { return suggestions_state_; }
  const kivoui::core::ViewHandle<InputSuggestions>& input_suggestions() const { return input_suggestions_; }
  // Tab: completes in place, moves through the open menu, or opens the completion menu.
  void handle_tab(kivoui::core::ViewContext& cx);
  // Completions of the text before the caret, looked up off the UI thread; a result is applied
  // only while the editor still holds the text and selections it was made for.
  void request_completions(bool opened_while_typing, kivoui::core::ViewContext& cx);
  // The text from `replacement_start` (bytes) to the caret becomes `text`; a space follows when
  // asked for, the caret is at the end and the text does not end in a path separator.
  void accept_suggestion(const std::string& text, std::size_t replacement_start, bool append_space,
                         kivoui::core::ViewContext& cx);
  // Narrows the open completion menu to the typed word; true when the menu must close.
  bool refresh_completion_filter(kivoui::core::ViewContext& cx);
  // Whether the text and the selections allow a completion menu.
  bool keeps_completion_menu(const kivoui::core::AppContext& app) const;
  // Shift-Tab.
  void select_previous_suggestion(kivoui::core::ViewContext& cx);
  // Closes the menu, putting back the text a history search replaced when asked.
  void reset_menus(bool restore_history_text, kivoui::core::ViewContext& cx);
  // `refocus`: the editor takes the focus back.
  void close_suggestions_menu(bool refocus, kivoui::core::ViewContext& cx);
  // Ctrl-R: the session's earlier commands in a menu, narrowed by the typed text.
  void open_history_search(kivoui::core::ViewContext& cx);
  void set_suggestions_state(InputMenuState state, kivoui::core::ViewContext& cx);
  // How many completion requests started, and how many results came back (applied or dropped
  // as stale).
  std::uint64_t completion_requests() const { return completion_requests_; }
  std::uint64_t completion_results() const { return completion_results_; }

  // ---- Decorations ----
  // Colours the command's words and underlines an unknown command word. The words are described
  // off the UI thread; a text already decorated is painted again from the stored result, and a
  // result is painted only while the editor shows the text it was made for.
  void update_decorations(kivoui::core::ViewContext& cx);
  static constexpr std::chrono::milliseconds decoration_debounce{10};
  // The last result (possibly for an older text).
  const std::optional<decorations::CommandDecorations>& decorations() const { return decorations_; }
  // How many decoration tasks were started.
  std::uint64_t decoration_passes() const { return decoration_passes_; }
  // What the session offers the completion features; absent before the shell reported itself.
  std::optional<CompletionSessionContext> completion_context(const kivoui::core::AppContext& app) const;
  // The record of the session the input types into; null before it bootstrapped.
  std::shared_ptr<const model::session::Session> session_record(const kivoui::core::AppContext& app) const;

  // ---- Autosuggestion ----
  // Ghost text after the typed command, computed off the UI thread for a caret at the end.
  void update_autosuggestion(kivoui::core::ViewContext& cx);
  std::uint64_t autosuggestion_passes() const { return autosuggestion_passes_; }

  // ---- Descriptions ----
  // The description of the word at byte `position` of the text, looked up off the UI thread;
  // kept while the text stays the one it was made for.
  // Asked for by key (`from_keyboard`), the description is announced.
  void describe_at(std::uint64_t position, kivoui::core::ViewContext& cx, bool from_keyboard = false);
  const std::optional<TokenDescription>& hover_description() const { return hover_description_; }

 private:
  float editor_max_height() const;
  // Rows of prompt above the typed lines.
  float prompt_rows() const;
  void on_editor_event(const kivo::editor::view::EditorEvent& event, kivoui::core::ViewContext& cx);
  // The editor's text changed: keep its copy, tell the observer, redraw.
  void text_changed(kivoui::core::ViewContext& cx);
  void replace_text(std::string_view text, kivoui::core::ViewContext& cx);
  // The commands the shell started in the session's visible blocks, and which of them each
  // command sent from here became. Takes the model's lock.
  struct StartedCommands;
  StartedCommands started_commands() const;
  // The commands of the session's blocks, oldest first, repeats kept; those sent from here as
  // typed, and sent ones whose block has not started yet at the end.
  std::vector<std::string> block_commands() const;
  std::vector<std::string> block_commands(const StartedCommands& started) const;
  void schedule_decorations(kivoui::core::ViewContext& cx);
  // A space typed after an abbreviation of the session as the command word, or after an alias
  // with alias expansion on: its value takes the word's place. True when it did.
  bool expand_alias_after_space(kivoui::core::ViewContext& cx);
  void apply_decorations(kivoui::core::ViewContext& cx);
  // The input settings' switches for the colours and the underline of an unknown command word;
  // both on where the settings are not registered.
  struct DecorationSwitches {
    bool colours = true;
    bool underlines = true;
  };
  static DecorationSwitches decoration_switches(const kivoui::core::AppContext& app);
  // Takes every colour and underline of the decorations off the text.
  void clear_decorations(kivoui::core::ViewContext& cx);
  // What the editor holds when a completion request starts: its result applies only to it.
  struct EditorSnapshot {
    std::string text;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> selections;  // head, tail (characters)
    friend bool operator==(const EditorSnapshot&, const EditorSnapshot&) = default;
  };
  EditorSnapshot editor_snapshot(const kivoui::core::AppContext& app) const;
  // The smaller (larger) end of the newest selection, in bytes.
  std::size_t selection_start_offset(const kivoui::core::AppContext& app) const;
  std::size_t selection_end_offset(const kivoui::core::AppContext& app) const;
  // Bytes [start, end) of the text become `text`, as one edit.
  void replace_range(std::size_t start, std::size_t end, std::string_view text, kivoui::core::ViewContext& cx);
  void on_completions_ready(CompletionResults results, bool opened_while_typing, const EditorSnapshot& snapshot,
                            kivoui::core::ViewContext& cx);
  void handle_input_suggestions_event(const InputSuggestionsEvent& event, kivoui::core::ViewContext& cx);
  // The open menu follows an edit of the text, or a move of the caret.
  void menu_text_changed(kivoui::core::ViewContext& cx);
  void menu_selection_changed(kivoui::core::ViewContext& cx);
  // A key the editor handed over while a menu is open; true when the menu took it.
  bool menu_key(const kivo::editor::view::EditorEvent& event, kivoui::core::ViewContext& cx);

  struct HistoryWalk {
    std::vector<std::string> commands;  // oldest first
    std::size_t index = 0;
    std::string original;
  };

  std::string name_;
  kivoui::core::ViewHandle<EditorView> editor_;
  kivoui::core::ViewHandle<InputSuggestions> input_suggestions_;
  std::string text_;
  InputStyle style_;
  // Shared with the editor's key gate.
  std::shared_ptr<InputSession> session_ = std::make_shared<InputSession>();
  PromptSource prompt_;
  bool prompt_same_line_ = false;
  std::optional<ShellPrompt> shell_prompt_;
  TextObserver text_observer_;
  StyleObserver style_observer_;
  std::optional<HistoryWalk> history_;
  // Commands sent from here, as typed, oldest first. The shell has a command in its history from
  // the moment it is entered, so Up recalls it before its block shows it; and a block's own text
  // carries the shell's continuation prompts, which must not be run again. A command sent while
  // another runs starts in a later block, so each is tied to its block by time when asked.
  struct SentCommand {
    std::string text;
    std::chrono::system_clock::time_point at;
  };
  std::deque<SentCommand> sent_commands_;
  std::optional<std::string> pending_command_;
  // The text right after the last inserted word, and how many commands back it came from.
  std::optional<std::string> after_last_word_;
  std::size_t last_word_depth_ = 0;
  std::optional<decorations::CommandDecorations> decorations_;
  std::shared_ptr<std::atomic<bool>> decoration_abort_;
  // The session the last decoration task described words for.
  std::shared_ptr<const model::session::Session> decorated_for_;
  std::uint64_t decoration_passes_ = 0;
  kivoui::core::TimerHandle decoration_timer_;
  std::shared_ptr<PathLookups> path_lookups_ = std::make_shared<PathLookups>();
  std::shared_ptr<std::atomic<bool>> autosuggestion_abort_;
  std::uint64_t autosuggestion_passes_ = 0;
  std::optional<TokenDescription> hover_description_;
  std::shared_ptr<std::atomic<bool>> hover_abort_;
  bool editable_ = true;
  // The pane's height as its last layout found it; none before the first.
  std::optional<float> pane_height_;
  bool run_when_ready_ = false;
  InputMenuState suggestions_state_ = menu_state::Closed{};
  std::optional<kivoui::core::TaskHandle> completions_task_;
  // Set while the history menu writes its selected command into the editor: that text is no
  // new search.
  bool showing_history_selection_ = false;
  std::uint64_t completion_requests_ = 0;
  std::uint64_t completion_results_ = 0;
};

}  // namespace kivo::terminal::input
