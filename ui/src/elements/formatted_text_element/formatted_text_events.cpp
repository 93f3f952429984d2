// Mouse handling of the formatted text element: hovered and clicked link ranges.
#include "elements/formatted_text_element/formatted_text_element.h"
#include "presenter/contexts.h"

namespace kivoui::elements {

namespace {

// Code and gap lines fail this test, so mouse moves and clicks on them reach no link range.
bool is_text_line(LaidOutKind kind) { return kind == LaidOutKind::Paragraph || kind == LaidOutKind::ListItem; }

// Ranges count from the text after the line's prefix, while a hit index counts the prefix too. The
// end is exclusive: with a prefix of 3, a range from 0 to 4 covers indices 3 to 6.
bool in_range(std::size_t index, std::size_t prefix, std::size_t start, std::size_t end) {
  return prefix + start <= index && index < prefix + end;
}

}  // namespace

// Presses on a covered point stop here, but mouse moves go on, because ranges that are still
// hovered must be switched off when something covers them. A left press returns false even when
// click handlers ran.
bool FormattedTextElement::dispatch_event(const Event& event, EventContext& ctx, const AppContext& app) {
  if (!std::holds_alternative<event::MouseMoved>(event)) {
    auto position = event::mouse_position(event);
    if (position && origin_ && ctx.is_covered(origin_->z_index, *position)) return false;
  }
  if (auto* moved = std::get_if<event::MouseMoved>(&event)) return mouse_moved(moved->position, ctx, app);
  if (auto* down = std::get_if<event::LeftMouseDown>(&event)) left_mouse_down(*down, ctx, app);
  return false;
}

// Calls the hover handler of every hovered range of the line with false. Handlers run with no
// lock held. Reports whether any range was hovered.
bool FormattedTextElement::unhover(const SharedLineState& state, EventContext& ctx, const AppContext& app) {
  auto line = state->borrow_mut();
  bool any = false;
  for (HoverableRange& range : line->hoverable_ranges) {
    // Read before the flag is cleared below, since the caller resets the cursor only if something
    // really was hovered.
    const bool was_hovered = range.mouse_state.with([](const MouseState& s) { return s.is_hovered; });
    if (range.handler) range.handler(false, ctx, app);
    range.mouse_state.with([](MouseState& s) { s.is_hovered = false; });
    any = any || was_hovered;
  }
  return any;
}

bool FormattedTextElement::mouse_moved(Vec2 position, EventContext& ctx, const AppContext& app) {
  // Kept for the comparison at the end, so that moving within one link causes no notification.
  const std::optional<HyperlinkLocation> old = highlighted_.get();
  std::optional<HyperlinkLocation> highlighted;
  bool handled = false;
  auto reset_cursor = [&] { ctx.reset_cursor_if_unset(); };
  if (!mouse_interaction_disabled_ && origin_ && size_) {
    const ZIndex z = origin_->z_index;
    // Being covered doesn't end the move. It makes every range below count as not hovered, which
    // sends false to those that were.
    const bool covered = ctx.is_covered(z, position);
    if (!bounds()->contains(position)) {
      for (const SharedLineState& state : line_states_) {
        if (state && unhover(state, ctx, app)) {
          reset_cursor();
          break;
        }
      }
    } else if (auto hit = hit_test(position, {.snap = false, .nearest = false, .clamp = true}); !hit) {
      bool any = false;
      for (const SharedLineState& state : line_states_)
        if (state && unhover(state, ctx, app)) any = true;
      if (any) reset_cursor();
      handled = true;
    } else if (const LaidOutLine& line = laid_out_[hit->line]; is_text_line(line.kind)) {
      // Leaves the other text lines first, so their handlers hear false before a range of the line
      // under the mouse hears true.
      for (std::size_t i = 0; i < laid_out_.size(); ++i) {
        if (i == hit->line || !is_text_line(laid_out_[i].kind)) continue;
        if (unhover(laid_out_[i].state, ctx, app)) {
          reset_cursor();
          break;
        }
      }
      auto state = line.state->borrow_mut();
      if (state->hoverable_ranges.empty()) {
        reset_cursor();
        handled = true;
      }
      for (HoverableRange& range : state->hoverable_ranges) {
        const bool hovered = !covered && in_range(hit->index, state->prefix_chars, range.start, range.end);
        // Only the flag is compared and stored inside the callback. The handler runs after it
        // returns, and only on a change, so it isn't called again for each move within the range.
        const bool changed = range.mouse_state.with([&](MouseState& s) {
          if (s.is_hovered == hovered) return false;
          s.is_hovered = hovered;
          return true;
        });
        if (changed) {
          if (range.handler) range.handler(hovered, ctx, app);
          handled = true;
          if (range.cursor) {
            if (hovered) {
              ctx.set_cursor(*range.cursor, z);
            } else {
              reset_cursor();
            }
          }
        }
        // Set on every move over the link, not just on a change, because the highlight starts out
        // empty each time. It names the source line, which with_live_hyperlinks compares with its
        // own index into the text's lines.
        if (hovered) highlighted = HyperlinkLocation{range.start, range.end, line.source_line};
      }
    }
    highlighted_.set(highlighted);
  }
  if (highlighted_.get() != old) ctx.notify();
  return handled;
}

// Tests with the same flags as hovering, so a click beside the text hits nothing. Where ranges
// overlap, the handler of each one under the index runs, in stored order.
void FormattedTextElement::left_mouse_down(const event::LeftMouseDown& down, EventContext& ctx, const AppContext& app) {
  if (mouse_interaction_disabled_ || !origin_ || !size_ || !bounds()->contains(down.position)) return;
  auto hit = hit_test(down.position, {.snap = false, .nearest = false, .clamp = true});
  if (!hit || !is_text_line(laid_out_[hit->line].kind)) return;
  // Copies, so that a handler may rebuild the line's state.
  std::vector<ClickableRange> clicked;
  {
    auto state = laid_out_[hit->line].state->borrow_mut();
    for (const ClickableRange& range : state->clickable_ranges)
      if (in_range(hit->index, state->prefix_chars, range.start, range.end)) clicked.push_back(range);
  }
  for (const ClickableRange& range : clicked) range.handler(down.modifiers, ctx, app);
}

}  // namespace kivoui::elements
