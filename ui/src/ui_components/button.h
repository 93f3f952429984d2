// The reusable push button: a content (text, icon, both, or any element), a default style and
// optional hovered, clicked, disabled and active styles, built per render into a hoverable over
// the view's mouse state. The caller attaches the click handler to the hoverable.
//
// The look follows the raw mouse-over flag (no hover delay); the tooltip follows the possibly
// delayed hover and is built at most once, in frames in which the button is hovered.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/cursor.h"
#include "elements/flex/flex.h"
#include "elements/hoverable.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::UiComponentStyles;

// An icon the component colours: the bundled SVG drawn in one colour.
struct IconSpec {
  std::string svg_path;
  Color color;
  float opacity = 1;

  elements::ElementPtr build() const;
};

struct ButtonContent {
  struct Empty {};
  struct Text {
    std::string text;
  };
  struct CenteredText {
    std::string text;
  };
  struct Icon {
    IconSpec icon;
  };
  struct TextWithIcon {
    IconSpec icon;
    std::string text;
    Vec2 icon_size;
    float spacing = 0;
    bool icon_after_text = false;
    elements::MainAxisSize main_axis_size = elements::MainAxisSize::Min;
    elements::MainAxisAlignment main_axis_alignment = elements::MainAxisAlignment::Start;
  };
  struct Element {
    elements::ElementPtr element;
  };
  std::variant<Empty, Text, CenteredText, Icon, TextWithIcon, Element> value;
};

class Button {
 public:
  using TooltipBuilder = std::function<elements::ElementPtr()>;

  Button(ButtonContent content, elements::MouseStateHandle mouse_state, UiComponentStyles default_styles)
      : default_styles_(std::move(default_styles)), content_(std::move(content)), mouse_state_(std::move(mouse_state)) {}

  // Merges `style` over the default and over every state style (a state without one starts from
  // the default as it was); afterwards every state style is set.
  Button& with_style(const UiComponentStyles& style);
  // Each state style is the current default merged with the given record.
  Button& with_hovered_styles(const UiComponentStyles& style);
  Button& with_disabled_styles(const UiComponentStyles& style);
  Button& with_active_styles(const UiComponentStyles& style);
  Button& with_clicked_styles(UiComponentStyles style) { clicked_styles_ = std::move(style); return *this; }
  Button& with_tooltip(TooltipBuilder tooltip) { tooltip_ = std::move(tooltip); return *this; }
  Button& with_tooltip_below(bool on = true) { tooltip_below_ = on; return *this; }
  Button& with_cursor(CursorShape cursor) { cursor_ = cursor; return *this; }
  Button& disabled(bool on = true) { disabled_ = on; return *this; }
  Button& active(bool on = true) { active_ = on; return *this; }

  // The style this frame draws with: disabled, then active, then pressed or hovered, else the default.
  const UiComponentStyles& style_for(const elements::MouseState& state) const;
  // The visible tree for one mouse state; consumes the button.
  elements::ElementPtr render(const elements::MouseState& state) &&;
  // The hoverable around `render`, carrying the disabled flag and the cursor; consumes the button.
  elements::Hoverable build() &&;

  const UiComponentStyles& default_styles() const { return default_styles_; }
  const std::optional<UiComponentStyles>& hovered_styles() const { return hovered_styles_; }
  const std::optional<UiComponentStyles>& clicked_styles() const { return clicked_styles_; }
  const std::optional<UiComponentStyles>& disabled_styles() const { return disabled_styles_; }
  const std::optional<UiComponentStyles>& active_styles() const { return active_styles_; }

 private:
  UiComponentStyles default_styles_;
  std::optional<UiComponentStyles> hovered_styles_, clicked_styles_, disabled_styles_, active_styles_;
  ButtonContent content_;
  elements::MouseStateHandle mouse_state_;
  TooltipBuilder tooltip_;
  bool disabled_ = false;
  bool active_ = false;
  bool tooltip_below_ = false;
  std::optional<CursorShape> cursor_;
};

}  // namespace kivoui::ui_components
