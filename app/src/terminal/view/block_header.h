// The header of a finished block: the prompt its command ran under, drawn on the block's prompt
// row from the prompt it kept, and how long the command ran, after the command, with when it
// started and completed on hover. Built by
// the block list element's header provider for the blocks in view; UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "context_chips/prompt_line.h"
#include "elements/element.h"
#include "elements/hoverable.h"
#include "terminal/input/input.h"
#include "terminal/model/block/block.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/session/sessions.h"
#include "ui/style/ui_component_styles.h"

namespace kivo::terminal::view {

// " (0.012s)", " (1m 5.25s)", " (1h 2m 60s)": how long a command ran, from whole seconds and a
// nanosecond part (0 <= nanos < 1e9 for durations of zero or more).
std::string format_block_duration(std::int64_t seconds, std::int32_t nanos);

// End minus start of a block that has both times.
std::optional<std::chrono::microseconds> block_run_time(const model::block::Block& block);

// "Started at: Fri Jan 1 at 8:01 AM\nCompleted at: ..." for the block at `index`, each line only
// when its time is known; empty past the end of the list.
std::string block_time_tooltip_text(const model::blocks::BlockList& list, std::size_t index);

// Blocks whose prompt row the header draws: finished, with a prompt area, and drawing the
// application's prompt (a block that honours the shell's own prompt shows it in its grid).
bool shows_block_header(const model::block::Block& block);

struct BlockHeaderAppearance {
  // The prompt's font and default colour, as the input draws its prompt line.
  input::InputStyle prompt = {};
  context_chips::PromptColors colors{};
  kivoui::Color duration_color = kivoui::Color::white();
  float cell_width = 0;
  float line_height = 0;
  // From a cell's top to the grid's baseline: the label stands on the command's baseline.
  float baseline = 0;
  // The box of the run time's tooltip; without a font family no tooltip is shown.
  std::optional<kivo_core::ui::style::UiComponentStyles> tooltip = std::nullopt;
};

// What one block's header shows, worked out once per block (again when the grid's width changes).
struct BlockHeaderContent {
  std::string block_id = {};
  std::uint64_t columns = 0;
  context_chips::PromptLine prompt = {};
  // Empty when the run time is not strictly positive.
  std::string duration = {};
  // Shown while the run time is hovered.
  std::string time_tooltip = {};
  // From the header's top to the top of the command's last row, in lines.
  double command_row = 0;
  // Cells of the command's last row up to its last character.
  std::uint64_t command_end_column = 0;
};

// The prompt line of the header: the prompt the block kept, spaced as the live chip row, or its
// directory and branch when it kept none; empty for a block that shows the shell's own prompt.
context_chips::PromptLine block_header_prompt(const model::block::Block& block, const model::session::Session* session,
                                              const context_chips::PromptColors& colors);

// Everything but the prompt line, which comes from the prompt the block kept.
BlockHeaderContent block_header_content(const model::block::Block& block);

// The prompt line on the header's first row and the duration label after the command.
class BlockHeaderElement final : public kivoui::elements::ElementBase {
 public:
  BlockHeaderElement(kivoui::elements::ElementPtr prompt, kivoui::elements::ElementPtr duration, float horizontal_padding,
                     float duration_x, float command_row_y, float line_height,
                     kivoui::elements::ElementPtr ellipsis = nullptr, float cell_width = 0);

  kivoui::Vec2 layout(const kivoui::elements::SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                      const kivoui::elements::AppContext& app) override;
  void after_layout(kivoui::elements::AfterLayoutContext& ctx, const kivoui::elements::AppContext& app) override;
  void paint(kivoui::Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) override;
  bool dispatch_event(const kivoui::elements::Event& event, kivoui::elements::EventContext& ctx,
                      const kivoui::elements::AppContext& app) override;

  bool has_duration() const { return duration_ != nullptr; }
  const kivoui::elements::Element& prompt() const { return *prompt_; }
  const kivoui::elements::Element* duration() const { return duration_.get(); }
  // Where the duration label starts, from the header's left edge.
  float duration_x() const { return duration_x_; }
  // Where the command's last row is cut so that "…" and the whole run time fit the width the
  // header was laid out in; unset when the label fits after the command.
  std::optional<float> command_cut_x() const { return command_cut_x_; }
  // As paint, but fitted to the laid-out width: the label moves to the cut, after an ellipsis.
  // The pinned header uses it, as it clips the command's last row at the cut.
  void paint_fitted(kivoui::Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app);

 private:
  kivoui::elements::ElementPtr prompt_;
  kivoui::elements::ElementPtr duration_;
  float horizontal_padding_ = 0;
  float duration_x_ = 0;
  float command_row_y_ = 0;
  float line_height_ = 0;
  kivoui::elements::ElementPtr ellipsis_;
  float cell_width_ = 0;
  std::optional<float> command_cut_x_;
  float ellipsis_width_ = 0;
};

// Asked by the block list element, during its layout and under the model's lock, for the header
// of each block in view that has one.
class BlockHeaderProvider {
 public:
  virtual ~BlockHeaderProvider() = default;
  virtual std::vector<std::pair<std::size_t, kivoui::elements::ElementPtr>> headers(
      std::vector<std::size_t> indices, const model::blocks::BlockList& list, const kivoui::elements::AppContext& app) const = 0;
};

// The terminal view's provider: the session registry each block's session is looked up in, the
// view's horizontal padding, and what the headers of blocks seen before showed.
class BlockHeaderClosure final : public BlockHeaderProvider {
 public:
  using Sessions = kivoui::core::ModelHandle<model::session::Sessions>;

  BlockHeaderClosure(Sessions sessions, float horizontal_padding, BlockHeaderAppearance appearance);

  std::vector<std::pair<std::size_t, kivoui::elements::ElementPtr>> headers(
      std::vector<std::size_t> indices, const model::blocks::BlockList& list,
      const kivoui::elements::AppContext& app) const override;

  void set_appearance(const BlockHeaderAppearance& appearance);
  // The terminal font's cell, known once the font is loaded.
  void set_cell(float width, float line_height, float baseline) {
    appearance_.cell_width = width;
    appearance_.line_height = line_height;
    appearance_.baseline = baseline;
  }
  void set_tooltip_style(kivo_core::ui::style::UiComponentStyles style) { appearance_.tooltip = std::move(style); }

 private:
  const BlockHeaderContent& content_of(std::size_t index, const model::blocks::BlockList& list,
                                       const model::session::Session* session) const;

  Sessions sessions_;
  float horizontal_padding_ = 0;
  BlockHeaderAppearance appearance_;
  // By block index; an entry whose block id or width differs is worked out again.
  mutable std::unordered_map<std::size_t, BlockHeaderContent> contents_;
  // The hover of each block's run time, by block id, kept across frames.
  mutable std::unordered_map<std::string, kivoui::elements::MouseStateHandle> duration_hovers_;
};

}  // namespace kivo::terminal::view
