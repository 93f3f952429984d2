// Counts every heap allocation of a bench process, so a bench can show that its path makes none.
// Include it in one source file of a bench only: it replaces the global operators.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kivo::bench {
inline std::atomic<std::uint64_t> allocations{0};
}  // namespace kivo::bench

// Replacing the global operators pairs malloc with free by design; GCC takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  kivo::bench::allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
