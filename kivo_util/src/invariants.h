// Checks of data-structure invariants.
//
// A structure states its invariants in its header and checks them in a `check_invariants()`
// member, which stops the program through `fatal` with a message naming the broken invariant.
// The fuzz targets call the checks after every input. Debug builds, and builds with
// KIVO_CHECK_INVARIANTS defined, also run them after mutating operations through
// KIVO_DEBUG_CHECK_INVARIANTS; release builds (NDEBUG) compile those calls away, so hot paths pay
// nothing for them.
#pragma once

#include <fmt/format.h>

#include <utility>

#include "fatal.h"

namespace kivo {

// Stops with the formatted `invariant`, naming what no longer holds, unless `holds`. The message is
// built only on failure.
template <typename... Args>
inline void check_invariant(bool holds, fmt::format_string<Args...> invariant, Args&&... args) {
  if (!holds) [[unlikely]] fatal(fmt::format(invariant, std::forward<Args>(args)...));
}

}  // namespace kivo

#if !defined(NDEBUG) || defined(KIVO_CHECK_INVARIANTS)
#define KIVO_DEBUG_CHECK_INVARIANTS(object) (object).check_invariants()
#else
#define KIVO_DEBUG_CHECK_INVARIANTS(object) static_cast<void>(0)
#endif
