/*
 * Draws a row of options and moves the selection when one is clicked. Successive menus are
 * constructed around one shared ToggleMenuState: the constructor settles the current selection in
 * it, build() highlights that option, and the click handler writes the new index back and asks for
 * a repaint. The state's methods lock the mutex themselves, so none of them may be called while it
 * is held.
 */
#include "ui_components/toggle_menu/toggle_menu.h"

#include <fmt/format.h>

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "fatal.h"
#include "presenter/contexts.h"
#include "ui_components/styles.h"
#include "ui_components/text.h"

namespace kivoui::ui_components {

elements::MouseStateHandle ToggleMenuState::option_mouse_state(std::size_t index) const {
  std::lock_guard lock(shared_->mutex);
  auto& states = shared_->option_mouse_states;
  // Grows on demand and never shrinks: index 2 on an empty list makes three entries. The handle is
  // returned by value because a later resize can move the elements.
  if (states.size() <= index) states.resize(index + 1);
  return states[index];
}

ToggleMenu::ToggleMenu(std::vector<std::string> labels, OnSelect on_select, kivo_core::ui::builder::ThreeStyles styles,
                       ToggleMenuState state, std::optional<std::size_t> default_selection)
    : labels_(std::move(labels)),
      on_select_(std::make_shared<const OnSelect>(std::move(on_select))),
      styles_(std::move(styles)),
      state_(std::move(state)) {
  std::lock_guard lock(state_.shared_->mutex);
  auto& selection = state_.shared_->selection;
  // The default read here is the one an earlier menu stored, not the argument, which is stored
  // last. With a fresh state and default 1, the first menu has no current selection and highlights
  // 1 as the default; the second makes 1 current, and from then on a different default no longer
  // moves the highlight.
  auto chosen = selection.current ? selection.current : selection.default_selection;
  selection.current = chosen && *chosen < labels_.size() ? chosen : std::nullopt;
  selection.default_selection = default_selection;
}

std::optional<std::size_t> ToggleMenu::highlighted() const {
  auto selection = state_.get();
  auto index = selection.current ? selection.current : selection.default_selection;
  // The constructor has already checked the current selection, so this catches a default outside
  // the labels, such as 3 with three labels, or a later select() with such an index.
  if (index && *index >= labels_.size()) {
    kivo::fatal(fmt::format("index out of bounds: the len is {} but the index is {}", labels_.size(), *index));
  }
  return index;
}

namespace {

constexpr Color default_menu_background{25, 25, 25, 100};
constexpr Color default_selected_background{64, 64, 64, 100};
constexpr float option_gap = 4;

elements::ElementPtr spacer() { return std::make_unique<elements::FlexItem>(std::make_unique<elements::Empty>(), 1.0f); }

}  // namespace

elements::ElementPtr ToggleMenu::build() const {
  const auto selected = highlighted();
  const UiComponentStyles& base = styles_.first;
  // Only the font members are copied. Text would also apply the base's margin, which belongs to
  // the option's box below.
  UiComponentStyles label_style;
  label_style.font_family = base.font_family;
  label_style.font_size = base.font_size;
  label_style.font_color = base.font_color.value_or(Color::white());
  label_style.font_weight = base.font_weight;
  auto row = elements::Flex::row();
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    auto option = elements::Button::build(state_.option_mouse_state(i), [&](const elements::MouseState& mouse) {
      auto label = Text::styled(labels_[i], label_style);
      auto centred = elements::Flex::row().child(spacer()).child(label.build()).child(spacer()).finish();
      elements::Container box(std::move(centred));
      box.with_corner_radii(base.corner_radius ? scene_corners(base.corner_radius)
                                               : scene::CornerRadii{scene::CornerRadius::points(4), scene::CornerRadius::points(4),
                                                                    scene::CornerRadius::points(4), scene::CornerRadius::points(4)});
      box.with_padding(base.padding ? container_edges(base.padding) : elements::Edges{2, 0, 2, 0});
      // Only the first option has a left gap, so neighbours are 4 apart instead of 8, with 4 at
      // both ends of the row.
      box.with_margin(base.margin ? container_edges(base.margin)
                                  : elements::Edges{option_gap, i == 0 ? option_gap : 0, option_gap, option_gap});
      if (selected == i) {
        box.with_background(styles_.second.background ? scene_fill(*styles_.second.background)
                                                      : scene::Fill{default_selected_background});
      } else if (!disabled_ && mouse.is_hovered) {
        box.with_background(scene_fill(styles_.third.background));
      }
      return box.finish();
    });
    if (!disabled_) {
      // The handler holds its own copies of the state and callback pointers, so it does not depend
      // on this menu staying alive.
      option.with_cursor(CursorShape::PointingHand)
          .on_click([state = state_, on_select = on_select_, i](elements::EventContext& ctx,
                                                                 const elements::AppContext& app, Vec2) {
            // Read at click time, since the selection may have changed after this row was built.
            const auto current = state.get();
            if ((current.current ? current.current : current.default_selection) == i) return;
            // Runs without the lock and before select(), so the callback can still read the old
            // selection; an index it selects itself is overwritten by `i`.
            if (*on_select) (*on_select)(i, ctx, app);
            state.select(i);
            ctx.notify();
          });
    }
    row.child(std::make_unique<elements::FlexItem>(elements::Container(option.finish()).finish(), 1.0f));
  }
  return elements::Container(row.finish())
      .with_corner_radius(scene::CornerRadius::points(4))
      .with_background(base.background ? scene_fill(*base.background) : scene::Fill{default_menu_background})
      .finish();
}

}  // namespace kivoui::ui_components
