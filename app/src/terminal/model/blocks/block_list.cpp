#include "terminal/model/blocks/block_list.h"

#include <random>

#include <fmt/format.h>

#include "log.h"

namespace kivo::terminal::model::blocks {
namespace {

auto logger() { return log::get("kivo::terminal::model::blocks"); }

std::string random_block_id() {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const std::uint64_t a = random();
  const std::uint64_t b = random();
  return fmt::format("{:08x}-{:04x}-4{:03x}-{:04x}-{:012x}", a >> 32, (a >> 16) & 0xFFFF, a & 0xFFF,
                     0x8000 | ((b >> 48) & 0x3FFF), b & 0xFFFFFFFFFFFFull);
}

}  // namespace

BlockList::BlockList(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink events)
    : size_(size), max_scroll_limit_(max_scroll_limit), events_(std::move(events)) {
  append_block(random_block_id());
}

const ListedBlock* BlockList::block_by_id(std::string_view id) const {
  auto it = block_index_by_id_.find(std::string(id));
  if (it == block_index_by_id_.end() || it->second >= blocks_.size()) return nullptr;
  return &blocks_[it->second];
}

double BlockList::height_in_lines(const ListedBlock& block) {
  const grid::GridHandler& grid = block.output;
  if (block.state == BlockState::BeforeExecution) return 0;
  const std::uint64_t rows = grid.cursor_absolute_row() + (grid.cursor_point().col > 0 ? 1 : 0);
  return static_cast<double>(rows);
}

ListedBlock BlockList::new_block(std::string id) const {
  return ListedBlock{std::move(id), stage_, BlockState::BeforeExecution, {}, {}, {}, {}, false, false, {},
                     grid::GridHandler(size_, max_scroll_limit_, events_, false, false, false)};
}

void BlockList::append_block(std::string id) {
  block_index_by_id_[id] = blocks_.size();
  blocks_.push_back(new_block(std::move(id)));
  heights_.push_block(0);
  active_height_ = 0;
}

bool BlockList::routes_to_background() const {
  const ListedBlock& active = blocks_.back();
  return stage_ == BootstrapStage::PostBootstrapPrecmd && !active.started &&
         active.last_prompt_marker == ansi::PromptMarker::PromptEnd && active.state == BlockState::BeforeExecution;
}

ListedBlock* BlockList::open_background_block() {
  // The nearest block before the active one, stepping over in-band generator blocks.
  for (std::size_t i = blocks_.size() - 1; i-- > 0;) {
    ListedBlock& block = blocks_[i];
    if (block.in_band_command) continue;
    if (block.state == BlockState::Background && !block.output.finished()) return &block;
    return nullptr;
  }
  return nullptr;
}

grid::GridHandler& BlockList::target_grid() {
  if (!routes_to_background()) return active_grid();
  if (ListedBlock* open = open_background_block()) return open->output;
  if (!pending_background_) pending_background_.emplace(new_block(random_block_id()));
  return pending_background_->output;
}

void BlockList::begin_output() {
  if (!routes_to_background() || open_background_block() != nullptr) return;
  if (!pending_background_) pending_background_.emplace(new_block(random_block_id()));
  ListedBlock block = std::move(*pending_background_);
  pending_background_.reset();
  block.started = true;
  block.state = BlockState::Background;
  // In before the active block: the active block moves up one place.
  const std::size_t at = blocks_.size() - 1;
  block_index_by_id_[block.id] = at;
  block_index_by_id_[blocks_.back().id] = at + 1;
  blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(at), std::move(block));
  heights_.insert_at_block_position(at, {height_item::Block{0}});
  logger()->debug("Adding background block to blocklist");
}

void BlockList::finish_background_blocks() {
  if (ListedBlock* open = open_background_block()) {
    open->output.mark_finished();
    heights_.update_block_height(static_cast<std::size_t>(open - blocks_.data()), height_in_lines(*open));
  }
}

void BlockList::remeasure_active_block() {
  const double height = height_in_lines(blocks_.back());
  if (height == active_height_) return;
  active_height_ = height;
  heights_.update_block_height(blocks_.size() - 1, height);
}

void BlockList::finish_active_block(std::int32_t exit_code) {
  ListedBlock& block = blocks_.back();
  block.output.mark_finished();
  block.exit_code = exit_code;
  switch (block.state) {
    case BlockState::BeforeExecution: block.state = BlockState::DoneWithNoExecution; break;
    case BlockState::Executing: block.state = BlockState::DoneWithExecution; break;
    case BlockState::DoneWithExecution: block.state = BlockState::DoneWithNoExecution; break;
    default: break;
  }
  logger()->info("Block finished with new state {}", static_cast<int>(block.state));
  remeasure_active_block();
}

void BlockList::model_only(std::string_view operation) const {
  logger()->error("Handler method BlockList::{} should never be called. This should be handled by TerminalModel.",
                  operation);
}

void BlockList::set_title(std::optional<std::string_view> title) {
  (void)title;
  model_only("set_title");
}

void BlockList::set_cursor_style(std::optional<ansi::CursorStyle> style) { target_grid().set_cursor_style(style); }

void BlockList::set_cursor_shape(ansi::TerminalCursorShape shape) { target_grid().set_cursor_shape(shape); }

void BlockList::input(char32_t c) {
  begin_output();
  target_grid().input(c);
}

void BlockList::input_ascii(std::string_view run) {
  begin_output();
  target_grid().input_ascii(run);
}

void BlockList::goto_point(std::size_t line, std::size_t column) { target_grid().goto_point(line, column); }

void BlockList::goto_line(std::size_t line) { target_grid().goto_line(line); }

void BlockList::goto_col(std::size_t column) { target_grid().goto_col(column); }

void BlockList::insert_blank(std::size_t count) { target_grid().insert_blank(count); }

void BlockList::move_up(std::size_t count) { target_grid().move_up(count); }

void BlockList::move_down(std::size_t count) { target_grid().move_down(count); }

void BlockList::identify_terminal(ansi::ReplyWriter& writer, std::optional<char> intermediate) { target_grid().identify_terminal(writer, intermediate); }

void BlockList::device_status(ansi::ReplyWriter& writer, std::size_t code) { target_grid().device_status(writer, code); }

void BlockList::move_forward(std::size_t count) { target_grid().move_forward(count); }

void BlockList::move_backward(std::size_t count) { target_grid().move_backward(count); }

void BlockList::move_down_and_cr(std::size_t count) { target_grid().move_down_and_cr(count); }

void BlockList::move_up_and_cr(std::size_t count) { target_grid().move_up_and_cr(count); }

void BlockList::put_tab(std::size_t count) { target_grid().put_tab(count); }

void BlockList::backspace() { target_grid().backspace(); }

void BlockList::carriage_return() { target_grid().carriage_return(); }

void BlockList::linefeed() {
  const bool background = routes_to_background();
  target_grid().linefeed();
  if (!background) remeasure_active_block();
}

void BlockList::bell() { target_grid().bell(); }

void BlockList::substitute() { target_grid().substitute(); }

void BlockList::set_horizontal_tabstop() { target_grid().set_horizontal_tabstop(); }

void BlockList::scroll_up(std::size_t count) { target_grid().scroll_up(count); }

void BlockList::scroll_down(std::size_t count) { target_grid().scroll_down(count); }

void BlockList::insert_blank_lines(std::size_t count) { target_grid().insert_blank_lines(count); }

void BlockList::delete_lines(std::size_t count) { target_grid().delete_lines(count); }

void BlockList::erase_chars(std::size_t count) { target_grid().erase_chars(count); }

void BlockList::delete_chars(std::size_t count) { target_grid().delete_chars(count); }

void BlockList::move_backward_tabs(std::size_t count) { target_grid().move_backward_tabs(count); }

void BlockList::move_forward_tabs(std::size_t count) { target_grid().move_forward_tabs(count); }

void BlockList::save_cursor_position() { target_grid().save_cursor_position(); }

void BlockList::restore_cursor_position() { target_grid().restore_cursor_position(); }

void BlockList::clear_line(ansi::LineClearMode mode) { target_grid().clear_line(mode); }

void BlockList::clear_screen(ansi::ClearMode mode) { target_grid().clear_screen(mode); }

void BlockList::clear_tabs(ansi::TabulationClearMode mode) { target_grid().clear_tabs(mode); }

void BlockList::reset_state() { target_grid().reset_state(); }

void BlockList::reverse_index() { target_grid().reverse_index(); }

void BlockList::terminal_attribute(const ansi::Attr& attr) { target_grid().terminal_attribute(attr); }

void BlockList::set_mode(const ansi::Mode& mode) { target_grid().set_mode(mode); }

void BlockList::unset_mode(const ansi::Mode& mode) { target_grid().unset_mode(mode); }

void BlockList::set_scrolling_region(std::size_t top, std::optional<std::size_t> bottom) { target_grid().set_scrolling_region(top, bottom); }

void BlockList::set_keypad_application_mode() { target_grid().set_keypad_application_mode(); }

void BlockList::unset_keypad_application_mode() { target_grid().unset_keypad_application_mode(); }

void BlockList::set_active_charset(ansi::CharsetIndex index) { target_grid().set_active_charset(index); }

void BlockList::configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) { target_grid().configure_charset(index, charset); }

void BlockList::set_color(std::size_t index, ansi::Rgb color) { target_grid().set_color(index, color); }

void BlockList::dynamic_color_sequence(ansi::ReplyWriter& writer, std::uint8_t prefix, std::size_t index, std::string_view terminator) { target_grid().dynamic_color_sequence(writer, prefix, index, terminator); }

void BlockList::reset_color(std::size_t index) { target_grid().reset_color(index); }

void BlockList::clipboard_store(ansi::ClipboardSelector selector, std::string_view base64) { target_grid().clipboard_store(selector, base64); }

void BlockList::clipboard_load(ansi::ClipboardSelector selector, std::string_view terminator) { target_grid().clipboard_load(selector, terminator); }

void BlockList::decaln() { target_grid().decaln(); }

void BlockList::push_title() {
  model_only("push_title");
}

void BlockList::pop_title() {
  model_only("pop_title");
}

void BlockList::text_area_size_pixels(ansi::ReplyWriter& writer) { target_grid().text_area_size_pixels(writer); }

void BlockList::text_area_size_chars(ansi::ReplyWriter& writer) { target_grid().text_area_size_chars(writer); }

void BlockList::prompt_marker(ansi::PromptMarker marker) {
  target_grid().prompt_marker(marker);
  if (!routes_to_background()) blocks_.back().last_prompt_marker = marker;
}

void BlockList::start_in_band_command_output() { target_grid().start_in_band_command_output(); }

void BlockList::end_in_band_command_output() { target_grid().end_in_band_command_output(); }

void BlockList::reset_grid() { target_grid().reset_grid(); }

void BlockList::start_completions_output(ansi::CompletionsCaptureFormat format) { target_grid().start_completions_output(format); }

void BlockList::end_completions_output() { target_grid().end_completions_output(); }

void BlockList::push_completion_result(std::string_view text) { target_grid().push_completion_result(text); }

void BlockList::update_last_completion_result(std::string_view description) { target_grid().update_last_completion_result(description); }

void BlockList::start_iterm_image_receiving(const ansi::ImageArguments& arguments) { target_grid().start_iterm_image_receiving(arguments); }

void BlockList::receive_iterm_image_chunk(std::string_view base64) { target_grid().receive_iterm_image_chunk(base64); }

void BlockList::end_iterm_image_receiving() { target_grid().end_iterm_image_receiving(); }

void BlockList::after_bytes_processed(std::string_view bytes) {
  target_grid().after_bytes_processed(bytes);
  remeasure_active_block();
  if (ListedBlock* open = open_background_block()) {
    heights_.update_block_height(static_cast<std::size_t>(open - blocks_.data()), height_in_lines(*open));
  }
}

CommandType BlockList::command_finished(const ansi::CommandFinishedValue& value) {
  finish_background_blocks();
  const bool in_band = blocks_.back().in_band_command;
  finish_active_block(value.exit_code);
  const CommandType type = in_band ? CommandType::InBandCommand
                           : stage_ == BootstrapStage::PostBootstrapPrecmd ? CommandType::User
                                                                           : CommandType::Bootstrap;
  // The first CommandFinished comes from the bootstrap script starting; the one after
  // Bootstrapped opens the first block the user sees.
  if (stage_ == BootstrapStage::KivoInput) {
    stage_ = BootstrapStage::ScriptExecution;
  } else if (stage_ == BootstrapStage::Bootstrapped) {
    stage_ = BootstrapStage::PostBootstrapPrecmd;
  }
  append_block(value.next_block_id);
  return type;
}

void BlockList::precmd(const ansi::PrecmdValue& value) {
  ListedBlock& block = blocks_.back();
  if (value.pwd) block.pwd = value.pwd;
  if (value.git_branch) block.git_branch = value.git_branch;
  block.state = BlockState::BeforeExecution;
}

void BlockList::preexec(const ansi::PreexecValue& value) {
  finish_background_blocks();
  ListedBlock& block = blocks_.back();
  block.started = true;
  block.command = value.command;
  block.in_band_command = value.command.find("kivo_run_generator_command") != std::string::npos;
  block.state = BlockState::Executing;
}

void BlockList::clear_gap() {
  heights_.clear_with_gap(height_in_lines(blocks_.back()), blocks_.back().state == BlockState::Executing,
                          pending_gap_height_);
}

void BlockList::input_buffer(const ansi::InputBufferValue&) {}

void BlockList::start_new_shell_block() {
  finish_active_block(0);
  stage_ = BootstrapStage::KivoInput;
  append_block(random_block_id());
}

void BlockList::resize(grid::GridSize size) {
  size_ = size;
  active_grid().resize(size);
  remeasure_active_block();
}

}  // namespace kivo::terminal::model::blocks
