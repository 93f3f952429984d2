/*
 * Looks up painted positions through the window's presenter, and combines the user's ligature
 * setting with its feature flag.
 */
#include "terminal/view/element_position.h"

#include "features/feature_flag.h"

namespace kivo::terminal::view {

std::optional<kivoui::Rect> element_position(const kivoui::core::AppContext& app, kivoui::WindowId window,
                                             const std::string& name) {
  auto presenter = app.presenter(window);
  if (!presenter) return std::nullopt;
  // The positions reference points into the borrowed presenter, so the borrow stays in a local
  // until the lookup is done.
  auto borrowed = presenter->borrow();
  const auto& positions = borrowed->position_cache();
  if (positions.positions().empty()) return std::nullopt;
  return positions.get(name);
}

bool is_ligature_rendering_enabled(bool ligature_setting) {
  return ligature_setting && kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::Ligatures);
}

}  // namespace kivo::terminal::view
