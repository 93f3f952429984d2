// The elements a terminal view renders every frame: the block list, or the grid of a full-screen
// program while the alternate screen is up. Each is built anew per frame; what outlives the frame
// sits in `TerminalFrameState`. Layout and paint hold the model's lock for their whole run.
// Input becomes terminal-view actions; elements never change the model.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "elements/element.h"
#include "core/app_context.h"
#include "elements/text/text.h"
#include "semantic_selection/semantic_selection.h"
#include "terminal/find/model/terminal_find_model.h"
#include "terminal/grid_renderer/grid_renderer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/model/terminal_model_selected_blocks.h"
#include "terminal/view/block_header.h"
#include "terminal/view/link_detection.h"
#include "terminal/view/scroll_position.h"
#include "terminal/view/sticky_header.h"
#include "terminal/view/viewport.h"
#include "terminal/view/terminal_action.h"

namespace kivo::terminal::view {

// What the view keeps between frames for its elements (UI thread only).
struct TerminalFrameState {
  grid_renderer::ShapeBitmaps shapes;
  // The list's geometry as the last layout found it; scroll updates are computed against it.
  ScrollGeometry geometry;
  // The laid-out size last handed to `on_size`.
  std::optional<kivoui::Vec2> reported_size;
  // The height the pane last offered its blocks and input together.
  std::optional<float> pane_height;
  // Where the top of the list was painted last, for turning the pointer into list rows.
  std::optional<kivoui::Vec2> list_origin;
  // The top-left corner of the list or the full-screen program: the view's own, for menu anchors.
  std::optional<kivoui::Vec2> view_origin;
  // The left button went down over the list, or over a full-screen program as the view's own
  // selection, and has not come up yet.
  bool selecting = false;
  // The left button went down over a full-screen program that takes the mouse; the cell the
  // program last heard of, so a move inside one cell is not reported again.
  bool alt_mouse_pressed = false;
  std::optional<std::pair<std::size_t, std::size_t>> alt_mouse_cell;
  // Where the prompt of the last right click on it lay, from the view's top-left corner.
  std::optional<kivoui::Vec2> prompt_origin;
  // The items the last layout found in the viewport, top to bottom, for paint and hit tests.
  std::vector<VisibleItem> visible_items;
  SnackbarHeaderState sticky_header;
  // The block under the pointer, and the URL under it with the cells it spans.
  std::optional<std::size_t> hovered_block;
  struct HoveredUrl {
    std::size_t block = 0;
    bool output = true;
    grid_renderer::GridRange range;
    std::string url;
    bool operator==(const HoveredUrl& o) const {
      return block == o.block && output == o.output && range.start == o.range.start && range.end == o.range.end;
    }
  };
  std::optional<HoveredUrl> hovered_url;
  // The same on the alternate screen, in its grid's rows.
  struct AltScreenUrl {
    grid_renderer::GridRange range;
    std::string url;
    bool operator==(const AltScreenUrl& o) const { return range.start == o.range.start && range.end == o.range.end; }
  };
  std::optional<AltScreenUrl> alt_screen_url;
  // The file path under a resting pointer, found off the UI thread; none in views without it.
  std::shared_ptr<link_detection::PathHover> path_hover = {};
  // The secret under the pointer, which the view's tooltip offers to show, hide or copy.
  std::optional<SecretInGrid> hovered_secret;
};

struct TerminalElementProps {
  model::TerminalModel* model = nullptr;
  const model::blocks::BlockList* block_list = nullptr;
  ScrollPosition scroll;
  grid_renderer::RenderParams params;
  std::shared_ptr<TerminalFrameState> frame;
  // The laid-out size changed: the grid follows it.
  std::function<void(kivoui::Vec2)> on_size;
  // Keys and typed text reach only the view that holds the window's focus.
  bool focused = true;
  // The word rules of double-click selections; none paints and copies no selection.
  const kivo_core::semantic_selection::SemanticSelection* words = nullptr;
  // Lines the list scrolls for a line of a mouse wheel (a notch); trackpad pixels scroll as they are.
  float wheel_multiplier = 1.0f;
  // The view's block selection, outlined.
  std::vector<model::BlockRange> selected_blocks = {};
  // While the find bar is open: the matches to highlight.
  std::optional<kivoui::core::ModelHandle<find::TerminalFindModel>> find = std::nullopt;
  // The sticky command header: the global setting and the pane's own switch.
  bool sticky_header_enabled = true;
  bool pane_sticky_header = true;
  // Builds the headers of the finished blocks in view; none leaves their prompt rows empty.
  std::shared_ptr<const BlockHeaderProvider> header_provider = nullptr;
  // The offer to integrate a subshell, drawn in the band at the top of the block that carries it.
  std::shared_ptr<kivoui::elements::Element> kivoify_banner = nullptr;
  // Keeps `model` and `block_list` alive while the frame's elements, and what they hand on (the
  // path detection's snapshot), can still read them: the window may keep a closed pane's last
  // drawing until its next frame.
  std::shared_ptr<const void> owner = nullptr;
};

// Exit codes of commands the user stopped (Ctrl-C, a closed pipe, a closed console) count as
// no failure.
bool is_failed_exit(std::int32_t exit_code);

class BlockListElement final : public kivoui::elements::ElementBase {
 public:
  explicit BlockListElement(TerminalElementProps props) : props_(std::move(props)) {}

  kivoui::Vec2 layout(const kivoui::elements::SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                      const kivoui::elements::AppContext& app) override;
  void after_layout(kivoui::elements::AfterLayoutContext& ctx, const kivoui::elements::AppContext& app) override;
  void paint(kivoui::Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) override;
  bool dispatch_event(const kivoui::elements::Event& event, kivoui::elements::EventContext& ctx,
                      const kivoui::elements::AppContext& app) override;

  // The header element this frame's layout made for a block, if any.
  const kivoui::elements::Element* block_header(std::size_t block_index) const;
  // Where a block's command ends: the right edge of its header once painted, else the end of its
  // command row.
  float command_end_x(std::size_t block_index) const;

 private:
  void measure(kivoui::Vec2 size);
  bool dispatch_own(const kivoui::elements::Event& event, kivoui::elements::EventContext& ctx);
  // Pins the first visible block's command to the top while its output is read.
  void paint_sticky_header(kivoui::Vec2 origin, kivoui::Vec2 size, std::chrono::steady_clock::time_point now,
                           const grid_renderer::RenderParams& params, grid_renderer::PaintTarget& target,
                           kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app);
  // The list row and column under the pointer, as a selection step.
  std::optional<SelectText> selection_at(SelectText::Phase phase, kivoui::Vec2 position,
                                         model::grid::SelectionType type = model::grid::SelectionType::Simple) const;
  // The URL of a block's grid under `position`, if any; takes the model's lock.
  std::optional<TerminalFrameState::HoveredUrl> url_at(kivoui::Vec2 position) const;
  // The block grid cell under `position`, if any; takes the model's lock.
  std::optional<HoveredPoint> grid_point_at(kivoui::Vec2 position) const;
  // What path detection copies for a point: the block's directory, the candidates around it.
  // Kept by the detection's timer with the session's owner: reads only the model and list, never
  // the element.
  static std::optional<link_detection::WorkerInput> path_snapshot(model::TerminalModel* model,
                                                                  const model::blocks::BlockList* block_list,
                                                                  const HoveredPoint& point);
  // Pointer moves: the hovered block, the underlined URL and the sticky header's highlight.
  void hover(const kivoui::event::MouseMoved& moved, kivoui::elements::EventContext& ctx);
  // Which menu a right click at `position` asks for.
  std::optional<action::BlockListContextMenuSource> menu_source_at(kivoui::Vec2 position) const;
  // The block under a window position, if any.
  std::optional<std::size_t> block_at(kivoui::Vec2 position) const;
  // Whether a window position lies on the list's selected text; the caller holds the model's lock.
  bool on_selection_locked(kivoui::Vec2 position) const;
  // The secret of a block's command or output under a window position, if any.
  std::optional<SecretInGrid> secret_at(kivoui::Vec2 position) const;
  // The command or output grid cell under a window position; the caller holds the model's lock.
  struct BlockCell {
    std::size_t block_index = 0;
    bool output = false;
    model::grid::Point point = {};
    const model::grid::GridHandler* grid = nullptr;
  };
  std::optional<BlockCell> cell_at_locked(kivoui::Vec2 position) const;

  TerminalElementProps props_;
  // The restored-session band's label, built by layout when the band is in view.
  std::unique_ptr<kivoui::elements::Text> separator_text_;
  // By block index, in the order of the visible items.
  std::vector<std::pair<std::size_t, kivoui::elements::ElementPtr>> block_headers_;
  // The block whose top band the kivoify banner fills this frame.
  std::optional<std::size_t> banner_block_;
};

class AltScreenElement final : public kivoui::elements::ElementBase {
 public:
  explicit AltScreenElement(TerminalElementProps props) : props_(std::move(props)) {}

  kivoui::Vec2 layout(const kivoui::elements::SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                      const kivoui::elements::AppContext& app) override;
  void after_layout(kivoui::elements::AfterLayoutContext& ctx, const kivoui::elements::AppContext& app) override;
  void paint(kivoui::Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) override;
  bool dispatch_event(const kivoui::elements::Event& event, kivoui::elements::EventContext& ctx,
                      const kivoui::elements::AppContext& app) override;

 private:
  // Presses, releases and moves for a program that asked for mouse reports; false when it did
  // not ask for this one.
  bool report_mouse(const kivoui::elements::Event& event, std::uint32_t modes, kivoui::elements::EventContext& ctx);
  // The URL under the pointer: underlined, with the pointing hand; Ctrl-click opens it.
  void hover(const kivoui::event::MouseMoved& moved, kivoui::elements::EventContext& ctx);
  std::optional<TerminalFrameState::AltScreenUrl> url_at(kivoui::Vec2 position) const;
  // The screen cell under a window position, held to the screen for a drag past its edge.
  std::optional<std::pair<std::size_t, std::size_t>> cell_at(kivoui::Vec2 position) const;
  // The view's own selection at the pointer, for a program that does not take the mouse.
  std::optional<action::AltSelect> select_step(SelectText::Phase phase, kivoui::Vec2 position,
                                               model::grid::SelectionType type = model::grid::SelectionType::Simple) const;
  TerminalElementProps props_;
};

}  // namespace kivo::terminal::view
