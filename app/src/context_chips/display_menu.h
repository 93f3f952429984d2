// The list that drops down from a prompt chip offering values to pick (the git branch chip's
// branches): Up and Down move the highlight round the list, Enter or a click picks, Escape
// dismisses. Its rows sit in a `UniformList`, so only the visible ones are built.
//
// UI thread only. The owner subscribes to `DisplayMenuEvent`: the picked text, or none when the
// menu was dismissed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/action.h"
#include "core/app_context.h"
#include "core/color.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "elements/uniform_list.h"
#include "fonts/types.h"

namespace kivo::context_chips {

struct DisplayMenuStyle {
  kivoui::fonts::FamilyId font_family = 0;
  kivoui::Color text = kivoui::Color::white();
  kivoui::Color background{0x20, 0x20, 0x20, 0xff};
  kivoui::Color highlight{0x3a, 0x5f, 0x99, 0xff};
};

struct DisplayMenuAction : kivoui::ActionBase<DisplayMenuAction> {
  enum class Kind : std::uint8_t { Choose = 0, Highlight = 1, Up = 2, Down = 3, Confirm = 4, Dismiss = 5 };
  Kind kind = Kind::Confirm;
  std::size_t index = 0;  // Choose and Highlight
  DisplayMenuAction() = default;
  DisplayMenuAction(Kind k, std::size_t i = 0) : kind(k), index(i) {}
  std::string debug() const override;
};

struct DisplayMenuEvent {
  std::optional<std::string> chosen;  // none: dismissed
};

class DisplayMenu final : public kivoui::core::View {
 public:
  using Event = DisplayMenuEvent;
  static constexpr float max_width = 360;
  static constexpr float max_height = 260;

  DisplayMenu(std::vector<std::string> items, DisplayMenuStyle style, kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "DisplayMenu"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  // The actions and the four keys, in the "DisplayMenu" key context.
  static void register_actions(kivoui::core::AppContext& app);

  void handle_action(const DisplayMenuAction& action, kivoui::core::ViewContext& cx);
  // New values for the same chip (the chip's view is kept): the highlight stays in range.
  void set_items(std::vector<std::string> items, kivoui::core::ViewContext& cx);

  const std::vector<std::string>& items() const { return items_; }
  std::size_t selected() const { return selected_; }
  const kivoui::elements::UniformListState& list_state() const { return list_state_; }

 private:
  std::vector<std::string> items_;
  // One per item, so that a row's hover survives the menu being drawn again.
  std::vector<kivoui::elements::MouseStateHandle> row_states_;
  kivoui::elements::UniformListState list_state_;
  kivoui::ViewKey owner_;
  std::size_t selected_ = 0;
  DisplayMenuStyle style_;
};

// "GitBranchPromptChip-3": where row 3 was painted.
std::string display_menu_row_position_id(std::size_t index);

}  // namespace kivo::context_chips
