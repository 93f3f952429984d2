// The styled text of the reusable components: one string with the typographic members and the
// margin of a style record, built into a selectable text element in a container.
//
// The record's members are kept resolved (an unset size is 0, an unset colour opaque white, an
// unset weight normal), which is what merging a record and then reading it would give; only the
// font family stays optional, because building without one is a programming error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/color.h"
#include "elements/element.h"
#include "elements/text/text.h"
#include "fonts/types.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

// The colour every selectable component text highlights its selection with.
inline constexpr Color default_selection_color{118, 167, 250, 102};

struct Text {
  std::string text;
  std::optional<fonts::FamilyId> font_family;
  float font_size = 0;
  Color color = Color::white();
  float line_height_ratio = 1.2f;
  fonts::Weight font_weight = fonts::Weight::Normal;
  kivo_core::ui::style::Lengths margin = {};
  bool soft_wrap = false;
  std::vector<elements::TextHighlight> highlights = {};

  // The typographic members and the margin of a style record, where it sets them.
  static Text styled(std::string text, const kivo_core::ui::style::UiComponentStyles& style);

  // Each member the record sets replaces this text's.
  Text& with_style(const kivo_core::ui::style::UiComponentStyles& style);
  // Replaces every highlight by this one.
  Text& with_highlight(elements::TextHighlight highlight);
  Text& with_soft_wrap(bool on = true) { soft_wrap = on; return *this; }

  // The text element in a container with the margin; without a font family the program stops.
  elements::ElementPtr build() const;
};

}  // namespace kivoui::ui_components
