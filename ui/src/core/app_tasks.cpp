// Completion of spawned tasks and streams: the output reaches its owner inside an update.
#include "core/app_context.h"

namespace kivoui::core {

// Stores the callbacks of spawned tasks and streams by task id and runs them when output arrives.
// complete_spawned_task takes the callback out of the map, lends it the owning model or view, and
// puts it back only if it belongs to a stream that expects more items. finish_stream_task removes
// a stream's entry for good and runs its done callback. Both wrap the work in begin_update and
// flush_effects, so effects raised by a callback are flushed before they return.
TaskId AppContext::register_task(TaskCallback callback) {
  TaskId id = next_task_id();
  task_callbacks_.insert_or_assign(id, std::move(callback));
  return id;
}

std::expected<void, std::string> AppContext::complete_spawned_task(TaskId task, AnyBox output) {
  begin_update();
  std::expected<void, std::string> result;
  auto entry = task_callbacks_.extract(task);
  if (entry.empty()) {
    result = std::unexpected(std::string("Unable to retrieve task callback."));
    // The early return must flush too, to balance begin_update.
    flush_effects();
    return result;
  }
  bool put_back = false;
  std::visit(
      [&](auto& cb) {
        using C = std::decay_t<decltype(cb)>;
        if constexpr (std::is_same_v<C, ModelTaskCallback> || std::is_same_v<C, ModelStreamCallback>) {
          constexpr bool stream = std::is_same_v<C, ModelStreamCallback>;
          put_back = stream;
          // The model is taken out of the map so the callback can hold it mutably along with the
          // whole context. Until it is reinserted, a lookup in models_ does not find it.
          auto model = models_.extract(cb.model);
          if (model.empty()) {
            if (stream) result = std::unexpected(std::string("Unable to retrieve model when relaying task output from stream"));
            return;
          }
          if constexpr (stream) {
            cb.item(*model.mapped(), std::move(output), *this, cb.model);
          } else {
            cb.callback(*model.mapped(), std::move(output), *this, cb.model);
          }
          models_.insert_or_assign(cb.model, std::move(model.mapped()));
        } else {
          constexpr bool stream = std::is_same_v<C, ViewStreamCallback>;
          if (!has_view(cb.window, cb.view)) {
            if (stream) result = std::unexpected(std::string("Unable to retrieve view when relaying task output from stream"));
            return;
          }
          with_view_taken(cb.window, cb.view, [&](View& view) {
            if constexpr (stream) {
              cb.item(view, std::move(output), *this, cb.window, cb.view);
            } else {
              cb.callback(view, std::move(output), *this, cb.window, cb.view);
            }
          });
          // The callback may have closed its own window, so the window is looked up again; if it
          // is gone, a stream's callback is not kept.
          if (!views_window(cb.window)) {
            result = std::unexpected(std::string("Unable to retrieve window for view"));
            return;
          }
          put_back = stream;
        }
      },
      entry.mapped());
  // One-shot callbacks are not put back, so a second completion with the same id reports an error.
  if (put_back) task_callbacks_.insert_or_assign(task, std::move(entry.mapped()));
  flush_effects();
  return result;
}

void AppContext::finish_stream_task(TaskId task) {
  stream_closers_.erase(task);
  begin_update();
  auto entry = task_callbacks_.extract(task);
  // An unknown id, or a callback that is not a stream's, runs nothing. The extracted entry is
  // destroyed on return, so done runs at most once.
  if (!entry.empty()) {
    if (auto* m = std::get_if<ModelStreamCallback>(&entry.mapped())) {
      if (auto model = models_.extract(m->model); !model.empty()) {
        m->done(*model.mapped(), *this, m->model);
        models_.insert_or_assign(m->model, std::move(model.mapped()));
      }
    } else if (auto* v = std::get_if<ViewStreamCallback>(&entry.mapped())) {
      with_view_taken(v->window, v->view, [&](View& view) { v->done(view, *this, v->window, v->view); });
    }
  }
  flush_effects();
}

}  // namespace kivoui::core
