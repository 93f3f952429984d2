// The terminal view's reactions to its child views. Each child is a view of the same window
// whose events reach the terminal view through a framework subscription, inside an update of
// the terminal view. The children's own content is built elsewhere; here they only emit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_context.h"
#include "core/view.h"
#include "elements/empty.h"
#include "terminal/view/terminal_view_events.h"

namespace kivo::terminal::view {

// A child view of the terminal view, known here by the events it emits.
template <class E>
class ChildView final : public kivoui::core::View {
 public:
  using Event = E;
  explicit ChildView(std::string name) : name_(std::move(name)) {}
  std::string_view ui_name() const override { return name_; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext&) const override {
    return std::make_unique<kivoui::elements::Empty>();
  }
  void emit(E event, kivoui::core::ViewContext& cx) { cx.emit(std::move(event)); }

 private:
  std::string name_;
};

using InlineBanner = ChildView<InlineBannerEvent>;
using SshFileUploadView = ChildView<SshFileUploadEvent>;
using Input = ChildView<InputEvent>;
using OnboardingBlock = ChildView<OnboardingBlockEvent>;
using SharedSessionView = ChildView<SharedSessionViewEvent>;
using SshErrorBlock = ChildView<SshErrorBlockEvent>;
using BlockListView = ChildView<BlockListViewEvent>;

inline constexpr std::string_view incompatible_configuration_banner_text =
    "Your shell configuration is incompatible with Kivo...  ";
inline constexpr std::string_view completions_not_working_banner_text =
    "Seems like your completions are not working...  ";

// What a handler of the terminal view was given, in order; the handlers' work belongs to the
// input, onboarding, shared-session, SSH and block-list features.
struct HandledEvent {
  enum class Handler : std::uint8_t {
    Input,
    OnboardingBlock,
    SharedSession,
    SshErrorSet,
    SshErrorCleared,
    FirstBlockListView,
    SecondBlockListView,
  };
  Handler handler;
  std::uint32_t kind = 0;
  bool operator==(const HandledEvent&) const = default;
};

enum class BlockListViewKind : std::uint8_t { First, Second };

struct TerminalViewOptions {
  bool file_upload_enabled = false;  // the SSH file upload feature flag
};

class TerminalView final : public kivoui::core::View {
 public:
  using Event = TerminalViewEvent;

  TerminalView(TerminalViewOptions options, kivoui::core::ViewContext& cx);

  std::string_view ui_name() const override { return "TerminalView"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  // Shows a banner again (its flag is cleared by the banner's close).
  void show_incompatible_configuration_banner(kivoui::core::ViewContext& cx);
  void show_completions_not_working_banner(kivoui::core::ViewContext& cx);
  bool incompatible_configuration_banner_shown() const { return show_incompatible_configuration_banner_; }
  bool completions_not_working_banner_shown() const { return show_completions_not_working_banner_; }

  // The input was refreshed for a session: the onboarding block is created.
  void create_onboarding_block(kivoui::core::ViewContext& cx);
  void set_up_shared_session_views(kivoui::core::ViewContext& cx);
  void show_ssh_error(kivoui::core::ViewContext& cx);
  void create_block_list_view(BlockListViewKind kind, kivoui::core::ViewContext& cx);

  const kivoui::core::ViewHandle<InlineBanner>& incompatible_configuration_banner() const {
    return incompatible_configuration_banner_;
  }
  const kivoui::core::ViewHandle<InlineBanner>& completions_not_working_banner() const {
    return completions_not_working_banner_;
  }
  const std::optional<kivoui::core::ViewHandle<SshFileUploadView>>& file_upload_view() const {
    return file_upload_view_;
  }
  const kivoui::core::ViewHandle<Input>& input() const { return input_; }
  const std::optional<kivoui::core::ViewHandle<OnboardingBlock>>& onboarding_block() const {
    return onboarding_block_;
  }
  const std::vector<kivoui::core::ViewHandle<SharedSessionView>>& shared_session_views() const {
    return shared_session_views_;
  }
  const std::optional<kivoui::core::ViewHandle<SshErrorBlock>>& ssh_error_block() const { return ssh_error_block_; }
  bool ssh_error_flag() const { return ssh_error_flag_; }
  const std::vector<kivoui::core::ViewHandle<BlockListView>>& block_list_views() const { return block_list_views_; }
  const std::vector<HandledEvent>& handled_events() const { return handled_; }

 private:
  void on_banner_event(bool TerminalView::*flag, InlineBannerEvent event, kivoui::core::ViewContext& cx);
  void on_upload_event(const SshFileUploadEvent& event, kivoui::core::ViewContext& cx);
  void handle(HandledEvent::Handler handler, std::uint32_t kind) { handled_.push_back({handler, kind}); }

  bool show_incompatible_configuration_banner_ = false;
  bool show_completions_not_working_banner_ = false;
  bool ssh_error_flag_ = false;
  kivoui::core::ViewHandle<InlineBanner> incompatible_configuration_banner_;
  kivoui::core::ViewHandle<InlineBanner> completions_not_working_banner_;
  std::optional<kivoui::core::ViewHandle<SshFileUploadView>> file_upload_view_;
  kivoui::core::ViewHandle<Input> input_;
  std::optional<kivoui::core::ViewHandle<OnboardingBlock>> onboarding_block_;
  std::vector<kivoui::core::ViewHandle<SharedSessionView>> shared_session_views_;
  std::optional<kivoui::core::ViewHandle<SshErrorBlock>> ssh_error_block_;
  std::vector<kivoui::core::ViewHandle<BlockListView>> block_list_views_;
  std::vector<HandledEvent> handled_;
};

}  // namespace kivo::terminal::view
