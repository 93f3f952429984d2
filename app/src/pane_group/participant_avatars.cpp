/*
 * Builds the participant avatars of a shared session and the menu that hangs below one of them.
 * Both builders read the same `SessionPresence`, which decides who is shown and whose menu is
 * open. They meet through saved positions: the row records each circle's painted rectangle under
 * an id, and the menu anchors itself to that id, so both must be given the same pane. Clicks
 * change nothing here; they dispatch a `ParticipantAvatarAction`, and the result shows once the
 * elements are built again from the updated presence.
 */
#include "pane_group/participant_avatars.h"

#include "elements/align.h"
#include "elements/container.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"

namespace kivo::pane_group {
namespace {

namespace el = kivoui::elements;
namespace ss = terminal::shared_session;
using kivoui::core::AppContext;

constexpr float menu_width = 170;

// `menu_open` is captured by value, so a click acts on the state the circle was built with; the
// elements must be rebuilt after the menu opens or closes, or the next click repeats the same
// action.
el::ElementPtr avatar_circle(const ss::ParticipantAvatar& avatar, ss::Rgba fill, const PaneId& pane,
                             kivoui::fonts::FamilyId font, bool menu_open) {
  const kivoui::Color color{fill.r, fill.g, fill.b, fill.a};
  auto initials = std::make_unique<el::Text>(ss::avatar_initials(avatar.display_name), font, 9);
  initials->with_color(participant_avatar_text_color(fill)).clip(1);
  auto circle = std::make_unique<el::Container>(std::make_unique<el::ConstrainedBox>(
      std::make_unique<el::Align>(std::move(initials)),
      el::SizeConstraint{{participant_avatar_size, participant_avatar_size},
                         {participant_avatar_size, participant_avatar_size}}));
  // Half of the fixed size, 18 / 2 = 9, rounds the square box into a full circle.
  circle->with_background(color).with_corner_radius(kivoui::scene::CornerRadius::points(participant_avatar_size / 2));
  auto click = std::make_unique<el::EventHandler>(std::move(circle));
  // A click opens the avatar's menu, or closes it when it is open.
  click->on_left_mouse_down = [id = avatar.participant_id, menu_open](kivoui::presenter::EventContext& ctx,
                                                                      const AppContext&, kivoui::Vec2) {
    if (menu_open) {
      ctx.dispatch_typed_action(ParticipantAvatarAction(ParticipantAvatarAction::CloseMenu{}));
    } else {
      ctx.dispatch_typed_action(ParticipantAvatarAction(ParticipantAvatarAction::OpenMenu{id}));
    }
    return true;
  };
  // The position is saved inside the margin, so the recorded rectangle is the circle alone and the
  // menu lines up with its visible edge.
  auto spaced = std::make_unique<el::Container>(
      std::make_unique<el::SavePosition>(std::move(click), participant_avatar_position_id(pane, avatar.participant_id)));
  spaced->with_margin({0, 2, 0, 2});
  return spaced;
}

}  // namespace

// The pane's view id is part of the key, so one participant shown in two panes gets two separate
// rectangles.
std::string participant_avatar_position_id(const PaneId& pane, const std::string& participant_id) {
  return "participant_avatar:" + std::to_string(pane.pane_view_id.value) + ":" + participant_id;
}

std::string participant_avatar_menu_position_id(const PaneId& pane) {
  return "participant_avatar_menu:" + std::to_string(pane.pane_view_id.value);
}

kivoui::Color participant_avatar_text_color(ss::Rgba fill) {
  // Relative brightness in the usual 0.299/0.587/0.114 weights.
  const float brightness = 0.299f * fill.r + 0.587f * fill.g + 0.114f * fill.b;
  // Alpha plays no part. A fill of 255, 200, 0 gives about 194 and black text; 0, 0, 255 gives
  // about 29 and white text; exactly 140 still gives white.
  return brightness > 140 ? kivoui::Color{0, 0, 0, 255} : kivoui::Color{255, 255, 255, 255};
}

el::ElementPtr participant_avatars_row(const ss::SessionPresence& presence, const PaneId& pane,
                                       kivoui::fonts::FamilyId font) {
  const auto shown = presence.shown();
  // The result is null here, so a caller must test it before adding it as a child.
  if (shown.empty()) return nullptr;
  auto row = el::Flex::row();
  row.cross_axis_alignment(el::CrossAxisAlignment::Center);
  const auto& open = presence.open_menu_participant();
  for (const auto& entry : shown)
    row.child(avatar_circle(*entry.avatar, entry.color, pane, font, open == entry.avatar->participant_id));
  auto box = std::make_unique<el::Container>(row.finish());
  box->with_padding({0, 4, 0, 4});
  return box;
}

el::ElementPtr with_participant_avatar_menu(el::ElementPtr content, const ss::SessionPresence& presence,
                                            const PaneId& pane, const AvatarMenuLook& look,
                                            kivoui::ui_components::MenuState& state) {
  const auto& open = presence.open_menu_participant();
  if (!open || presence.open_menu_items().empty()) return content;
  namespace ui = kivoui::ui_components;
  std::vector<ui::MenuEntry> entries;
  for (const auto& item : presence.open_menu_items()) {
    ui::MenuItem entry{item.label, "", false, {}};
    // The name is a label: choosing it does nothing.
    if (item.action) {
      // The action is copied into the callback, which therefore doesn't depend on the presence's
      // item list after this function returns.
      entry.on_select = [action = *item.action](el::EventContext& ctx) {
        ctx.dispatch_typed_action(ParticipantAvatarAction(ParticipantAvatarAction::Choose{action}));
      };
    }
    entries.emplace_back(std::move(entry));
  }
  ui::MenuStyle style;
  style.font_family = look.font;
  style.font_size = 12;
  style.width = menu_width;
  style.background = look.background;
  style.foreground = look.foreground;
  style.disabled_foreground = look.foreground.with_alpha(100);
  style.hovered_background = look.foreground.with_alpha(30);
  style.border = look.foreground.with_alpha(40);
  auto menu = ui::build_menu(entries, state, style, [](el::EventContext& ctx) {
    ctx.dispatch_typed_action(ParticipantAvatarAction(ParticipantAvatarAction::CloseMenu{}));
  });
  // Right edge on the avatar's right edge, top on its bottom, kept inside the window.
  el::OffsetPositioning at;
  at.x.position_id = participant_avatar_position_id(pane, *open);
  at.x.anchor_point = el::AnchorPoint::End;
  at.x.child_alignment = el::ChildAlignment::End;
  at.x.bounds_mode = 2;
  // Both axes must refer to the same avatar rectangle.
  at.y.position_id = at.x.position_id;
  at.y.anchor_point = el::AnchorPoint::End;
  at.y.child_alignment = el::ChildAlignment::Start;
  at.y.bounds_mode = 2;
  el::Stack stack;
  stack.child(std::move(content));
  stack.overlay_child(std::make_unique<el::SavePosition>(std::move(menu), participant_avatar_menu_position_id(pane)),
                      std::move(at));
  return stack.finish();
}

}  // namespace kivo::pane_group
