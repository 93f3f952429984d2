// A timer on the UI thread's timer heap whose task runs inside an update of a model; it does
// nothing once its handle is gone or the model has been released.
#pragma once

#include <utility>

#include "core/app.h"
#include "core/app_context.h"
#include "core/clock.h"

namespace kivo::terminal::shared_session::network {

// `f(T&, ModelContext<T>&)` after `delay`.
template <class T, class F>
kivoui::core::TimerHandle run_after(kivoui::core::ModelContext<T>& cx, kivoui::Duration delay, F&& f) {
  return cx.app.foreground().schedule_at(
      kivoui::monotonic_now() + delay, [weak = cx.app.weak_self(), id = cx.id(), f = std::forward<F>(f)]() mutable {
        auto cell = weak.lock();
        if (!cell) return;
        auto app = cell->borrow_mut();
        if (!app->has_model(id)) return;
        app->update_model(kivoui::core::ModelHandle<T>::create(app->ref_counts(), id),
                          [&](T& model, kivoui::core::ModelContext<T>& mcx) { f(model, mcx); });
        app->update_windows();
      });
}

}  // namespace kivo::terminal::shared_session::network
