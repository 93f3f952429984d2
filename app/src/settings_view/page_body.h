// The body every settings page is painted with: its widgets in one column under an optional page
// title, in categories with headers and dividers between them, at most 800 wide and padded, in a
// scroll area that scrolls both ways once the pane is narrower than 520.
//
// The page owns its widgets; building the body only reads them. Hidden widgets are not rendered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/app_context.h"
#include "elements/element.h"
#include "elements/scroll/scroll_state.h"
#include "ui/appearance/appearance.h"

namespace kivo::settings_view {

inline constexpr float kPageMaxWidth = 800;
inline constexpr float kPagePadding = 28;
// Below this pane width the page scrolls both ways over a body at most this wide.
inline constexpr float kNarrowPageWidth = 520;

class SettingsWidget {
 public:
  virtual ~SettingsWidget() = default;
  // Space-separated words the settings search finds the widget by.
  virtual std::string_view search_terms() const = 0;
  virtual bool should_render(const kivoui::core::AppContext&) const { return true; }
  // None draws nothing.
  virtual kivoui::elements::ElementPtr render(const kivo_core::ui::appearance::Appearance& appearance,
                                              const kivoui::core::AppContext& app) const = 0;
};

using Widgets = std::vector<std::unique_ptr<SettingsWidget>>;

struct SettingsCategory {
  Widgets widgets;
  std::string title;  // empty: no header
  std::optional<std::string> description;
};

// One axis of the page's scroll area, kept by the page across frames.
struct PageScrollState {
  kivoui::elements::ClippedScrollState position;
  kivoui::elements::ScrollbarState bar;
};

struct SettingsPage {
  struct SingleWidget {
    std::unique_ptr<SettingsWidget> widget;
  };
  struct FlatList {
    Widgets widgets;
  };
  struct Categories {
    std::vector<SettingsCategory> categories;
  };

  std::optional<std::string> title;
  std::variant<SingleWidget, FlatList, Categories> content;
  std::optional<PageScrollState> vertical;
  std::optional<PageScrollState> horizontal;
};

kivoui::elements::ElementPtr build_page_body(const SettingsPage& page,
                                             const kivo_core::ui::appearance::Appearance& appearance,
                                             const kivoui::core::AppContext& app);

// The page view's whole element: the body in its scroll area, filling the pane's height; without
// both scroll states the body alone.
kivoui::elements::ElementPtr render_settings_page(const SettingsPage& page,
                                                  const kivo_core::ui::appearance::Appearance& appearance,
                                                  const kivoui::core::AppContext& app);

}  // namespace kivo::settings_view
