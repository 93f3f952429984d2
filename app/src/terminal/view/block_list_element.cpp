/*
 * Draws a terminal pane and turns the input over it into actions, with one element for the list of
 * command blocks and another for the alternate screen. Layout fixes the size and, for the list,
 * notes in the shared frame state which items are in view; paint then records where the pane and
 * the list begin. Pointer handling works back from a position to a row and cell through those
 * origins, so it finds nothing before the first paint. Keys, selections, scrolls and menus go out
 * as typed actions, while hover, drag and sticky header state stay in the frame. Helpers ending in
 * "_locked" expect the caller to hold the model's lock.
 */
#include "terminal/view/block_list_element.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/app_context.h"
#include "presenter/contexts.h"
#include "terminal/grid_renderer/terminal_paint.h"
#include "terminal/long_running.h"
#include "terminal/model/escape_sequences.h"
#include "terminal/model/blocks/selection.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/view/find_highlights.h"
#include "platform/open_url.h"
#include "terminal/view/restored_separator.h"
#include "terminal/view/terminal_action.h"

namespace kivo::terminal::view {

namespace {

using kivoui::Rect;
using kivoui::Vec2;
using kivoui::elements::EventContext;
using kivoui::elements::SizeConstraint;
namespace esc = model::escape_sequences;
namespace term_mode = model::grid::term_mode;

// Index into the palette; a failed block's tint and its bar both take their colour from this
// entry.
constexpr std::size_t normal_red = 1;
constexpr float failure_bar_width = 5;
// About a tenth of full opacity (25 of 255), so the pane's background still shows through a failed
// block.
constexpr std::uint8_t failure_tint_alpha = 25;

// The constraint's largest size; an unbounded axis takes the window's.
Vec2 laid_out_size(const SizeConstraint& constraint, Vec2 window) {
  // Each axis falls back by itself: a largest size of infinity by 600 in an 800 by 700 window
  // gives 800 by 600.
  const auto axis = [](float max, float fallback) { return std::isfinite(max) ? max : fallback; };
  return {axis(constraint.max.x, window.x), axis(constraint.max.y, window.y)};
}

// False until the element has both an origin and a size. The event handlers rely on this: they
// read origin_->z_index only after this test has passed, so it must stay first in their
// conditions.
bool inside(const std::optional<kivoui::elements::ElementOrigin>& origin, const std::optional<Vec2>& size, Vec2 p) {
  if (!origin || !size) return false;
  return Rect::from_origin_size(origin->position, *size).contains(p);
}

// The grid that receives the program's output: its modes decide how keys are encoded.
const model::grid::GridHandler& receiving_grid(model::TerminalModel& model, const model::blocks::BlockList& list) {
  // The reference points into the model, so the caller holds the model's lock for as long as it
  // reads from it.
  return model.is_alt_screen_active() ? model.alt_screen() : list.active_block().output_grid().grid();
}

// Keys that carry one byte of their own when no modifier is held.
std::optional<std::string> plain_key_byte(std::string_view key) {
  // Used when the escape sequence encoder has nothing for the key. Backspace sends DEL (0x7f), not
  // 0x08.
  if (key == "enter") return "\r";
  if (key == "tab") return "\t";
  if (key == "backspace") return "\x7f";
  if (key == "escape") return "\x1b";
  return std::nullopt;
}

// The character a Control combination types: the key's with its top bits cleared (Ctrl-B is
// 0x02, Ctrl-[ is ESC, Ctrl-? is DEL). The platform keeps control characters out of a key's text,
// which would otherwise be typed into the editor, so they are made here.
std::optional<std::string> control_character(const kivoui::keymap::Keystroke& k) {
  // Any other modifier, or a key with a longer name such as "enter", rules the combination out.
  if (!k.ctrl || k.alt || k.shift || k.cmd || k.meta || k.key.size() != 1) return std::nullopt;
  const char c = k.key[0];
  // '?' is 0x3f, just below '@', so the range further down would miss it.
  if (c == '?') return std::string(1, '\x7f');
  // Letters count from 1: 'b' - 'a' + 1 is 0x02.
  if (c >= 'a' && c <= 'z') return std::string(1, static_cast<char>(c - 'a' + 1));
  // Covers '@', the capitals and the signs after them: '[' is 0x5b, and less 0x40 that is 0x1b,
  // the ESC byte. Ctrl-@ gives a string holding one zero byte, which is still one character long.
  if (c >= '@' && c <= '_') return std::string(1, static_cast<char>(c - '@'));
  return std::nullopt;
}

bool is_scroll_key(std::string_view key) {
  return key == "home" || key == "end" || key == "pageup" || key == "pagedown";
}

// Call it only for a key that is_scroll_key accepts: whatever is not one of the first three names
// counts as page down.
ScrollPositionUpdate scroll_key_update(std::string_view key) {
  if (key == "home") return scroll_update::AfterHome{};
  if (key == "end") return scroll_update::AfterEnd{};
  if (key == "pageup") return scroll_update::AfterPageUp{};
  return scroll_update::AfterPageDown{};
}

// Keys and typed text, for either element. Returns whether the event was taken.
bool dispatch_keys(const kivoui::elements::Event& event, EventContext& ctx, const TerminalElementProps& props) {
  // Without focus nothing is taken, so that keys reach whichever other element wants them.
  if (!props.focused) return false;
  if (const auto* typed = std::get_if<kivoui::event::TypedCharacters>(&event)) {
    if (typed->chars.empty()) return false;
    ctx.dispatch_typed_action(TerminalAction(action::TypedCharacters{typed->chars}));
    return true;
  }
  const auto* key_down = std::get_if<kivoui::event::KeyDown>(&event);
  if (!key_down) return false;
  const auto& k = key_down->keystroke;
  // Both tests name every modifier, so that Ctrl-Alt-C, for instance, is not mistaken for Ctrl-C
  // and goes on to the encoder.
  const bool only_ctrl = k.ctrl && !k.alt && !k.shift && !k.cmd && !k.meta;
  const bool ctrl_shift = k.ctrl && k.shift && !k.alt && !k.cmd && !k.meta;
  // These four shortcuts come before the question of who owns the keys, so they act the same at
  // the prompt and under a running program. The letter is tested in both cases because Shift may
  // turn it into a capital. The comma drops the result of the dispatch and reports the key as
  // taken.
  if (ctrl_shift && (k.key == "c" || k.key == "C")) return ctx.dispatch_typed_action(TerminalAction(action::Copy{})), true;
  if (ctrl_shift && (k.key == "v" || k.key == "V")) return ctx.dispatch_typed_action(TerminalAction(action::Paste{false})), true;
  if (only_ctrl && k.key == "c") return ctx.dispatch_typed_action(TerminalAction(action::CtrlC{})), true;
  if (only_ctrl && k.key == "d") return ctx.dispatch_typed_action(TerminalAction(action::CtrlD{})), true;

  bool program_owns_keys = false;
  bool cursor_keys_mode = false;
  {
    // Both answers are read in one hold of the lock, so they describe the same moment, and the
    // lock is released before any action is dispatched.
    std::lock_guard guard(props.model->lock());
    program_owns_keys =
        props.model->is_alt_screen_active() || command_owns_keys(*props.model, *props.block_list, std::chrono::steady_clock::now());
    // The mode of the grid that gets the output, alternate screen or active block, picks the form
    // in which the encoder below writes cursor keys.
    cursor_keys_mode = (receiving_grid(*props.model, *props.block_list).mode() & term_mode::APP_CURSOR) != 0;
  }
  // Shift with a scroll key always scrolls the list; without it the key is the program's while
  // one runs.
  if (!props.model->is_alt_screen_active() && is_scroll_key(k.key) && (k.shift || !program_owns_keys)) {
    ctx.dispatch_typed_action(TerminalAction(action::ScrollTo{scroll_key_update(k.key)}));
    return true;
  }
  // At the prompt the pane takes just plain Enter and Backspace. The rest is reported as not
  // taken, which leaves it to the other handlers.
  if (!program_owns_keys) {
    const bool plain = !k.ctrl && !k.alt && !k.shift && !k.cmd && !k.meta;
    if (plain && k.key == "enter") return ctx.dispatch_typed_action(TerminalAction(action::InputKey{InputKeyKind::Enter})), true;
    if (plain && k.key == "backspace") return ctx.dispatch_typed_action(TerminalAction(action::InputKey{InputKeyKind::Backspace})), true;
    return false;
  }
  const esc::KeyModifiers modifiers{k.ctrl, k.alt, k.shift, k.cmd, k.meta};
  std::optional<std::string> bytes = esc::keystroke_to_escape_sequence(k.key, modifiers, cursor_keys_mode);
  // Shift is left out of this test on purpose of the fallback: Shift-Enter with no sequence of its
  // own still sends "\r". With Ctrl, Alt, Cmd or Meta held the plain byte would hide the modifier,
  // so it is not used.
  if (!bytes && !k.ctrl && !k.alt && !k.cmd && !k.meta) bytes = plain_key_byte(k.key);
  if (!bytes) {
    // No sequence of its own: a key whose character is a control character sends that.
    auto control = control_character(k);
    // Neither a sequence nor a control character: the key is left alone, and text it types is
    // taken by the TypedCharacters branch above.
    if (!control) return false;
    ctx.dispatch_typed_action(TerminalAction(action::KeyDown{std::move(*control)}));
    return true;
  }
  ctx.dispatch_typed_action(TerminalAction(action::ControlSequence{std::move(*bytes)}));
  return true;
}

// The selection fill of the command editor, under the selected text.
constexpr grid_renderer::Rgba selection_fill{118, 167, 250, 102};

// Selected cells, row by row: a range over several rows runs to the end of its first row and
// from the start of its last.
void paint_selection(const std::vector<model::blocks::selection::CellRange>& ranges, Vec2 list_origin,
                     float right_edge, const grid_renderer::RenderParams& params, kivoui::scene::Scene& scene) {
  // Rows are counted from the top of the list, not of the view. A row scrolled out gets a position
  // outside the pane, and the caller's clip layer cuts it off.
  const float h = params.cell.line_height;
  const float w = params.cell.width;
  const float left = list_origin.x + params.horizontal_offset;
  for (const auto& range : ranges) {
    // Both ends are floored to whole rows, so the comparisons with row in the loop are exact
    // although the values are doubles.
    const double first = std::floor(range.first_row);
    const double last = std::floor(range.last_row);
    for (double row = first; row <= last; row += 1) {
      // For a range from row 2, column 5 to row 4, column 3, row 2 starts at column 5 while rows 3
      // and 4 start at column 0.
      const double from = row == first ? static_cast<double>(range.first_column) : 0.0;
      const float x = left + static_cast<float>(from) * w;
      // The last column is part of the range, hence the + 1: ending at column 3 fills four cells,
      // 0 to 3. Rows before the last fill up to the right edge.
      const float end = row == last ? left + static_cast<float>(range.last_column + 1) * w : right_edge;
      // A first column at or beyond the right edge would give a rectangle of no or negative width.
      if (end <= x) continue;
      const Rect area = Rect::from_origin_size({x, list_origin.y + static_cast<float>(row) * h}, {end - x, h});
      scene.draw_rect_without_hit_recording(area).with_background(selection_fill);
    }
  }
}

// The same colour at two strengths: a faint fill that leaves the block's text readable and a clear
// outline.
constexpr grid_renderer::Rgba selected_block_tint{118, 167, 250, 30};
constexpr grid_renderer::Rgba selected_block_border{118, 167, 250, 200};

// Selected blocks get a tint and an outline, so that the user sees what block actions act on.
void paint_selected_blocks(const std::vector<VisibleItem>& items, const std::vector<model::BlockRange>& ranges,
                           Vec2 list_origin, Vec2 origin, Vec2 size, const grid_renderer::RenderParams& params,
                           kivoui::scene::Scene& scene) {
  if (ranges.empty()) return;
  const float h = params.cell.line_height;
  for (const auto& item : items) {
    const auto* block = std::get_if<visible_item::Block>(&item.kind);
    // Gaps and restored-session bands are items too, but they have no block index to look up in
    // the ranges.
    if (block == nullptr) continue;
    const bool selected = std::any_of(ranges.begin(), ranges.end(), [&](const model::BlockRange& r) {
      return r.contains({block->block_index});
    });
    if (!selected) continue;
    // Items are placed in lines, fractions included, and turned into pixels here: a top of 10.5
    // lines at 20 pixels a line lies 210 pixels below the list's origin.
    const float y = list_origin.y + static_cast<float>(item.top_lines * h);
    const float block_height = static_cast<float>(item.height_lines * h);
    // The outline spans the whole pane, from its own left edge, not from the horizontal offset at
    // which the text begins.
    scene.draw_rect_without_hit_recording(Rect::from_origin_size({origin.x, y}, {size.x, block_height}))
        .with_background(selected_block_tint)
        .with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(selected_block_border)));
  }
}

// About a tenth of full opacity, applied to the theme's foreground. The sticky header's bottom
// line uses it as well.
constexpr std::uint8_t separator_alpha = 26;

// The gap's top line, and the band in front of blocks restored from an earlier session.
void paint_separators(const std::vector<VisibleItem>& items, Vec2 list_origin, Vec2 origin, Vec2 size,
                      const grid_renderer::RenderParams& params, kivoui::scene::Scene& scene) {
  const float h = params.cell.line_height;
  const grid_renderer::Rgba line = params.theme.foreground.with_alpha(separator_alpha);
  for (const auto& item : items) {
    const float y = list_origin.y + static_cast<float>(item.top_lines * h);
    // A gap gets a line one pixel high at its top and no fill, whatever its height.
    if (std::holds_alternative<visible_item::Gap>(item.kind)) {
      scene.draw_rect_without_hit_recording(Rect::from_origin_size({origin.x, y}, {size.x, 1})).with_background(line);
    } else if (const auto* restored = std::get_if<visible_item::RestoredSeparator>(&item.kind)) {
      // The band is drawn over this line in the same translucent colour, so its top pixel row
      // comes out stronger than the rest. The band's height is in pixels, while the item's top is
      // in lines.
      scene.draw_rect_without_hit_recording(Rect::from_origin_size({origin.x, y}, {size.x, 1})).with_background(line);
      scene.draw_rect_without_hit_recording(Rect::from_origin_size({origin.x, y}, {size.x, restored->height}))
          .with_background(line);
    }
  }
}

// Wheel lines of a scroll event, positive towards the start.
double wheel_lines(const kivoui::event::ScrollWheel& wheel, float line_height) {
  // A wheel that is not precise already counts in lines. Precise deltas are pixels: 60 pixels at a
  // line height of 20 are 3 lines. A line height of zero gives no movement instead of a division
  // by zero.
  if (!wheel.precise) return wheel.delta.y;
  return line_height > 0 ? wheel.delta.y / line_height : 0;
}

}  // namespace

// Decides whether paint marks a finished block with the red tint and bar. Zero and three other
// codes are let off; any other value, negative ones included, counts as a failure.
bool is_failed_exit(std::int32_t exit_code) {
  return exit_code != 0 && exit_code != 130 && exit_code != 141 && exit_code != -1073741510;
}

// ---- Block list ------------------------------------------------------------------------------

void BlockListElement::measure(Vec2 size) {
  // Works out the geometry and the items in view for the present scroll position and stores them
  // in the frame, where paint, hover and the sticky header find them. It takes the model's lock
  // itself, and both callers run it before taking the lock of their own.
  size_ = size;
  std::lock_guard guard(props_.model->lock());
  const ViewportState viewport(*props_.block_list, props_.scroll, size, props_.params.cell.line_height);
  props_.frame->geometry = viewport.geometry();
  props_.frame->visible_items = viewport.visible_items();
}

Vec2 BlockListElement::layout(const SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                              const kivoui::elements::AppContext& app) {
  // This has to come first: the headers, the banner and the separator text below are all chosen
  // from the items it finds.
  measure(laid_out_size(constraint, ctx.window_size()));
  const auto& items = props_.frame->visible_items;
  // Headers are asked for anew at each layout, so a block that scrolled away or was removed leaves
  // none behind.
  block_headers_.clear();
  if (props_.header_provider) {
    std::vector<std::size_t> candidates;
    std::lock_guard guard(props_.model->lock());
    const auto& blocks = props_.block_list->blocks();
    for (const auto& item : items) {
      const auto* visible = std::get_if<visible_item::Block>(&item.kind);
      // The lock was released after measuring, so the list may have changed since and an index
      // from the visible items may now lie past its end.
      if (visible && visible->block_index < blocks.size() && shows_block_header(blocks[visible->block_index])) {
        candidates.push_back(visible->block_index);
      }
    }
    // Called under the lock, since the provider gets the block list itself. The candidates are in
    // the order of the visible items.
    if (!candidates.empty()) block_headers_ = props_.header_provider->headers(std::move(candidates), *props_.block_list, app);
  }
  // Starts empty at each layout, so a banner that moved to another block or went away is not
  // painted at its old place.
  banner_block_.reset();
  float banner_height = 0;
  if (props_.kivoify_banner) {
    std::lock_guard guard(props_.model->lock());
    banner_block_ = props_.block_list->banner_block();
    if (banner_block_) {
      // The block counts its banner in lines; the element is laid out in pixels. Two lines at 20
      // pixels make 40.
      banner_height = static_cast<float>(props_.block_list->blocks()[*banner_block_].banner_height()) *
                      props_.params.cell.line_height;
    }
  }
  // Outside the model's lock: the headers hold what they show.
  for (auto& [index, header] : block_headers_) header->layout(SizeConstraint{{0, 0}, *size_}, ctx, app);
  // The banner gets exactly the room its block keeps for it, over the pane's full width.
  if (banner_block_ && banner_height > 0) {
    props_.kivoify_banner->layout(SizeConstraint::strict({size_->x, banner_height}), ctx, app);
  } else {
    // A banner without a block or without height was not laid out. Clearing the index makes
    // after_layout, paint and event dispatch pass it over.
    banner_block_.reset();
  }
  const bool band = std::any_of(items.begin(), items.end(), [](const VisibleItem& item) {
    return std::holds_alternative<visible_item::RestoredSeparator>(item.kind);
  });
  // The text is made just when a separator is in view. Otherwise an earlier one may remain, but
  // paint draws it only at a separator item.
  if (band) {
    std::string text;
    {
      std::lock_guard guard(props_.model->lock());
      text = restored_separator_text(props_.block_list->restored_session_time());
    }
    const auto& params = props_.params;
    // Nine tenths of the foreground's own alpha, so 255 becomes 229; the clamp keeps the value
    // within a byte before the cast.
    const auto alpha = static_cast<std::uint8_t>(std::clamp(params.theme.foreground.a * 0.9f, 0.0f, 255.0f));
    separator_text_ = std::make_unique<kivoui::elements::Text>(std::move(text), params.font_family, 0.8f * params.font_size);
    separator_text_->with_color(params.theme.foreground.with_alpha(alpha)).with_line_height_ratio(1.2f);
    separator_text_->layout(SizeConstraint{{0, 0}, {size_->x, 28}}, ctx, app);
  }
  return *size_;
}

// Tells the owner of a new size once. The size last reported is kept in the frame, not in the
// element, so another element using the same frame does not report an unchanged size again.
void BlockListElement::after_layout(kivoui::elements::AfterLayoutContext& ctx, const kivoui::elements::AppContext& app) {
  for (auto& [index, header] : block_headers_) header->after_layout(ctx, app);
  if (banner_block_) props_.kivoify_banner->after_layout(ctx, app);
  if (!size_ || props_.frame->reported_size == size_) return;
  // Stored before the callback runs, so that a layout with the same size set off by the callback
  // does not report it a second time.
  props_.frame->reported_size = size_;
  if (props_.on_size) props_.on_size(*size_);
}

void BlockListElement::paint(Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) {
  // An expose repaint may come without this frame's layout: lay out in what the window leaves.
  if (!size_) measure({ctx.window_size().x - origin.x, ctx.window_size().y - origin.y});
  record_origin(ctx.scene, origin);
  const Vec2 size = *size_;
  // A copy, because the height of this pane is filled in for the drawing calls below and the
  // element's own parameters stay as they were.
  grid_renderer::RenderParams params = props_.params;
  params.bounds_height = size.y;
  const float h = params.cell.line_height;
  const double top = scroll_top(props_.scroll, props_.frame->geometry);
  // Where row 0 of the list would lie in the window. With the pane at y 40, scrolled down by 10
  // lines of 20 pixels, it is at -160. The pointer handlers subtract this value to turn a position
  // into a row, so it goes into the frame.
  const Vec2 list_origin{origin.x, origin.y - static_cast<float>(top * h)};
  props_.frame->list_origin = list_origin;
  props_.frame->view_origin = origin;

  ctx.scene.start_layer(kivoui::scene::ClipBounds::bounded_by, Rect::from_origin_size(origin, size));
  grid_renderer::PaintTarget target{ctx.scene, app.font_cache(), props_.frame->shapes, &ctx.position_cache(),
                                    ctx.text_layouts()};
  {
    // Held until the grids and the sticky header are painted, because blocks and their grids are
    // read by reference all the way through.
    std::lock_guard guard(props_.model->lock());
    const auto& items = props_.frame->visible_items;
    const auto& blocks = props_.block_list->blocks();
    const grid_renderer::Rgba red = params.palette[normal_red];
    // Block indexes with their tops in lines. The grid painter gets a pointer to this vector, so
    // it has to outlive the call to paint_terminal.
    std::vector<std::pair<std::size_t, double>> shown;
    // From here on the order is the stacking: separators, failure tints, selected blocks, headers,
    // banner, text selection, then the grids' text over them all.
    paint_separators(items, list_origin, origin, size, params, ctx.scene);
    if (separator_text_) {
      for (const auto& item : items) {
        const auto* band = std::get_if<visible_item::RestoredSeparator>(&item.kind);
        if (band == nullptr) continue;
        const float y = list_origin.y + static_cast<float>(item.top_lines * h);
        // Centres a line of 0.8 times the line height in the band: a band of 28 pixels and a line
        // height of 20 leave (28 - 16) / 2 = 6 pixels above the text.
        separator_text_->paint({origin.x + 20, y + (band->height - 0.8f * h) / 2}, ctx, app);
      }
    }
    for (const auto& item : items) {
      const auto* visible = std::get_if<visible_item::Block>(&item.kind);
      // The items date from the last measuring, so their indexes are checked against the list as
      // it is now.
      if (visible == nullptr || visible->block_index >= blocks.size()) continue;
      // Comes before the exit code test, because every visible block must reach the grid painter,
      // not just the failed ones.
      shown.emplace_back(visible->block_index, item.top_lines);
      const auto& block = blocks[visible->block_index];
      // A block that is still running is not judged by its exit code.
      if (block.state() != model::block::BlockState::DoneWithExecution || !is_failed_exit(block.exit_code())) continue;
      const float y = list_origin.y + static_cast<float>(item.top_lines * h);
      const float block_height = static_cast<float>(item.height_lines * h);
      const Rect area = Rect::from_origin_size({origin.x, y}, {size.x, block_height});
      ctx.scene.draw_rect_without_hit_recording(area).with_background(red.with_alpha(failure_tint_alpha));
      // Painted after the tint and fully opaque, so the bar keeps the palette's red at the block's
      // left edge.
      ctx.scene.draw_rect_without_hit_recording(Rect::from_origin_size(area.min, {failure_bar_width, block_height}))
          .with_background(red.with_alpha(255));
    }
    paint_selected_blocks(items, props_.selected_blocks, list_origin, origin, size, params, ctx.scene);
    // A header stands on its block's prompt row, below the banner and the top padding.
    if (!block_headers_.empty()) {
      // Items and headers are walked side by side in one pass, which needs the headers in the
      // order of the items. One out of order would hold back those after it.
      auto header = block_headers_.begin();
      for (const auto& item : items) {
        const auto* visible = std::get_if<visible_item::Block>(&item.kind);
        if (visible == nullptr || header == block_headers_.end()) continue;
        // A block without a header: the next header waits for its own block.
        if (header->first != visible->block_index) continue;
        const auto& block = blocks[visible->block_index];
        // In lines: a block top at 10 with a banner of 2 and a padding of 0.5 puts the header at
        // 12.5.
        const double top = item.top_lines + block.banner_height() + block.padding_top_height();
        const float y = list_origin.y + static_cast<float>(top * h);
        // A block reaching in from above may have its header out of sight.
        const auto header_size = header->second->size();
        // A header that has no size yet is taken to be one line high for the visibility test.
        const float bottom = y + (header_size ? header_size->y : h);
        if (bottom > origin.y && y < origin.y + size.y) header->second->paint({origin.x, y}, ctx, app);
        // Moves on even when the header was out of sight; otherwise the following headers would
        // not find their blocks.
        ++header;
      }
    }
    if (banner_block_) {
      for (const auto& item : items) {
        const auto* visible = std::get_if<visible_item::Block>(&item.kind);
        if (visible == nullptr || visible->block_index != *banner_block_) continue;
        const float y = list_origin.y + static_cast<float>(item.top_lines * h);
        const auto banner_size = props_.kivoify_banner->size();
        // Painted if at least a part of it reaches into the view, as with the headers.
        if (banner_size && y + banner_size->y > origin.y && y < origin.y + size.y) {
          props_.kivoify_banner->paint({origin.x, y}, ctx, app);
        }
      }
    }
    // Painted before the grids, so the text stands on the fill. The alternate screen does it the
    // other way round.
    if (props_.words && props_.block_list->selection()) {
      if (auto ranges = model::blocks::selection::selected_cell_ranges(*props_.block_list, false, *props_.words)) {
        paint_selection(*ranges, list_origin, origin.x + size.x, params, ctx.scene);
      }
    }
    const auto now = std::chrono::steady_clock::now();
    // At the prompt the input shows the cursor; the grid's is the running program's.
    const bool program_cursor = command_owns_keys(*props_.model, *props_.block_list, now);
    auto images = grid_renderer::cached_images(app.asset_cache(), app.image_cache(), ctx.asset_requests);
    grid_renderer::TerminalPaint paint{list_origin, origin, program_cursor, images};
    // Without a find model the highlights stay at their default.
    if (props_.find) paint.find = find_highlights(app.read_model(*props_.find));
    paint.blocks = &shown;
    // There is one link to underline at a time, and a URL under the pointer goes before a file
    // path.
    if (const auto& url = props_.frame->hovered_url) paint.link = grid_renderer::TerminalPaint::Link{url->block, url->output, url->range};
    else if (const auto& hover = props_.frame->path_hover; hover && hover->link()) {
      const auto& path = *hover->link();
      paint.link = grid_renderer::TerminalPaint::Link{path.block_index, path.grid == HoverGrid::BlockOutput,
                                                      {path.start, path.end, false}};
    }
    grid_renderer::paint_terminal(*props_.model, *props_.block_list, paint, params, target);
    // Painted last and still under the lock, since it reads the block list without locking it
    // itself.
    paint_sticky_header(origin, size, now, params, target, ctx, app);
  }
  ctx.scene.stop_layer();
  // The list's own layers (headers, secrets, the sticky header) do not cover it: only what is
  // painted after it does, a tooltip or a menu over it.
  if (!ctx.scene.layers().empty()) {
    // Replaces the origin recorded at the start with the index of the topmost layer so far: five
    // layers give index 4. The test for an empty list matters because the size is unsigned and 0 -
    // 1 would wrap.
    origin_ = kivoui::elements::ElementOrigin{
        kivoui::scene::ZIndex{kivoui::scene::LayerList::normal, ctx.scene.layers().size() - 1}, origin};
  }
}

// Pins the command of the topmost visible block to the pane's top. The caller holds the model's
// lock and has already stored the list's origin in the frame, which is read here without a check.
// The rectangle kept in the state is what hover and a press on the header test against.
void BlockListElement::paint_sticky_header(Vec2 origin, Vec2 size, std::chrono::steady_clock::time_point now,
                                           const grid_renderer::RenderParams& params, grid_renderer::PaintTarget& target,
                                           kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) {
  auto& state = props_.frame->sticky_header;
  const auto& items = props_.frame->visible_items;
  const auto* first = items.empty() ? nullptr : std::get_if<visible_item::Block>(&items.front().kind);
  const auto& blocks = props_.block_list->blocks();
  // With a gap or a separator on top, or a block that no longer exists, there is nothing to pin.
  // Clearing the state keeps a later press from being tested against an old header.
  if (first == nullptr || first->block_index >= blocks.size()) {
    state.clear();
    return;
  }
  const float h = params.cell.line_height;
  StickyHeaderInput input;
  input.block = &blocks[first->block_index];
  input.block_index = first->block_index;
  // Where the block really begins, usually above the pane's top. With the list's origin at -160
  // and a block top of 3 lines of 20 pixels it is -100.
  input.block_top = props_.frame->list_origin->y + static_cast<float>(items.front().top_lines * h);
  input.element_origin = origin;
  input.element_size = size;
  input.line_height = h;
  input.enabled = props_.sticky_header_enabled;
  input.pane_switch = props_.pane_sticky_header;
  input.scroll_fixed = std::holds_alternative<scroll_position::FixedAtPosition>(props_.scroll);
  input.now = now;
  // All decisions about showing and placing the header are made there; no rectangle means that
  // none is painted in this frame.
  const auto rect = place_sticky_header(input, state);
  if (!rect) return;
  // Its own layer, so that the header covers the output scrolled under it.
  target.scene.start_layer(kivoui::scene::ClipBounds::bounded_by, Rect::from_origin_size(origin, size));
  // The background goes first, so that the translucent highlight, about 60 per cent of the accent,
  // mixes with it and not with the output underneath.
  target.scene.draw_rect_without_hit_recording(*rect).with_background(params.theme.background.to_color());
  if (state.highlight) {
    target.scene.draw_rect_without_hit_recording(*rect).with_background(
        params.theme.accent.to_color().with_alpha(153));
  }
  // A line one pixel high along the inside of the bottom edge, dividing the header from the
  // output.
  target.scene.draw_rect_without_hit_recording(Rect::from_origin_size({rect->min.x, rect->max.y - 1}, {rect->width(), 1}))
      .with_background(params.theme.foreground.with_alpha(separator_alpha));
  // The header covers the command's rows: the matches in them are painted again over it.
  grid_renderer::FindHighlightsFor find;
  if (props_.find) find = find_highlights(app.read_model(*props_.find));
  kivoui::elements::Element* header = nullptr;
  for (auto& [index, element] : block_headers_) {
    if (index == first->block_index) header = element.get();
  }
  // The cast gives null for a missing header as well as for one of another type; both are painted
  // without a cut.
  auto* fitted = dynamic_cast<BlockHeaderElement*>(header);
  const std::optional<float> cut = fitted ? fitted->command_cut_x() : std::nullopt;
  if (cut) {
    // A pane too narrow for the run time after the command: the command's last row ends at the
    // cut, where the header puts an ellipsis and the whole run time.
    const std::uint64_t rows = grid_renderer::content_rows(input.block->command_grid().grid());
    // The row offset of the command's last line within the block. A command grid starting at 1.5
    // with three rows gives 3.5. The test for zero rows keeps the unsigned subtraction from
    // wrapping.
    const double last = input.block->command_grid_top() + static_cast<double>(rows > 0 ? rows - 1 : 0);
    const float last_row = rect->min.y + static_cast<float>(last * h);
    // The command is painted twice under different clips: first the rows above the last at full
    // width, then the last row up to the cut. For a command of one row, the first clip ends where
    // that row starts.
    target.scene.start_layer(kivoui::scene::ClipBounds::bounded_within_current,
                             Rect::from_origin_size(rect->min, {rect->width(), last_row - rect->min.y}));
    grid_renderer::paint_block_command(*input.block, input.block_index, rect->min, find, params, target);
    target.scene.stop_layer();
    // The cut serves as a width, so it is measured from the header's left edge.
    target.scene.start_layer(kivoui::scene::ClipBounds::bounded_within_current,
                             Rect::from_origin_size({rect->min.x, last_row}, {*cut, h}));
    grid_renderer::paint_block_command(*input.block, input.block_index, rect->min, find, params, target);
    target.scene.stop_layer();
  } else {
    grid_renderer::paint_block_command(*input.block, input.block_index, rect->min, find, params, target);
  }
  // The block's header goes up with its command.
  if (header) {
    // The same offset as for the header in the list: past the block's banner and its top padding.
    const double top = input.block->banner_height() + input.block->padding_top_height();
    const Vec2 at{rect->min.x, rect->min.y + static_cast<float>(top * h)};
    // A header that can make room for the run time is painted in its fitted form, to go with the
    // cut made above.
    fitted ? fitted->paint_fitted(at, ctx, app) : header->paint(at, ctx, app);
  }
  target.scene.stop_layer();
}

// Turns a pointer position into a selection step. Positions above or left of the text are pulled
// to row 0 or column 0, so a drag that leaves the pane still gives a usable end. There is no upper
// limit here.
std::optional<SelectText> BlockListElement::selection_at(SelectText::Phase phase, Vec2 position,
                                                         model::grid::SelectionType type) const {
  const auto& list_origin = props_.frame->list_origin;
  const auto cell = props_.params.cell;
  // Written as "not greater than zero", which turns away NaN along with zero and negative sizes.
  // The origins are there once the list has been painted.
  if (!list_origin || !origin_ || !(cell.line_height > 0) || !(cell.width > 0)) return std::nullopt;
  const double row = std::max(0.0, double{position.y - list_origin->y} / cell.line_height);
  const double x = std::max(0.0, double{position.x - origin_->position.x - props_.params.horizontal_offset} / cell.width);
  const double column = std::floor(x);
  // The half of the cell decides the side: at 7.6 cells the column is 7 and the side right, at 7.3
  // it is 7 and left. The row keeps its fraction.
  return SelectText(phase, row, static_cast<std::uint64_t>(column), x - column < 0.5 ? Side::Left : Side::Right, type);
}

// The shared lookup behind URLs, file paths and secrets. The caller holds the model's lock and
// keeps it while using the result, because the result points to a grid inside the model.
std::optional<BlockListElement::BlockCell> BlockListElement::cell_at_locked(Vec2 position) const {
  const auto& list_origin = props_.frame->list_origin;
  const auto cell = props_.params.cell;
  if (!list_origin || !origin_ || !size_ || !(cell.line_height > 0) || !(cell.width > 0)) return std::nullopt;
  const double x = (double{position.x} - origin_->position.x - props_.params.horizontal_offset) / cell.width;
  // The left padding belongs to no cell. A selection, by contrast, counts it as column 0.
  if (x < 0) return std::nullopt;
  const double row = double{position.y - list_origin->y} / cell.line_height;
  const ViewportState viewport(*props_.block_list, props_.scroll, *size_, cell.line_height);
  const auto index = viewport.block_at_row(row);
  if (!index) return std::nullopt;
  const auto& block = props_.block_list->blocks()[*index];
  const double within = row - viewport.block_top(*index);
  // A block's command lies above its output. With the command grid at 1 and the output grid at
  // 3.5, a pointer 2.2 lines into the block is on command row 1, and one 4.7 lines in is on output
  // row 1.
  const bool output = within >= block.output_grid_top();
  const double grid_top = output ? block.output_grid_top() : block.command_grid_top();
  // Above the command are the banner and the padding, which have no cells.
  if (within < grid_top) return std::nullopt;
  const auto& grid = output ? block.output_grid().grid() : block.command_grid().grid();
  const model::grid::Point point{static_cast<std::uint64_t>(within - grid_top), static_cast<std::uint64_t>(x)};
  if (point.col >= grid.columns()) return std::nullopt;
  return BlockCell{*index, output, point, &grid};
}

std::optional<TerminalFrameState::HoveredUrl> BlockListElement::url_at(Vec2 position) const {
  // One hold of the lock covers finding the cell and reading its grid, since the grid pointer is
  // good only while the lock is held.
  std::lock_guard guard(props_.model->lock());
  const auto cell = cell_at_locked(position);
  if (!cell) return std::nullopt;
  const auto range = cell->grid->url_at_displayed_point(cell->point);
  if (!range) return std::nullopt;
  return TerminalFrameState::HoveredUrl{cell->block_index, cell->output, {range->first, range->second, false},
                                        cell->grid->base_text_between(range->first, range->second)};
}

std::optional<HoveredPoint> BlockListElement::grid_point_at(Vec2 position) const {
  std::lock_guard guard(props_.model->lock());
  const auto cell = cell_at_locked(position);
  if (!cell) return std::nullopt;
  // Gives back indexes, not a pointer to the grid, so the point can be used after the lock is
  // released. path_snapshot then checks the block index again.
  return HoveredPoint{cell->output ? HoverGrid::BlockOutput : HoverGrid::BlockCommand, cell->block_index, cell->point};
}

std::optional<SecretInGrid> BlockListElement::secret_at(Vec2 position) const {
  std::lock_guard guard(props_.model->lock());
  const auto cell = cell_at_locked(position);
  if (!cell) return std::nullopt;
  const auto found = cell->grid->secret_at_displayed_point(cell->point, false);
  if (!found) return std::nullopt;
  // Block and command grid are named by index and kind, so that the secret can be found again
  // later without a pointer into the model.
  return SecretInGrid{cell->block_index,
                      cell->output ? model::block::BlockGridKind::Output : model::block::BlockGridKind::PromptAndCommand,
                      found->first};
}

std::optional<link_detection::WorkerInput> BlockListElement::path_snapshot(model::TerminalModel* model,
                                                                           const model::blocks::BlockList* block_list,
                                                                           const HoveredPoint& point) {
  // Gathers what the path search needs in one hold of the lock: the candidates, the working
  // directory and the home directory. The search can then go on without the model.
  std::lock_guard guard(model->lock());
  // The point may be older than the list, so its block may be gone.
  if (point.block_index >= block_list->blocks().size()) return std::nullopt;
  const auto& block = block_list->blocks()[point.block_index];
  // Without a working directory a relative path cannot be resolved, so no search is started.
  if (!block.pwd || block.pwd->empty()) return std::nullopt;
  const auto& grid = point.grid == HoverGrid::BlockOutput ? block.output_grid().grid() : block.command_grid().grid();
  link_detection::WorkerInput input;
  input.position = point;
  input.working_directory = *block.pwd;
  // An empty HOME is treated like one that is not set.
  if (const char* home = std::getenv("HOME"); home && *home) input.home_directory = home;
  // At least 1, so that the offsets computed below still tell rows apart.
  input.columns = std::max<std::uint64_t>(grid.columns(), 1);
  for (auto& candidate : grid.file_path_candidates_at_displayed_point(point.point)) {
    // Row and column become one offset: row 2, column 5 in a grid of 80 columns is 2 * 80 + 5 =
    // 165.
    input.candidates.push_back({std::move(candidate.location.path),
                                candidate.start.row * input.columns + candidate.start.col});
  }
  return input;
}

void BlockListElement::hover(const kivoui::event::MouseMoved& moved, EventContext& ctx) {
  auto& frame = *props_.frame;
  // Tested before is_covered, because origin_ may be read only once the position is known to be
  // inside.
  const bool inside_list = inside(origin_, size_, moved.position);
  const bool covered = inside_list && ctx.is_covered(origin_->z_index, moved.position);
  // On the way from a link or a secret to its tooltip the pointer crosses what floats over the
  // list: what it hovered stays, so the tooltip's items can be reached.
  if (covered && (frame.hovered_url || frame.hovered_secret)) return;
  const bool over = inside_list && !covered;
  // These start out empty, so a pointer that has left the list clears whatever was hovered before.
  std::optional<std::size_t> block;
  std::optional<TerminalFrameState::HoveredUrl> url;
  std::optional<SecretInGrid> secret;
  bool header = false;
  if (over) {
    // Both lookups lock the model themselves, which is why they come before the guard taken
    // further down.
    url = url_at(moved.position);
    secret = secret_at(moved.position);
    const auto& list_origin = frame.list_origin;
    const float h = props_.params.cell.line_height;
    if (list_origin && h > 0) {
      std::lock_guard guard(props_.model->lock());
      const ViewportState viewport(*props_.block_list, props_.scroll, *size_, h);
      block = viewport.block_at_row(double{moved.position.y - list_origin->y} / h);
    }
    header = frame.sticky_header.header_rect && frame.sticky_header.header_rect->contains(moved.position);
  }
  // Compared with the old state before that is overwritten below; the result decides whether a
  // notice goes out.
  bool changed = block != frame.hovered_block || url != frame.hovered_url ||
                 header != frame.sticky_header.highlight || secret != frame.hovered_secret;
  bool over_path = false;
  // Read before the path hover is moved on or cleared, since the cursor is reset only when the
  // pointer has just left a link.
  const bool had_link = frame.hovered_url || (frame.path_hover && frame.path_hover->link());
  if (frame.path_hover) {
    // A URL goes before a file path: on a URL there is no point to look up, and the path hover is
    // cleared.
    const auto point = over && !url ? grid_point_at(moved.position) : std::nullopt;
    if (point) {
      // The call stands to the left of the "or", so it runs even if something has already changed.
      // The callback does not capture this element; it reaches the model through the captured
      // pointers and hands each point to path_snapshot.
      changed = frame.path_hover->pointer_at(*point, moved.position,
                                             [model = props_.model, list = props_.block_list,
                                              owner = props_.owner](const HoveredPoint& p) {
                                               return path_snapshot(model, list, p);
                                             }) ||
                changed;
      over_path = frame.path_hover->over_link(*point);
    } else {
      // Again the call comes first, so that the old path is cleared whatever changed holds.
      changed = frame.path_hover->clear() || changed;
    }
  }
  frame.hovered_block = block;
  frame.hovered_url = std::move(url);
  frame.hovered_secret = secret;
  frame.sticky_header.highlight = header;
  if ((frame.hovered_url || over_path) && over) {
    ctx.set_cursor(kivoui::CursorShape::PointingHand, origin_->z_index);
  } else if (had_link) {
    // Off the link: the arrow again, unless something else under the pointer sets a shape.
    ctx.reset_cursor_if_unset();
  }
  // A move that leaves everything as it was, for example within the same block and off any link,
  // sends no notice.
  if (changed) ctx.notify();
}

// Finds out what a right click is about, in order of preference: the selected text, the block
// under it, or the empty part of the list.
std::optional<action::BlockListContextMenuSource> BlockListElement::menu_source_at(Vec2 position) const {
  const auto& list_origin = props_.frame->list_origin;
  const float h = props_.params.cell.line_height;
  if (!list_origin || !origin_ || !size_ || !(h > 0)) return std::nullopt;
  // The menu's place is given relative to the pane's corner, not to the window.
  const Vec2 in_view = position - origin_->position;
  const double row = double{position.y - list_origin->y} / h;
  std::lock_guard guard(props_.model->lock());
  // A click on the selected text: the menu is about that text.
  if (on_selection_locked(position)) return action::menu_source::RegularTextRightClick{in_view};
  const ViewportState viewport(*props_.block_list, props_.scroll, *size_, h);
  if (const auto block = viewport.block_at_row(row)) return action::menu_source::RegularBlockRightClick{{*block}, in_view};
  return action::menu_source::OutsideBlockRightClick{in_view};
}

// Runs under the caller's lock and repeats the geometry of paint_selection, so that a click counts
// as on the text exactly where the fill is seen. A change to one has to be made in the other.
bool BlockListElement::on_selection_locked(Vec2 position) const {
  const auto& list_origin = props_.frame->list_origin;
  const auto cell = props_.params.cell;
  if (!props_.words || !props_.block_list->selection() || !list_origin || !origin_ || !(cell.line_height > 0) ||
      !(cell.width > 0)) {
    return false;
  }
  const auto ranges = model::blocks::selection::selected_cell_ranges(*props_.block_list, false, *props_.words);
  if (!ranges) return false;
  const double row = std::floor(double{position.y - list_origin->y} / cell.line_height);
  const double column = std::floor(double{position.x - origin_->position.x - props_.params.horizontal_offset} / cell.width);
  // As painted: the first row runs on to the right edge, the last from the left one.
  return std::any_of(ranges->begin(), ranges->end(), [&](const model::blocks::selection::CellRange& range) {
    // With a range from row 2, column 5 to row 4, column 3, a click at row 2, column 40 is on the
    // selection, while row 2, column 4 and row 4, column 4 are not. The left padding has a
    // negative column and counts on rows after the first.
    const double first = std::floor(range.first_row);
    const double last = std::floor(range.last_row);
    if (row < first || row > last) return false;
    if (row == first && column < static_cast<double>(range.first_column)) return false;
    return row != last || column <= static_cast<double>(range.last_column);
  });
}

// Takes the model's lock itself, so the handlers call it outside their own guarded parts. Empty
// before the first paint and where no block lies under the position.
std::optional<std::size_t> BlockListElement::block_at(Vec2 position) const {
  const auto& list_origin = props_.frame->list_origin;
  const float h = props_.params.cell.line_height;
  if (!list_origin || !origin_ || !size_ || !(h > 0)) return std::nullopt;
  const double row = double{position.y - list_origin->y} / h;
  std::lock_guard guard(props_.model->lock());
  const ViewportState viewport(*props_.block_list, props_.scroll, *size_, h);
  return viewport.block_at_row(row);
}

// Null for a block that got no header at the last layout. The next layout clears the headers, so
// the pointer should not be kept beyond it.
const kivoui::elements::Element* BlockListElement::block_header(std::size_t block_index) const {
  for (const auto& [index, header] : block_headers_)
    if (index == block_index) return header.get();
  return nullptr;
}

// The window x at which the command's text ends. A header knows its own bounds and gives 0 while
// it has none; otherwise the place is computed from the grid.
float BlockListElement::command_end_x(std::size_t block_index) const {
  if (const auto* header = block_header(block_index)) {
    const auto bounds = header->bounds();
    return bounds ? bounds->max.x : 0;
  }
  const float left = origin_ ? origin_->position.x : 0;
  std::uint64_t end = 0;
  {
    std::lock_guard guard(props_.model->lock());
    const auto& blocks = props_.block_list->blocks();
    // An index past the end leaves the column at 0, which gives the place where the text begins.
    if (block_index < blocks.size()) end = block_header_content(blocks[block_index]).command_end_column;
  }
  // With an offset of 16, the pane at x 100 and a command ending at column 12 of 8 pixels each,
  // this is 16 + 100 + 96 = 212.
  return props_.params.horizontal_offset + left + static_cast<float>(end) * props_.params.cell.width;
}

bool BlockListElement::dispatch_event(const kivoui::elements::Event& event, EventContext& ctx,
                                      const kivoui::elements::AppContext& app) {
  // The headers see pointer events first; the list still handles them after.
  const bool pointer = std::holds_alternative<kivoui::event::ScrollWheel>(event) ||
                       std::holds_alternative<kivoui::event::LeftMouseDown>(event) ||
                       std::holds_alternative<kivoui::event::LeftMouseUp>(event) ||
                       std::holds_alternative<kivoui::event::LeftMouseDragged>(event) ||
                       std::holds_alternative<kivoui::event::RightMouseDown>(event) ||
                       std::holds_alternative<kivoui::event::MouseMoved>(event);
  bool child_handled = false;
  // Keys and typed text do not go to the headers or the banner, and a middle click goes straight
  // to the list.
  if (pointer) {
    // The dispatch stands to the left of the "or", so every header sees the event even after
    // another has taken it; a header needs the move that leaves it, too.
    for (auto& [index, header] : block_headers_) child_handled = header->dispatch_event(event, ctx, app) || child_handled;
    if (banner_block_) child_handled = props_.kivoify_banner->dispatch_event(event, ctx, app) || child_handled;
  }
  // A press a header took (its buttons) is the header's alone.
  if (child_handled && std::holds_alternative<kivoui::event::LeftMouseDown>(event)) return true;
  // The list's own handling runs first in this expression, so it is not skipped when a header or
  // the banner took the event.
  return dispatch_own(event, ctx) || child_handled;
}

// Handles what is the list's own. A press starts a selection, drags extend it and the release ends
// it, tied together by the frame's selecting flag; the remaining events stand alone.
bool BlockListElement::dispatch_own(const kivoui::elements::Event& event, EventContext& ctx) {
  using Phase = SelectText::Phase;
  if (const auto* moved = std::get_if<kivoui::event::MouseMoved>(&event)) {
    hover(*moved, ctx);
    // A move is not reported as taken, so others can follow the pointer as well.
    return false;
  }
  if (const auto* down = std::get_if<kivoui::event::LeftMouseDown>(&event)) {
    if (!inside(origin_, size_, down->position) || ctx.is_covered(origin_->z_index, down->position)) return false;
    // Ctrl-click opens the URL under the pointer; only schemes a browser should get go out.
    if (down->modifiers.ctrl && !down->modifiers.shift && !down->modifiers.alt) {
      if (auto url = url_at(down->position); url && kivoui::platform::is_openable_url(url->url)) {
        ctx.open_url(url->url);
        return true;
      }
    }
    // A press on the sticky header takes the list back to the block's top.
    if (const auto& header = props_.frame->sticky_header;
        header.header_rect && header.block_index && header.header_rect->contains(down->position)) {
      // The distance from the block's real top to the pane's, in lines: with the pane at y 40 and
      // the block at -160, 200 pixels at 20 a line scroll back by 10 lines.
      ctx.dispatch_typed_action(TerminalAction(action::ScrollTo{scroll_update::AfterScrollEvent{
          (props_.frame->list_origin ? (origin_->position.y - header.block_origin.y) / props_.params.cell.line_height : 0.0f)}}));
      return true;
    }
    // Two clicks select by Semantic units, three or more by Lines; further clicks stay with lines.
    const auto type = down->click_count >= 3   ? model::grid::SelectionType::Lines
                      : down->click_count == 2 ? model::grid::SelectionType::Semantic
                                               : model::grid::SelectionType::Simple;
    auto begin = selection_at(Phase::Begin, down->position, type);
    if (!begin) return false;
    const auto block = block_at(down->position);
    // Read before the Begin step goes out below, because that step starts a new selection in place
    // of the old one.
    bool text_selected = false;
    {
      std::lock_guard guard(props_.model->lock());
      const auto& selection = props_.block_list->selection();
      // A selection that covers nothing, as after a simple click, does not count as selected text.
      text_selected = selection && !model::blocks::selection::selects_nothing(*selection);
    }
    // Only a plain click picks a block; a word or line pick, or a click that ends a text
    // selection, lets go of the picked blocks.
    if (block && (down->click_count > 1 || text_selected)) {
      ctx.dispatch_typed_action(TerminalAction(action::BlockSelect{action::block_select::ClearAllBlocks{}}));
    } else {
      // A press beside all blocks still goes out, with no index, because transform leaves an empty
      // optional empty.
      ctx.dispatch_typed_action(TerminalAction(action::BlockSelect{
          action::block_select::MouseDown{block.transform([](std::size_t i) { return BlockIndex{i}; })}}));
    }
    // Kept in the frame, so that drags and the release are recognised as belonging to this press
    // even outside the pane.
    props_.frame->selecting = true;
    ctx.dispatch_typed_action(TerminalAction(action::BlockTextSelect{std::move(*begin)}));
    // A press on a block of another pane makes that pane the one the keys go to.
    ctx.dispatch_typed_action(TerminalAction(action::Focus{}));
    return true;
  }
  if (const auto* drag = std::get_if<kivoui::event::LeftMouseDragged>(&event)) {
    // There is no test of the position here: once a selection is under way, the pointer may leave
    // the list.
    if (!props_.frame->selecting) return false;
    if (auto update = selection_at(Phase::Update, drag->position)) {
      ctx.dispatch_typed_action(TerminalAction(action::BlockTextSelect{std::move(*update)}));
    }
    // Taken even when no step could be made, since the drag belongs to the selection.
    return true;
  }
  if (const auto* up = std::get_if<kivoui::event::LeftMouseUp>(&event)) {
    if (!props_.frame->selecting) return false;
    // Cleared before the end step is tried, so the drag is over even if the position gives none.
    props_.frame->selecting = false;
    if (auto end = selection_at(Phase::End, up->position)) {
      ctx.dispatch_typed_action(TerminalAction(action::BlockTextSelect{std::move(*end)}));
    }
    // The block under the release, which may be another than the one pressed. A release beside all
    // blocks ends the text selection but picks no block.
    if (const auto block = block_at(up->position)) {
      // The picked blocks take the keys from the input: its arrows walk the history.
      ctx.dispatch_typed_action(TerminalAction(action::BlockSelect{
          action::block_select::MouseUp{BlockIndex{*block}, up->modifiers.ctrl, up->modifiers.cmd, up->modifiers.shift},
          true}));
    }
    return true;
  }
  if (const auto* right = std::get_if<kivoui::event::RightMouseDown>(&event)) {
    if (!inside(origin_, size_, right->position) || ctx.is_covered(origin_->z_index, right->position)) return false;
    if (auto source = menu_source_at(right->position)) {
      ctx.dispatch_typed_action(TerminalAction(action::BlockListContextMenu{std::move(*source)}));
    }
    return true;
  }
  if (const auto* middle = std::get_if<kivoui::event::MiddleMouseDown>(&event)) {
    if (!inside(origin_, size_, middle->position) || ctx.is_covered(origin_->z_index, middle->position)) return false;
    ctx.dispatch_typed_action(TerminalAction(action::MiddleClickonGrid{}));
    return true;
  }
  if (const auto* wheel = std::get_if<kivoui::event::ScrollWheel>(&event)) {
    // Ctrl with the wheel is the window's font size.
    if (wheel->modifiers.ctrl || !inside(origin_, size_, wheel->position)) return false;
    double lines = wheel_lines(*wheel, props_.params.cell.line_height);
    // The multiplier is for notches alone: with a multiplier of 3, one notch scrolls 3 lines,
    // while 30 precise pixels at 20 a line remain 1.5 lines. Fractions are passed on as they are.
    if (!wheel->precise) lines *= props_.wheel_multiplier;
    ctx.dispatch_typed_action(TerminalAction(action::Scroll{lines}));
    return true;
  }
  return dispatch_keys(event, ctx, props_);
}

// ---- Alternate screen ------------------------------------------------------------------------

Vec2 AltScreenElement::layout(const SizeConstraint& constraint, kivoui::elements::LayoutContext& ctx,
                              const kivoui::elements::AppContext&) {
  // The alternate screen does not scroll through a list, so there are no items to work out and the
  // size is enough.
  size_ = laid_out_size(constraint, ctx.window_size());
  return *size_;
}

void AltScreenElement::after_layout(kivoui::elements::AfterLayoutContext&, const kivoui::elements::AppContext&) {
  // Works through the frame's reported size as the list does, so an unchanged size is not reported
  // twice.
  if (!size_ || props_.frame->reported_size == size_) return;
  props_.frame->reported_size = size_;
  if (props_.on_size) props_.on_size(*size_);
}

void AltScreenElement::paint(Vec2 origin, kivoui::elements::PaintContext& ctx, const kivoui::elements::AppContext& app) {
  // As with the list, a paint without a layout takes the room left in the window.
  if (!size_) size_ = Vec2{ctx.window_size().x - origin.x, ctx.window_size().y - origin.y};
  record_origin(ctx.scene, origin);
  props_.frame->view_origin = origin;
  grid_renderer::RenderParams params = props_.params;
  params.bounds_height = size_->y;
  ctx.scene.start_layer(kivoui::scene::ClipBounds::bounded_by, Rect::from_origin_size(origin, *size_));
  grid_renderer::PaintTarget target{ctx.scene, app.font_cache(), props_.frame->shapes, &ctx.position_cache(),
                                    ctx.text_layouts()};
  {
    std::lock_guard guard(props_.model->lock());
    auto images = grid_renderer::cached_images(app.asset_cache(), app.image_cache(), ctx.asset_requests);
    // The screen has no scroll offset, so the grid starts at the pane's own corner and both
    // origins are the same. The cursor is the program's throughout.
    grid_renderer::TerminalPaint paint{origin, origin, true, images};
    if (props_.find) paint.find = find_highlights(app.read_model(*props_.find));
    if (const auto& url = props_.frame->alt_screen_url) paint.alt_screen_link = url->range;
    grid_renderer::paint_terminal(*props_.model, *props_.block_list, paint, params, target);
    // Over the program's own colours, which would hide it beneath.
    if (props_.words) {
      if (const auto range = props_.model->alt_screen_selected_range(*props_.words)) {
        // Selected rows are counted from the start of the grid's history. With 500 history rows,
        // row 503 is screen row 3. The subtraction is done in doubles, so a row within the history
        // turns negative instead of wrapping.
        const auto first = static_cast<double>(props_.model->alt_screen().history_size());
        const model::blocks::selection::CellRange cells{static_cast<double>(range->start.row) - first, range->start.col,
                                                        static_cast<double>(range->end.row) - first, range->end.col};
        paint_selection({cells}, origin, origin.x + size_->x, params, ctx.scene);
      }
    }
  }
  ctx.scene.stop_layer();
  // As for the list: the screen's own secret layers do not cover it.
  if (!ctx.scene.layers().empty()) {
    // The topmost layer becomes the element's own, with the same guard against an empty list of
    // layers.
    origin_ = kivoui::elements::ElementOrigin{
        kivoui::scene::ZIndex{kivoui::scene::LayerList::normal, ctx.scene.layers().size() - 1}, origin};
  }
}

// Row and column of the cell under a position. Positions outside are pulled to the nearest edge
// cell, so drags and releases beyond the pane still have a cell; callers that care about the edge
// test it themselves.
std::optional<std::pair<std::size_t, std::size_t>> AltScreenElement::cell_at(Vec2 position) const {
  if (!origin_ || !size_) return std::nullopt;
  const auto& cell = props_.params.cell;
  if (cell.width <= 0 || cell.line_height <= 0) return std::nullopt;
  // The grid is painted from the pane's horizontal padding on.
  Vec2 at = position - origin_->position;
  at.x -= props_.params.horizontal_offset;
  // The index of the last whole cell: 605 pixels at 20 each hold 30 rows, so the last is 29. A
  // pane smaller than one cell gives 0, not a negative number.
  const auto last = [](float extent, float step) {
    return static_cast<std::size_t>(std::max(0.0f, std::floor(extent / step) - 1));
  };
  // The lower bound is applied before the cast, because a negative float cannot be cast to an
  // unsigned type. An offset of -5 gives 0, and 610 at 20 pixels gives 30, which is held to 29.
  const auto index = [](float offset, float step, std::size_t max) {
    return std::min(static_cast<std::size_t>(std::max(0.0f, std::floor(offset / step))), max);
  };
  // The columns have less room than the pane by the horizontal offset, which is taken off once, at
  // the left.
  return std::pair{index(at.y, cell.line_height, last(size_->y, cell.line_height)),
                   index(at.x, cell.width, last(size_->x - props_.params.horizontal_offset, cell.width))};
}

std::optional<action::AltSelect> AltScreenElement::select_step(SelectText::Phase phase, Vec2 position,
                                                                model::grid::SelectionType type) const {
  const auto cell = cell_at(position);
  if (!cell) return std::nullopt;
  // Past the last column the pointer is on the right of it.
  const float x = (position.x - origin_->position.x - props_.params.horizontal_offset) / props_.params.cell.width;
  // The cell is held within the grid, but x is not. With 79 as the last column, a pointer at 85.2
  // is right of it even though its fraction is small. At -0.3 the fraction would be 0.7, so
  // negative positions are kept on the left side.
  const bool right = x >= static_cast<float>(cell->second + 1) || (x >= 0 && x - std::floor(x) >= 0.5f);
  return action::AltSelect{phase, cell->first, cell->second, right ? Side::Right : Side::Left, type};
}

std::optional<TerminalFrameState::AltScreenUrl> AltScreenElement::url_at(Vec2 position) const {
  const auto cell = cell_at(position);
  if (!cell) return std::nullopt;
  std::lock_guard guard(props_.model->lock());
  const auto& grid = props_.model->alt_screen();
  // Points in the grid count from the start of its history, so the screen row is moved down by the
  // history's length.
  const auto range = grid.url_at_displayed_point({grid.history_size() + cell->first, cell->second});
  if (!range) return std::nullopt;
  return TerminalFrameState::AltScreenUrl{{range->first, range->second, false},
                                          grid.base_text_between(range->first, range->second)};
}

void AltScreenElement::hover(const kivoui::event::MouseMoved& moved, EventContext& ctx) {
  auto& frame = *props_.frame;
  const bool over = inside(origin_, size_, moved.position) && !ctx.is_covered(origin_->z_index, moved.position);
  auto url = over ? url_at(moved.position) : std::nullopt;
  const bool had = frame.alt_screen_url.has_value();
  // Compared before the new URL is moved into the frame, after which the old one is gone.
  const bool changed = url != frame.alt_screen_url;
  frame.alt_screen_url = std::move(url);
  if (frame.alt_screen_url) {
    ctx.set_cursor(kivoui::CursorShape::PointingHand, origin_->z_index);
  } else if (had) {
    ctx.reset_cursor_if_unset();
  }
  if (changed) ctx.notify();
}

// Passes a pointer event on to the program, if it is one the program should hear. The result says
// whether the event is used up; the caller has already decided that the program takes the mouse.
bool AltScreenElement::report_mouse(const kivoui::elements::Event& event, std::uint32_t modes, EventContext& ctx) {
  using Report = esc::MouseEvent;
  const auto send = [&](Vec2 position, Report::Action action, Report::Button button, esc::KeyModifiers modifiers) {
    Report report;
    report.position = cell_at(position);
    report.action = action;
    report.button = button;
    report.modifiers = modifiers;
    // The cell last reported is remembered, so that moves within one cell are not sent again.
    props_.frame->alt_mouse_cell = report.position;
    ctx.dispatch_typed_action(TerminalAction(action::AltMouseAction{report}));
  };
  const auto keys = [](const kivoui::event::ModifiersState& m) {
    return esc::KeyModifiers{.ctrl = m.ctrl, .alt = m.alt, .shift = m.shift};
  };
  auto& frame = *props_.frame;
  if (const auto* down = std::get_if<kivoui::event::LeftMouseDown>(&event)) {
    if (!inside(origin_, size_, down->position) || ctx.is_covered(origin_->z_index, down->position)) return false;
    // Marks the press as the program's, so that its drags and its release go there too, even if
    // the mouse modes change in between.
    frame.alt_mouse_pressed = true;
    send(down->position, Report::Action::Press, Report::Button::Left, keys(down->modifiers));
    return true;
  }
  if (const auto* up = std::get_if<kivoui::event::LeftMouseUp>(&event)) {
    // A release whose press was not reported is not the program's. One that was is sent wherever
    // the pointer is by then.
    if (!frame.alt_mouse_pressed) return false;
    frame.alt_mouse_pressed = false;
    send(up->position, Report::Action::Release, Report::Button::Left, keys(up->modifiers));
    return true;
  }
  if (const auto* drag = std::get_if<kivoui::event::LeftMouseDragged>(&event)) {
    if (!frame.alt_mouse_pressed) return false;
    // Moves are the program's only when it asked for them (1002 or 1003).
    if ((modes & (term_mode::MOUSE_DRAG | term_mode::MOUSE_MOTION)) == 0) return true;
    // Still in the cell last reported: the drag is used up, but there is nothing new to tell.
    if (cell_at(drag->position) == frame.alt_mouse_cell) return true;
    send(drag->position, Report::Action::Press, Report::Button::LeftDrag, keys(drag->modifiers));
    return true;
  }
  if (const auto* moved = std::get_if<kivoui::event::MouseMoved>(&event)) {
    // Moves with no button held go out only in the mode that asks for all motion. While a press is
    // held, the drag events above do the reporting.
    if ((modes & term_mode::MOUSE_MOTION) == 0 || frame.alt_mouse_pressed) return false;
    if (!inside(origin_, size_, moved->position) || cell_at(moved->position) == frame.alt_mouse_cell) return false;
    send(moved->position, Report::Action::Press, Report::Button::Move, esc::KeyModifiers{.shift = moved->shift});
    // Sent to the program but not used up, so other elements can follow the pointer too.
    return false;
  }
  if (const auto* right = std::get_if<kivoui::event::RightMouseDown>(&event)) {
    if (!inside(origin_, size_, right->position) || ctx.is_covered(origin_->z_index, right->position)) return false;
    // The window tells of no right release: the program hears the click whole.
    const esc::KeyModifiers modifiers{.shift = right->shift};
    send(right->position, Report::Action::Press, Report::Button::Right, modifiers);
    send(right->position, Report::Action::Release, Report::Button::Right, modifiers);
    return true;
  }
  return false;
}

bool AltScreenElement::dispatch_event(const kivoui::elements::Event& event, EventContext& ctx,
                                      const kivoui::elements::AppContext&) {
  // Reads the modes in a short hold of the lock, which is released before anything is dispatched.
  const auto modes = [&] {
    std::lock_guard guard(props_.model->lock());
    return props_.model->alt_screen().mode();
  };
  if (const auto* wheel = std::get_if<kivoui::event::ScrollWheel>(&event)) {
    if (wheel->modifiers.ctrl || !inside(origin_, size_, wheel->position)) return false;
    // Rounded to whole lines, halves away from zero: 30 pixels at 20 a line are 1.5 and become 2,
    // and -30 become -2.
    const auto lines = static_cast<std::int32_t>(std::lround(wheel_lines(*wheel, props_.params.cell.line_height)));
    // In a mouse mode the wheel belongs to the program. Less than half a line sends no report, yet
    // the event is still used up, so nothing else scrolls.
    if ((modes() & term_mode::MOUSE_MODES) != 0) {
      if (lines != 0) {
        esc::MouseEvent report;
        report.position = cell_at(wheel->position);
        report.action = esc::MouseEvent::Action::Scroll;
        report.button = esc::MouseEvent::Button::Wheel;
        report.scroll_delta = lines;
        // Control is left out because a wheel event with it was turned away above.
        report.modifiers = {.alt = wheel->modifiers.alt, .shift = wheel->modifiers.shift};
        ctx.dispatch_typed_action(TerminalAction(action::AltMouseAction{report}));
      }
      return true;
    }
    // No mouse mode is set, so the scroll goes out as an action with the number of lines.
    ctx.dispatch_typed_action(TerminalAction(action::AltScroll{lines}));
    return true;
  }
  auto& frame = *props_.frame;
  // A drag begun as the view's own selection stays one, whatever the program asks for meanwhile.
  if (frame.selecting) {
    if (const auto* drag = std::get_if<kivoui::event::LeftMouseDragged>(&event)) {
      // The pointer may be outside the pane by now; the step then refers to the nearest edge cell.
      if (auto step = select_step(SelectText::Phase::Update, drag->position)) ctx.dispatch_typed_action(TerminalAction(*step));
      return true;
    }
    if (const auto* up = std::get_if<kivoui::event::LeftMouseUp>(&event)) {
      // Cleared first, so the next press can be offered to the program again.
      frame.selecting = false;
      if (auto step = select_step(SelectText::Phase::End, up->position)) ctx.dispatch_typed_action(TerminalAction(*step));
      return true;
    }
  }
  const bool pointer = std::holds_alternative<kivoui::event::LeftMouseDown>(event) ||
                       std::holds_alternative<kivoui::event::LeftMouseUp>(event) ||
                       std::holds_alternative<kivoui::event::LeftMouseDragged>(event) ||
                       std::holds_alternative<kivoui::event::MouseMoved>(event) ||
                       std::holds_alternative<kivoui::event::RightMouseDown>(event);
  if (pointer) {
    // Read once, so that the decision and the report below go by the same modes.
    const std::uint32_t now = modes();
    // Shift keeps a press or a right click with the view while the program takes the mouse.
    const auto* down = std::get_if<kivoui::event::LeftMouseDown>(&event);
    const auto* right = std::get_if<kivoui::event::RightMouseDown>(&event);
    const bool shift = (down && down->modifiers.shift) || (right && right->shift);
    // A release still belongs to the program that heard the press.
    if (((now & term_mode::MOUSE_MODES) != 0 && !shift) || frame.alt_mouse_pressed) {
      // The program takes this press: the view's selection goes.
      if (down && inside(origin_, size_, down->position) && !ctx.is_covered(origin_->z_index, down->position)) {
        ctx.dispatch_typed_action(TerminalAction(action::MaybeClearAltSelect{}));
      }
      if (report_mouse(event, now, ctx)) return true;
      // A press, drag, release or move that the program's modes cover stops here, so the view
      // starts no selection and shows no link meanwhile. A right click that was not reported goes
      // on to the menu code, which tests its position again.
      if (!right) return false;
    }
  }
  if (const auto* moved = std::get_if<kivoui::event::MouseMoved>(&event)) {
    hover(*moved, ctx);
    return false;
  }
  if (const auto* down = std::get_if<kivoui::event::LeftMouseDown>(&event)) {
    if (!inside(origin_, size_, down->position) || ctx.is_covered(origin_->z_index, down->position)) return false;
    // As in the list: Ctrl-click opens the URL under the pointer, when a browser should get it.
    if (down->modifiers.ctrl && !down->modifiers.shift && !down->modifiers.alt) {
      if (auto url = url_at(down->position); url && kivoui::platform::is_openable_url(url->url)) {
        ctx.open_url(url->url);
        return true;
      }
    }
    const auto type = down->click_count >= 3   ? model::grid::SelectionType::Lines
                      : down->click_count == 2 ? model::grid::SelectionType::Semantic
                                               : model::grid::SelectionType::Simple;
    // The step is made before anything is dispatched or marked, so a press that finds no cell
    // leaves no half-begun selection.
    auto step = select_step(SelectText::Phase::Begin, down->position, type);
    if (!step) return false;
    ctx.dispatch_typed_action(TerminalAction(action::Focus{}));
    // From here until the release, drags go to the selection branch near the top, ahead of the
    // program's mouse modes.
    frame.selecting = true;
    ctx.dispatch_typed_action(TerminalAction(*step));
    return true;
  }
  if (const auto* right = std::get_if<kivoui::event::RightMouseDown>(&event)) {
    if (!inside(origin_, size_, right->position) || ctx.is_covered(origin_->z_index, right->position)) return false;
    // The menu's place is relative to the pane's corner, as in the list.
    ctx.dispatch_typed_action(TerminalAction(action::AltScreenContextMenu{right->position - origin_->position}));
    return true;
  }
  // Events that matched nothing above end here; anything other than typed text or a key press is
  // reported as not taken.
  return dispatch_keys(event, ctx, props_);
}

}  // namespace kivo::terminal::view
