#include "core/app.h"

namespace kivoui::core {

App::App(AppOptions options) : cell_(std::make_shared<AppCell>(std::move(options))) {
  auto cx = cell_->borrow_mut();
  cx->set_weak_self(cell_);
  foreground_ = cx->foreground_handle();
}

App::~App() {
  // Tasks still queued hold weak references only; they find the application gone.
  cell_.reset();
}

std::size_t App::run_until_idle() { return foreground_->run_until_idle(); }

void App::dispatch_standard_action(WindowId window, event::StandardAction action) {
  cell_->borrow_mut()->dispatch_standard_action(window, action);
}

void App::close_window(WindowId window) { cell_->borrow_mut()->close_window(window); }

}  // namespace kivoui::core
