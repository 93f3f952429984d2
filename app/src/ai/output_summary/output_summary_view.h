// The view that shows the progress of an output summary and the button that switches between
// the summary and the raw output. The terminal view adds it to the window and places it in the
// block list as rich content.
//
// It redraws on every event of its summary model, and on the one event kind of a watched model
// that changes what it shows (`Watched::RedrawEvent`, one alternative of `Watched::Event`); the
// watched model's other events are ignored. The terminal model is locked only while rendering.
#pragma once

#include <memory>
#include <variant>

#include "ai/output_summary/summary_model.h"
#include "core/app_context.h"
#include "core/view.h"
#include "elements/hoverable.h"

namespace kivo::terminal::model {
class TerminalModel;
}

namespace kivo::ai::output_summary {

template <class M>
concept SummaryWatchedModel = requires {
  typename M::Event;
  typename M::RedrawEvent;
  requires std::is_constructible_v<typename M::Event, typename M::RedrawEvent>;
};

class OutputSummaryView final : public kivoui::core::View {
 public:
  template <SummaryWatchedModel Watched>
  OutputSummaryView(kivoui::core::ModelHandle<OutputSummaryModel> summary,
                    std::shared_ptr<terminal::model::TerminalModel> terminal_model,
                    const kivoui::core::AnyModelHandle& second, const kivoui::core::ModelHandle<Watched>& watched,
                    kivoui::core::ViewContext& cx)
      : summary_(std::move(summary)),
        second_(second),
        terminal_model_(std::move(terminal_model)) {
    cx.subscribe<OutputSummaryView, typename Watched::Event>(
        watched, [](OutputSummaryView&, const typename Watched::Event& event, kivoui::core::ViewContext& vcx) {
          if (std::holds_alternative<typename Watched::RedrawEvent>(event)) vcx.notify();
        });
    cx.subscribe<OutputSummaryView, SummaryChanged>(
        summary_, [](OutputSummaryView&, const SummaryChanged&, kivoui::core::ViewContext& vcx) { vcx.notify(); });
  }

  std::string_view ui_name() const override { return "OutputSummaryView"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  const kivoui::core::ModelHandle<OutputSummaryModel>& summary() const { return summary_; }
  const kivoui::core::AnyModelHandle& second() const { return second_; }
  const kivoui::elements::MouseStateHandle& toggle_mouse_state() const { return toggle_mouse_state_; }

 private:
  kivoui::core::ModelHandle<OutputSummaryModel> summary_;
  kivoui::core::AnyModelHandle second_;
  std::shared_ptr<terminal::model::TerminalModel> terminal_model_;
  kivoui::elements::MouseStateHandle toggle_mouse_state_;
};

}  // namespace kivo::ai::output_summary
