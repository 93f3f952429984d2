#include "terminal/view/terminal_view.h"

#include <utility>

namespace kivo::terminal::view {

using kivoui::core::ModelHandle;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;

namespace {

// The framework keys subscriptions by emitter id, and views share that id space with models;
// the short-lived handle only counts on top of the child's own handle.
template <class E, class C, class F>
void subscribe_to_child(ViewContext& cx, const ViewHandle<C>& child, F&& reaction) {
  auto emitter = ModelHandle<C>::create(cx.app.ref_counts(), child.id());
  cx.subscribe<TerminalView, E>(emitter, std::forward<F>(reaction));
}

template <class C>
ViewHandle<C> add_child(ViewContext& cx, std::string name) {
  return cx.app.add_view<C>(cx.window_id(), [&](ViewContext&) { return C(std::move(name)); });
}

}  // namespace

TerminalView::TerminalView(TerminalViewOptions options, ViewContext& cx)
    : incompatible_configuration_banner_(add_child<InlineBanner>(cx, "IncompatibleConfigurationBanner")),
      completions_not_working_banner_(add_child<InlineBanner>(cx, "CompletionsNotWorkingBanner")),
      input_(add_child<Input>(cx, "Input")) {
  subscribe_to_child<InlineBannerEvent>(
      cx, incompatible_configuration_banner_, [](TerminalView& view, InlineBannerEvent event, ViewContext& vcx) {
        view.on_banner_event(&TerminalView::show_incompatible_configuration_banner_, event, vcx);
      });
  subscribe_to_child<InlineBannerEvent>(
      cx, completions_not_working_banner_, [](TerminalView& view, InlineBannerEvent event, ViewContext& vcx) {
        view.on_banner_event(&TerminalView::show_completions_not_working_banner_, event, vcx);
      });
  if (options.file_upload_enabled) {
    file_upload_view_ = add_child<SshFileUploadView>(cx, "SshFileUploadView");
    subscribe_to_child<SshFileUploadEvent>(
        cx, *file_upload_view_,
        [](TerminalView& view, const SshFileUploadEvent& event, ViewContext& vcx) { view.on_upload_event(event, vcx); });
  }
  subscribe_to_child<InputEvent>(cx, input_, [](TerminalView& view, const InputEvent& event, ViewContext&) {
    view.handle(HandledEvent::Handler::Input, event.kind);
  });
}

kivoui::elements::ElementPtr TerminalView::render(const kivoui::core::AppContext&) const {
  return std::make_unique<kivoui::elements::Empty>();
}

void TerminalView::show_incompatible_configuration_banner(ViewContext& cx) {
  show_incompatible_configuration_banner_ = true;
  cx.notify();
}

void TerminalView::show_completions_not_working_banner(ViewContext& cx) {
  show_completions_not_working_banner_ = true;
  cx.notify();
}

void TerminalView::on_banner_event(bool TerminalView::*flag, InlineBannerEvent event, ViewContext& cx) {
  if (event != InlineBannerEvent::Close) return;
  this->*flag = false;
  cx.notify();
}

void TerminalView::on_upload_event(const SshFileUploadEvent& event, ViewContext& cx) {
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ssh_upload_event::Started>) {
          cx.emit(TerminalViewEvent{terminal_view_event::FileUploadStarted{e.id}});
        } else if constexpr (std::is_same_v<E, ssh_upload_event::Finished>) {
          cx.emit(TerminalViewEvent{terminal_view_event::FileUploadFinished{e.id}});
        } else {
          cx.emit(TerminalViewEvent{terminal_view_event::FileUploadFailed{e.message, e.id}});
        }
      },
      event);
}

void TerminalView::create_onboarding_block(ViewContext& cx) {
  onboarding_block_ = add_child<OnboardingBlock>(cx, "OnboardingAgenticSuggestionsBlock");
  subscribe_to_child<OnboardingBlockEvent>(
      cx, *onboarding_block_, [](TerminalView& view, const OnboardingBlockEvent& event, ViewContext&) {
        view.handle(HandledEvent::Handler::OnboardingBlock, event.kind);
      });
}

void TerminalView::set_up_shared_session_views(ViewContext& cx) {
  for (int i = 0; i < 2; ++i) {
    auto child = add_child<SharedSessionView>(cx, "SharedSessionView");
    subscribe_to_child<SharedSessionViewEvent>(
        cx, child, [](TerminalView& view, const SharedSessionViewEvent& event, ViewContext&) {
          view.handle(HandledEvent::Handler::SharedSession, event.kind);
        });
    shared_session_views_.push_back(std::move(child));
  }
}

void TerminalView::show_ssh_error(ViewContext& cx) {
  ssh_error_block_ = add_child<SshErrorBlock>(cx, "SshErrorBlock");
  subscribe_to_child<SshErrorBlockEvent>(
      cx, *ssh_error_block_, [](TerminalView& view, const SshErrorBlockEvent& event, ViewContext& vcx) {
        view.ssh_error_flag_ = event.set;
        view.handle(event.set ? HandledEvent::Handler::SshErrorSet : HandledEvent::Handler::SshErrorCleared, 0);
        vcx.notify();
      });
}

void TerminalView::create_block_list_view(BlockListViewKind kind, ViewContext& cx) {
  auto child = add_child<BlockListView>(cx, kind == BlockListViewKind::First ? "FirstBlockListView"
                                                                             : "SecondBlockListView");
  auto handler = kind == BlockListViewKind::First ? HandledEvent::Handler::FirstBlockListView
                                                  : HandledEvent::Handler::SecondBlockListView;
  subscribe_to_child<BlockListViewEvent>(
      cx, child, [handler](TerminalView& view, const BlockListViewEvent& event, ViewContext&) {
        view.handle(handler, event.kind);
      });
  block_list_views_.push_back(std::move(child));
}

}  // namespace kivo::terminal::view
