/*
 * Shows a bounded list of choices and reports what was picked. Mouse and keyboard share one path:
 * row handlers and key bindings dispatch a `DisplayMenuAction`, and `handle_action` either moves
 * `selected_` or emits a `DisplayMenuEvent`. An event with a value is a pick and one without is a
 * dismissal; closing is left to the subscriber. `items_` and `row_states_` must stay equally long,
 * because drawing a row indexes both.
 */
#include "context_chips/display_menu.h"

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/hoverable.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "keymap/binding.h"
#include "presenter/contexts.h"

namespace kivo::context_chips {
namespace {

namespace el = kivoui::elements;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using Kind = DisplayMenuAction::Kind;

// A colour's alpha scaled by `factor`, clamped and truncated.
kivoui::Color scaled(kivoui::Color c, float factor) {
  const float a = static_cast<float>(c.a) * factor;
  // The range is checked while still a float, since converting an out-of-range float to a byte is
  // undefined. Alpha 255 at 0.9 gives 229.
  return c.with_alpha(static_cast<std::uint8_t>(a < 0 ? 0 : a > 255 ? 255 : a));
}

el::ElementPtr row(const std::string& text, std::size_t index, bool highlighted, bool last,
                   const DisplayMenuStyle& style, el::MouseStateHandle hover) {
  auto label = std::make_unique<el::Text>(text, style.font_family, 12);
  label->with_color(scaled(style.text, 0.9f)).with_line_height_ratio(1.2f);
  auto box = std::make_unique<el::Container>(std::move(label));
  box->with_padding({5, 14, 5, 14});
  if (highlighted) box->with_background(kivoui::scene::Fill(style.highlight));
  // The last row goes without a separator, as the menu's own border closes it off.
  if (!last) box->with_border(kivoui::scene::Border{kivoui::scene::Fill(scaled(style.text, 0.2f)), 1, {}, false, false, true, false});
  el::Hoverable hoverable(std::move(box), std::move(hover));
  hoverable.with_cursor(kivoui::CursorShape::PointingHand)
      .on_hover([index](bool hovered, el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
        // Only entering a row counts. Leaving it sends nothing, so the highlight stays on the last
        // row touched and Enter can still pick it.
        if (hovered) ctx.dispatch_typed_action(DisplayMenuAction(Kind::Highlight, index));
      })
      .on_click([index](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
        ctx.dispatch_typed_action(DisplayMenuAction(Kind::Choose, index));
      });
  return std::make_unique<el::SavePosition>(hoverable.finish(), display_menu_row_position_id(index));
}

}  // namespace

std::string DisplayMenuAction::debug() const {
  // Indexed by the numeric value of `Kind`: the order must follow the enum, and a kind without a
  // name here would read past the end.
  static constexpr const char* names[] = {"Choose", "Highlight", "Up", "Down", "Confirm", "Dismiss"};
  const char* name = names[static_cast<int>(kind)];
  if (kind == Kind::Choose || kind == Kind::Highlight) return std::string(name) + "(" + std::to_string(index) + ")";
  return name;
}

std::string display_menu_row_position_id(std::size_t index) { return "GitBranchPromptChip-" + std::to_string(index); }

// `row_states_` is sized from the member `items_`, because the parameter has been moved from; this
// relies on `items_` being declared first.
DisplayMenu::DisplayMenu(std::vector<std::string> items, DisplayMenuStyle style, ViewContext& cx)
    : items_(std::move(items)), row_states_(items_.size()), owner_{cx.window_id(), cx.view_id()}, style_(style) {}

void DisplayMenu::handle_action(const DisplayMenuAction& action, ViewContext& cx) {
  const std::size_t count = items_.size();
  switch (action.kind) {
    case Kind::Choose:
      // The index comes from a drawn row, and the list may have shrunk since.
      if (action.index >= count) return;
      cx.emit(DisplayMenuEvent{items_[action.index]});
      break;
    // Stored unchecked; Confirm tests it against the count, and Up and Down bring a too large
    // index back into the list.
    case Kind::Highlight: selected_ = action.index; break;
    case Kind::Up:
      // Nothing to move over: wrapping from "before the first" would highlight an index past
      // every item.
      if (count == 0) break;
      // With three items, 0 wraps to 2, 2 goes to 1, and a stale 7 lands on 2.
      selected_ = (selected_ == 0 || selected_ > count ? count : selected_) - 1;
      list_state_.scroll_to(selected_);
      break;
    case Kind::Down:
      // With three items, 2 wraps to 0; an empty list also gives 0.
      selected_ = selected_ + 1 < count ? selected_ + 1 : 0;
      list_state_.scroll_to(selected_);
      break;
    case Kind::Confirm:
      if (selected_ < count) cx.emit(DisplayMenuEvent{items_[selected_]});
      break;
    case Kind::Dismiss: cx.emit(DisplayMenuEvent{std::nullopt}); break;
  }
  cx.notify();
}

// The selection is kept by position, not by text: with row 1 selected, putting a new item in front
// highlights what used to be row 0.
void DisplayMenu::set_items(std::vector<std::string> items, ViewContext& cx) {
  if (items == items_) return;
  items_ = std::move(items);
  // Keeps one hover state per item; rows that remain keep theirs.
  row_states_.resize(items_.size());
  if (selected_ >= items_.size()) selected_ = 0;
  cx.notify();
}

el::ElementPtr DisplayMenu::render(const AppContext&) const {
  if (items_.empty()) return std::make_unique<el::Empty>();
  // The row builder captures copies of the items, selection and style, so it does not depend on
  // the view's members when the list calls it.
  el::UniformList list(list_state_, items_.size(), owner_,
                       [items = items_, selected = selected_, style = style_, hovers = row_states_](
                           std::optional<kivoui::ViewKey>, el::RowRange range, const el::AppContext&) {
                         std::vector<el::ElementPtr> rows;
                         for (std::size_t i = range.start; i < range.end && i < items.size(); ++i) {
                           rows.push_back(row(items[i], i, i == selected, i + 1 == items.size(), style, hovers[i]));
                         }
                         return rows;
                       });
  // The zero minimum lets a short list take less room than the maximum.
  auto bounded = std::make_unique<el::ConstrainedBox>(
      std::make_unique<el::UniformList>(std::move(list)), el::SizeConstraint{{0, 0}, {max_width, max_height}});
  auto box = std::make_unique<el::Container>(std::move(bounded));
  box->with_background(kivoui::scene::Fill(style_.background))
      .with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(scaled(style_.text, 0.9f * 0.4f))))
      .with_corner_radius(kivoui::scene::CornerRadius::points(4));
  return std::make_unique<el::SavePosition>(std::move(box), "PromptChipDisplay");
}

void DisplayMenu::register_actions(AppContext& app) {
  app.add_action<DisplayMenu, DisplayMenuAction>(
      [](DisplayMenu& menu, const DisplayMenuAction& action, ViewContext& cx) { menu.handle_action(action, cx); });
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::FixedBinding;
  // Limits the keys to the menu's context, so that elsewhere the arrows, Enter and Escape keep
  // their own meaning.
  const auto in_menu = ContextPredicate::identifier("DisplayMenu");
  app.keymap().add_fixed_bindings({
      FixedBinding::make("up", std::make_shared<DisplayMenuAction>(Kind::Up), in_menu),
      FixedBinding::make("down", std::make_shared<DisplayMenuAction>(Kind::Down), in_menu),
      FixedBinding::make("enter", std::make_shared<DisplayMenuAction>(Kind::Confirm), in_menu),
      FixedBinding::make("escape", std::make_shared<DisplayMenuAction>(Kind::Dismiss), in_menu),
  });
}

}  // namespace kivo::context_chips
