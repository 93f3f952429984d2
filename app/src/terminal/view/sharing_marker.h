// The marker rows that show in the block list where a live share of the session began and ended:
// a line, the label, the time text and a line. Built on the UI thread while the terminal view
// renders; the time text is a pure function.
#pragma once

#include <string>

#include "elements/element.h"
#include "fonts/types.h"
#include "terminal/model/block/local_date_time.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::view {

enum class SharingState : std::uint8_t { NotShared, Active, Ended };

// The parts of the appearance a marker is drawn with.
struct MarkerAppearance {
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  kivo_core::ui::theme::KivoTheme theme;
  kivoui::Color text_color = kivoui::Color::white();
};

struct SharingMarker {
  std::string label;
  model::block::LocalDateTime time;
  bool active = false;

  static constexpr const char* kStarted = "Sharing started";
  static constexpr const char* kEnded = "Sharing ended";

  // "Today, 9:05am" or "March  4,  9:05am", both in the time's own offset; "today" is the
  // calendar date of `now` in the same offset.
  static std::string time_text(const model::block::LocalDateTime& time, const model::block::LocalDateTime& now);

  kivoui::elements::ElementPtr render(const MarkerAppearance& appearance,
                                      const model::block::LocalDateTime& now) const;
};

// The markers a sharing state shows: none, the active start, or an inactive start and end.
std::vector<SharingMarker> sharing_markers(SharingState state, const model::block::LocalDateTime& started,
                                           const std::optional<model::block::LocalDateTime>& ended);

}  // namespace kivo::terminal::view
