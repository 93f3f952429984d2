/*
 * Builds the elements of the summary view: a row with the progress text first and the toggle label
 * after it. The texts, fonts and color are read from the models at render time, so the redraws
 * requested by the constructor's subscriptions are what bring a change to the screen.
 */
#include "ai/output_summary/output_summary_view.h"

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/text/text.h"
#include "ui/appearance/appearance.h"
#include "ui/theme/theme_colors.h"

namespace kivo::ai::output_summary {

kivoui::elements::ElementPtr OutputSummaryView::render(const kivoui::core::AppContext& app) const {
  using namespace kivoui::elements;
  using kivo_core::ui::appearance::Appearance;
  const Appearance& appearance = app.read_model(app.get_singleton_model<Appearance>());
  const OutputSummaryModel& summary = app.read_model(summary_);
  const auto& fonts = appearance.fonts();
  const auto text_color = kivo_core::ui::theme::main_text_color(appearance.theme(), appearance.theme().background);

  auto text = [&](std::string value) {
    auto t = std::make_unique<Text>(std::move(value), fonts.ui_font_family, fonts.font_size);
    t->with_color(text_color);
    return t;
  };
  // The elements are new on each render, so the mouse state lives in a member of the view and is
  // handed in.
  auto toggle = std::make_unique<Hoverable>(text(std::string(toggle_label(summary.showing_summary()))),
                                            toggle_mouse_state_);
  auto progress = std::make_unique<Container>(text(progress_text(summary.progress())));
  progress->with_margin(Edges{0, 0, 0, 8});
  return Flex::row().child(std::move(progress)).child(std::move(toggle)).finish();
}

}  // namespace kivo::ai::output_summary
