// The post-output step (secret scan and filter update of the touched lines) and the grid's
// secret index: scans of new output, reveal and obfuscate.
#include <algorithm>

#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/logical_line.h"

namespace kivo::terminal::model::grid {

void GridHandler::after_bytes_processed(std::string_view) { apply_filter(); }

void GridHandler::apply_filter() {
  track_cursor();
  if (skip_secret_scan_) {
    secrets_up_to_date_ = false;
  } else if (dirty_range_.start < dirty_range_.end || dirty_range_.start != cursor_point()) {
    const std::uint64_t cols = columns();
    const Point end = dirty_range_.end.col > 0 ? Point{dirty_range_.end.row, dirty_range_.end.col - 1}
                                               : dirty_range_.end.sub_one(cols);
    scan_secrets(dirty_range_.start, std::max(end, dirty_range_.start));
  }
  if (finished_ && dropped_rows() > 0) {
    // Rows left the top, so the stored ranges no longer line up with the rows: start over.
    if (filter_) set_filter(filter_->pattern, filter_->context_lines, filter_->inverted);
  } else if (filter_ && dirty_range_.start < dirty_range_.end) {
    update_filter(dirty_range_.start.row);
  }
  const Point here = cursor_point();
  dirty_range_ = DirtyRange{here, here};
}

void GridHandler::scan_secrets(Point start, Point end) {
  const std::set<std::string> revealed = secrets_.revealed_texts();
  std::tie(start, end) = secrets_.remove_overlapping(start, end);
  const auto matcher = secrets::default_matcher();
  const std::uint64_t total = total_rows();
  const std::uint64_t last_row = std::min(end.row, total == 0 ? 0 : total - 1);
  // Only the built-in patterns need one of the bytes quiet rows never hold.
  const bool skip_quiet = matcher->built_in_only();
  const bool flat = flat_on();
  LogicalLine line;  // one buffer for every line of the scan
  for (std::uint64_t r = logical_line_start(*this, start.row); r <= last_row;) {
    if (skip_quiet && is_quiet_row(r, flat)) {
      ++r;
      continue;
    }
    if (!read_logical_line_into(*this, r, line)) break;
    for (const auto& [b, e] : matcher->find_all(line.text)) {
      const Point first = line.point_at(b);
      const Point last = line.point_at(e - 1);
      if (last < start || first > end) continue;
      std::string text = line.text.substr(b, e - b);
      const bool is_revealed = revealed.contains(text);
      secrets_.insert(secrets::next_handle(), secrets::Secret{first, last, is_revealed, std::move(text)});
    }
    r = line.last_row + 1;
  }
}

bool GridHandler::is_quiet_row(std::uint64_t r, bool flat) const {
  // The row as row(r) finds it, without materialising stored rows, which keep no hint.
  const std::uint64_t flat_rows = flat_storage_.row_count();
  if (r < flat_rows) return false;
  if (flat) return r - flat_rows < storage_.lines() && storage_.screen(r - flat_rows).quiet();
  return r < storage_.len() && storage_.row(r).quiet();
}

std::expected<void, secrets::SecretError> GridHandler::reveal_secret(secrets::SecretHandle handle) {
  return secrets_.reveal(handle);
}

std::expected<void, secrets::SecretError> GridHandler::obfuscate_secret(secrets::SecretHandle handle) {
  return secrets_.obfuscate(handle);
}

std::optional<std::pair<secrets::SecretHandle, const secrets::Secret*>> GridHandler::secret_at(Point p) const {
  return secrets_.at(p);
}

}  // namespace kivo::terminal::model::grid
