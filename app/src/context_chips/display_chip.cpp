/*
 * Draws one prompt chip and, for the git branch kind, keeps the drop-down menu that belongs to it.
 * A click on the drawn chip dispatches an action, the action flips `menu_open_`, and the next
 * render lays the menu over the chip. The menu's own event then comes back here, closes it and
 * passes a pick on to the chip's subscribers. The menu may be open only where `menu_` exists, and
 * the actions must be registered with the app for a click to arrive.
 */
#include "context_chips/display_chip.h"

#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"
#include "log.h"
#include "presenter/contexts.h"
#include "presenter/presenter.h"
#include "settings/input_mode.h"
#include "text/utf8.h"

namespace kivo::context_chips {
namespace {

namespace el = kivoui::elements;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;

auto logger() { return log::get("kivo::context_chips::display_chip"); }

constexpr std::string_view drop_down_icon = "bundled/svg/chevron-down.svg";
// The menu stands this far from the chip: above it while the input is at the pane's bottom,
// below it while the input is pinned to the top.
constexpr float menu_gap = 10;

}  // namespace

// Gives each non-empty run one highlight that lists its character positions in the joined string.
// The runs "git:(", "main" and ")" become "git:(main)" with positions 0-4, 5-8 and 9.
el::ElementPtr styled_text_element(const PromptLine& line, kivoui::fonts::FamilyId font_family, float font_size,
                                   float line_height_ratio, kivoui::Color text_colour) {
  std::string text;
  std::vector<el::TextHighlight> highlights;
  std::size_t chars = 0;
  for (const auto& run : line) {
    // Positions count code points, not bytes: a two-byte "é" takes one position, and counting its
    // bytes would shift the colours of the runs after it.
    const std::size_t n = kivo::text::code_point_count(run.text);
    text += run.text;
    if (n == 0) continue;
    el::TextHighlight highlight;
    for (std::size_t k = 0; k < n; ++k) highlight.char_indices.push_back(chars + k);
    kivoui::text_layout::TextStyle colour;
    colour.foreground_color = run.color;
    highlight.style = colour;
    highlight.properties.weight = run.weight;
    highlights.push_back(std::move(highlight));
    chars += n;
  }
  return el::Text(std::move(text), font_family, font_size)
      .with_color(text_colour)
      .with_line_height_ratio(line_height_ratio)
      .with_highlights(std::move(highlights))
      .finish();
}

DisplayChip::DisplayChip(const ChipResult& chip, std::optional<ContextChipKind> next_kind, ChipStyle style,
                         ViewContext& cx)
    : value_text_(chip.value.value_or("")),
      first_on_click_value_(chip.on_click_values.empty() ? std::nullopt : std::optional(chip.on_click_values.front())),
      kind_(chip.kind),
      next_kind_(std::move(next_kind)),
      style_(style) {
  // Other kinds stop here with `menu_` empty, which later calls test for. A git branch chip gets
  // its menu even when the list is empty, so that `set_on_click_values` has one to fill.
  if (kind_.kind != ChipKind::ShellGitBranch) return;
  has_on_click_values_ = !chip.on_click_values.empty();
  menu_ = cx.app.add_view<DisplayMenu>(cx.window_id(), [&](ViewContext& mcx) {
    return DisplayMenu(chip.on_click_values, style_.menu, mcx);
  });
  cx.subscribe_to<DisplayChip, DisplayMenuEvent>(
      menu_->id(), [](DisplayChip& view, const DisplayMenuEvent& event, ViewContext& vcx) { view.on_menu_event(event, vcx); });
}

// Without a next chip no space is added, so the row ends flush. An "svn:(trunk)" chip still gets
// its space before a kind other than `SvnDirtyItems`.
PromptLine DisplayChip::line() const {
  PromptLine runs;
  render_styled(runs, kind_, value_text_, style_.colors);
  // A git branch chip's own box sets it apart; "svn:(trunk)±1" stays together.
  const bool joined = kind_.kind == ChipKind::ShellGitBranch ||
                      (kind_.kind == ChipKind::SvnBranch && next_kind_ && next_kind_->kind == ChipKind::SvnDirtyItems);
  if (next_kind_ && !joined) {
    const ChipTextStyle chip_style = text_style(kind_, style_.colors);
    runs.push_back({" ", chip_style.color, chip_style.weight});
  }
  return runs;
}

el::ElementPtr DisplayChip::render(const AppContext& app) const {
  // The agent-mode hint is drawn as its buttons, which need agent mode.
  if (kind_.kind == ChipKind::AgentModeHint) return std::make_unique<el::Empty>();
  el::ElementPtr text = styled_text_element(line(), style_.font_family, style_.font_size, style_.line_height_ratio,
                                            style_.text);
  if (kind_.kind != ChipKind::ShellGitBranch) return std::make_unique<el::Container>(std::move(text));

  el::ElementPtr chip;
  if (has_on_click_values_) {
    const float side = style_.font_size * 1.2f;
    auto row = el::Flex::row();
    row.cross_axis_alignment(el::CrossAxisAlignment::Center);
    row.child(std::move(text));
    row.child(std::make_unique<el::ConstrainedBox>(el::Icon(std::string(drop_down_icon), style_.colors.input_prompt_git).finish(),
                                                   el::SizeConstraint::strict({side, side})));
    auto box = std::make_unique<el::Container>(row.finish());
    box->with_padding({0, 4, 0, 4}).with_corner_radius(kivoui::scene::CornerRadius::points(4));
    // The hover shade only while the menu is closed: the open menu shows what the chip does.
    if (mouse_state_.get().is_hovered && !menu_open_) {
      // A tenth of the text colour's alpha: 255 becomes 25.
      box->with_background(kivoui::scene::Fill(style_.text.with_alpha(style_.text.a / 10)));
    }
    // Each render builds new elements, so the hover state is kept in the view's `mouse_state_`;
    // the notify below asks for the redraw that reads it.
    el::Hoverable clickable(std::move(box), mouse_state_);
    clickable.with_cursor(kivoui::CursorShape::PointingHand)
        .on_hover([](bool, el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) { ctx.notify(); })
        .on_click([](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
          ctx.dispatch_typed_action(DisplayChipAction{});
        });
    chip = clickable.finish();
  } else {
    auto box = std::make_unique<el::Container>(std::move(text));
    box->with_padding({0, 2, 0, 2});
    chip = std::move(box);
  }
  // Past this point `menu_` is used without a test: the menu is opened only through
  // `handle_action`, which refuses when there is none.
  if (!menu_open_) return chip;
  el::Stack stack;
  stack.child(std::move(chip));
  el::OffsetPositioning place;
  if (settings::input_mode::is_pinned_to_top(app)) {
    place.y.anchor_point = el::AnchorPoint::End;
    place.y.offset = menu_gap;
  } else {
    place.y.child_alignment = el::ChildAlignment::End;
    place.y.offset = -menu_gap;
  }
  // Kept inside the window wherever the prompt stands (a waterfall input moves).
  place.y.bounds_mode = 2;
  stack.overlay_child(std::make_unique<kivoui::presenter::ChildView>(menu_->id()), std::move(place));
  return stack.finish();
}

void DisplayChip::handle_action(const DisplayChipAction& action, ViewContext& cx) {
  if (action.kind != DisplayChipAction::Kind::ToggleMenu || !menu_) return;
  set_menu_open(!menu_open_, cx);
}

// Opening needs `menu_` to be set. It moves the focus to the menu so that the menu's key bindings
// apply; closing moves no focus here and only reports `MenuToggled{false}`.
void DisplayChip::set_menu_open(bool open, ViewContext& cx) {
  menu_open_ = open;
  if (open) {
    logger()->debug("Opened the menu of {}: {}", debug_text(kind_), [&] {
      std::string items;
      for (const auto& item : cx.app.read_view(*menu_).items()) items += (items.empty() ? "" : ", ") + item;
      return items;
    }());
    cx.focus(menu_->id());
  }
  cx.emit(DisplayChipEvent{chip_event::MenuToggled{open}});
  cx.notify();
}

// An event that finds the menu already closed sends no second `MenuToggled{false}`. The close is
// emitted before the pick, so the pick goes out with `menu_open_` already false.
void DisplayChip::on_menu_event(const DisplayMenuEvent& event, ViewContext& cx) {
  // A pick or a dismissal both close the menu; the pick then goes to the display's owner.
  if (menu_open_) set_menu_open(false, cx);
  if (event.chosen) cx.emit(DisplayChipEvent{chip_event::Chosen{*event.chosen}});
}

// `first_on_click_value_` keeps what the constructor stored, so this fits a list whose first entry
// is unchanged. An empty list takes away the arrow and the click handling at the next render.
void DisplayChip::set_on_click_values(std::vector<std::string> values, ViewContext& cx) {
  if (!menu_) return;
  // Must come before the lambda below moves `values` away.
  has_on_click_values_ = !values.empty();
  cx.app.update_view(*menu_, [&](DisplayMenu& menu, ViewContext& mcx) { menu.set_items(std::move(values), mcx); });
  cx.notify();
}

// Registers the menu's actions and keys too, so one call serves both views.
void DisplayChip::register_actions(AppContext& app) {
  app.add_action<DisplayChip, DisplayChipAction>(
      [](DisplayChip& chip, const DisplayChipAction& action, ViewContext& cx) { chip.handle_action(action, cx); });
  DisplayMenu::register_actions(app);
}

}  // namespace kivo::context_chips
