#include "pane_group/pane.h"

#include "log.h"
#include "pane_group/pane_group.h"
#include "elements/empty.h"
#include "presenter/presenter.h"

namespace kivo::pane_group {

std::string_view display_name(PaneType type) {
  switch (type) {
    case PaneType::Terminal: return "Terminal";
    case PaneType::Notebook: return "Notebook";
    case PaneType::File: return "File";
    case PaneType::Code: return "Code";
    case PaneType::CodeDiff: return "Code Diff";
    case PaneType::EnvVarCollection: return "Environment Variable Collection";
    case PaneType::Workflow: return "Workflow";
    case PaneType::Settings: return "Settings";
    case PaneType::AIFact: return "AI Fact";
  }
  return "Unknown";
}

std::string PaneId::to_string() const {
  return "Pane " + std::string(display_name(pane_type)) + " (" + std::to_string(pane_view_id.value) + ")";
}

void PaneContent::attach(const PaneId& id, kivoui::core::ViewContext& group_cx) {
  group_cx.subscribe_to<PaneGroup, PaneEvent>(
      content_view(), [id](PaneGroup& group, const PaneEvent& event, kivoui::core::ViewContext& cx) {
        group.handle_pane_event(id, event, cx);
      });
}

kivoui::elements::ElementPtr PaneView::render(const kivoui::core::AppContext&) const {
  return std::make_unique<kivoui::presenter::ChildView>(content_);
}

namespace {

// The factory lives in a singleton model so that each application context has its own.
struct TerminalPaneFactoryModel {
  TerminalPaneFactory factory;
};

// Until the terminal manager installs its factory, a pane is an empty view that says so in the log.
class BlankPaneView final : public kivoui::core::View {
 public:
  std::string_view ui_name() const override { return "BlankPane"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
};

}  // namespace

void register_terminal_pane_factory_model(kivoui::core::AppContext& app) {
  app.add_singleton_model<TerminalPaneFactoryModel>([](auto&) { return TerminalPaneFactoryModel{}; });
}

void set_terminal_pane_factory(kivoui::core::AppContext& app, TerminalPaneFactory factory) {
  app.update_model(app.get_singleton_model<TerminalPaneFactoryModel>(),
                   [&](TerminalPaneFactoryModel& model, auto&) { model.factory = std::move(factory); });
}

std::unique_ptr<PaneContent> new_terminal_pane(const TerminalPaneRequest& request, kivoui::core::ViewContext& cx) {
  // Copied out of the model: the factory adds views and models of its own.
  TerminalPaneFactory factory = cx.app.read_model(cx.app.get_singleton_model<TerminalPaneFactoryModel>()).factory;
  if (factory) return factory(request, cx);
  kivo::log::get("kivo::pane_group")->warn("No terminal pane factory is installed; the pane stays blank");
  auto view = cx.app.add_view<BlankPaneView>(cx.window_id(), [](auto&) { return BlankPaneView(); });
  return std::make_unique<ViewPaneContent>(PaneType::Terminal, std::move(view).into_any(), "Terminal",
                                           TerminalPaneSnapshot{request.uuid.value_or(""), request.directory,
                                                                request.shell, request.is_active, false});
}

}  // namespace kivo::pane_group
