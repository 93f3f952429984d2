// The application object: the application context in its borrow-checked cell.
//
// Platform callbacks and tasks reach the context through the cell's weak reference; `update`
// borrows it for one closure. `run_until_idle` drives the UI thread's executor (the event loop
// calls it between events; tests call it directly).
#pragma once

#include <memory>

#include "core/app_context.h"

namespace kivoui::core {

class App {
 public:
  explicit App(AppOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  template <class F>
  decltype(auto) update(F&& f) {
    auto cx = cell_->borrow_mut();
    cx->begin_update();
    struct End {
      AppContext& app;
      ~End() { app.flush_effects(); }
    } end{*cx};
    return f(*cx);
  }
  template <class F>
  decltype(auto) read(F&& f) {
    auto cx = cell_->borrow();
    return f(*cx);
  }

  // Runs posted tasks and due timers until none is left; returns how many ran.
  std::size_t run_until_idle();
  void dispatch_standard_action(WindowId window, event::StandardAction action);
  void close_window(WindowId window);

  const std::shared_ptr<AppCell>& cell() const { return cell_; }
  std::shared_ptr<ForegroundExecutor> foreground() const { return foreground_; }

 private:
  std::shared_ptr<AppCell> cell_;
  std::shared_ptr<ForegroundExecutor> foreground_;
};

}  // namespace kivoui::core
