/*
 * Remembers the id of one thread and compares later callers with it, so any thread may ask once
 * the marking is done.
 */
#include "windowing/native/main_thread.h"

#include <atomic>
#include <thread>

#include "fatal.h"

namespace kivoui::windowing::native {

namespace {

std::atomic<bool> marked{false};
std::thread::id main_thread_id;  // written once, before `marked` is published

}  // namespace

void mark_current_thread_as_main() {
  if (marked.load(std::memory_order_acquire)) kivo::fatal("should only call mark_current_thread_as_main once!");
  main_thread_id = std::this_thread::get_id();
  // Pairs with the acquire load in `is_main_thread`: a thread that reads true also sees the id
  // written above.
  marked.store(true, std::memory_order_release);
}

bool is_main_thread() {
  if (!marked.load(std::memory_order_acquire)) kivo::fatal("should have marked a thread as the main thread");
  return std::this_thread::get_id() == main_thread_id;
}

}  // namespace kivoui::windowing::native
