/*
 * Keeps a row of chip views in step with a session's current prompt. A notification from that
 * model leads to update_display_chips, which takes a snapshot, drops the chips without a value and
 * compares the rest with the existing views. Equal chips keep their views and only get fresh menu
 * values; otherwise the views are all made again and their events forwarded. Rendering lays out
 * the kept views, or, with the feature off, ignores them and draws a text line from a new
 * snapshot.
 */
#include "context_chips/prompt_display.h"

#include "elements/flex/flex.h"
#include "elements/text/text.h"
#include "features/feature_flag.h"
#include "log.h"
#include "presenter/presenter.h"

namespace kivo::context_chips {
namespace {

namespace el = kivoui::elements;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;

auto logger() { return log::get("kivo::context_chips::prompt_display"); }

// A hidden chip is dropped here as well, because the snapshot gives it no value. Order is kept,
// which same_chips and the pairing of neighbours rely on.
std::vector<ChipResult> shown_chips(PromptSnapshot snapshot) {
  std::vector<ChipResult> shown;
  shown.reserve(snapshot.chips.size());
  for (auto& chip : snapshot.chips) {
    if (chip.value) shown.push_back(std::move(chip));
  }
  return shown;
}

// Compares position by position, so the same chips in another order count as changed. Of the
// on-click values only the first is looked at: going from {main, dev} to {main, fix} is still the
// same, while {dev, main} is not.
bool same_chips(const std::vector<ChipResult>& chips, const std::vector<kivoui::core::ViewHandle<DisplayChip>>& views,
                const AppContext& app) {
  if (chips.size() != views.size()) return false;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const DisplayChip& view = app.read_view(views[i]);
    const auto first = chips[i].on_click_values.empty() ? std::nullopt : std::optional(chips[i].on_click_values.front());
    if (view.value_text() != chips[i].value.value_or("") || view.kind() != chips[i].kind ||
        view.first_on_click_value() != first) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The handler only reports later changes, so the chips are filled once here; without that call the
// row would stay empty until the next notification. `current` has been moved from by then, hence
// `current_.id()`.
PromptDisplay::PromptDisplay(kivoui::core::ModelHandle<CurrentPrompt> current, ChipStyle style, ViewContext& cx)
    : current_(std::move(current)), style_(style) {
  cx.observe<PromptDisplay>(current_.id(), [](PromptDisplay& display, kivoui::EntityId, ViewContext& dcx) {
    display.update_display_chips(dcx);
  });
  update_display_chips(cx);
}

// Reads the Prompt singleton directly instead of through prompt_model, so it must already be
// registered.
PromptSnapshot PromptDisplay::snapshot(const AppContext& app) const {
  const Prompt& configuration = app.read_model(app.get_singleton_model<Prompt>());
  return PromptSnapshot::from_current_prompt(app.read_model(current_), configuration);
}

bool PromptDisplay::same_line(const AppContext& app) const {
  return app.read_model(current_).same_line_prompt_enabled();
}

std::string PromptDisplay::separator_text_for(bool same_line, PromptSeparator separator) {
  const std::string_view glyph = separator_text(separator);
  if (!same_line || glyph.empty()) return {};
  return " " + std::string(glyph);
}

void PromptDisplay::update_display_chips(ViewContext& cx) {
  const PromptSnapshot now = snapshot(cx.app);
  // What the user sees, for the log of a session that is looked into.
  if (std::string text = line_text(prompt_line(now, style_.colors)); text != last_logged_) {
    logger()->debug("Prompt line: {}", text);
    last_logged_ = std::move(text);
  }
  std::vector<ChipResult> chips = shown_chips(now);
  if (same_chips(chips, chips_, cx.app)) {
    // The views stay, but a menu must offer the branches as they are now, not as they were when
    // its chip was made: only the first value takes part in the comparison.
    for (std::size_t i = 0; i < chips.size(); ++i) {
      // Indexing both lists with `i` relies on same_chips having found equal sizes and the same
      // order.
      cx.app.update_view(chips_[i], [&](DisplayChip& chip, ViewContext& ccx) {
        chip.set_on_click_values(std::move(chips[i].on_click_values), ccx);
      });
    }
    // Needed although no view was replaced: the separator or the same-line switch may have
    // changed, and render reads both from the model.
    cx.notify();
    return;
  }
  chips_.clear();
  ++rebuilds_;
  for (std::size_t i = 0; i < chips.size(); ++i) {
    // The neighbour is the next chip shown, not the next one configured: with A and C shown and B
    // without a value, A is given C's kind. The last chip gets none.
    std::optional<ContextChipKind> next = i + 1 < chips.size() ? std::optional(chips[i + 1].kind) : std::nullopt;
    auto view = cx.app.add_view<DisplayChip>(
        cx.window_id(), [&](ViewContext& ccx) { return DisplayChip(chips[i], std::move(next), style_, ccx); });
    cx.subscribe_to<PromptDisplay, DisplayChipEvent>(
        view.id(), [](PromptDisplay&, const DisplayChipEvent& event, ViewContext& dcx) {
          dcx.emit(PromptDisplayEvent{event});
        });
    chips_.push_back(std::move(view));
  }
  cx.notify();
}

// Views receive their style when they are made, so they are dropped first: the sizes then differ,
// same_chips fails and all of them are rebuilt. With no chip to show, both lists are empty and
// there is nothing to rebuild.
void PromptDisplay::set_style(ChipStyle style, ViewContext& cx) {
  style_ = std::move(style);
  chips_.clear();
  update_display_chips(cx);
}

el::ElementPtr PromptDisplay::render(const AppContext& app) const {
  const CurrentPrompt& current = app.read_model(current_);
  const std::string separator = separator_text_for(current.same_line_prompt_enabled(), current.separator());
  using kivo_core::features::FeatureFlag;
  // Without the feature the line comes from the model at each render, and prompt_line appends the
  // separator itself; `separator` is therefore used only for the chip row below.
  if (!kivo_core::features::is_enabled(FeatureFlag::DynamicPromptChip)) {
    PromptLine line = prompt_line(snapshot(app), style_.colors);
    return styled_text_element(line, style_.font_family, style_.font_size, style_.line_height_ratio, style_.text);
  }
  auto row = el::Flex::row();
  row.cross_axis_alignment(el::CrossAxisAlignment::Center);
  for (const auto& chip : chips_) row.child(std::make_unique<kivoui::presenter::ChildView>(chip.id()));
  if (!separator.empty()) {
    row.child(styled_text_element({PromptRun{separator, style_.colors.input_prompt_separator}}, style_.font_family,
                                  style_.font_size, style_.line_height_ratio, style_.text));
  }
  return row.finish();
}

}  // namespace kivo::context_chips
