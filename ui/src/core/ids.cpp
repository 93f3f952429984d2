#include "core/ids.h"

namespace kivoui {

namespace {
std::atomic<std::uint64_t> entity_counter{0};
std::atomic<std::uint64_t> window_counter{0};
std::atomic<std::uint64_t> timer_counter{0};
std::atomic<std::uint64_t> task_counter{0};
}  // namespace

// Relaxed ordering: only uniqueness matters, nothing is published through the counters.
EntityId next_entity_id() { return {entity_counter.fetch_add(1, std::memory_order_relaxed)}; }
WindowId next_window_id() { return {window_counter.fetch_add(1, std::memory_order_relaxed)}; }
TimerId next_timer_id() { return timer_counter.fetch_add(1, std::memory_order_relaxed); }
TaskId next_task_id() { return task_counter.fetch_add(1, std::memory_order_relaxed); }

}  // namespace kivoui
