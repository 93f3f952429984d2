// The secrets found in a grid's output: the index of their ranges and the scan that fills it.
//
// The scan reads logical lines through `GridRows`. While only the built-in patterns are in use it
// skips quiet rows: printing keeps a row quiet only while each run it writes lacks every byte a
// built-in secret needs, so a quiet row cannot hold one.
#pragma once

#include <expected>
#include <optional>
#include <utility>

#include "model/indexing.h"
#include "terminal/model/grid/grid_rows.h"
#include "terminal/model/secrets.h"

namespace kivo::terminal::model::grid {

using kivo_terminal::model::Point;

class GridSecrets {
 public:
  // Finds the secrets in the logical lines touching [start, end] (absolute points), replacing
  // those that overlap the range; a secret revealed before stays revealed when found again.
  void scan(const GridRows& rows, Point start, Point end);
  // Forgets every secret. `up_to_date` says whether the grid's rows are all scanned.
  void clear(bool up_to_date) {
    index_.clear();
    up_to_date_ = up_to_date;
  }
  // New output arrived and was not scanned.
  void mark_stale() { up_to_date_ = false; }

  std::expected<void, secrets::SecretError> reveal(secrets::SecretHandle handle) { return index_.reveal(handle); }
  std::expected<void, secrets::SecretError> obfuscate(secrets::SecretHandle handle) {
    return index_.obfuscate(handle);
  }
  std::optional<std::pair<secrets::SecretHandle, const secrets::Secret*>> at(Point p) const { return index_.at(p); }
  // The cell at `p` belongs to a secret not revealed: text read for display shows it masked.
  bool hides(Point p) const {
    if (index_.empty()) return false;
    const auto secret = index_.at(p);
    return secret && !secret->second->is_revealed;
  }

  const secrets::SecretIndex& index() const { return index_; }
  bool empty() const { return index_.empty(); }
  bool up_to_date() const { return up_to_date_; }
  bool obfuscation_disabled() const { return obfuscation_disabled_; }
  void set_obfuscation_disabled(bool off) { obfuscation_disabled_ = off; }

 private:
  secrets::SecretIndex index_;
  bool up_to_date_ = true;
  bool obfuscation_disabled_ = false;
};

}  // namespace kivo::terminal::model::grid
