// Handler operations of the block list: each goes to the grids its block's prompt marks pick, on
// the active block or, while a bootstrapped shell idles at its prompt, on a background block.
#include <algorithm>

#include <re2/re2.h>

#include "fatal.h"
#include "log.h"
#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::model::blocks {
namespace {

auto logger() { return log::get("kivo::terminal::model::blocks"); }
auto early_output_log() { return log::get("kivo::terminal::model::early_output"); }

using ansi::PromptMarker;

// Every operation goes to the last block of the list, which always exists.
Block& last_block(std::vector<Block>& blocks) {
  if (blocks.empty()) [[unlikely]] kivo::fatal("at least one block should exist");
  return blocks.back();
}

// While a command runs, outside any prompt, every operation goes to the active block's output
// grid alone and never takes the background route (which needs a block before execution). Nearly
// all output arrives this way, so it is tested first. Null: the full routing decides.
grid::GridHandler* running_output_grid(Block& active) {
  if (active.state() == BlockState::BeforeExecution) return nullptr;
  if (active.header().last_prompt_marker() != PromptMarker::PromptEnd) return nullptr;
  return &active.output_grid().grid();
}

// The same for printing: a started block needs no start before bootstrap either.
grid::GridHandler* running_output_grid_for_input(Block& active) {
  return active.header().started() ? running_output_grid(active) : nullptr;
}

// Runs the full routing out of line, so that the running-block test before it compiles to a few
// instructions without a stack frame.
template <class Slow>
[[gnu::noinline]] void routed(Slow&& slow) {
  slow();
}

}  // namespace

TargetGrids target_grids(Block& block) {
  TargetGrids grids;
  switch (block.header().last_prompt_marker()) {
    case PromptMarker::PromptEnd:
      grids.add(block.state() == BlockState::BeforeExecution ? block.command_grid().grid() : block.output_grid().grid());
      break;
    case PromptMarker::RPromptStart:
      if (!block.rprompt_grid_cached) grids.add(block.rprompt_grid().grid());
      break;
    case PromptMarker::PromptStart:
      if (!block.header().skip_prompt_grid()) grids.add(block.prompt_grid().grid());
      if (block.header().honor_ps1()) grids.add(block.command_grid().grid());
      break;
  }
  return grids;
}

grid::GridHandler* reply_grid(Block& block) {
  if (block.header().last_prompt_marker() != PromptMarker::PromptStart) {
    const TargetGrids grids = target_grids(block);
    return grids.size() == 0 ? nullptr : *grids.begin();
  }
  if (block.header().honor_ps1()) return &block.command_grid().grid();
  if (!block.header().skip_prompt_grid()) return &block.prompt_grid().grid();
  return nullptr;
}

template <class Operation>
void BlockList::apply(Operation&& operation) {
  if (routes_to_background()) {
    apply_to_background_block(operation);
  } else {
    operation(last_block(blocks_));
  }
}

template <class Operation>
void BlockList::apply_to_background_block(Operation&& operation) {
  if (pending_background_) {
    operation(*pending_background_);
    if (pending_background_->header().started()) {
      Block started = std::move(*pending_background_);
      pending_background_.reset();
      store_background_block(std::move(started));
    }
    return;
  }
  if (Block* open = open_background_block()) {
    // Re-measured after the processed batch, not per operation.
    operation(*open);
    return;
  }
  Block block = new_background_block();
  // The shell's cursor stands where its prompt ended: the text starts in that column, as on the
  // screen, so the shell's moves to a column (a line editor's redraw) land where they should.
  block.output_grid().grid().goto_col(ansi::Column{last_block(blocks_).command_grid().grid().cursor().point.col});
  operation(block);
  store_background_block(std::move(block));
}

template <class Operation>
void BlockList::for_each_target(Operation&& operation) {
  if (grid::GridHandler* output = running_output_grid(last_block(blocks_))) {
    operation(*output);
    return;
  }
  routed([&] {
    apply([&](Block& block) {
      for (grid::GridHandler* grid : target_grids(block)) operation(*grid);
    });
  });
}

template <class Operation>
void BlockList::reply(Operation&& operation) {
  // At an idle prompt with no typed key awaiting its echo and no background block under way, the
  // shell asks about the screen its prompt left: the active block answers.
  if (routes_to_background() && !early_output_.expects_echo() && !pending_background_ && !open_background_block()) {
    if (grid::GridHandler* grid = reply_grid(last_block(blocks_))) operation(*grid);
    return;
  }
  apply([&](Block& block) {
    if (grid::GridHandler* grid = reply_grid(block)) operation(*grid);
  });
}

void BlockList::set_cursor_style(std::optional<ansi::CursorStyle> style) {
  for_each_target([&](grid::GridHandler& g) { g.set_cursor_style(style); });
}

void BlockList::set_cursor_shape(ansi::TerminalCursorShape shape) {
  for_each_target([&](grid::GridHandler& g) { g.set_cursor_shape(shape); });
}

void BlockList::input(char32_t c) {
  if (grid::GridHandler* output = running_output_grid_for_input(last_block(blocks_))) {
    output->input(c);
    return;
  }
  start_active_block_before_bootstrap();
  if (!routes_to_background()) {
    for (grid::GridHandler* grid : target_grids(last_block(blocks_))) grid->input(c);
    return;
  }
  if (early_output_.match_typeahead(c)) return;
  const std::optional<block::SessionId> session = last_block(blocks_).session_id;
  apply_to_background_block([&](Block& block) {
    if (!block.header().started()) block.start_as_background(session);
    for (grid::GridHandler* grid : target_grids(block)) grid->input(c);
  });
}

void BlockList::input_ascii(std::string_view run) {
  if (grid::GridHandler* output = running_output_grid_for_input(last_block(blocks_))) {
    output->input_ascii(run);
    return;
  }
  routed([this, run] {
    start_active_block_before_bootstrap();
    if (!routes_to_background()) {
      for (grid::GridHandler* grid : target_grids(last_block(blocks_))) grid->input_ascii(run);
      return;
    }
    if (early_output_.expects_echo()) {
      for (char c : run) input(static_cast<char32_t>(c));
      return;
    }
    const std::optional<block::SessionId> session = last_block(blocks_).session_id;
    apply_to_background_block([&](Block& block) {
      if (!block.header().started()) block.start_as_background(session);
      for (grid::GridHandler* grid : target_grids(block)) grid->input_ascii(run);
    });
  });
}

void BlockList::input_text(const ansi::TextRun& run) {
  if (grid::GridHandler* output = running_output_grid_for_input(last_block(blocks_))) {
    output->input_text(run);
    return;
  }
  routed([this, &run] {
    start_active_block_before_bootstrap();
    if (!routes_to_background()) {
      for (grid::GridHandler* grid : target_grids(last_block(blocks_))) grid->input_text(run);
      return;
    }
    if (early_output_.expects_echo()) {
      for (const char32_t c : run.chars) input(c);
      return;
    }
    const std::optional<block::SessionId> session = last_block(blocks_).session_id;
    apply_to_background_block([&](Block& block) {
      if (!block.header().started()) block.start_as_background(session);
      for (grid::GridHandler* grid : target_grids(block)) grid->input_text(run);
    });
  });
}

// Line feeds the prompt swallowed were never applied, so absolute lines the shell asks for
// move up by as many.
namespace {
ansi::VisibleRow without_swallowed_linefeeds(ansi::VisibleRow line, const Block& block) {
  const std::size_t swallowed = block.skipped_prompt_linefeeds;
  return ansi::VisibleRow{line.value > swallowed ? line.value - swallowed : 0};
}
}  // namespace

void BlockList::goto_point(ansi::VisibleRow line, ansi::Column column) {
  Block& active = last_block(blocks_);
  if (grid::GridHandler* output = running_output_grid(active)) {
    output->goto_point(without_swallowed_linefeeds(line, active), column);
    return;
  }
  routed([this, line, column] {
    apply([&](Block& block) {
      const ansi::VisibleRow target = without_swallowed_linefeeds(line, block);
      for (grid::GridHandler* grid : target_grids(block)) grid->goto_point(target, column);
    });
  });
}

void BlockList::goto_line(ansi::VisibleRow line) {
  apply([&](Block& block) {
    const ansi::VisibleRow target = without_swallowed_linefeeds(line, block);
    for (grid::GridHandler* grid : target_grids(block)) {
      grid->goto_point(target, ansi::Column{grid->cursor_point().col});
    }
  });
}

void BlockList::goto_col(ansi::Column column) {
  for_each_target([&](grid::GridHandler& g) { g.goto_col(column); });
}

void BlockList::insert_blank(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.insert_blank(count); });
}

void BlockList::move_up(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_up(count); });
}

void BlockList::move_down(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_down(count); });
}

void BlockList::identify_terminal(ansi::ReplyWriter& writer, std::optional<char> intermediate) {
  reply([&](grid::GridHandler& g) { g.identify_terminal(writer, intermediate); });
}

// A cursor report at an idle prompt belongs to the background block only while typed-ahead
// echo is pending there; otherwise the active block answers.
void BlockList::device_status(ansi::ReplyWriter& writer, std::size_t code) {
  auto answer = [&](Block& block) {
    if (grid::GridHandler* grid = reply_grid(block)) grid->device_status(writer, code);
  };
  if (routes_to_background() && !early_output_.typeahead().empty()) {
    apply_to_background_block(answer);
  } else {
    answer(last_block(blocks_));
  }
}

void BlockList::move_forward(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_forward(count); });
}

void BlockList::move_backward(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_backward(count); });
}

void BlockList::move_down_and_cr(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_down_and_cr(count); });
}

void BlockList::move_up_and_cr(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_up_and_cr(count); });
}

void BlockList::put_tab(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.put_tab(count); });
}

void BlockList::backspace() {
  for_each_target([](grid::GridHandler& g) { g.backspace(); });
}

void BlockList::carriage_return() {
  if (grid::GridHandler* output = running_output_grid(last_block(blocks_))) {
    output->carriage_return();
    return;
  }
  routed([this] {
    if (routes_to_background()) {
      background_carriage_return();
      return;
    }
    for (grid::GridHandler* grid : target_grids(last_block(blocks_))) grid->carriage_return();
  });
}

void BlockList::background_carriage_return() {
  if (early_output_.match_typeahead(U'\r')) return;
  apply_to_background_block([](Block& block) {
    for (grid::GridHandler* grid : target_grids(block)) grid->carriage_return();
  });
}

// Inside a prompt whose grid is still empty a line feed is counted, not applied: a prompt that
// starts with blank lines does not push the block down.
void BlockList::linefeed() {
  if (routes_to_background()) {
    background_linefeed();
    return;
  }
  Block& block = last_block(blocks_);
  const bool in_prompt = block.header().last_prompt_marker() != PromptMarker::PromptEnd;
  for (grid::GridHandler* grid : target_grids(block)) {
    if (in_prompt && !grid->has_content()) {
      ++block.skipped_prompt_linefeeds;
    } else {
      grid->linefeed();
    }
  }
  update_block_height(blocks_.size() - 1);
}

void BlockList::background_linefeed() {
  if (early_output_.match_typeahead(U'\n')) {
    hand_over_typeahead();
    return;
  }
  apply_to_background_block([](Block& block) {
    for (grid::GridHandler* grid : target_grids(block)) grid->linefeed();
  });
  check_ssh_control_master_error();
}

void BlockList::hand_over_typeahead() {
  const std::string text = early_output_.take_typeahead();
  if (ansi::may_log_payload_text()) {
    early_output_log()->debug("Initializing command grid from matched typeahead: {}", text);
  } else {
    early_output_log()->debug("Initializing command grid from matched typeahead");
  }
  Block& active = last_block(blocks_);
  if (std::holds_alternative<block::prompt_end::Undetermined>(active.header().prompt_end())) {
    active.header().mark_command_start();
  }
  block::process_grid_bytes(active.command_grid().grid(), text);
  active.header().linefeed_if_command_empty();
  update_block_height(blocks_.size() - 1);
}

// ssh's ControlMaster reports a dead master connection this way; the interface offers a fix.
void BlockList::check_ssh_control_master_error() {
  Block* open = open_background_block();
  if (open == nullptr || !events_.terminal) return;
  static const RE2 kOpenFailed("(?m)^channel (\\d)+: open failed:");
  if (!kOpenFailed.ok()) kivo::fatal("The regex should compile");
  // Only the row just ended is new: earlier rows were checked at their own line feed, so one
  // failure is reported once.
  const grid::GridHandler& output = open->output_grid().grid();
  const std::uint64_t row = output.cursor_absolute_row();
  if (row == 0) return;
  const grid::Point start{row - 1, 0};
  const grid::Point end{row - 1, output.columns() - 1};
  if (RE2::PartialMatch(output.text_in_rows(start, end, {}), kOpenFailed)) {
    events_.terminal(terminal_event::SSHControlMasterError{});
  }
}

void BlockList::bell() {
  for_each_target([](grid::GridHandler& g) { g.bell(); });
}

void BlockList::substitute() {
  apply([](Block&) {});
}

void BlockList::set_horizontal_tabstop() {
  for_each_target([](grid::GridHandler& g) { g.set_horizontal_tabstop(); });
}

void BlockList::scroll_up(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.scroll_up(count); });
}

void BlockList::scroll_down(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.scroll_down(count); });
}

void BlockList::insert_blank_lines(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.insert_blank_lines(count); });
}

void BlockList::delete_lines(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.delete_lines(count); });
}

void BlockList::erase_chars(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.erase_chars(count); });
}

void BlockList::delete_chars(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.delete_chars(count); });
}

void BlockList::move_backward_tabs(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_backward_tabs(count); });
}

void BlockList::move_forward_tabs(std::size_t count) {
  for_each_target([&](grid::GridHandler& g) { g.move_forward_tabs(count); });
}

void BlockList::save_cursor_position() {
  for_each_target([](grid::GridHandler& g) { g.save_cursor_position(); });
}

void BlockList::restore_cursor_position() {
  for_each_target([](grid::GridHandler& g) { g.restore_cursor_position(); });
}

void BlockList::clear_line(ansi::LineClearMode mode) {
  for_each_target([&](grid::GridHandler& g) { g.clear_line(mode); });
}

void BlockList::clear_screen(ansi::ClearMode mode) {
  for_each_target([&](grid::GridHandler& g) { g.clear_screen(mode); });
}

void BlockList::reset_and_clear() {
  Block active = std::move(last_block(blocks_));
  blocks_.clear();
  blocks_.shrink_to_fit();
  active.set_index(0);
  block_index_by_id_.clear();
  block_index_by_id_[active.id()] = 0;
  blocks_.push_back(std::move(active));
  heights_ = BlockHeights();
  selection_.reset();
  active_height_ = last_block(blocks_).height_in_lines();
  heights_.push_block(active_height_);
  for_each_target([](grid::GridHandler& g) { g.reset_and_clear(); });
}

void BlockList::clear_tabs(ansi::TabulationClearMode mode) {
  for_each_target([&](grid::GridHandler& g) { g.clear_tabs(mode); });
}

void BlockList::reset_state() {
  for_each_target([](grid::GridHandler& g) { g.clear_for_prompt(); });
}

void BlockList::reverse_index() {
  for_each_target([](grid::GridHandler& g) { g.reverse_index(); });
}

void BlockList::terminal_attribute(const ansi::Attr& attr) { terminal_attributes(std::span(&attr, 1)); }

void BlockList::terminal_attributes(std::span<const ansi::Attr> attrs) {
  if (grid::GridHandler* output = running_output_grid(last_block(blocks_))) {
    output->terminal_attributes(attrs);
    return;
  }
  routed([&] {
    apply([&](Block& block) {
      // The echo of a command being typed stays bold through a reset (a line editor resets the
      // attributes before each continuation prompt); the output and the right prompt do not.
      const bool typing = block.header().started() && !block.command_grid().finished();
      const bool resets = std::ranges::any_of(attrs, [](const ansi::Attr& a) { return a.kind == ansi::Attr::Kind::Reset; });
      for (grid::GridHandler* grid : target_grids(block)) {
        const bool header = grid == &block.command_grid().grid() || grid == &block.prompt_grid().grid();
        if (!typing || !resets || !header) {
          grid->terminal_attributes(attrs);
          continue;
        }
        for (const ansi::Attr& attr : attrs) {
          grid->terminal_attribute(attr);
          if (attr.kind == ansi::Attr::Kind::Reset) grid->terminal_attribute(ansi::Attr{.kind = ansi::Attr::Kind::Bold});
        }
      }
    });
  });
}

void BlockList::set_mode(const ansi::Mode& mode) {
  if (mode.kind == ansi::Mode::Kind::BracketedPaste) on_line_editor_start();
  for_each_target([&](grid::GridHandler& g) { g.set_mode(mode); });
}

void BlockList::unset_mode(const ansi::Mode& mode) {
  for_each_target([&](grid::GridHandler& g) { g.unset_mode(mode); });
}

void BlockList::set_scrolling_region(ansi::VisibleRow top, std::optional<ansi::VisibleRow> bottom) {
  for_each_target([&](grid::GridHandler& g) { g.set_scrolling_region(top, bottom); });
}

void BlockList::set_keypad_application_mode() {
  for_each_target([](grid::GridHandler& g) { g.set_keypad_application_mode(); });
}

void BlockList::unset_keypad_application_mode() {
  for_each_target([](grid::GridHandler& g) { g.unset_keypad_application_mode(); });
}

void BlockList::set_active_charset(ansi::CharsetIndex index) {
  for_each_target([&](grid::GridHandler& g) { g.set_active_charset(index); });
}

void BlockList::configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) {
  for_each_target([&](grid::GridHandler& g) { g.configure_charset(index, charset); });
}

// Colours are the terminal model's; the grids keep none.
void BlockList::set_color(std::size_t, ansi::Rgb) {
  apply([](Block&) {});
}

void BlockList::reset_color(std::size_t) {
  apply([](Block&) {});
}

void BlockList::clipboard_store(ansi::ClipboardSelector selector, std::string_view base64) {
  for_each_target([&](grid::GridHandler& g) { g.clipboard_store(selector, base64); });
}

void BlockList::clipboard_load(ansi::ClipboardSelector selector, std::string_view terminator) {
  for_each_target([&](grid::GridHandler& g) { g.clipboard_load(selector, terminator); });
}

void BlockList::decaln() {
  for_each_target([](grid::GridHandler& g) { g.decaln(); });
}

void BlockList::text_area_size_pixels(ansi::ReplyWriter& writer) {
  reply([&](grid::GridHandler& g) { g.text_area_size_pixels(writer); });
}

void BlockList::text_area_size_chars(ansi::ReplyWriter& writer) {
  reply([&](grid::GridHandler& g) { g.text_area_size_chars(writer); });
}

void BlockList::prompt_marker(ansi::PromptMarker marker) {
  if (marker == PromptMarker::PromptStart) on_idle_prompt_start();
  Block& active = last_block(blocks_);
  if (active.state() != BlockState::BeforeExecution) return;
  if (marker != PromptMarker::PromptEnd || active.header().last_prompt_marker() != PromptMarker::PromptEnd) {
    active.on_prompt_marker(marker);
    update_block_height(blocks_.size() - 1);
    return;
  }
  // An end mark with no start: whatever the shell drew of a prompt on this line is dropped, from
  // the grid it was drawn into (a background block's output grid when the shell redrew its prompt
  // at an idle prompt).
  auto clear_to_cursor = [](Block& block, std::size_t line_start) {
    for (grid::GridHandler* grid : target_grids(block)) {
      grid->clear_line(ansi::LineClearMode::Left);
      grid->goto_col(ansi::Column{line_start});
    }
  };
  if (routes_to_background()) {
    // A background block's line starts where the prompt ended (see apply_to_background_block).
    const std::size_t prompt_end = active.command_grid().grid().cursor().point.col;
    apply_to_background_block([&](Block& block) { clear_to_cursor(block, prompt_end); });
  } else {
    clear_to_cursor(active, 0);
  }
  logger()->debug("Received end prompt marker without a matching start marker");
}

void BlockList::start_in_band_command_output() {
  for_each_target([](grid::GridHandler& g) { g.start_in_band_command_output(); });
}

void BlockList::end_in_band_command_output() {
  for_each_target([](grid::GridHandler& g) { g.end_in_band_command_output(); });
}

void BlockList::reset_grid() {
  if (stage_ != BootstrapStage::PostBootstrapPrecmd) return;
  for_each_target([](grid::GridHandler& g) { g.reset_grid(); });
}

void BlockList::start_completions_output(ansi::CompletionsCaptureFormat format) {
  for_each_target([&](grid::GridHandler& g) { g.start_completions_output(format); });
}

void BlockList::end_completions_output() {
  for_each_target([](grid::GridHandler& g) { g.end_completions_output(); });
}

void BlockList::push_completion_result(std::string_view text) {
  for_each_target([&](grid::GridHandler& g) { g.push_completion_result(text); });
}

void BlockList::update_last_completion_result(std::string_view description) {
  for_each_target([&](grid::GridHandler& g) { g.update_last_completion_result(description); });
}

void BlockList::start_iterm_image_receiving(const ansi::ImageArguments& arguments) {
  for_each_target([&](grid::GridHandler& g) { g.start_iterm_image_receiving(arguments); });
}

void BlockList::receive_iterm_image_chunk(std::string_view base64) {
  for_each_target([&](grid::GridHandler& g) { g.receive_iterm_image_chunk(base64); });
}

void BlockList::end_iterm_image_receiving() {
  for_each_target([](grid::GridHandler& g) { g.end_iterm_image_receiving(); });
}

void BlockList::receive_hex_hook(std::string_view hex) {
  const ansi::ReplayedHookSteps steps{
      .command_finished = [this](const ansi::CommandFinishedValue& v) { command_finished(v); },
      .precmd = [this](const ansi::PrecmdValue& v) { precmd(v); },
      .preexec = [this](const ansi::PreexecValue& v) { preexec(v); },
      .bootstrapped = [this] { stage_ = BootstrapStage::Bootstrapped; },
      .input_buffer = [this](const ansi::InputBufferValue& v) { input_buffer(v); },
  };
  ansi::replay_hex_hook(hex, &steps);
}

void BlockList::receive_plain_hook(std::string_view json) { ansi::replay_plain_hook(json); }

// After a processed batch: the receiving grids re-apply their output filter, and the active
// block and an open background block are re-measured.
void BlockList::after_bytes_processed(std::string_view bytes) {
  if (routes_to_background()) {
    if (Block* open = open_background_block()) {
      for (grid::GridHandler* grid : target_grids(*open)) grid->after_bytes_processed(bytes);
    } else if (pending_background_) {
      for (grid::GridHandler* grid : target_grids(*pending_background_)) grid->after_bytes_processed(bytes);
    }
  } else {
    for (grid::GridHandler* grid : target_grids(last_block(blocks_))) grid->after_bytes_processed(bytes);
  }
  update_block_height(blocks_.size() - 1);
  if (Block* open = open_background_block()) update_block_height(static_cast<std::size_t>(open - blocks_.data()));
  refilter_active_block();
}

}  // namespace kivo::terminal::model::blocks
