// Identifiers of entities, windows and tasks, and the process-wide counters that hand them out.
//
// Every counter is atomic, starts at 0 and hands out the value before adding 1, so ids are never
// reused within a process. Models and views draw from one entity sequence.
#pragma once

#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace kivoui {

struct EntityId {
  std::uint64_t value = 0;
  friend constexpr auto operator<=>(EntityId, EntityId) = default;
  // "EntityId(12)"
  std::string debug() const { return "EntityId(" + std::to_string(value) + ")"; }
};

struct WindowId {
  std::uint64_t value = 0;
  friend constexpr auto operator<=>(WindowId, WindowId) = default;
  std::string debug() const { return "WindowId(" + std::to_string(value) + ")"; }
};

// A view of a window; the key of render dependencies and of dropped views.
struct ViewKey {
  WindowId window;
  EntityId view;
  friend constexpr auto operator<=>(const ViewKey&, const ViewKey&) = default;
  // "HighlightView(WindowId(1), EntityId(2))"
  std::string debug() const { return "HighlightView(" + window.debug() + ", " + view.debug() + ")"; }
};

using TaskId = std::uint64_t;
using TimerId = std::uint64_t;

EntityId next_entity_id();
WindowId next_window_id();
// Event-context timers, scheduled repaints and asset loads share this counter.
TimerId next_timer_id();
// Spawned tasks of model and view contexts.
TaskId next_task_id();

}  // namespace kivoui

template <>
struct std::hash<kivoui::EntityId> {
  std::size_t operator()(kivoui::EntityId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
template <>
struct std::hash<kivoui::WindowId> {
  std::size_t operator()(kivoui::WindowId id) const noexcept { return std::hash<std::uint64_t>{}(id.value); }
};
template <>
struct std::hash<kivoui::ViewKey> {
  std::size_t operator()(const kivoui::ViewKey& k) const noexcept {
    return std::hash<std::uint64_t>{}(k.window.value * 0x9e3779b97f4a7c15ull ^ k.view.value);
  }
};
