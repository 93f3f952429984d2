/*
 * Carries one shell prompt, its command and the command's output through their life, feeding the
 * block's grids and reporting each stage as an event. A block is filled by apply_precmd, opened by
 * start_new_output, moved to its output grid by start_execution or start_as_background, and closed
 * by finish, which sends the completion report. The state picks the grid that receives text and
 * the delay of the visibility timer, so it is set before the steps that read it. The command text
 * comes from the command grid and is checked against what the shell said it ran, to take
 * continuation prompts out. The timer runs on another thread and shares one atomic flag with the
 * block.
 */
#include "terminal/model/block/block.h"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "log.h"
#include "terminal/event_listener.h"

namespace kivo::terminal::model::block {

namespace {

auto block_log() { return kivo::log::get("kivo::terminal::model::block"); }

// Each prefix ends in a space, so the bare name with no argument after it does not match.
constexpr std::string_view kGeneratorPrefixes[] = {"Kivo-Run-GeneratorCommand ", "kivo_run_generator_command "};

// Commands the completion report names so the interface can treat them as trivial.
constexpr std::array<std::string_view, 4> kTrivialCommands = {"", "pwd", "whoami", "cd"};

// The wait before a new block's output area appears: long enough that a command which prints
// nothing and finishes at once never flashes an empty output area.
constexpr std::chrono::milliseconds kVisibleAfter{50};
constexpr std::chrono::milliseconds kBackgroundVisibleAfter{100};

// Nothing joins or cancels the thread, so the task must own what it touches: the block that asked
// for it may be gone when the delay ends.
void schedule_on_thread(std::chrono::milliseconds delay, std::function<void()> task) {
  std::thread([delay, task = std::move(task)] {
    std::this_thread::sleep_for(delay);
    task();
  }).detach();
}

// Splits at line feeds and keeps empty lines: "a\n" gives "a" and "", and an empty text gives one
// empty line, so the result is never empty. The views point into `text`, which must outlive them.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// What a continued line shows before the line the shell ran, when it ends with that line.
std::optional<std::string_view> continuation_prompt(std::string_view shown, std::string_view ran) {
  // Blanks at the end of the shell's line are dropped because the grid's text may lack them. For
  // "quote> b" shown and "b  " ran, the expected ending is "b" and the result is "quote> ". An
  // empty line matches any ending, so all that is shown counts as prompt.
  const std::string_view expected = trim_end(ran);
  if (!shown.ends_with(expected)) return std::nullopt;
  return shown.substr(0, shown.size() - expected.size());
}

// Takes the continuation prompts out of the command grid's continued lines, so that the header
// shows the command as the shell ran it. Runs before the command grid is finished.
void drop_continuation_prompts(HeaderGrid& header, std::string_view command) {
  // Without a known command start the rows cannot be tied to the command's lines, and a command of
  // one line has no continuation prompt to remove.
  const auto* start = std::get_if<command_start::At>(&header.command_start());
  const std::uint64_t rows = header.command_grid().content_lines();
  if (command.find('\n') == std::string_view::npos || !start || rows == 0) return;
  grid::GridHandler& grid = header.command_grid().grid();
  // The first row of each line the grid shows; the command's first line holds no such prompt.
  std::vector<std::uint64_t> line_rows{start->point.row};
  for (std::uint64_t r = start->point.row + 1; r < rows; ++r) {
    // A row begins a new line only when the row above does not wrap into it. With the start on row
    // 3 and row 3 wrapping into row 4, the lines begin at 3 and 5.
    if (!grid.row_wraps(r - 1)) line_rows.push_back(r);
  }
  const std::vector<std::string_view> ran = lines_of(command);
  // Lines are paired by position, so with differing counts a row could be compared with the wrong
  // line; the grid is then left as it is.
  if (line_rows.size() != ran.size()) return;
  const std::uint64_t history = grid.history_size();
  // The edits below move the cursor, so its place is kept here and put back after the loop.
  const grid::ScreenPoint cursor = grid.cursor().point;
  for (std::size_t i = 1; i < ran.size(); ++i) {
    const std::uint64_t r = line_rows[i];
    // Only a line on one screen row is edited: cutting a wrapped one would leave a gap in it.
    if (r < history || grid.row_wraps(r)) continue;
    // Read without redaction, since a masked secret would stop the row from ending with the line
    // the shell ran.
    const std::string shown = grid.text_in_rows({r, 0}, {r, grid.columns() - 1}, {.obfuscate_secrets = false});
    const auto prompt = continuation_prompt(shown, ran[i]);
    // A prompt of plain ASCII takes one cell per byte.
    if (!prompt || prompt->empty() || !std::ranges::all_of(*prompt, [](char c) { return c >= 0x20 && c < 0x7f; })) {
      continue;
    }
    // Rows here count from the oldest history row, while the cursor takes rows of the visible
    // screen: with 100 rows of history, row 103 is visible row 3. The check above has skipped rows
    // in history, so the subtraction cannot wrap round.
    grid.goto_point(ansi::VisibleRow{r - history}, ansi::Column{0});
    grid.delete_chars(prompt->size());
  }
  grid.goto_point(ansi::VisibleRow{cursor.line}, ansi::Column{cursor.col});
}

}  // namespace

std::string_view state_name(BlockState state) {
  switch (state) {
    case BlockState::BeforeExecution: return "BeforeExecution";
    case BlockState::Executing: return "Executing";
    case BlockState::DoneWithExecution: return "DoneWithExecution";
    case BlockState::DoneWithNoExecution: return "DoneWithNoExecution";
    case BlockState::Background: return "Background";
    case BlockState::Static: return "Static";
  }
  return "BeforeExecution";
}

// Finishing a block that never ran gives `DoneWithNoExecution`. Background and static blocks keep
// their state, which completion_report relies on to tell them apart after the finish.
BlockState next_state_after_finish(BlockState state) {
  switch (state) {
    case BlockState::BeforeExecution:
    case BlockState::DoneWithExecution:
    case BlockState::DoneWithNoExecution: return BlockState::DoneWithNoExecution;
    case BlockState::Executing: return BlockState::DoneWithExecution;
    case BlockState::Background:
    case BlockState::Static: return state;
  }
  return state;
}

bool is_in_band_generator_command(std::string_view command) {
  for (std::string_view prefix : kGeneratorPrefixes) {
    if (command.starts_with(prefix)) return true;
  }
  return false;
}

// Both callbacks hold their own copy of the listener, so they do not depend on the caller's
// reference. `schedule` stays empty, which makes the visibility timer use a detached thread.
BlockEvents BlockEvents::from_listener(const EventListener& listener, grid::GridEventSink grid) {
  return BlockEvents{
      .grid = std::move(grid),
      .terminal = [listener](TerminalEvent event) { listener.send_event(std::move(event)); },
      .wakeup = [listener] { return listener.send_wakeup(); },
      .schedule = {},
  };
}

// Members are initialised in the order the class declares them, not the order written here. The
// three grid members are declared before `events_`, so they copy the grid sink before `events` is
// moved from; declaring `events_` earlier would hand them an emptied sink.
Block::Block(BlockId id, std::uint64_t index, const BlockOptions& options, BlockEvents events)
    : show_initialization_block(options.show_initialization_block),
      show_in_band_command_blocks(options.show_in_band_command_blocks),
      debug_extra_line(options.debug_extra_line),
      copy_flag(options.copy_flag),
      id_(std::move(id)),
      index_(index),
      header_(options.size, options.max_scroll_limit, events.grid,
              [terminal = events.terminal] {
                // The callback captures a copy of the sink rather than the block, so it does not
                // depend on the block's address.
                if (terminal) terminal(terminal_event::HonorPS1OutOfSync{});
              },
              options.skip_secret_scan, options.honor_ps1,
              options.bootstrap_stage != BootstrapStage::PostBootstrapPrecmd, options.prompt_height),
      rprompt_grid_(options.size, options.max_scroll_limit, events.grid, options.skip_secret_scan, true),
      output_grid_(options.size, options.max_scroll_limit, events.grid, options.skip_secret_scan,
                   options.bootstrap_stage != BootstrapStage::PostBootstrapPrecmd),
      events_(std::move(events)),
      paddings_(options.paddings),
      bootstrap_stage_(options.bootstrap_stage),
      show_memory_footer_(options.show_memory_footer),
      excerpt_by_characters_(options.excerpt_by_characters) {}

BlockGrid& Block::receiving_grid() {
  return state_ == BlockState::BeforeExecution ? header_.command_grid() : output_grid_;
}

grid::GridHandler* Block::image_grid() {
  // The last prompt marker is asked before the state: while the left prompt is open there is no
  // target, even if the block is already executing.
  switch (header_.last_prompt_marker()) {
    case ansi::PromptMarker::PromptEnd:
      return state_ == BlockState::BeforeExecution ? nullptr : &output_grid_.grid();
    case ansi::PromptMarker::RPromptStart:
      return rprompt_grid_cached ? nullptr : &rprompt_grid_.grid();
    case ansi::PromptMarker::PromptStart:
      return nullptr;
  }
  return nullptr;
}

void Block::send(TerminalEvent event) const {
  if (events_.terminal) events_.terminal(std::move(event));
}

// The fields are plain assignments, so a later hook replaces what an earlier one set. BlockStarted
// goes last because it carries the session and directory assigned here.
void Block::apply_precmd(const ansi::PrecmdValue& value) {
  header_.apply_precmd_prompt(value);
  state_ = BlockState::BeforeExecution;
  pwd = value.pwd;
  git_branch = value.git_branch;
  virtual_env = value.virtual_env;
  conda_env = value.conda_env;
  session_id = value.session_id;
  if (value.rprompt && !value.rprompt->empty()) {
    // The cached flag skips one replay and is then cleared, so the next hook draws its right
    // prompt again. A value that does not decode as hex leaves the grid untouched.
    if (rprompt_grid_cached) {
      rprompt_grid_cached = false;
    } else if (const std::optional<std::string> bytes = decode_hex(*value.rprompt)) {
      rprompt_grid_.start();
      process_grid_bytes(rprompt_grid_.grid(), *bytes);
      rprompt_grid_.finish();
    }
  }
  precmd_received_ = true;
  send(terminal_event::BlockStarted{
      .session_id = session_id,
      .working_directory = pwd,
      .block_index = index_,
      .done_bootstrapping = bootstrap_stage_ == BootstrapStage::PostBootstrapPrecmd,
  });
}

void Block::start_new_output() {
  // A time already set, such as that of a restored block, is kept here; start_execution later
  // replaces it.
  if (!start_ts_) start_ts_ = LocalDateTime::now();
  if (bootstrap_stage_ == BootstrapStage::ScriptExecution) send(terminal_event::VisibleBootstrapBlock{});
  header_.set_started();
  header_.set_start_instant(std::chrono::steady_clock::now());
  if (!command_grid().started()) command_grid().start();
  // The command echo is drawn bold.
  command_grid().grid().terminal_attribute(ansi::Attr{.kind = ansi::Attr::Kind::Bold});
  // A prompt end already recorded is kept; the command start is marked here only when nothing has
  // settled it.
  if (std::holds_alternative<prompt_end::Undetermined>(header_.prompt_end())) header_.mark_command_start();
  start_visibility_timer();
}

// Does the opening steps of start_new_output, then closes the prompt and command grids at once, so
// that what arrives next lands in the output grid.
void Block::start_as_background(std::optional<SessionId> session) {
  if (!start_ts_) start_ts_ = LocalDateTime::now();
  session_id = session;
  header_.set_started();
  header_.set_start_instant(std::chrono::steady_clock::now());
  if (!command_grid().started()) command_grid().start();
  command_grid().grid().terminal_attribute(ansi::Attr{.kind = ansi::Attr::Kind::Bold});
  if (std::holds_alternative<prompt_end::Undetermined>(header_.prompt_end())) header_.mark_command_start();
  prompt_grid().finish();
  command_grid().finish();
  // As a grid made with reset_done: the shell's reset-grid request no longer applies.
  for (BlockGrid* g : {&prompt_grid(), &command_grid(), &output_grid_}) g->grid().set_reset_grid_state(2);
  output_grid_.start();
  // Set before the timer starts, because the timer picks its delay from the state: 100 ms here
  // rather than 50.
  state_ = BlockState::Background;
  start_visibility_timer();
}

void Block::start_execution(std::string_view command) {
  // The header may have been started earlier by the first echo; the check keeps the opening steps
  // from running twice. They must come before the command grid is finished below.
  if (!header_.started() && state_ == BlockState::BeforeExecution) start_new_output();
  // The command runs from here: the time spent typing it, and a header started early (from the
  // input, or from a background block's echo), do not count.
  start_ts_ = LocalDateTime::now();
  // Stored before the event below is built, since command_text compares the grid with this text to
  // remove continuation prompts.
  shell_command_ = command;
  prompt_grid().finish();
  drop_continuation_prompts(header_, shell_command_);
  command_grid().finish();
  // An earlier mark_in_band_command holds even when the text has none of the known prefixes.
  const bool in_band = is_in_band_command_ || is_in_band_generator_command(command);
  if (bootstrap_stage_ == BootstrapStage::PostBootstrapPrecmd) {
    send(terminal_event::BlockExecutionStarted{
        .block_id = id_,
        .command = command_text(grid::GridHandler::TextOptions{.obfuscate_secrets = false}),
        .in_band = in_band,
    });
  }
  skipped_prompt_linefeeds = 0;
  output_grid_.start();
  state_ = BlockState::Executing;
  is_in_band_command_ = in_band;
  // start_new_output may have begun a timer already, so two can run for one block; both store the
  // same value.
  start_visibility_timer();
}

void Block::start_visibility_timer() {
  const auto delay = state_ == BlockState::Background ? kBackgroundVisibleAfter : kVisibleAfter;
  // Captures the shared flag and a copy of the wake-up, not `this`, so the task stays valid if the
  // block is destroyed during the wait.
  auto task = [flag = output_visible_, wakeup = events_.wakeup] {
    // The release store pairs with the acquire load in output_visible(). It comes before the
    // wake-up so that the interface, once woken, finds the flag set.
    flag->store(true, std::memory_order_release);
    if (wakeup && !wakeup()) {
      kivo::log::get("kivo::terminal::event_listener")->warn("Failed to send Wakeup event: {}", "receiver gone");
    }
  };
  if (events_.schedule) {
    events_.schedule(delay, std::move(task));
  } else {
    schedule_on_thread(delay, std::move(task));
  }
}

// A second call keeps the first completion time but replaces the exit code and sends another
// report.
void Block::finish(std::int32_t exit_code) {
  header_.finish(bootstrap_stage_);
  rprompt_grid_.finish();
  // A program can leave the cursor above its last written text. The move has to come before the
  // grid is finished, and a grid already finished is left alone.
  if (!output_grid_.finished()) output_grid_.grid().move_cursor_past_written_text();
  output_grid_.finish();
  exit_code_ = exit_code;
  if (!completed_ts_) completed_ts_ = LocalDateTime::now();
  // The exit code, time and state are settled before completion_report reads the block.
  state_ = next_state_after_finish(state_);
  block_log()->info("Block finished with new state {}", state_name(state_));
  banner.reset();
  send(completion_report());
}

void Block::mark_injected_input(bool keep_earlier) {
  if ((keep_earlier && injected_input_) || output_grid_.finished()) return;
  // The width is kept with the point, because a point is only meaningful while the grid has the
  // same number of columns.
  injected_input_ = InjectedInputMark{output_grid_.end_point(), output_grid_.grid().columns()};
}

void Block::drop_injected_input() {
  // Taking the mark out first makes it good for one use: a second call finds none and erases
  // nothing.
  const std::optional<InjectedInputMark> mark = std::exchange(injected_input_, std::nullopt);
  if (!mark || output_grid_.finished()) return;
  grid::GridHandler& grid = output_grid_.grid();
  const std::uint64_t history = grid.history_size();
  // The mark must still be on the screen. With 100 rows of history and 24 visible rows, a mark at
  // row 120 is visible row 20; once history reaches 121 it has scrolled away and nothing is
  // erased. Testing `row < history` first keeps the unsigned subtraction from wrapping round.
  if (grid.columns() != mark->columns || mark->at.row < history || mark->at.row - history >= grid.visible_rows()) return;
  // The clearing starts from the cursor, so it is moved to the mark first.
  grid.goto_point(ansi::VisibleRow{mark->at.row - history}, ansi::Column{mark->at.col});
  grid.clear_screen(ansi::ClearMode::Below);
}

terminal_event::BlockCompleted Block::completion_report() const {
  terminal_event::BlockCompleted report{
      .block_id = id_,
      .block_index = index_,
      .command = command_text(),
      .exit_code = exit_code_,
      .total_rows = command_grid().content_lines() + output_grid_.content_lines(),
      .redacted_secrets = secret_count(),
      .trivial_command = std::nullopt,
  };
  if (bootstrap_stage_ == BootstrapStage::PostBootstrapPrecmd && state_ != BlockState::Background &&
      state_ != BlockState::Static) {
    std::string last_rows = command_text({}, 2);
    // The whole text must match: "cd" is named but "cd /tmp" is not, and an empty command is named
    // as "".
    if (std::ranges::find(kTrivialCommands, last_rows) != kTrivialCommands.end()) {
      report.trivial_command = std::move(last_rows);
    }
  }
  return report;
}

std::size_t Block::secret_count() const {
  return command_grid().grid().secret_index().size() + output_grid_.grid().secret_index().size();
}

// Works on two readings of the same lines: an unredacted one to find where each prompt ends, and
// the requested one, which is what the caller gets.
std::string Block::command_text(grid::GridHandler::TextOptions options, std::optional<std::uint64_t> last_lines) const {
  std::string text = header_.command_text(options, last_lines);
  if (shell_command_.find('\n') == std::string::npos || options.styled) return text;
  // A continued line the grid could not edit (wrapped, or gone into history) still shows the
  // shell's continuation prompt ("> ", "quote> "); the command is what the shell ran. A grid
  // line that ends with the shell's line loses what stands before it, from the last line up
  // (`last_lines` reads only the last rows).
  const grid::GridHandler::TextOptions unredacted{.obfuscate_secrets = false, .all_rows = options.all_rows};
  const std::string plain =
      options.obfuscate_secrets || options.force_obfuscate ? header_.command_text(unredacted, last_lines) : text;
  const std::vector<std::string_view> ran = lines_of(shell_command_);
  const std::vector<std::string_view> shown = lines_of(plain);
  const std::vector<std::string_view> wanted = lines_of(text);
  // Lines pair up only when the counts agree. With `last_lines` the grid may show fewer lines than
  // the shell ran, but never more; otherwise the text is returned as the grid gave it.
  if (shown.size() != wanted.size() || shown.size() > ran.size() || (!last_lines && shown.size() != ran.size())) {
    return text;
  }
  std::string out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const std::size_t r = ran.size() - shown.size() + i;
    std::string_view line = wanted[i];
    const auto prompt = r > 0 ? continuation_prompt(shown[i], ran[r]) : std::nullopt;
    // The prompt was measured on the unredacted line, so it is cut only if the requested line
    // begins with the same text. A line the grid already edited gives an empty prompt and loses
    // nothing.
    if (prompt && line.starts_with(*prompt)) line.remove_prefix(prompt->size());
    if (i > 0) out += '\n';
    out += line;
  }
  return out;
}

// The last marker seen tells which prompt an end marker closes, since the end marker itself does
// not say.
void Block::on_prompt_marker(ansi::PromptMarker marker) {
  using ansi::PromptMarker;
  switch (marker) {
    case PromptMarker::PromptEnd:
      switch (header_.last_prompt_marker()) {
        case PromptMarker::PromptEnd:
          block_log()->debug("Received end prompt marker without a matching start marker");
          // Returning here leaves a repeated end marker without effect: no grid is closed and no
          // PromptUpdated is sent.
          return;
        case PromptMarker::PromptStart:
          header_.prompt_marker(PromptMarker::PromptEnd);
          break;
        case PromptMarker::RPromptStart:
          // A cached right prompt was not restarted by its start marker, so there is nothing to
          // finish; the flag is used up instead.
          if (rprompt_grid_cached) {
            rprompt_grid_cached = false;
          } else {
            block_log()->debug("Received end prompt marker for right prompt");
            rprompt_grid_.finish();
          }
          break;
      }
      header_.set_last_prompt_marker(PromptMarker::PromptEnd);
      send(terminal_event::PromptUpdated{});
      return;
    case PromptMarker::PromptStart:
      header_.prompt_marker(PromptMarker::PromptStart);
      if (!header_.skip_prompt_grid()) rprompt_grid_.grid().clear_for_prompt();
      header_.set_last_prompt_marker(PromptMarker::PromptStart);
      return;
    case PromptMarker::RPromptStart:
      if (!rprompt_grid_cached) {
        block_log()->debug("Received start prompt marker for right prompt");
        rprompt_grid_.grid().clear_for_prompt();
        rprompt_grid_.start();
      }
      header_.set_last_prompt_marker(PromptMarker::RPromptStart);
      return;
  }
}

void Block::set_max_scroll_limit(std::uint64_t rows) {
  header_.prompt_grid().grid().set_max_scroll_limit(rows);
  header_.command_grid().grid().set_max_scroll_limit(rows);
  rprompt_grid_.grid().set_max_scroll_limit(rows);
  output_grid_.grid().set_max_scroll_limit(rows);
}

void Block::set_filter(BlockFilterSettings settings) {
  if (settings.enabled) {
    RE2::Options re_options;
    re_options.set_case_sensitive(settings.is_case_sensitive);
    // A bad pattern is logged by this method, so RE2's own logging is turned off.
    re_options.set_log_errors(false);
    // A plain query is escaped so that it matches literally: "a.b" becomes "a\.b" and does not
    // match "axb".
    const std::string pattern = settings.is_regex ? settings.query : RE2::QuoteMeta(settings.query);
    auto compiled = std::make_shared<const RE2>(pattern, re_options);
    if (!compiled->ok()) {
      block_log()->warn("Error constructing Block Filter DFAs: {}", compiled->error());
    } else {
      output_grid_.grid().set_filter(std::move(compiled), settings.context_lines, settings.inverted);
    }
  } else {
    filter_.reset();
    output_grid_.grid().clear_filter();
  }
  // The settings are stored even when disabled, so a value in filter() does not by itself mean the
  // grid is filtering; refilter_output asks the grid.
  filter_ = std::move(settings);
}

bool Block::refilter_output() {
  grid::GridHandler& output = output_grid_.grid();
  if (!output.filter()) return false;
  // Setting the same pattern again recomputes every displayed row from the start.
  auto pattern = output.filter()->pattern;
  // Read out before set_filter is called, as that call replaces the filter these values come from.
  const std::uint64_t context_lines = output.filter()->context_lines;
  const bool inverted = output.filter()->inverted;
  output.set_filter(std::move(pattern), context_lines, inverted);
  return true;
}

// Passing no host also clears the flag on the grids, so the record and the flags stay in step.
void Block::set_shell_host(std::optional<ShellHost> host) {
  // Every shell kind counts: zsh is kind 0, so the host's presence, not a non-zero kind, sets it.
  const bool known = host.has_value();
  shell_host = std::move(host);
  for (BlockGrid* grid : {&prompt_grid(), &command_grid(), &rprompt_grid_, &output_grid_}) grid->set_has_shell_host(known);
}

// The state at the time of the call decides which grid gets the cursor, so any state change must
// come first.
void Block::set_saved_cursor(const grid::Cursor& cursor) { receiving_grid().grid().set_saved_cursor(cursor); }

}  // namespace kivo::terminal::model::block
