/*
 * Keeps a session's blocks in a vector, with a map from id to position and a height index beside
 * it, and moves them along as the shell's hooks arrive. preexec starts the last block,
 * command_finished closes it and appends the next, and precmd then gives that one its prompt and
 * reports the finished one. Output of background jobs goes into blocks inserted before the last,
 * found again by their state. An insertion or removal must change the vector, the map, the blocks'
 * own indices and the height index together. References into the vector do not outlive such a
 * change.
 */
#include "terminal/model/blocks/block_list.h"

#include <random>

#include <fmt/format.h>

#include "fatal.h"
#include "log.h"
#include "terminal/model/blocks/completion_summary.h"

namespace kivo::terminal::model::blocks {
namespace {

auto logger() { return log::get("kivo::terminal::model::blocks"); }

// A block counts as hidden below this height.
constexpr double kHiddenHeight = 0x1p-52;
// past_fifty_ms compares with a strict less-than, so a block started exactly 50 ms ago already
// counts as running.
constexpr std::chrono::milliseconds kRunningAfter{50};

}  // namespace

// Each thread seeds its own generator once, so calls need no lock. The literal 4 is the version
// digit. The variant comes from masking the top 16 bits of `b` to 14 and setting the highest:
// 0xFFFF becomes 0x3FFF, then 0xBFFF, so that group starts with 8, 9, a or b.
std::string new_block_id() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t a = random();
  const std::uint64_t b = random();
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xFFFF, a & 0xFFF,
                     0x8000 | ((b >> 48) & 0x3FFF), b & 0xFFFFFFFFFFFFull);
}

std::string_view stage_name(BootstrapStage stage) {
  switch (stage) {
    case BootstrapStage::RestoreBlocks: return "RestoreBlocks";
    case BootstrapStage::KivoInput: return "KivoInput";
    case BootstrapStage::ScriptExecution: return "ScriptExecution";
    case BootstrapStage::Bootstrapped: return "Bootstrapped";
    case BootstrapStage::PostBootstrapPrecmd: return "PostBootstrapPrecmd";
  }
  // Reached only by a value outside the enumerators; with no default label above, the compiler can
  // still warn when a new stage is left out of the switch.
  return "KivoInput";
}

BootstrapStage next_stage(BootstrapStage stage) {
  auto bootstrap_log = [] { return log::get("kivo::terminal::model::bootstrap"); };
  switch (stage) {
    case BootstrapStage::RestoreBlocks: return BootstrapStage::KivoInput;
    case BootstrapStage::KivoInput: return BootstrapStage::ScriptExecution;
    // A command boundary does not lead out of this stage: it comes back unchanged with an error
    // logged, and Bootstrapped has to be set through set_bootstrap_stage.
    case BootstrapStage::ScriptExecution:
      bootstrap_log()->error("calling next_stage on a block that should be bootstrapped");
      return BootstrapStage::ScriptExecution;
    case BootstrapStage::Bootstrapped: return BootstrapStage::PostBootstrapPrecmd;
    case BootstrapStage::PostBootstrapPrecmd:
      bootstrap_log()->error("calling next_stage on an already bootstrapped block that has seen precmd");
      return BootstrapStage::PostBootstrapPrecmd;
  }
  return BootstrapStage::KivoInput;
}

// early_output_ is built from the member events_, not from the parameter, which has been moved
// from by then. This relies on events_ being declared before early_output_ in the class.
BlockList::BlockList(block::BlockOptions options, block::BlockEvents events)
    : options_(std::move(options)), events_(std::move(events)), early_output_(events_.terminal) {
  append_block(new_block_id(), BootstrapStage::KivoInput, nullptr);
  stage_ = BootstrapStage::KivoInput;
  // Started directly rather than through cache_prompt_and_start_active_block, so no prompt grids
  // are cached from this first block.
  blocks_.back().start_new_output();
}

namespace {
block::BlockOptions options_of(grid::GridSize size, std::uint64_t max_scroll_limit) {
  block::BlockOptions options;
  options.size = size;
  options.max_scroll_limit = max_scroll_limit;
  return options;
}
}  // namespace

// Only the grid sink is passed on. The terminal callback stays empty, so a list built this way
// sends none of the terminal events below; each sender tests the callback first.
BlockList::BlockList(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink events)
    : BlockList(options_of(size, max_scroll_limit),
                block::BlockEvents{.grid = std::move(events), .terminal = {}, .wakeup = {}, .schedule = {}}) {}

// The pointer leads into the vector, so it holds only until a block is appended, inserted or
// removed. An unknown id gives null.
const Block* BlockList::block_by_id(std::string_view id) const {
  auto it = block_index_by_id_.find(std::string(id));
  if (it == block_index_by_id_.end() || it->second >= blocks_.size()) return nullptr;
  return &blocks_[it->second];
}

// An empty `snapshot` is stored as well and so removes the one the block had.
bool BlockList::set_prompt_snapshot(std::string_view block_id, const std::optional<block::PromptSnapshot>& snapshot) {
  auto it = block_index_by_id_.find(std::string(block_id));
  if (it == block_index_by_id_.end() || it->second >= blocks_.size()) return false;
  blocks_[it->second].prompt_snapshot = snapshot;
  return true;
}

Block BlockList::new_block(std::string id, BootstrapStage stage, std::uint64_t index) const {
  block::BlockOptions options = options_;
  options.bootstrap_stage = stage;
  return Block(std::move(id), index, options, events_);
}

// Index 0 is a placeholder: store_background_block gives the block its real position once it
// enters the list. It takes the session's current stage, and the shell's own prompt is switched
// off for it.
Block BlockList::new_background_block() const {
  block::BlockOptions options = options_;
  options.bootstrap_stage = stage_;
  options.honor_ps1 = false;
  return Block(new_block_id(), 0, options, events_);
}

void BlockList::append_block(std::string id, BootstrapStage stage, const ansi::PrecmdValue* precmd) {
  Block block = new_block(id, stage, blocks_.size());
  // The new block is not in the vector yet, so back() is still the block that just ended. After an
  // in-band command the new block takes the prompt copied before that command ran.
  if (!blocks_.empty() && blocks_.back().is_in_band_command() && cached_prompt_grids_) {
    logger()->debug("Initializing new block using cached prompt grids");
    block.header().use_cached_prompt_grid(cached_prompt_grids_->first);
    block.rprompt_grid() = cached_prompt_grids_->second;
    block.rprompt_grid_cached = true;
  }
  // Measured after the cached prompt is in place, so that the height index and active_height_
  // start from the same value, prompt included.
  active_height_ = block.height_in_lines();
  output_lines_at_clear_.reset();
  // Moves and line ends the shell sent at the earlier prompt show nothing; kept, they would start
  // the text of this prompt in that prompt's column.
  pending_background_.reset();
  heights_.push_block(active_height_);
  // The size before the push is the new block's position. The id may be moved here because the
  // block was built from a copy.
  block_index_by_id_[std::move(id)] = blocks_.size();
  blocks_.push_back(std::move(block));
  line_editor_started_ = false;
  if (precmd != nullptr) blocks_.back().apply_precmd(*precmd);
}

void BlockList::set_max_grid_rows(std::uint64_t rows) {
  options_.max_scroll_limit = rows;
  blocks_.back().set_max_scroll_limit(rows);
  update_block_height(blocks_.size() - 1);
}

// Measures one block again and writes its height to the index, together with how much of the
// active block has displaced the gap. Call it after each change that can alter a block's height;
// the index does not follow by itself.
void BlockList::update_block_height(std::size_t index) {
  const double height = blocks_[index].height_in_lines();
  // Output scrolling within a full grid re-measures the active block on every line feed
  // without changing its height: that costs no tree edit.
  const bool active = index + 1 == blocks_.size();
  if (active && height == active_height_) return;
  // Once the command prints after its clear, the gap gives way to the whole block but for its
  // output from before the clear and the space above the output: the lines printed since stand
  // right below the block's pinned header.
  double shown_after_clear = 0;
  // Example: 10 output lines at the clear, 14 now, a middle padding of 0.5 and a height of 16.5
  // give 16.5 - 10 - 0.5 = 6 lines that take the gap's place. The floor at 0 covers a block whose
  // height is less than what is subtracted.
  if (active && output_lines_at_clear_) {
    const Block& block = blocks_[index];
    if (block.output_grid().content_lines() > *output_lines_at_clear_) {
      shown_after_clear = std::max(
          height - static_cast<double>(*output_lines_at_clear_) - block.padding_middle_height(), 0.0);
    }
  }
  // A selection after the gap is held in list rows: it moves with its text when the gap's end
  // does (the gap gave way to what follows it, or went).
  const std::optional<ActiveGap> gap = selection_ ? heights_.active_gap() : std::nullopt;
  // Read before the update, which may shrink or remove the gap; afterwards the old position could
  // not be recovered.
  const double gap_end = gap ? heights_.item_top(gap->item_index + 1) : 0;
  heights_.update_block_height(index, height, shown_after_clear);
  if (gap && selection_) {
    // If the gap survived, the item after it is still at item_index + 1; if it went, that item has
    // moved down to item_index. Example: an end at row 40 that is now at row 37 gives -3, so a
    // selection end at row 45 goes to 42 and one at row 12 stays.
    const double moved = heights_.item_top(gap->item_index + (heights_.active_gap() ? 1 : 0)) - gap_end;
    for (selection::SelectionEnd* end : {&selection_->start, &selection_->end}) {
      if (moved != 0 && end->point.row >= gap_end) end->point.row += moved;
    }
  }
  if (active) active_height_ = height;
}


// The options serve the blocks made later; the last block already has its own copy of the setting
// and is changed separately.
void BlockList::set_honor_ps1(bool honor) {
  options_.honor_ps1 = honor;
  if (!blocks_.empty()) blocks_.back().header().restore_honor_ps1(honor);
}

// Clearing first also takes a band off the last block itself, so at most one block carries a band
// afterwards.
void BlockList::set_last_block_banner(block::BannerKind banner) {
  clear_block_banners();
  blocks_.back().banner = banner;
  update_block_height(blocks_.size() - 1);
}

void BlockList::clear_block_banners() {
  for (std::size_t i = 0; i < blocks_.size(); ++i) {
    if (!blocks_[i].banner) continue;
    blocks_[i].banner.reset();
    update_block_height(i);
  }
}

std::optional<std::size_t> BlockList::banner_block() const {
  // The test comes before the decrement, so index 0 is visited and the unsigned counter is not
  // used after it wraps.
  for (std::size_t i = blocks_.size(); i-- > 0;) {
    if (blocks_[i].banner) return i;
  }
  return std::nullopt;
}

// Takes full copies and replaces the earlier ones. The creation time is stored with them and must
// stay paired with the same block.
void BlockList::cache_prompt_grids() {
  const Block& active = blocks_.back();
  cached_prompt_grids_.emplace(active.prompt_grid(), active.rprompt_grid());
  cached_prompt_source_created_at_ = active.created_at();
}

// The copies are taken before the block starts, so they hold the prompt as it stood before the
// command.
void BlockList::cache_prompt_and_start_active_block() {
  cache_prompt_grids();
  early_output_.clear_typed();
  blocks_.back().start_new_output();
  update_block_height(blocks_.size() - 1);
}

void BlockList::start_in_band_command_block() {
  cache_prompt_grids();
  // command_finished takes this back when the marked block ends; in between,
  // in_band_commands_pending() answers true.
  ++in_band_command_count_;
  // Marked now, so the block is hidden before its Preexec, and its CommandFinished lowers the
  // count whatever text the Preexec carries.
  blocks_.back().mark_in_band_command();
  blocks_.back().start_new_output();
  update_block_height(blocks_.size() - 1);
}

void BlockList::start_active_block_before_bootstrap() {
  if (is_bootstrapped(stage_)) return;
  if (blocks_.empty()) kivo::fatal("Blocklist should not be empty");
  // A block that has already started is left alone, so a repeated call neither restarts it nor
  // overwrites the cached prompt.
  if (blocks_.back().header().started()) return;
  cache_prompt_and_start_active_block();
}

// The stage Bootstrapped is not enough: the next command boundary has to bring PostBootstrapPrecmd
// first. Until the prompt's end marker arrives, output still goes to the active block.
bool BlockList::routes_to_background() const {
  const Block& active = blocks_.back();
  return stage_ == BootstrapStage::PostBootstrapPrecmd && !active.header().started() &&
         active.header().last_prompt_marker() == ansi::PromptMarker::PromptEnd &&
         active.state() == BlockState::BeforeExecution;
}

// The first block that is not in-band decides. With [user, open background, in-band, active] the
// search skips index 2 and returns index 1; if a finished block stood at 1, the answer would be
// null. A list of one block gives null too.
Block* BlockList::open_background_block() {
  // The nearest block before the active one, stepping over in-band generator blocks.
  for (std::size_t i = blocks_.size() - 1; i-- > 0;) {
    Block& block = blocks_[i];
    if (block.is_in_band_command()) continue;
    if (block.state() == BlockState::Background && !block.output_grid().finished()) return &block;
    return nullptr;
  }
  return nullptr;
}

void BlockList::store_background_block(Block block) {
  if (!block.header().started()) {
    pending_background_.emplace(std::move(block));
    return;
  }
  // In before the active block: the active block moves up one place.
  const std::size_t at = blocks_.size() - 1;
  block.set_index(at);
  blocks_.back().set_index(at + 1);
  block_index_by_id_[block.id()] = at;
  block_index_by_id_[blocks_.back().id()] = at + 1;
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
  // The item goes in with height 0 because update_block_height needs an entry to write to; the
  // next call puts in the measured height.
  heights_.insert_at_block_position(at, {height_item::Block{0}});
  update_block_height(at);
  logger()->debug("Adding background block to blocklist");
  if (events_.terminal) events_.terminal(terminal_event::BackgroundBlockStarted{});
}

void BlockList::send_after_block_completed(const Block& block, std::optional<std::chrono::nanoseconds> delay) const {
  if (!events_.terminal) return;
  events_.terminal(after_block_completed_event(block, delay));
}

void BlockList::send_selection_changed() const {
  if (events_.terminal) events_.terminal(terminal_event::TextSelectionChanged{});
}

// Cuts a selection to the list's present height. Example: with a height of 20, an end at row 25
// moves to row 19 at the full column count; if the other end is at row 22 as well, the selection
// is gone, since selection_ was emptied at the start.
void BlockList::clamp_selection() {
  if (!selection_) return;
  selection::BlockListSelection kept = *selection_;
  selection_.reset();
  auto before = [](const selection::SelectionEnd& a, const selection::SelectionEnd& b) {
    return a.point.row < b.point.row || (a.point.row == b.point.row && a.point.column < b.point.column);
  };
  // The two ends may be stored in either order. Both names refer into `kept`, so the write to
  // `later` below changes the selection that is put back.
  selection::SelectionEnd& later = before(kept.start, kept.end) ? kept.end : kept.start;
  const selection::SelectionEnd& earlier = &later == &kept.end ? kept.start : kept.end;
  const double height = heights_.tree().summary().height;
  if (height < later.point.row) {
    if (height < earlier.point.row) return;
    later.point = {height - 1, options_.size.columns};
  }
  selection_ = kept;
  send_selection_changed();
}

// The height is read after finish(0), as the block finally stands. A block that ends up hidden is
// closed without a completion report, but its height is still written to the index.
void BlockList::finish_previous_background_block() {
  Block* open = open_background_block();
  if (open == nullptr) return;
  open->finish(0);
  if (open->height_in_lines() >= kHiddenHeight) send_after_block_completed(*open);
  update_block_height(static_cast<std::size_t>(open - blocks_.data()));
}

void BlockList::on_idle_prompt_start() { close_background_block_at_prompt(); }

void BlockList::on_line_editor_start() {
  // append_block resets this flag, so the first start at each new block acts and repeated ones do
  // nothing.
  if (line_editor_started_) return;
  line_editor_started_ = true;
  close_background_block_at_prompt();
}

void BlockList::close_background_block_at_prompt() {
  const Block& active = blocks_.back();
  // Unlike routes_to_background, this does not ask for the prompt's end marker, so the block can
  // be closed while the prompt is still being drawn.
  if (stage_ != BootstrapStage::PostBootstrapPrecmd || active.header().started() ||
      active.state() != BlockState::BeforeExecution) {
    return;
  }
  finish_previous_background_block();
}

// The order matters: the block is finished and measured, the selection is cut to the new height,
// and only then is the next block appended. `active` must not be used after append_block, which
// may move the vector's storage.
CommandType BlockList::command_finished(const ansi::CommandFinishedValue& value) {
  if (blocks_.empty()) kivo::fatal("at least one block should exist");
  Block& active = blocks_.back();
  const bool in_band = active.is_in_band_command();
  if (in_band && in_band_command_count_ > 0) --in_band_command_count_;
  // The last stage is kept without asking next_stage, which would log an error for it at every
  // user command.
  const BootstrapStage stage =
      stage_ == BootstrapStage::PostBootstrapPrecmd ? BootstrapStage::PostBootstrapPrecmd : next_stage(stage_);
  // An in-band command leaves the background block open, so output of the same job that follows it
  // can continue there.
  if (!in_band) finish_previous_background_block();
  // Uses the stage from before the step: a command that ends in Bootstrapped still counts as
  // Bootstrap, although the session moves on to PostBootstrapPrecmd below.
  const CommandType type = in_band                                          ? CommandType::InBandCommand
                           : stage_ == BootstrapStage::PostBootstrapPrecmd ? CommandType::User
                                                                            : CommandType::Bootstrap;
  blocks_.back().finish(value.exit_code);
  update_block_height(blocks_.size() - 1);
  clamp_selection();
  append_block(value.next_block_id, stage, nullptr);
  if (stage != stage_) {
    logger()->info("Incrementing stage from {} to {}", stage_name(stage_), stage_name(stage));
    stage_ = stage;
  }
  last_command_finished_at_ = std::chrono::system_clock::now();
  return type;
}

void BlockList::precmd(const ansi::PrecmdValue& value) {
  // From the shell's CommandFinished to this prompt; a clock that went back measures nothing.
  std::optional<std::chrono::nanoseconds> delay;
  // Taken out as it is read, so a second Precmd at the same prompt reports no delay.
  const auto finished_at = std::exchange(last_command_finished_at_, std::nullopt);
  if (stage_ == BootstrapStage::PostBootstrapPrecmd && finished_at) {
    const auto now = std::chrono::system_clock::now();
    if (now >= *finished_at) delay = std::chrono::duration_cast<std::chrono::nanoseconds>(now - *finished_at);
  }
  if (stage_ == BootstrapStage::PostBootstrapPrecmd) early_output_.clear_typeahead();
  // A precmd without a directory or prompt (a shell redrawing) keeps the last prompt data.
  const ansi::PrecmdValue* chosen = &value;
  // With neither field present the stored prompt data stands in for the whole value; before any
  // has been stored, the value is applied as it came.
  if (!value.pwd && !value.ps1) {
    if (last_prompt_precmd_) chosen = &*last_prompt_precmd_;
  } else {
    last_prompt_precmd_ = value;
    chosen = &*last_prompt_precmd_;
  }
  const ansi::PrecmdValue data = *chosen;
  blocks_.back().apply_precmd(data);
  update_block_height(blocks_.size() - 1);

  if (blocks_.size() < 2) return;
  // The last block is the new prompt, so the finished one is just before it, or one further back
  // past a background block. With [user, background, active] index 1 is stepped over and index 0
  // is reported.
  std::size_t finished = blocks_.size() - 2;
  if (blocks_[finished].state() == BlockState::Background) {
    if (finished == 0) return;
    --finished;
    if (blocks_[finished].state() == BlockState::Background) return;
  }
  send_after_block_completed(blocks_[finished], delay);
}

void BlockList::preexec(const ansi::PreexecValue& value) {
  // The repair must come before start_execution, since it does nothing once the header has
  // started, and before `active` is bound, since it erases from the vector.
  if (stage_ == BootstrapStage::PostBootstrapPrecmd) repair_command_from_background_block();
  Block& active = blocks_.back();
  active.start_execution(value.command);
  update_block_height(blocks_.size() - 1);
}

void BlockList::clear_gap() {
  finish_previous_background_block();
  const Block& active = blocks_.back();
  output_lines_at_clear_.reset();
  // The lines printed before the clear: up to the cursor, as if the output ended there. The
  // furthest row reached counts one row more once output started, and the first line printed
  // after the clear would stay under the pinned header.
  if (active.header().started()) {
    const grid::Point end = active.output_grid().end_point();
    // The end's row counts the full lines above it, and a partly filled line counts as one more:
    // row 9, column 0 gives 9 lines, row 9, column 5 gives 10.
    output_lines_at_clear_ = end.row + (end.col != 0 ? 1 : 0);
  }
  if (heights_.clear_with_gap(active.height_in_lines(), active.header().started(), pending_gap_height_) &&
      events_.terminal) {
    events_.terminal(terminal_event::TerminalClear{});
  }
}

void BlockList::input_buffer(const ansi::InputBufferValue& value) {
  if (!old_bash_) early_output_.set_reported_buffer(value.buffer);
}

void BlockList::set_secret_redaction(bool on) {
  options_.skip_secret_scan = !on;
  // Switched off, a finished grid whose secrets are scanned up to its end keeps them hidden:
  // nothing new can arrive in it.
  auto visit = [on](block::BlockGrid& grid) {
    // Turning scanning on reaches each visited grid. Turning it off passes over just those that
    // are both finished and scanned up to date.
    if (on || !grid.finished() || !grid.grid().secrets_up_to_date()) grid.grid().set_skip_secret_scan(!on);
  };
  for (auto it = blocks_.rbegin(); it != blocks_.rend(); ++it) {
    Block& block = *it;
    if (block.header().honor_ps1()) {
      visit(block.prompt_grid());
      visit(block.rprompt_grid());
    }
    visit(block.command_grid());
    visit(block.output_grid());
  }
}

void BlockList::repair_command_from_background_block() {
  if (early_output_.typeahead_matching() || blocks_.size() < 2 || blocks_.back().header().started()) return;
  const std::size_t at = blocks_.size() - 2;
  if (blocks_[at].state() != BlockState::Background || blocks_[at].output_grid().finished()) return;
  // Moved out before the erase because its id and output grid are still needed below.
  Block removed = std::move(blocks_[at]);
  blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(at));
  block_index_by_id_.erase(removed.id());
  // Blocks behind the gap in the vector move down one place: with [A, background, active] the
  // active block goes from 2 to 1, and its index and map entry must say so.
  for (std::size_t i = at; i < blocks_.size(); ++i) {
    blocks_[i].set_index(i);
    block_index_by_id_[blocks_[i].id()] = i;
  }
  heights_.remove_block(at);
  log::get("kivo::terminal::model::early_output")->debug("Repairing command from background block");

  Block& active = blocks_.back();
  active.header().set_started();
  block::BlockGrid& command = active.command_grid();
  if (!command.finished()) {
    // The background block's text began where the prompt ended, in the same column.
    const std::uint64_t prompt_end_col = command.grid().cursor().point.col;
    active.header().mark_command_start();
    command.grid().append_grid(removed.output_grid().grid(), prompt_end_col);
    command.start();
    command.finish();
  }
  update_block_height(blocks_.size() - 1);
}

void BlockList::start_new_shell_block() {
  // The injected input is dropped before the block is finished and measured, so the height written
  // next is that of the block without it.
  blocks_.back().drop_injected_input();
  blocks_.back().finish(0);
  update_block_height(blocks_.size() - 1);
  stage_ = BootstrapStage::KivoInput;
  append_block(new_block_id(), BootstrapStage::KivoInput, nullptr);
}


void BlockList::reveal_secrets_from(std::size_t first_block) {
  for (std::size_t i = first_block; i < blocks_.size(); ++i) {
    Block& block = blocks_[i];
    for (block::BlockGrid* grid : {&block.prompt_grid(), &block.command_grid(), &block.rprompt_grid(), &block.output_grid()}) {
      grid->grid().set_obfuscation_disabled(true);
    }
  }
  // The rebuild and the wake-up happen even when `first_block` lies past the end and no grid was
  // changed.
  rebuild_heights({});
  wake_up();
}

void BlockList::scan_block_secrets(std::size_t index) {
  if (index >= blocks_.size()) return;
  Block& block = blocks_[index];
  for (block::BlockGrid* grid : {&block.prompt_grid(), &block.command_grid(), &block.rprompt_grid(), &block.output_grid()}) {
    grid::GridHandler& g = grid->grid();
    // Both corners are inclusive, so 100 rows of 80 columns are scanned from {0, 0} to {99, 79}.
    // The test keeps the unsigned subtractions from wrapping on an empty grid.
    if (g.total_rows() > 0 && g.columns() > 0) g.scan_secrets({0, 0}, {g.total_rows() - 1, g.columns() - 1});
  }
}

std::vector<std::string> BlockList::restored_block_commands() const {
  std::vector<std::string> commands;
  for (const Block& block : blocks_) {
    if (block.bootstrap_stage() == BootstrapStage::RestoreBlocks && block.state() != BlockState::Background) {
      commands.push_back(block.command_text());
    }
  }
  return commands;
}

void BlockList::for_each_image_grid(const std::function<void(grid::GridHandler&)>& visit) {
  for (Block& block : blocks_) visit(block.receiving_grid().grid());
}

// A yes is latched in the block, so later calls answer without reading the clock. A block with no
// start time yet gives false.
bool BlockList::past_fifty_ms(const Block& block) {
  if (block.long_running()) return true;
  const bool executing = block.state() == BlockState::Executing;
  const std::optional<block::Instant>& started =
      executing && !block.header().start_instant() ? block.output_grid().start_time() : block.header().start_instant();
  if (!started || std::chrono::steady_clock::now() - *started < kRunningAfter) return false;
  block.latch_long_running();
  return true;
}

// A block before execution can be returned too, with `executing` false; callers must check both
// results, and they log a different warning for each refusal.
Block* BlockList::block_taking_marked_text(bool& executing) {
  Block& block = blocks_.back();
  executing = block.state() == BlockState::Executing;
  if (block.state() != BlockState::BeforeExecution && !executing) return nullptr;
  return past_fifty_ms(block) ? &block : nullptr;
}

void BlockList::set_marked_text(std::string text) {
  bool executing = false;
  Block* block = block_taking_marked_text(executing);
  if (block == nullptr) {
    logger()->warn("Tried to set marked text on blocklist while no block was active");
  } else if (!executing) {
    log::get("kivo::terminal::model::block")->warn("Tried to set marked text on block when block was not executing");
  } else {
    block->output_grid().grid().set_marked_text(std::move(text));
  }
}

void BlockList::clear_marked_text() {
  bool executing = false;
  Block* block = block_taking_marked_text(executing);
  if (block == nullptr) {
    logger()->warn("Tried to clear marked text on blocklist while no block was active");
  } else if (!executing) {
    log::get("kivo::terminal::model::block")->warn("Tried to clear marked text on block when block was not executing");
  } else {
    block->output_grid().grid().set_marked_text(std::nullopt);
  }
}

void BlockList::set_block_filter(std::size_t index, block::BlockFilterSettings filter) {
  if (index < blocks_.size() && blocks_[index].height_in_lines() >= kHiddenHeight) {
    blocks_[index].set_filter(std::move(filter));
    // The height is written directly, without the selection shift in update_block_height, because
    // the selection is dropped below anyway.
    const double height = blocks_[index].height_in_lines();
    heights_.set_block_height(index, height);
    // Later re-measures of the active block compare against this height.
    if (index + 1 == blocks_.size()) active_height_ = height;
  }
  // Runs even when the index is out of range or the block is hidden and the filter was not set.
  selection_.reset();
  send_selection_changed();
}

void BlockList::refilter_active_block() {
  Block& block = blocks_.back();
  // Rows dropped off the top shift every displayed range; only a full recompute puts them back.
  // Checked first: this runs after every batch of output, and most grids have no filter.
  const grid::GridHandler& output = block.output_grid().grid();
  if (!output.filter() || output.dropped_rows() == 0) return;
  const BlockState state = block.state();
  // The state is tested first, so past_fifty_ms, which can latch the block as long-running, is
  // asked only for a block in one of these two states.
  const bool running = (state == BlockState::BeforeExecution || state == BlockState::Executing) && past_fifty_ms(block);
  const bool background = state == BlockState::Background && !block.output_grid().finished();
  if (!running && !background) return;
  if (block.refilter_output()) update_block_height(blocks_.size() - 1);
}

}  // namespace kivo::terminal::model::blocks
