// The avatars of a shared session's participants in a pane's header: a coloured circle with the
// participant's initials each, and, for the one clicked, its menu (the name, and for a viewer
// whose role the local user may change, "Make editor" or "Make viewer").
//
// Contract: UI thread only. The elements read the session's `SessionPresence` when built and
// keep nothing; clicks dispatch `ParticipantAvatarAction` to the pane view that drew them.
#pragma once

#include <string>
#include <variant>

#include "core/app_context.h"
#include "elements/element.h"
#include "fonts/types.h"
#include "pane_group/pane_id.h"
#include "terminal/shared_session/presence.h"
#include "ui_components/menu/menu.h"

namespace kivo::pane_group {

struct ParticipantAvatarAction : kivoui::ActionBase<ParticipantAvatarAction> {
  struct OpenMenu {
    std::string participant_id;
  };
  struct CloseMenu {};
  struct Choose {
    terminal::shared_session::ParticipantAvatarMenuAction action;
  };
  using Value = std::variant<OpenMenu, CloseMenu, Choose>;
  template <class V>
  explicit ParticipantAvatarAction(V v) : value(std::move(v)) {}
  Value value;
};

// Diameter of one avatar circle, in logical pixels; avatars sit 4 apart.
inline constexpr float participant_avatar_size = 18;

// Where an avatar was last painted: the menu hangs below it.
std::string participant_avatar_position_id(const PaneId& pane, const std::string& participant_id);
// Where the open avatar menu was last painted.
std::string participant_avatar_menu_position_id(const PaneId& pane);

// Text on an avatar: black on a light colour, white on a dark one.
kivoui::Color participant_avatar_text_color(terminal::shared_session::Rgba fill);

// The row of avatars; null when nobody is shown.
kivoui::elements::ElementPtr participant_avatars_row(const terminal::shared_session::SessionPresence& presence,
                                                     const PaneId& pane, kivoui::fonts::FamilyId font);

struct AvatarMenuLook {
  kivoui::fonts::FamilyId font = 0;
  kivoui::Color background = {40, 40, 40, 255};
  kivoui::Color foreground = {220, 220, 220, 255};
};
// `content` with the open avatar menu over it, below its avatar; `content` alone when no menu is
// open. `state` keeps the items' hover across frames.
kivoui::elements::ElementPtr with_participant_avatar_menu(kivoui::elements::ElementPtr content,
                                                          const terminal::shared_session::SessionPresence& presence,
                                                          const PaneId& pane, const AvatarMenuLook& look,
                                                          kivoui::ui_components::MenuState& state);

}  // namespace kivo::pane_group
