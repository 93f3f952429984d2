#include "terminal/view/block_onboarding/onboarding_prompt_block.h"

#include "context_chips/prompt.h"
#include "core/app_context_impl.h"
#include "elements/empty.h"
#include "errors/report_error.h"
#include "log.h"
#include "settings/declare.h"
#include "settings/session_settings.h"

namespace kivo::terminal::view::block_onboarding {
namespace {

constexpr std::string_view kModule = "kivo::terminal::view::block_onboarding::onboarding_prompt_block";

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

auto logger() { return kivo::log::get(kModule); }

}  // namespace

void OnboardingPromptBlock::select_prompt(bool built_in, kivoui::core::ViewContext& cx) {
  uses_built_in_prompt_ = built_in;
  if (cx.app.has_singleton_model<settings::SessionSettings>()) {
    std::expected<void, std::string> stored;
    if (built_in) {
      // No saved chips: the default arrangement, and the shell's PS1 no longer honoured.
      cx.app.update_model(context_chips::prompt_model(cx.app), [&](context_chips::Prompt& prompt, auto&) {
        stored = prompt.use_default_prompt(cx.app);
      });
    } else {
      auto written = kivo_core::settings::set_setting<settings::SessionSettings, settings::HonorPS1>(cx.app, true);
      if (!written) stored = std::unexpected(written.error().display());
    }
    if (!stored) kivo_core::errors::report_error({stored.error(), {}}, kModule);
  }
  cx.notify();
  // No telemetry collector in this app: the event is only named in the log.
  logger()->info("Prompt Edited: {} (entry point: setup_guide)", built_in ? "built-in prompt" : "PS1");
}

void OnboardingPromptBlock::handle_action(const OnboardingPromptBlockAction& action, kivoui::core::ViewContext& cx) {
  std::visit(Overloaded{
                 [&](const onboarding_prompt_action::SelectPrompt& a) { select_prompt(a.built_in, cx); },
                 [&](const onboarding_prompt_action::Confirm&) {
                   confirmed_ = true;
                   cx.notify();
                 },
                 [&](const onboarding_prompt_action::OpenLink& a) {
                   cx.notify();
                   // The block's own links are web pages; nothing else is handed to the desktop.
                   if (!a.url.starts_with("https://") && !a.url.starts_with("http://")) {
                     logger()->warn("Not opening a link that is not a web page");
                     return;
                   }
                   cx.app.platform().open_url(a.url);
                 },
             },
             action);
}

kivoui::elements::ElementPtr OnboardingPromptBlock::render(const kivoui::core::AppContext&) const {
  return std::make_unique<kivoui::elements::Empty>();
}

void register_onboarding_prompt_block_actions(kivoui::core::AppContext& app) {
  using namespace onboarding_prompt_action;
  app.add_action<OnboardingPromptBlock, SelectPrompt>(
      [](OnboardingPromptBlock& block, const SelectPrompt& a, kivoui::core::ViewContext& cx) {
        block.handle_action(OnboardingPromptBlockAction(a), cx);
      });
  app.add_action<OnboardingPromptBlock, Confirm>(
      [](OnboardingPromptBlock& block, const Confirm& a, kivoui::core::ViewContext& cx) {
        block.handle_action(OnboardingPromptBlockAction(a), cx);
      });
  app.add_action<OnboardingPromptBlock, OpenLink>(
      [](OnboardingPromptBlock& block, const OpenLink& a, kivoui::core::ViewContext& cx) {
        block.handle_action(OnboardingPromptBlockAction(a), cx);
      });
}

}  // namespace kivo::terminal::view::block_onboarding
