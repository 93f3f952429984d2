/*
 * Opens and closes screenless windows for tests, tracking which one is active. The list of live
 * windows shrinks on close, while the record of opened ones keeps its entries.
 */
#include "platform/test_window.h"

#include <algorithm>

namespace kivoui::platform {

std::expected<std::shared_ptr<PlatformWindow>, std::string> TestWindowSystem::open_window(WindowId id,
                                                                                         const WindowOptions& options,
                                                                                         WindowCallbacks callbacks) {
  // Applies to one call: the flag resets itself, and the refused window is neither recorded nor
  // made active.
  if (fail_next_open) {
    fail_next_open = false;
    return std::unexpected(std::string("the test window system refused to open a window"));
  }
  Vec2 size = size_;
  if (auto* exact = std::get_if<WindowOptions::ExactSize>(&options.bounds)) size = exact->size;
  if (auto* exact = std::get_if<WindowOptions::ExactPosition>(&options.bounds)) size = exact->rect.size();
  auto window = std::make_shared<TestWindow>(size, scale_);
  window->callbacks = std::move(callbacks);
  windows_.emplace_back(id, window);
  opened.emplace_back(id, options);
  active_ = id;
  return window;
}

void TestWindowSystem::close_window(WindowId id) {
  std::erase_if(windows_, [&](const auto& entry) { return entry.first == id; });
  // Runs after the erase so the closed window cannot be picked. With 1, 2 and 3 open, closing 3
  // activates 2, but closing 1 leaves 3 active.
  if (active_ == id) active_ = windows_.empty() ? std::nullopt : std::optional(windows_.back().first);
}

std::shared_ptr<TestWindow> TestWindowSystem::window(WindowId id) const {
  for (const auto& [wid, w] : windows_)
    if (wid == id) return w;
  return nullptr;
}

}  // namespace kivoui::platform
