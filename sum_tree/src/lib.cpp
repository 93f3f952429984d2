/*
 * Reports failures for the tree and cursor templates: the logging calls return and let the cursor
 * carry on, an invariant failure does not.
 */
#include "cursor.h"

#include <string>

#include "fatal.h"
#include "log.h"

namespace sum_tree::detail {

void log_not_a_leaf(std::string_view operation, bool as_error) {
  auto logger = kivo::log::get("sum_tree::cursor");
  if (as_error) {
    logger->error("{}: The last item in the cursor stack is not a leaf", operation);
  } else {
    logger->warn("{}: The last item in the cursor stack is not a leaf.", operation);
  }
}

void log_cursor_error(std::string_view message) { kivo::log::get("sum_tree::cursor")->error("{}", message); }

// Declared [[noreturn]], so kivo::fatal must not come back: Cursor::push, for one, would go on to
// write past its full stack.
void invariant_failed(std::string_view message) {
  kivo::fatal(std::string("internal error: entered unreachable code: ") + std::string(message));
}

}  // namespace sum_tree::detail
