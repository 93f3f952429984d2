// The least form of the root view's window actions, until the root view and workspace exist:
// "root_view:open_new", "root_view:open_from_restored" and "root_view:open_new_from_path" open a
// window whose root view draws the background of the chosen theme only. The window's options
// follow the defaults of a new window (title "Kivo", the platform's placement).
#pragma once

#include <optional>
#include <string>

#include "core/app_context.h"

namespace kivo::root_view {

class RootView final : public kivoui::core::View {
 public:
  explicit RootView(std::optional<std::string> directory) : directory_(std::move(directory)) {}
  std::string_view ui_name() const override { return "RootView"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  const std::optional<std::string>& directory() const { return directory_; }

 private:
  std::optional<std::string> directory_;
};

kivoui::WindowId open_new_window(kivoui::core::AppContext& app, std::optional<std::string> directory);
void register_actions(kivoui::core::AppContext& app);

}  // namespace kivo::root_view
