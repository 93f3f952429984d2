// The replica's private history of its own edits: each entry names the local edits it covers by
// their Lamport values and keeps the selections as they stood after them. At most 20 entries;
// edits of one mergeable kind that follow each other within 500 ms form one entry.
//
// `Selections` is the buffer's local selection set, copied into every entry. Time comes from the
// UI's monotonic clock, which tests drive by hand.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "core/clock.h"

namespace kivo::editor::buffer {

using UndoGroupKind = std::uint8_t;

// The base entry of a fresh stack, and checkpoints.
inline constexpr UndoGroupKind kUndoCheckpoint = 24;
// Written into the current entry when a selections-only batch replaces its selections.
inline constexpr UndoGroupKind kUndoSelectionsReplaced = 1;

// Whether recordings of this kind may merge with a later one of the same kind.
constexpr bool undo_kind_merges(UndoGroupKind kind) {
  switch (kind) {
    case 0: case 1: case 3: case 4: case 8: case 9: case 10: case 14: case 15: case 17: case 18:
      return true;
    default:
      return kind > 27;
  }
}

template <class Selections>
class UndoStack {
 public:
  static constexpr std::size_t kMaxEntries = 20;
  static constexpr std::chrono::milliseconds kMergeWindow{500};

  struct Entry {
    std::vector<std::uint64_t> edit_ids;
    Selections selections;
    UndoGroupKind kind;
  };
  struct Step {
    std::vector<std::uint64_t> edit_ids;
    Selections selections;
  };

  explicit UndoStack(Selections selections) { reset(std::move(selections)); }

  void reset(Selections selections) {
    entries_.clear();
    entries_.push_back(Entry{{}, std::move(selections), kUndoCheckpoint});
    last_recorded_at_.reset();
    current_ = 0;
  }

  // Records the Lamport values of the edits not yet recorded (`edit_ids`).
  void record(UndoGroupKind kind, std::vector<std::uint64_t> edit_ids, Selections selections) {
    const kivoui::Instant now = kivoui::monotonic_now();
    const bool merge = current_ != 0 && current_ + 1 == entries_.size() && undo_kind_merges(kind) &&
                       entries_.size() >= 2 && entries_.back().kind == kind && last_recorded_at_ &&
                       now - *last_recorded_at_ < kMergeWindow;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(current_) + 1, entries_.end());
    if (merge) {
      Entry& last = entries_.back();
      last.edit_ids.insert(last.edit_ids.end(), edit_ids.begin(), edit_ids.end());
      last.selections = std::move(selections);
    } else {
      if (entries_.size() == kMaxEntries) entries_.pop_front();
      entries_.push_back(Entry{std::move(edit_ids), std::move(selections), kind});
    }
    current_ = entries_.size() - 1;
    last_recorded_at_ = now;
  }

  void replace_current_selections(Selections selections) {
    entries_[current_].selections = std::move(selections);
    entries_[current_].kind = kUndoSelectionsReplaced;
  }

  // The edits of the current entry and the selections from before them.
  std::optional<Step> undo() {
    if (current_ == 0) return std::nullopt;
    last_recorded_at_.reset();
    Step step{entries_[current_].edit_ids, entries_[current_ - 1].selections};
    --current_;
    return step;
  }

  std::optional<Step> redo() {
    if (current_ + 1 == entries_.size()) return std::nullopt;
    last_recorded_at_.reset();
    ++current_;
    return Step{entries_[current_].edit_ids, entries_[current_].selections};
  }

  const std::deque<Entry>& entries() const { return entries_; }
  std::size_t current() const { return current_; }

 private:
  std::deque<Entry> entries_;
  std::optional<kivoui::Instant> last_recorded_at_;
  std::size_t current_ = 0;
};

}  // namespace kivo::editor::buffer
