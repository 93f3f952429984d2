// The blocks of one terminal session, in order, with the active block last.
//
// The list is the handler the terminal model forwards grid operations to while the alternate
// screen is not active. Inside the active block the last prompt mark picks the grids: prompt
// (and command, when the shell's own prompt is honoured) inside the prompt, right prompt inside
// the right prompt, command grid until the command runs, output grid afterwards. Output that
// arrives while a bootstrapped shell idles at a finished prompt goes to a background block placed
// before the active one. The hooks of the shell move blocks through their states and the session
// through its bootstrap stages.
//
// Threading: owned by the terminal model and used only under the model's lock. Invariant: the
// list always holds at least one block; the n-th block item of the height index belongs to the
// n-th block, and every block's index is its position.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "terminal/model/ansi/handler.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/block/block.h"
#include "terminal/model/block/block_point.h"
#include "terminal/model/block/serialized_block.h"
#include "terminal/model/blocks/early_output.h"
#include "terminal/model/blocks/heights.h"
#include "terminal/model/blocks/location.h"
#include "terminal/model/blocks/selection.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/blocks/block_list_hooks.h"

namespace kivo::terminal::model::blocks {

using block::Block;
using block::BlockState;

// A random version-4 UUID in its hyphenated form.
std::string new_block_id();

// The stage that follows `stage` at a command boundary.
BootstrapStage next_stage(BootstrapStage stage);
std::string_view stage_name(BootstrapStage stage);

// Every handler operation that changes a grid reaches at most two grids of one block.
class TargetGrids {
 public:
  void add(grid::GridHandler& grid) { grids_[count_++] = &grid; }
  grid::GridHandler* const* begin() const { return grids_.data(); }
  grid::GridHandler* const* end() const { return grids_.data() + count_; }
  std::size_t size() const { return count_; }

 private:
  std::array<grid::GridHandler*, 2> grids_{};
  std::size_t count_ = 0;
};

// The grids of `block` that receive a changing operation, in order, by its last prompt mark.
TargetGrids target_grids(Block& block);
// The one grid that answers a report request, so a request is answered at most once; null: none.
grid::GridHandler* reply_grid(Block& block);

// An AI block read from storage. The list only keeps it aside, by its place among the restored
// blocks, for the AI views to be built from.
struct RestoredAiBlock {
  std::string record;
  block::LocalDateTime time;
};
using RestoredItem = std::variant<block::SerializedBlock, RestoredAiBlock>;

class BlockList final : public ansi::GridOperations, public BlockListHooks {
 public:
  // `options` is what every new block receives; its bootstrap stage is set per block.
  BlockList(block::BlockOptions options, block::BlockEvents events);
  BlockList(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink events);
  // A list that starts with saved blocks (those both started and completed), then the
  // separator of the restored session (left to the views when AI blocks were restored), then the
  // live block.
  BlockList(std::span<const RestoredItem> restored, block::BlockOptions options, block::BlockEvents events);

  // Appends a saved block, replaying its bytes through `processor` into the list.
  void restore_block(const block::SerializedBlock& record, BootstrapStage stage, ansi::Processor& processor);
  // A shared session's scrollback after the live blocks; the last record may still be running.
  void restore_scrollback_blocks(std::span<const block::SerializedBlock> records);

  const std::vector<Block>& blocks() const { return blocks_; }
  // The time of the last restored item, shown on the restored session's separator.
  const std::optional<block::LocalDateTime>& restored_session_time() const { return restored_session_time_; }
  // Restored AI blocks keyed by the number of terminal blocks restored before them; taken whole.
  std::unordered_map<std::size_t, std::vector<RestoredAiBlock>> take_restored_ai_blocks() {
    return std::exchange(restored_ai_blocks_, {});
  }
  const Block& active_block() const { return blocks_.back(); }
  const BlockHeights& heights() const { return heights_; }
  const Block* block_by_id(std::string_view id) const;
  // Keeps the prompt a block's command ran under with that block; false when no block has the id.
  bool set_prompt_snapshot(std::string_view block_id, const std::optional<block::PromptSnapshot>& snapshot);
  void set_pending_gap_height(double lines) { pending_gap_height_ = lines; }
  std::uint64_t in_band_command_count() const { return in_band_command_count_; }
  bool has_cached_prompt_grids() const { return cached_prompt_grids_.has_value(); }
  // The cached (prompt, right prompt) copies, for the prompt area's hand-over between prompts.
  const std::optional<std::pair<block::BlockGrid, block::BlockGrid>>& cached_prompt_grids() const {
    return cached_prompt_grids_;
  }
  // When the block the cached prompt grids were copied from was made, so the view can tell a
  // cache taken from the very block it shows.
  std::optional<block::Instant> cached_prompt_source_created_at() const { return cached_prompt_source_created_at_; }
  // Typeahead: the view records what it writes for the user here (matching mode).
  EarlyOutput& early_output() { return early_output_; }
  const EarlyOutput& early_output() const { return early_output_; }
  // The view wrote the user's keys to the shell while the active block took them.
  void mark_active_block_received_input() { blocks_.back().received_input = true; }
  // The block at an index, for the view's changes to its grids (secrets shown or hidden).
  Block* block_at_mut(std::size_t index) { return index < blocks_.size() ? &blocks_[index] : nullptr; }

  // A command sent from the input: the active block's prompt grids are kept for the block that
  // follows an in-band command, and the block starts.
  void cache_prompt_and_start_active_block();
  void start_in_band_command_block();
  // IME composition text at the cursor of the running command.
  void set_marked_text(std::string text);
  void clear_marked_text();
  // The output filter of block `index`; the block's height follows its displayed rows.
  void set_block_filter(std::size_t index, block::BlockFilterSettings filter);
  // Recomputes the displayed rows of the active block's output for its filter once its grid has
  // dropped rows, while that block runs (past its first 50 ms) or takes background output.
  void refilter_active_block();
  // The view's clear command: every block but the active one goes, with the rich items and the
  // gap; the active block stands alone at position 0 and its grids reset.
  void reset_and_clear();
  // Secret scanning of every grid; switched off, finished grids keep what they found.
  void set_secret_redaction(bool on);
  void set_active_block_shell_host(block::ShellHost host) { blocks_.back().set_shell_host(std::move(host)); }
  // Whether the shell draws its own prompt, for new blocks and for the one at the prompt: the
  // shell's next prompt, drawn the new way, then matches the block that takes it.
  void set_honor_ps1(bool honor);
  // The kivoify offer's band at the top of the last block; setting it drops any other block's.
  void set_last_block_banner(block::BannerKind banner);
  // Drops every block's kivoify band.
  void clear_block_banners();
  // The terminal types a script into the shell running in the last block: a shell that takes
  // it starts its own block, and the echo of the script leaves the last block with it.
  void mark_injected_input(bool keep_earlier) { blocks_.back().mark_injected_input(keep_earlier); }
  // The newest block that carries a kivoify band.
  std::optional<std::size_t> banner_block() const;

  // --- selection -----------------------------------------------------------------------------
  // Kept in list coordinates; cleared by the changes that move rows (size, paddings, filters, a
  // full clear) and shortened when a finished block leaves it past the list's end.
  std::optional<selection::BlockListSelection>& selection() { return selection_; }
  const std::optional<selection::BlockListSelection>& selection() const { return selection_; }
  std::optional<selection::HighlightedLink>& highlighted_link() { return highlighted_link_; }
  const std::optional<selection::HighlightedLink>& highlighted_link() const { return highlighted_link_; }
  void send_selection_changed() const;
  // The views list the blocks newest first: neighbour searches and selections run the other way.
  bool reverse_order() const { return reverse_order_; }
  void set_reverse_order(bool reverse) { reverse_order_ = reverse; }

  // --- lookup ------------------------------------------------------------------------------
  // (column, offset in lines from the top of the list) of a point in a block's grid.
  std::pair<std::uint64_t, double> item_top_offset(const WithinBlock<grid::Point>& point) const;
  // The previous hidden flag; none for an unknown id.
  std::optional<bool> toggle_block_hidden(std::string_view id);
  void show_block(std::string_view id);
  // The nearest block that takes space after (before) `index`, background blocks included.
  std::optional<std::size_t> next_visible_block_index(std::size_t index) const;
  std::optional<std::size_t> previous_visible_block_index(std::size_t index) const;
  // The point just before (after) a grid in reading order, for selections that cross blocks.
  std::optional<WithinBlock<grid::Point>> previous_grid_end(std::size_t index, BlockGridKind grid, std::uint64_t column,
                                                            bool reverse) const;
  std::optional<WithinBlock<grid::Point>> next_grid_start(std::size_t index, BlockGridKind grid, std::uint64_t column,
                                                          bool reverse) const;

  // --- rich items between blocks -----------------------------------------------------------
  // Inserts `item` just before block `block_index` (finishing the previous background block
  // first); returns its tree index.
  std::uint64_t insert_rich_content_at(std::size_t block_index, BlockHeightItem item);
  // A rich content view before or after the active block by the 50 ms rule; stored under
  // {kRichContentKind, view_id}.
  void insert_rich_content_block(std::uint8_t flag, std::uint64_t view_id, double height_lines,
                                 bool after_long_running);
  // An inline banner after the active block once that has run 50 ms (or still takes background
  // output), else before it.
  void insert_inline_banner(std::uint64_t id);
  void remove_rich_item(RichItemKey key);
  // The last rich content item of some height and the number of blocks before it.
  std::optional<std::pair<std::size_t, height_item::RichContent>> last_rich_item(bool stop_at_block,
                                                                                std::size_t limit) const {
    return heights_.last_rich_item(stop_at_block, limit);
  }
  // Whether the last rich item is an AI block whose view reports the status 2; `view_status`
  // gives the status of the AI block view registered for an item's id, none without one.
  bool last_rich_item_ai_status(const std::function<std::optional<std::uint8_t>(std::uint64_t)>& view_status) const;

  // Width-independent positions, as shared-session peers exchange them: none for an unknown
  // block, a missing prompt grid, a line beyond the grid or one the filter hides.
  std::optional<WithinBlock<grid::Point>> block_point_to_within_block(const block::BlockPoint& point) const;
  std::optional<block::BlockPoint> within_block_to_block_point(const WithinBlock<grid::Point>& point) const;

  // --- list-wide changes, each re-measuring every block --------------------------------------
  // The active block's grids (every block's with `all_blocks`) take the new size; a gap height
  // (the view's new visible height) resizes the gap, which still gives way to what it gave way to.
  // Without `reflow` rows keep their breaks (a shared-session viewer follows the sharer's layout).
  void resize(grid::GridSize size, bool all_blocks, std::optional<double> gap_height, bool reflow = true);
  // The four block paddings in lines, for every block; the selection goes.
  void set_block_padding(block::BlockPaddings paddings);
  // Every shown block reserves the output padding and one line more (a debug setting).
  void set_debug_extra_line(bool on);
  void set_show_bootstrap_blocks(bool show);
  void set_show_in_band_command_blocks(bool show);
  // The rows of history a grid keeps, for the active block and every block started from now on;
  // a lower limit drops the active block's oldest rows. Finished blocks stay as they are.
  void set_max_grid_rows(std::uint64_t rows);
  std::uint64_t max_grid_rows() const { return options_.max_scroll_limit; }
  // Measures the active block again: its output counts once the block has run a moment (a
  // timer's wake-up), and output that all came before then left it measured without it.
  void refresh_active_block_height() { update_block_height(blocks_.size() - 1); }
  void toggle_hidden_for_ai_action(std::string_view action_id);
  void toggle_hidden_for_env_var_invocation(std::string_view invocation_id);
  // A rich content view's new height, in pixels of the grid's cells.
  void set_rich_item_height(std::uint64_t view_id, float pixels);

  // --- Grid operations ---------------------------------------------------------------------
  // Forwarded to the active block's receiving grids; hooks inside replayed bytes (saved blocks)
  // drive the list directly.
  KIVO_GRID_OPERATIONS(KIVO_DECLARE_OPERATION_OVERRIDE)
  void after_bytes_processed(std::string_view bytes) override;
  std::size_t visible_cells() override { return receiving_grid().visible_cells(); }
  std::size_t visible_columns() override { return receiving_grid().visible_columns(); }

  // --- BlockListHooks ----------------------------------------------------------------------
  CommandType command_finished(const ansi::CommandFinishedValue& value) override;
  void precmd(const ansi::PrecmdValue& value) override;
  void preexec(const ansi::PreexecValue& value) override;
  void clear_gap() override;
  void input_buffer(const ansi::InputBufferValue& value) override;
  BootstrapStage bootstrap_stage() const override { return stage_; }
  void set_bootstrap_stage(BootstrapStage stage) override { stage_ = stage; }
  void start_new_shell_block() override;
  std::string active_block_command() const override { return blocks_.back().command_text(); }
  void resize(grid::GridSize size) override;
  void resize_without_reflow(grid::GridSize size) override;
  grid::GridHandler& receiving_grid() override { return blocks_.back().receiving_grid().grid(); }
  grid::GridHandler* image_grid() override { return blocks_.back().image_grid(); }
  std::optional<std::string> active_block_pwd() const override { return blocks_.back().pwd; }
  void for_each_image_grid(const std::function<void(grid::GridHandler&)>& visit) override;
  const Block* block_at(std::size_t index) const override {
    return index < blocks_.size() ? &blocks_[index] : nullptr;
  }
  void reveal_secrets_from(std::size_t first_block) override;
  // Finds the secrets in every grid of block `index` (output printed while scanning was off
  // included), so that text read from it afterwards masks them; nothing past the end.
  void scan_block_secrets(std::size_t index);
  void start_active_block_execution() override { cache_prompt_and_start_active_block(); }
  const Block* active_block_if_any() const override { return blocks_.empty() ? nullptr : &blocks_.back(); }
  bool in_band_commands_pending() const override { return in_band_command_count_ > 0; }
  std::vector<std::string> restored_block_commands() const override;
  // Old bash reports its input buffer unreliably: its reports are not typeahead.
  void set_old_bash(bool old) override { old_bash_ = old; }
  void set_typeahead_mode(bool input_matching) override {
    early_output_.set_mode(input_matching ? TypeaheadMode::InputMatching : TypeaheadMode::ShellReported);
  }

 private:
  // The shell is bootstrapped, has printed its whole prompt and runs no command: what it prints
  // now comes from background jobs and belongs in a background block before the active one.
  bool routes_to_background() const;
  // Runs `operation(block)` on the block an operation belongs to: the active block, or on the
  // background route the pending, the open or a new background block.
  template <class Operation>
  void apply(Operation&& operation);
  template <class Operation>
  void apply_to_background_block(Operation&& operation);
  template <class Operation>
  void for_each_target(Operation&& operation);
  template <class Operation>
  void reply(Operation&& operation);
  // A background block that has started goes into the list before the active block; one that
  // has not waits in the pending slot.
  void store_background_block(Block block);
  Block* open_background_block();
  Block new_block(std::string id, BootstrapStage stage, std::uint64_t index) const;
  Block new_background_block() const;
  void append_block(std::string id, BootstrapStage stage, const ansi::PrecmdValue* precmd);
  void finish_previous_background_block();
  // The shell drew its prompt, or its line editor started reading the first line at this
  // prompt, while the block waits for a command: idle output before this point is not the
  // echo of what is typed here (it may be the terminal's own echo of keys typed too early, or a
  // background job's output), so the open background block closes and the echo that follows
  // gets a block of its own, the one a command repair takes. Continuation lines of a command
  // start the line editor again; they belong to the same echo.
  void on_idle_prompt_start();
  void on_line_editor_start();
  void close_background_block_at_prompt();
  void start_active_block_before_bootstrap();
  void cache_prompt_grids();
  // The background side of a carriage return or line feed: consumed as typeahead echo, else
  // applied to a background block without starting it.
  void background_carriage_return();
  void background_linefeed();
  // Typed-ahead text whose echo ended in a matched line feed becomes the active command.
  void hand_over_typeahead();
  void check_ssh_control_master_error();
  // A command that starts while its header never received anything: the text a background
  // block caught at the prompt was its echo, so it moves into the command grid.
  void repair_command_from_background_block();
  void update_block_height(std::size_t index);
  // The finished block's report; `delay` from its CommandFinished to the next Precmd, when measured.
  void send_after_block_completed(const Block& block, std::optional<std::chrono::nanoseconds> delay = std::nullopt) const;
  // A selection that now reaches past the list's end ends at its last line; one wholly past it
  // goes, without an event.
  void clamp_selection();
  // The running block that may take marked text: executing (or before execution) and past its
  // first 50 ms.
  Block* block_taking_marked_text(bool& executing);
  // A block counts as really running 50 ms after it started (for an executing block without a
  // start of its own, after its output began).
  static bool past_fifty_ms(const Block& block);
  void wake_up() const;
  // Rebuilds the height index, applying `change` to each block before measuring it.
  void rebuild_heights(const std::function<void(Block&)>& change,
                       std::optional<std::pair<std::uint64_t, double>> rich_height = std::nullopt);

  block::BlockOptions options_;
  block::BlockEvents events_;
  std::vector<Block> blocks_;
  std::unordered_map<std::string, std::size_t> block_index_by_id_;
  BlockHeights heights_;
  // A background block an operation on the background route made before anything printed.
  std::optional<Block> pending_background_;
  EarlyOutput early_output_;
  // Copies of the active block's prompt and right-prompt grids, for the block after an in-band
  // command.
  std::optional<std::pair<block::BlockGrid, block::BlockGrid>> cached_prompt_grids_;
  std::optional<block::Instant> cached_prompt_source_created_at_;
  std::optional<double> pending_gap_height_;
  std::optional<block::LocalDateTime> restored_session_time_;
  std::unordered_map<std::size_t, std::vector<RestoredAiBlock>> restored_ai_blocks_;
  std::optional<selection::BlockListSelection> selection_;
  std::optional<selection::HighlightedLink> highlighted_link_;
  bool reverse_order_ = false;
  std::optional<ansi::PrecmdValue> last_prompt_precmd_;
  std::optional<std::chrono::system_clock::time_point> last_command_finished_at_;
  std::uint64_t in_band_command_count_ = 0;
  BootstrapStage stage_ = BootstrapStage::KivoInput;
  bool old_bash_ = false;
  // The line editor has started reading at the active block's prompt.
  bool line_editor_started_ = false;
  // The height last written to the index for the active block.
  double active_height_ = 0;
  // The output lines the active block held when it cleared the screen while running.
  std::optional<std::uint64_t> output_lines_at_clear_;
};

}  // namespace kivo::terminal::model::blocks
