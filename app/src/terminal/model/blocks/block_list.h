// The blocks of one terminal session, in order, with the active block last.
//
// The list is the handler the terminal model forwards grid operations to while the alternate
// screen is not active: every operation goes to the active block's output grid, and a line feed
// re-measures that block in the height index. The hooks of the shell move blocks through their
// states and the session through its bootstrap stages.
//
// Threading: owned by the terminal model and used only under the model's lock. Invariant: the
// list always holds at least one block; the n-th block item of the height index belongs to the
// n-th block.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "terminal/model/ansi/handler.h"
#include "terminal/model/blocks/heights.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model::blocks {

enum class BlockState : std::uint8_t {
  BeforeExecution = 0,
  Executing = 1,
  DoneWithExecution = 2,
  DoneWithNoExecution = 3,
  Background = 4,
  Static = 5,
};

// What the list keeps of one block: its identity and lifecycle, the prompt values the shell
// reported, and the grid its command's output goes to.
struct ListedBlock {
  std::string id;
  BootstrapStage creation_stage = BootstrapStage::KivoInput;
  BlockState state = BlockState::BeforeExecution;
  std::string command;
  std::optional<std::int32_t> exit_code;
  std::optional<std::string> pwd;
  std::optional<std::string> git_branch;
  bool in_band_command = false;
  // A command was submitted (or, for a background block, it printed its first character).
  bool started = false;
  std::optional<ansi::PromptMarker> last_prompt_marker;
  grid::GridHandler output;
};

class BlockList final : public ansi::Handler, public BlockListHooks {
 public:
  BlockList(grid::GridSize size, std::uint64_t max_scroll_limit, grid::GridEventSink events);

  const std::vector<ListedBlock>& blocks() const { return blocks_; }
  const ListedBlock& active_block() const { return blocks_.back(); }
  const BlockHeights& heights() const { return heights_; }
  const ListedBlock* block_by_id(std::string_view id) const;
  void set_pending_gap_height(double lines) { pending_gap_height_ = lines; }

  // Block height in lines: the output rows in use (0 while a block has no output).
  static double height_in_lines(const ListedBlock& block);

  // --- Handler ---------------------------------------------------------------------------
  void set_title(std::optional<std::string_view> title) override;
  void set_cursor_style(std::optional<ansi::CursorStyle> style) override;
  void set_cursor_shape(ansi::TerminalCursorShape shape) override;
  void input(char32_t c) override;
  void input_ascii(std::string_view run) override;
  void goto_point(std::size_t line, std::size_t column) override;
  void goto_line(std::size_t line) override;
  void goto_col(std::size_t column) override;
  void insert_blank(std::size_t count) override;
  void move_up(std::size_t count) override;
  void move_down(std::size_t count) override;
  void identify_terminal(ansi::ReplyWriter& writer, std::optional<char> intermediate) override;
  void device_status(ansi::ReplyWriter& writer, std::size_t code) override;
  void move_forward(std::size_t count) override;
  void move_backward(std::size_t count) override;
  void move_down_and_cr(std::size_t count) override;
  void move_up_and_cr(std::size_t count) override;
  void put_tab(std::size_t count) override;
  void backspace() override;
  void carriage_return() override;
  void linefeed() override;
  void bell() override;
  void substitute() override;
  void set_horizontal_tabstop() override;
  void scroll_up(std::size_t count) override;
  void scroll_down(std::size_t count) override;
  void insert_blank_lines(std::size_t count) override;
  void delete_lines(std::size_t count) override;
  void erase_chars(std::size_t count) override;
  void delete_chars(std::size_t count) override;
  void move_backward_tabs(std::size_t count) override;
  void move_forward_tabs(std::size_t count) override;
  void save_cursor_position() override;
  void restore_cursor_position() override;
  void clear_line(ansi::LineClearMode mode) override;
  void clear_screen(ansi::ClearMode mode) override;
  void clear_tabs(ansi::TabulationClearMode mode) override;
  void reset_state() override;
  void reverse_index() override;
  void terminal_attribute(const ansi::Attr& attr) override;
  void set_mode(const ansi::Mode& mode) override;
  void unset_mode(const ansi::Mode& mode) override;
  void set_scrolling_region(std::size_t top, std::optional<std::size_t> bottom) override;
  void set_keypad_application_mode() override;
  void unset_keypad_application_mode() override;
  void set_active_charset(ansi::CharsetIndex index) override;
  void configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) override;
  void set_color(std::size_t index, ansi::Rgb color) override;
  void dynamic_color_sequence(ansi::ReplyWriter& writer, std::uint8_t prefix, std::size_t index, std::string_view terminator) override;
  void reset_color(std::size_t index) override;
  void clipboard_store(ansi::ClipboardSelector selector, std::string_view base64) override;
  void clipboard_load(ansi::ClipboardSelector selector, std::string_view terminator) override;
  void decaln() override;
  void push_title() override;
  void pop_title() override;
  void text_area_size_pixels(ansi::ReplyWriter& writer) override;
  void text_area_size_chars(ansi::ReplyWriter& writer) override;
  void prompt_marker(ansi::PromptMarker marker) override;
  void start_in_band_command_output() override;
  void end_in_band_command_output() override;
  void reset_grid() override;
  void start_completions_output(ansi::CompletionsCaptureFormat format) override;
  void end_completions_output() override;
  void push_completion_result(std::string_view text) override;
  void update_last_completion_result(std::string_view description) override;
  void start_iterm_image_receiving(const ansi::ImageArguments& arguments) override;
  void receive_iterm_image_chunk(std::string_view base64) override;
  void end_iterm_image_receiving() override;
  void after_bytes_processed(std::string_view bytes) override;

  // --- BlockListHooks ----------------------------------------------------------------------
  CommandType command_finished(const ansi::CommandFinishedValue& value) override;
  void precmd(const ansi::PrecmdValue& value) override;
  void preexec(const ansi::PreexecValue& value) override;
  void clear_gap() override;
  void input_buffer(const ansi::InputBufferValue& value) override;
  BootstrapStage bootstrap_stage() const override { return stage_; }
  void set_bootstrap_stage(BootstrapStage stage) override { stage_ = stage; }
  void start_new_shell_block() override;
  std::string active_block_command() const override { return blocks_.back().command; }
  void resize(grid::GridSize size) override;
  grid::GridHandler& receiving_grid() override { return active_grid(); }

 private:
  grid::GridHandler& active_grid() { return blocks_.back().output; }
  // The shell is bootstrapped, has printed its whole prompt and runs no command: what it prints
  // now comes from background jobs and belongs in a background block before the active one.
  bool routes_to_background() const;
  // The grid an operation goes to: the active block's, or on the background route the open
  // background block's, else the pending one's (made on first use).
  grid::GridHandler& target_grid();
  // Printable output on the background route starts the pending block and puts it in the list.
  void begin_output();
  ListedBlock new_block(std::string id) const;
  ListedBlock* open_background_block();
  void finish_background_blocks();
  void append_block(std::string id);
  void finish_active_block(std::int32_t exit_code);
  void remeasure_active_block();
  void model_only(std::string_view operation) const;

  grid::GridSize size_;
  std::uint64_t max_scroll_limit_;
  grid::GridEventSink events_;
  std::vector<ListedBlock> blocks_;
  std::unordered_map<std::string, std::size_t> block_index_by_id_;
  BlockHeights heights_;
  // A background block made by an operation on the background route that has not printed yet.
  std::optional<ListedBlock> pending_background_;
  std::optional<double> pending_gap_height_;
  BootstrapStage stage_ = BootstrapStage::KivoInput;
  // The height last written to the index for the active block, so an unchanged line feed
  // (output scrolling within a full grid) costs no tree edit.
  double active_height_ = 0;
};

}  // namespace kivo::terminal::model::blocks
