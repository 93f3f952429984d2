// The chip prompt of one session as the input shows it: one `DisplayChip` view per chip that
// has a value, in the configured order, or (without the `DynamicPromptChip` feature) the whole
// prompt as one coloured line; a same-line prompt ends with its separator glyph.
//
// The chip views are made again only when the shown chips change (their values, kinds or first
// on-click values), so periodic chips that keep their value cost a snapshot and a comparison.
// UI thread only; the display re-emits its chips' events as `PromptDisplayEvent`.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context_chips/current_prompt.h"
#include "context_chips/display_chip.h"
#include "context_chips/prompt_snapshot.h"
#include "core/app_context.h"
#include "core/view.h"

namespace kivo::context_chips {

struct PromptDisplayEvent {
  DisplayChipEvent event;
};

class PromptDisplay final : public kivoui::core::View {
 public:
  using Event = PromptDisplayEvent;

  // Observes `current` and fills its chips from it at once.
  PromptDisplay(kivoui::core::ModelHandle<CurrentPrompt> current, ChipStyle style, kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "PromptDisplay"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  // The current prompt changed: rebuilds the chip views unless the shown chips are the same.
  void update_display_chips(kivoui::core::ViewContext& cx);
  // A new font or colours: the chips are made again in it.
  void set_style(ChipStyle style, kivoui::core::ViewContext& cx);

  const std::vector<kivoui::core::ViewHandle<DisplayChip>>& chip_views() const { return chips_; }
  // The prompt as shown now, as a snapshot of the current prompt.
  PromptSnapshot snapshot(const kivoui::core::AppContext& app) const;
  // " %", " $", " >" on a same-line prompt with a separator; else empty.
  static std::string separator_text_for(bool same_line, PromptSeparator separator);
  bool same_line(const kivoui::core::AppContext& app) const;
  std::uint64_t rebuilds() const { return rebuilds_; }

 private:
  kivoui::core::ModelHandle<CurrentPrompt> current_;
  std::vector<kivoui::core::ViewHandle<DisplayChip>> chips_;
  ChipStyle style_;
  std::string last_logged_;
  std::uint64_t rebuilds_ = 0;
};

}  // namespace kivo::context_chips
