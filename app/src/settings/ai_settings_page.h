// The AI page of the settings view. Its widgets live in the page state; it draws through the
// renderer every settings page shares.
#pragma once

#include "settings/settings_page.h"

namespace kivo::settings {

class AISettingsPage final : public kivoui::core::View {
 public:
  explicit AISettingsPage(settings_page::PageState state) : state_(std::move(state)) {}

  std::string_view ui_name() const override { return "AISettingsPage"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override {
    return settings_page::render_page(state_, *this, app);
  }

  settings_page::PageState& state() { return state_; }

 private:
  settings_page::PageState state_;
};

}  // namespace kivo::settings
