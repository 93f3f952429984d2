// What a terminal view shares with its pane: the title the pane shows.
#pragma once

#include <string>
#include <utility>

#include "core/app_context.h"

namespace kivo::terminal::view {

enum class PaneConfigurationEvent : std::uint8_t { TitleChanged };

class PaneConfiguration {
 public:
  using Event = PaneConfigurationEvent;
  using Context = kivoui::core::ModelContext<PaneConfiguration>;

  explicit PaneConfiguration(std::string title) : title_(std::move(title)) {}

  const std::string& title() const { return title_; }
  // Only a different title is announced.
  void set_title(const std::string& title, Context& cx) {
    if (title == title_) return;
    title_ = title;
    cx.emit(PaneConfigurationEvent::TitleChanged);
  }

 private:
  std::string title_;
};

}  // namespace kivo::terminal::view
