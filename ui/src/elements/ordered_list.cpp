/*
 * Picks a marker style from the nesting level, repeating every three levels, and formats the
 * item's running number in it.
 */
#include "elements/ordered_list.h"

namespace kivoui::elements::list {

std::string item_marker(ListNumbering style, std::uint64_t n) {
  if (style == ListNumbering::decimal) return std::to_string(n);
  std::uint64_t one_based = n == 0 ? 1 : n;
  if (style == ListNumbering::letters) {
    // 28 gives k = 27 and so "bb"; 79 wraps to "a".
    std::uint64_t k = (one_based - 1) % 78;
    return std::string(k / 26 + 1, static_cast<char>('a' + k % 26));
  }
  // 24 becomes "xx" plus "iv"; 31 wraps to "i".
  std::uint64_t m = (one_based - 1) % 30 + 1;
  std::string out(m / 10, 'x');
  std::uint64_t r = m % 10;
  if (r == 9) {
    out += "ix";
  } else if (r == 4) {
    out += "iv";
  } else if (r >= 5) {
    out += "v" + std::string(r - 5, 'i');
  } else {
    out += std::string(r, 'i');
  }
  return out;
}

std::pair<std::string, std::uint64_t> number_item(std::vector<std::uint64_t>& counters, std::size_t level,
                                                  std::optional<std::uint64_t> start) {
  std::size_t previous_length = counters.size();
  // Resizing drops the counters of deeper levels and opens skipped ones at 0, so their first item
  // is 1 without a start number.
  counters.resize(level + 1, 0);
  std::uint64_t number = level >= previous_length && start ? *start : counters[level] + 1;
  counters[level] = number;
  auto style = static_cast<ListNumbering>(level % 3);
  return {item_marker(style, number), number};
}

}  // namespace kivoui::elements::list
