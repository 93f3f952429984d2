// One step of a scripted run against the live application: set-up, synthetic events, actions,
// then assertions polled once per frame until they hold or the step's time runs out.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/app_context.h"

namespace kivoui::integration {

using TestStore = std::unordered_map<std::string, std::string>;

// The variant holds exactly one outcome, so a check cannot report a value and a failure together.
// SuccessWithValue has no factory below and is built directly.
struct AssertionResult {
  struct Success {};
  struct SuccessWithValue { std::string key, value; };
  struct PreconditionFailed { std::string message; };
  struct Failure { std::optional<std::string> message; };
  std::variant<Success, SuccessWithValue, PreconditionFailed, Failure> value;

  static AssertionResult success() { return {Success{}}; }
  static AssertionResult failure(std::string message) { return {Failure{std::move(message)}}; }
  static AssertionResult precondition_failed(std::string message) { return {PreconditionFailed{std::move(message)}}; }
};

// The alternative held in `check` tells the caller which arguments to pass. A StoreCheck gets the
// store as const, so it can read what actions put there but cannot write to it.
struct Assertion {
  using Check = std::function<AssertionResult(core::AppContext&, WindowId)>;
  using StoreCheck = std::function<AssertionResult(core::AppContext&, WindowId, const TestStore&)>;
  std::optional<std::string> name;
  std::variant<Check, StoreCheck> check;
};

enum class PointerAction { LeftClick, RightClick, Hover };

// The alternatives differ in what is known when the step is written: a finished event, a function
// that builds one from the running application, a position id, or a function that returns the id.
struct EventSpec {
  struct Computed { std::function<event::Event(core::AppContext&, WindowId)> make; };
  struct AtSavedPosition { std::string position_id; PointerAction action; };
  struct AtComputedPosition { std::function<std::string(core::AppContext&, WindowId)> position_id; PointerAction action; };
  std::variant<event::Event, Computed, AtSavedPosition, AtComputedPosition> value;
};

struct Step {
  std::string name;
  std::vector<std::function<void(core::AppContext&)>> setup;
  std::vector<EventSpec> events;
  // Unlike assertions, actions get the store mutable and can leave values for later checks.
  std::vector<std::function<void(core::AppContext&, TestStore&)>> actions;
  std::vector<Assertion> assertions;
  // With the driver's frame interval of 16,666 microseconds, 5000 ms allows about 300 polls.
  std::chrono::milliseconds timeout{5000};
  std::optional<std::chrono::milliseconds> post_step_delay;
  std::optional<std::chrono::milliseconds> pause_on_failure;
};

}  // namespace kivoui::integration
