// One chip of the prompt row: its coloured text, and for the git branch chip a drop-down of the
// branches to switch to, opened by a click on the chip. The chip reports the menu opening and
// closing and the picked branch as `DisplayChipEvent`s; the prompt display passes them on.
//
// UI thread only.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "context_chips/chip_kind.h"
#include "context_chips/display_menu.h"
#include "context_chips/prompt_line.h"
#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "elements/hoverable.h"

namespace kivo::context_chips {

// How the prompt's chips are drawn: the terminal's font and the theme's prompt colours.
struct ChipStyle {
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  float line_height_ratio = 1.2f;
  kivoui::Color text = kivoui::Color::white();
  PromptColors colors{};
  DisplayMenuStyle menu{};
};

// Coloured runs as one text element; characters outside every run take `text`.
kivoui::elements::ElementPtr styled_text_element(const PromptLine& line, kivoui::fonts::FamilyId font_family,
                                                 float font_size, float line_height_ratio, kivoui::Color text);

namespace chip_event {
struct Chosen {
  std::string value;
};
struct MenuToggled {
  bool open = false;
};
}  // namespace chip_event
using DisplayChipEvent = std::variant<chip_event::Chosen, chip_event::MenuToggled>;

struct DisplayChipAction : kivoui::ActionBase<DisplayChipAction> {
  enum class Kind : std::uint8_t { ToggleMenu = 0 };
  Kind kind = Kind::ToggleMenu;
  std::string debug() const override { return "ToggleMenu"; }
};

class DisplayChip final : public kivoui::core::View {
 public:
  using Event = DisplayChipEvent;

  DisplayChip(const ChipResult& chip, std::optional<ContextChipKind> next_kind, ChipStyle style,
              kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "DisplayChip"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  static void register_actions(kivoui::core::AppContext& app);

  void handle_action(const DisplayChipAction& action, kivoui::core::ViewContext& cx);
  // The chip's values changed past the first one (the display keeps the view): the menu offers
  // the new list.
  void set_on_click_values(std::vector<std::string> values, kivoui::core::ViewContext& cx);

  const std::string& value_text() const { return value_text_; }
  const std::optional<std::string>& first_on_click_value() const { return first_on_click_value_; }
  const ContextChipKind& kind() const { return kind_; }
  const std::optional<ContextChipKind>& next_kind() const { return next_kind_; }
  bool menu_open() const { return menu_open_; }
  const std::optional<kivoui::core::ViewHandle<DisplayMenu>>& menu() const { return menu_; }

  // The chip's runs as drawn, the space before the next chip included.
  PromptLine line() const;

 private:
  void on_menu_event(const DisplayMenuEvent& event, kivoui::core::ViewContext& cx);
  void set_menu_open(bool open, kivoui::core::ViewContext& cx);

  std::string value_text_;
  std::optional<std::string> first_on_click_value_;
  ContextChipKind kind_;
  std::optional<ContextChipKind> next_kind_;
  // The git branch chip's.
  std::optional<kivoui::core::ViewHandle<DisplayMenu>> menu_;
  bool has_on_click_values_ = false;
  bool menu_open_ = false;
  kivoui::elements::MouseStateHandle mouse_state_;
  ChipStyle style_;
};

}  // namespace kivo::context_chips
