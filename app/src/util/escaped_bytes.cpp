/*
 * Collects the pieces from `write_escaped` in a string; the callback never fails, so the result is
 * ignored.
 */
#include "util/escaped_bytes.h"

#include <expected>

namespace kivo::util {

std::string escaped(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 2);
  (void)write_escaped(bytes, [&](std::string_view piece) -> std::expected<void, int> {
    out += piece;
    return {};
  });
  return out;
}

}  // namespace kivo::util
