/*
 * Cancels a pending operation and wakes its waiter, which the model does when its task comes back
 * with a value.
 */
#include "terminal/shared_session/shared_session_model.h"

namespace kivo::terminal::shared_session {

void OperationHandle::abort() {
  std::function<void()> wake;
  {
    std::lock_guard lock(state_->mutex);
    state_->aborted.store(true);
    wake = std::move(state_->wake);
  }
  // Called after the lock is released, so a callback that uses this handle again cannot deadlock.
  if (wake) wake();
}

void OperationHandle::on_abort(std::function<void()> wake) {
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->aborted.load()) {
      state_->wake = std::move(wake);
      return;
    }
  }
  wake();
}

void SharedSessionModel::on_task_value(kivoui::core::ModelContext<SharedSessionModel>& cx) {
  operation_.abort();
  cx.emit(SharedSessionModelEvent{1});
}

}  // namespace kivo::terminal::shared_session
