// A shared-session model's task: its one result comes back through the framework's spawn. A
// result with a value cancels the operation the model keeps a handle to and emits event kind 1;
// a result without one changes nothing. A task whose result never arrives is reported by the
// framework ("sender unexpectedly dropped before receiver") and reaches no callback here.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "core/app_context.h"

namespace kivo::terminal::shared_session {

// A handle to a pending operation: aborting marks it and wakes whoever waits on it.
class OperationHandle {
 public:
  OperationHandle() : state_(std::make_shared<State>()) {}
  void abort();
  bool is_aborted() const { return state_->aborted.load(); }
  // Runs `wake` when the operation is aborted (at once when it already is).
  void on_abort(std::function<void()> wake);

 private:
  struct State {
    std::atomic<bool> aborted{false};
    std::mutex mutex;
    std::function<void()> wake;
  };
  std::shared_ptr<State> state_;
};

struct SharedSessionModelEvent {
  std::uint8_t kind = 0;
  bool operator==(const SharedSessionModelEvent&) const = default;
};

class SharedSessionModel {
 public:
  using Event = SharedSessionModelEvent;

  explicit SharedSessionModel(OperationHandle operation) : operation_(std::move(operation)) {}

  // `work()` runs on the background executor and returns an optional value.
  template <class Work>
  kivoui::core::TaskHandle run_task(Work work, kivoui::core::ModelContext<SharedSessionModel>& cx) {
    return cx.spawn(std::move(work), [](SharedSessionModel& model, const auto& result,
                                        kivoui::core::ModelContext<SharedSessionModel>& mcx) {
      if (result.has_value()) model.on_task_value(mcx);
    });
  }

  const OperationHandle& operation() const { return operation_; }

 private:
  void on_task_value(kivoui::core::ModelContext<SharedSessionModel>& cx);

  OperationHandle operation_;
};

}  // namespace kivo::terminal::shared_session
