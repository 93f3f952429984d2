// A block: one shell prompt, the command typed at it and that command's output, with what the
// shell reported about it (directory, branch, environments, exit code, times, host).
//
// Four grids: the header's prompt and command grids, the right prompt, and the output. The
// receiving grid is the command grid while the block is `BeforeExecution`, the output grid in
// every other state. States move only through apply_precmd, start_execution,
// start_as_background and finish (see `next_state_after_finish`).
//
// Threading: owned by the block list and used under the terminal model's lock. The one exception
// is the output-visible flag, an atomic the visibility timer sets from another thread; setting
// it can only make the block taller, and the timer's wake-up makes the interface re-measure.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/model/ansi/dcs_hooks.h"
#include "terminal/model/block/block_grid.h"
#include "terminal/model/block/header_grid.h"
#include "terminal/model/block/local_date_time.h"
#include "terminal/model/blocks/block_list_hooks.h"
#include "terminal/model/terminal_model_events.h"
#include "terminal/shell/shell_type.h"

namespace kivo::terminal {
class EventListener;
}

namespace kivo::terminal::model::block {

enum class BlockState : std::uint8_t {
  BeforeExecution = 0,
  Executing = 1,
  DoneWithExecution = 2,
  DoneWithNoExecution = 3,
  Background = 4,
  Static = 5,
};
std::string_view state_name(BlockState state);
// A second finish of an executed block does not keep `DoneWithExecution`.
BlockState next_state_after_finish(BlockState state);

using BlockId = std::string;
using SessionId = std::uint64_t;

struct ShellHost {
  std::string user;
  std::string hostname;
  ShellType shell_type = ShellType::Bash;
  bool operator==(const ShellHost&) const = default;
};

// Set by the PTY controller for commands it runs itself.
struct CommandOrigin {
  std::optional<std::string> text;
  bool hidden = false;
};

struct AiMetadata {
  std::string action_id;
  std::string conversation_id;
  std::string conversation_phase;
  bool hidden = false;
};

// The prompt chips as they were when the block ran; the chip entries are the prompt's own JSON.
struct PromptSnapshot {
  std::string chips_json = "[]";
  bool same_line_prompt_enabled = false;
  std::string separator;
};

struct BlockFilterSettings {
  std::string query;
  bool is_regex = false;
  bool is_case_sensitive = false;
  std::uint64_t context_lines = 0;
  bool inverted = false;
  bool enabled = false;
};

enum class BannerKind : std::uint8_t { Subshell, SshSession };

// The grids of a block as positions name them; reading order is prompt, right prompt, command,
// output. `PromptAndCommand` is the command grid (which holds the prompt too with honour-PS1).
enum class BlockGridKind : std::uint8_t { Prompt = 0, Rprompt = 1, PromptAndCommand = 2, Output = 3 };

struct BlockGridPoint {
  BlockGridKind kind = BlockGridKind::PromptAndCommand;
  grid::Point point;
};

// The vertical sections of a block, top to bottom; the two grid sections carry a line offset
// inside their grid.
struct BlockSection {
  enum class Kind : std::uint8_t {
    BlockBanner,
    PaddingTop,
    CommandPaddingTop,
    PromptAndCommandGrid,
    PaddingMiddle,
    OutputGrid,
    PaddingBottom,
    EndOfBlock,
    NotContained,
  };
  Kind kind = Kind::NotContained;
  double offset = 0;
  friend bool operator==(const BlockSection&, const BlockSection&) = default;
};

struct BlockPaddings {
  float padding_top = 0;
  float command_padding_top = 0;
  float padding_middle = 0;
  float padding_bottom = 0;
};

// What the block list hands every new block.
struct BlockOptions {
  grid::GridSize size;
  std::uint64_t max_scroll_limit = 1000;
  BlockPaddings paddings;
  // Lines of the application's own prompt, shown when honour-PS1 is off.
  float prompt_height = 1;
  BootstrapStage bootstrap_stage = BootstrapStage::PostBootstrapPrecmd;
  bool show_initialization_block = false;
  bool show_in_band_command_blocks = false;
  bool show_memory_footer = false;
  bool honor_ps1 = false;
  bool skip_secret_scan = false;
  bool excerpt_by_characters = false;
  // A debug setting: every shown block reserves the output padding and one line more.
  bool debug_extra_line = false;
  bool copy_flag = false;
};

// How the input says the command was entered, and what the AI input suggestions said about it:
// their owners' own records, which the block stores and hands on in its completion report
// without reading them.
struct InputContext {
  std::string record;
  bool operator==(const InputContext&) const = default;
};
struct SuggestionContext {
  std::string record;
  bool operator==(const SuggestionContext&) const = default;
};

// A command run by an environment-variable collection; the user may hide its block.
struct EnvVarInvocation {
  std::string id;
  bool hidden = false;
};

// How a block reports. `schedule` runs a task after a delay off the caller's thread (the
// visibility timer); left empty, a detached thread waits instead.
struct BlockEvents {
  grid::GridEventSink grid;
  std::function<void(TerminalEvent)> terminal;
  // False when the interface side has gone.
  std::function<bool()> wakeup;
  std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule;

  static BlockEvents from_listener(const EventListener& listener, grid::GridEventSink grid);
};

// Commands the in-band generator runs through the shell; their blocks are hidden by default.
bool is_in_band_generator_command(std::string_view command);

class Block {
 public:
  Block(BlockId id, std::uint64_t index, const BlockOptions& options, BlockEvents events);

  // --- identity and metadata -------------------------------------------------------------------
  const BlockId& id() const { return id_; }
  std::uint64_t index() const { return index_; }
  void set_index(std::uint64_t index) { index_ = index; }
  BlockState state() const { return state_; }
  BootstrapStage bootstrap_stage() const { return bootstrap_stage_; }
  std::int32_t exit_code() const { return exit_code_; }
  const std::optional<LocalDateTime>& start_ts() const { return start_ts_; }
  const std::optional<LocalDateTime>& completed_ts() const { return completed_ts_; }
  // A restored block keeps its saved times; starting and finishing keep a time already set.
  void set_start_ts(LocalDateTime at) { start_ts_ = at; }
  void set_completed_ts(LocalDateTime at) { completed_ts_ = at; }
  Instant created_at() const { return created_at_; }
  bool precmd_received() const { return precmd_received_; }
  bool is_in_band_command() const { return is_in_band_command_; }
  // The terminal runs this block's command itself; a later Preexec keeps the mark.
  void mark_in_band_command() { is_in_band_command_ = true; }
  bool long_running() const { return long_running_; }
  bool output_visible() const { return output_visible_->load(std::memory_order_acquire); }
  const BlockPaddings& paddings() const { return paddings_; }
  void set_paddings(BlockPaddings paddings) { paddings_ = paddings; }
  // Every grid of the block keeps at most `rows` rows of history from now on.
  void set_max_scroll_limit(std::uint64_t rows);
  // Rich content placed after a long-running block keeps it long-running.
  void latch_long_running() const { long_running_ = true; }
  bool show_memory_footer() const { return show_memory_footer_; }
  bool excerpt_by_characters() const { return excerpt_by_characters_; }

  std::optional<SessionId> session_id;
  std::optional<std::string> pwd;
  std::optional<std::string> git_branch;
  std::optional<std::string> virtual_env;
  std::optional<std::string> conda_env;
  std::optional<std::string> home_dir;
  std::optional<ShellHost> shell_host;
  std::optional<CommandOrigin> command_origin;
  std::optional<AiMetadata> ai_metadata;
  std::optional<EnvVarInvocation> env_var_invocation;
  std::optional<PromptSnapshot> prompt_snapshot;
  std::optional<InputContext> input_context;
  std::optional<SuggestionContext> suggestion_context;
  std::optional<BannerKind> banner;
  std::uint64_t skipped_prompt_linefeeds = 0;
  bool rprompt_grid_cached = false;
  bool hidden_by_view = false;
  bool output_hidden = false;
  bool received_input = false;
  bool show_initialization_block = false;
  bool show_in_band_command_blocks = false;
  bool debug_extra_line = false;
  bool copy_flag = false;

  // --- grids -----------------------------------------------------------------------------------
  HeaderGrid& header() { return header_; }
  const HeaderGrid& header() const { return header_; }
  BlockGrid& prompt_grid() { return header_.prompt_grid(); }
  const BlockGrid& prompt_grid() const { return header_.prompt_grid(); }
  BlockGrid& command_grid() { return header_.command_grid(); }
  const BlockGrid& command_grid() const { return header_.command_grid(); }
  BlockGrid& rprompt_grid() { return rprompt_grid_; }
  const BlockGrid& rprompt_grid() const { return rprompt_grid_; }
  BlockGrid& output_grid() { return output_grid_; }
  const BlockGrid& output_grid() const { return output_grid_; }
  // The command grid while `BeforeExecution`, else the output grid.
  BlockGrid& receiving_grid();
  // Where an inline image or kitty graphics command lands: the output grid once executing, the
  // right prompt while it is drawn (unless cached); none (drop it, no reply) otherwise.
  grid::GridHandler* image_grid();
  const std::optional<BlockFilterSettings>& filter() const { return filter_; }

  // --- lifecycle -------------------------------------------------------------------------------
  // Back to `BeforeExecution`, filled from the hook; replays the prompts; sends BlockStarted.
  void apply_precmd(const ansi::PrecmdValue& value);
  // Closes the header and opens the output grid: `Executing`.
  void start_execution(std::string_view command);
  // The first output of the block: timestamps, command echo drawn bold, prompt end recorded.
  void start_new_output();
  // Output that arrived while the shell sat idle at its prompt starts this block as `Background`.
  void start_as_background(std::optional<SessionId> session);
  void finish(std::int32_t exit_code);
  // The terminal is about to type a script into the program running here; its echo starts at the
  // output's end. With `keep_earlier` a mark already set stays (the script follows another).
  void mark_injected_input(bool keep_earlier);
  // Erases the output from the mark on (the echo of the typed script and what followed it),
  // unless the grid has reflowed or scrolled the mark away since.
  void drop_injected_input();
  // OSC 133 marks: the header takes the prompt's, the block the right prompt's.
  void on_prompt_marker(ansi::PromptMarker marker);
  void set_filter(BlockFilterSettings settings);
  void set_prompt_snapshot(std::optional<PromptSnapshot> snapshot) { prompt_snapshot = std::move(snapshot); }
  // Recomputes the displayed rows of the output grid for its filter; false without one.
  bool refilter_output();
  // The shell-host record, and the host flag of all four grids with it.
  void set_shell_host(std::optional<ShellHost> host);
  void set_saved_cursor(const grid::Cursor& cursor);
  void start_visibility_timer();

  // --- text --------------------------------------------------------------------------------------
  // The command from its start in the command grid (plain, secrets redacted unless asked),
  // without the shell's continuation prompts once the shell reported what it ran.
  std::string command_text(grid::GridHandler::TextOptions options = {},
                           std::optional<std::uint64_t> last_lines = std::nullopt) const;
  // The command as the shell reported it starting (Preexec): its whole text, lines continued at
  // the shell's own prompt included, without the continuation prompts. Empty before it runs.
  const std::string& shell_command() const { return shell_command_; }
  // Plain text, secrets redacted, from `start` to `end` across the grids between them in reading
  // order, joined by line feeds; with `limit`, a grid read whole gives only its last
  // `max_lines` + 1 rows. Positions in the command grid after a marked prompt end count from the
  // first row after the prompt.
  std::string text_between(BlockGridPoint start, BlockGridPoint end, bool limit, std::uint64_t max_lines) const;
  // The whole block from the start of the command grid to the end of the output.
  std::string full_text(std::uint64_t max_lines) const;
  // Secrets recorded in the command and output grids together.
  std::size_t secret_count() const;
  terminal_event::BlockCompleted completion_report() const;

  // Keys typed now go to the shell rather than the input editor: a running block (or one about
  // to run) that has taken 50 ms, or a background block still receiving output.
  bool takes_typed_bytes() const;

  // --- geometry, in lines ------------------------------------------------------------------------
  bool is_hidden() const;
  double height_in_lines() const;
  double banner_height() const;
  double padding_top_height() const;
  double prompt_height() const;
  double command_grid_height() const;
  double prompt_and_command_height() const;
  double padding_middle_height() const;
  double output_height() const;
  double output_content_lines() const;
  double footer_padding_height() const;
  // With `debug_extra_line`: the output padding again, and one line.
  double debug_padding_height() const;
  double debug_line_height() const;
  // Latches `long_running` once a running block has taken 50 ms.
  double padding_bottom_height() const;
  double command_padding_end() const;
  double command_grid_top() const;
  double output_grid_top() const;
  // The offset from the block's top of a section (plus the section's own offset inside a grid).
  // `NotContained` stops the program.
  double section_offset(BlockSection section) const;
  // The section at `y` lines below the block's top.
  BlockSection section_at_y(double y) const;

  // --- drawing ---------------------------------------------------------------------------------
  // Set by the block-list element each time it paints the block (read by memory reports).
  void mark_drawn(LocalDateTime at) const { last_drawn_ = at; }
  const std::optional<LocalDateTime>& last_drawn() const { return last_drawn_; }

 private:
  bool output_shown() const;
  bool command_empty() const;
  bool header_collapsed() const;
  bool output_has_content() const;
  // Latches `long_running` once the block has run 50 ms since its start.
  bool has_run_long() const;
  void send(TerminalEvent event) const;

  BlockId id_;
  std::uint64_t index_ = 0;
  HeaderGrid header_;
  BlockGrid rprompt_grid_;
  BlockGrid output_grid_;
  BlockEvents events_;
  BlockPaddings paddings_;
  BootstrapStage bootstrap_stage_;
  BlockState state_ = BlockState::BeforeExecution;
  std::int32_t exit_code_ = 0;
  std::optional<LocalDateTime> start_ts_;
  std::optional<LocalDateTime> completed_ts_;
  std::optional<BlockFilterSettings> filter_;
  std::shared_ptr<std::atomic<bool>> output_visible_ = std::make_shared<std::atomic<bool>>(false);
  Instant created_at_ = std::chrono::steady_clock::now();
  bool precmd_received_ = false;
  bool is_in_band_command_ = false;
  std::string shell_command_;
  bool show_memory_footer_ = false;
  bool excerpt_by_characters_ = false;
  mutable bool long_running_ = false;
  mutable std::optional<LocalDateTime> last_drawn_;
  struct InjectedInputMark {
    grid::Point at;
    std::uint64_t columns = 0;
  };
  std::optional<InjectedInputMark> injected_input_;
};

}  // namespace kivo::terminal::model::block
