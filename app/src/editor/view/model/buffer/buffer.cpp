/*
 * Keeps a text that several replicas edit at once. The text is a tree of fragments ordered by
 * fractional ids, and deleted fragments stay in it, hidden, so anchors, undo steps and late remote
 * edits can still name them. A second map leads from an insertion and an offset in it to the
 * fragment now holding that place. Local edits need an open batch and pass through
 * splice_fragments, and end_batch turns them into events and outgoing operations. Remote
 * operations enter through apply_ops and wait until what they build on is known. Fragments,
 * splits, clock and version describe one state and have to change together.
 */
#include "editor/view/model/buffer/buffer.h"

#include "editor/view/model/buffer/deferred_ops.h"

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include "fatal.h"
#include "log.h"
#include "text/utf8.h"

namespace kivo::editor::buffer {

namespace {

using sum_tree::Pair;

// The initial text carries the same insertion id in whichever replica loads it, so positions in it
// mean the same to peers. Its value 0 is also what a version vector answers for a replica it has
// no entry for.
const Lamport kBaseInsertionId{ReplicaId("0"), 0};

auto logger() { return kivo::log::get("kivo::editor::view::model::buffer"); }

}  // namespace

// ---- ReplicaId, VersionVector, FragmentId, UndoMap ----

ReplicaId ReplicaId::random() {
  std::array<unsigned char, 16> bytes{};
  // getrandom may deliver fewer bytes than asked for, or -1 when interrupted. The loop asks again
  // for the rest, and an error leaves `got` as it was.
  for (std::size_t got = 0; got < bytes.size();) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  // Sets the version and variant bits of a random (version 4) UUID and keeps the other bits: 0xAB
  // in byte 6 becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
  bytes[6] = (bytes[6] & 0x0F) | 0x40;
  bytes[8] = (bytes[8] & 0x3F) | 0x80;
  // 32 hex digits, 4 hyphens and the terminating zero, which the view handed to ReplicaId leaves
  // out.
  char text[37];
  std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return ReplicaId(std::string_view(text, 36));
}

// Reads the shared list without a check, so entries_ must be set; an empty vector or one holding
// just single_ must not come here. A replica missing in `other` counts as 0: {A:3, B:1} is not
// covered by {A:5}, because B gives 0 < 1.
bool VersionVector::observed_by_slowly(const VersionVector& other) const {
  for (const auto& [replica, value] : *entries_) {
    if (other.get(replica) < value) return false;
  }
  return true;
}

// Needs entries_ as observed_by_slowly does. The list is in order of arrival, not sorted, hence
// the plain scan; an unknown replica gives 0.
std::uint64_t VersionVector::get_slowly(const ReplicaId& replica) const {
  for (const auto& [id, value] : *entries_) {
    if (id == replica) return value;
  }
  return 0;
}

// A vector is in one of three forms: empty, one entry inline in single_, or a list behind a shared
// pointer. single_ and entries_ are never both set by this method. Values only grow, so observing
// an older value changes nothing.
void VersionVector::observe(const ReplicaId& replica, std::uint64_t value) {
  if (!entries_) {
    if (!single_) {
      single_.emplace(replica, value);
      return;
    }
    if (single_->first == replica) {
      single_->second = std::max(single_->second, value);
      return;
    }
    // A second replica appears: the inline entry moves to a new list. single_ is reset before
    // entries_ is set, which keeps the two forms exclusive.
    auto entries = std::make_shared<Entries>();
    entries->reserve(2);
    entries->push_back(std::move(*single_));
    single_.reset();
    entries->emplace_back(replica, value);
    entries_ = std::move(entries);
    return;
  }
  for (std::size_t i = 0; i < entries_->size(); ++i) {
    if ((*entries_)[i].first != replica) continue;
    // Already covered: a shared vector is not copied for nothing.
    if ((*entries_)[i].second >= value) return;
    // Other vectors may point at the same list, so it is copied before the write. The index stays
    // right because the copy keeps the order.
    if (entries_.use_count() != 1) entries_ = std::make_shared<Entries>(*entries_);
    (*entries_)[i].second = value;
    return;
  }
  // The same copy before writing for a replica not in the list yet; without it the new entry would
  // show up in every vector sharing the list.
  if (entries_.use_count() != 1) entries_ = std::make_shared<Entries>(*entries_);
  entries_->emplace_back(replica, value);
}

void VersionVector::join(const VersionVector& other) {
  // Two vectors pointing at one list are equal, which is found here without comparing entries.
  if (other.empty() || (entries_ && other.entries_ == entries_)) return;
  if (empty() || observed_by(other)) {
    *this = other;
    return;
  }
  // Summaries join versions all the time: nothing is copied while this vector already covers
  // the other.
  if (other.observed_by(*this)) return;
  // Left here are vectors where each knows something the other does not. `other` cannot be this
  // vector, nor share its list, so the span being read is not the one observe changes.
  for (const auto& [id, value] : other.entries()) observe(id, value);
}

// Order does not matter: {A:1, B:2} equals {B:2, A:1}. An entry of value 0 equals a missing one,
// since both read as 0.
bool VersionVector::operator==(const VersionVector& other) const {
  if (single_ && other.single_) return single_->second == other.single_->second && single_->first == other.single_->first;
  if (entries_ && entries_ == other.entries_) return true;
  const auto covers = [](const VersionVector& a, const VersionVector& b) {
    for (const auto& [id, value] : b.entries()) {
      if (a.get(id) != value) return false;
    }
    return true;
  };
  // One direction is not enough: {A:1, B:2} agrees with every entry of {A:1}, and only the reverse
  // check finds B missing.
  return covers(*this, other) && covers(other, *this);
}

// The span looks into this vector's own storage and is void after the next observe, join or
// assignment.
std::span<const VersionVector::Entry> VersionVector::entries() const {
  if (single_) return {&*single_, 1};
  if (!entries_) return {};
  return *entries_;
}

// Id of the empty fragment at the front of the tree. Ids compare digit by digit, and new ones are
// made between this one and max().
const FragmentId& FragmentId::min() {
  static const FragmentId id{{0}};
  return id;
}

// Upper bound for a new id when no fragment follows. The buffer gives it to no fragment itself.
const FragmentId& FragmentId::max() {
  static const FragmentId id{{0xFFFF}};
  return id;
}

// Where a new digit is needed below both neighbours it goes to the middle of the digit's range,
// and a digit placed in front of the right neighbour steps back from it: repeated typing before
// the previous insertion (at the start of the line) then takes thousands of edits per digit
// instead of one digit per few edits.
FragmentId FragmentId::between(const FragmentId& left, const FragmentId& right) {
  // Walks both ids digit by digit and copies the left one until a place leaves room for a new
  // digit. `left` must sort before `right`.
  FragmentId result;
  for (std::size_t i = 0;; ++i) {
    const bool left_done = i >= left.digits.size();
    const bool right_done = i >= right.digits.size();
    // An id that has run out of digits counts as 0 on the left and as 0xFFFF on the right, so a
    // longer id can be made between neighbours whose digits touch.
    const std::uint16_t l = left_done ? 0 : left.digits[i];
    const std::uint16_t r = right_done ? 0xFFFF : right.digits[i];
    const auto gap = static_cast<std::uint16_t>(r - l);
    if (gap >= 2) {
      // At most 8 away from the neighbour, which saves room for later ids on the far side. Between
      // {0x10} and {0x20} the gap is 16, the step 8 and the result {0x18}; between {4} and {6} the
      // step is 1 and the result {5}.
      const auto step = std::min<std::uint16_t>(gap / 2, 8);
      std::uint16_t digit;
      if (left_done && right_done) {
        digit = 0x8000;
      } else if (left_done) {
        // With right neighbour {5, 0x8000} and left neighbour {5}, the first digits tie and the
        // second becomes 0x8000 - 8, giving {5, 0x7FF8}.
        digit = static_cast<std::uint16_t>(r - step);
      } else {
        digit = static_cast<std::uint16_t>(l + step);
      }
      result.digits.push_back(digit);
      return result;
    }
    // No digit fits strictly between, so the left one is kept and the next place decides. Between
    // {5} and {6} this keeps 5, then both ids are done and the result is {5, 0x8000}.
    result.digits.push_back(l);
  }
}

void Buffer::reset(ReplicaId replica_id, std::string text) {
  // The assignment below replaces the whole buffer, with its clock, undo history and any open
  // batch. The peers are taken out first because they outlive the text.
  std::map<ReplicaId, PeerSelectionData> peers = std::move(peers_);
  *this = Buffer(std::move(replica_id), std::move(text));
  peers_ = std::move(peers);
}

void Buffer::insert_peer(const ReplicaId& replica, PeerSelectionData data) {
  peers_.insert_or_assign(replica, std::move(data));
}

// Unlike insert_peer this does not create an entry, so an update arriving after remove_peer cannot
// bring the peer back.
void Buffer::update_peer_selection_data(const ReplicaId& replica, PeerSelectionData data) {
  const auto it = peers_.find(replica);
  if (it == peers_.end()) {
    logger()->warn("Tried to update selection data of non-existent peer");
    return;
  }
  it->second = std::move(data);
}

void Buffer::remove_peer(const ReplicaId& replica) { peers_.erase(replica); }

// Each value is kept once. Whether an edit is undone depends on how many values it has, so storing
// a repeated undo twice would turn it into a redo.
void UndoMap::insert(const Lamport& edit_id, std::uint64_t undo_value) {
  auto& values = undos_[edit_id];
  if (std::find(values.begin(), values.end(), undo_value) == values.end()) values.push_back(undo_value);
}

// Replicas may learn of the same undo steps in different order, so the values are compared as
// sorted copies. Walking both maps in step relies on their having the same key order.
bool UndoMap::operator==(const UndoMap& other) const {
  if (undos_.size() != other.undos_.size()) return false;
  for (auto it = undos_.begin(), theirs = other.undos_.begin(); it != undos_.end(); ++it, ++theirs) {
    if (it->first != theirs->first) return false;
    std::vector<std::uint64_t> a = it->second;
    std::vector<std::uint64_t> b = theirs->second;
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    if (a != b) return false;
  }
  return true;
}

// is_undone as of an older version: only steps that version had seen count. With steps 5 and 8 on
// an edit, a version at 6 counts one and finds it undone, while one at 9 counts two and finds it
// redone.
bool UndoMap::was_undone(const Lamport& edit_id, const VersionVector& version) const {
  const auto it = undos_.find(edit_id);
  if (it == undos_.end()) return false;
  // Undo steps name edits of their own replica (see apply_undo), so the edit's replica is the
  // right entry to compare the steps with.
  const std::uint64_t seen = version.get(edit_id.replica_id);
  return std::count_if(it->second.begin(), it->second.end(), [&](std::uint64_t value) { return value <= seen; }) % 2 ==
         1;
}

// Undo and redo each add one value: an odd count means undone, an even one in force again.
bool UndoMap::is_undone(const Lamport& edit_id) const {
  const auto it = undos_.find(edit_id);
  return it != undos_.end() && it->second.size() % 2 == 1;
}

// ---- Fragment ----

bool Fragment::is_visible(const UndoMap& undo_map) const {
  // Text whose insertion is undone is hidden whatever its deletions say.
  if (undo_map.is_undone(insertion_id())) return false;
  // One deletion still in force is enough to hide the text. When two replicas deleted it and one
  // of them undoes that, it stays hidden. Without deletions the test is true.
  return std::all_of(deletions.begin(), deletions.end(), [&](const Lamport& d) { return undo_map.is_undone(d); });
}

// Hidden text adds its id and version but no characters, so seeking by offset counts visible text
// alone, while walks by id or version still find the fragment.
FragmentSummary Fragment::summary() const {
  FragmentSummary summary;
  summary.max_fragment_id = id;
  summary.max_version = insertion->version;
  // Insertion, deletions and undo steps all go into max_version. apply_undo, changes_since and
  // text_at skip subtrees by it; a change left out here would make them pass over a fragment that
  // did change.
  for (const Lamport& deletion : deletions) summary.max_version.observe(deletion);
  summary.max_version.join(max_undos);
  if (visible) summary.text = text.summary();
  return summary;
}

// `other` has to be the right-hand neighbour: its id simply replaces the maximum, without a
// comparison.
FragmentSummary& FragmentSummary::operator+=(const FragmentSummary& other) {
  text += other.text;
  max_fragment_id = other.max_fragment_id;
  max_version.join(other.max_version);
  return *this;
}

// Same result as adding the parts from left to right, with fewer version vectors built.
FragmentSummary FragmentSummary::sum(std::span<const FragmentSummary> parts) {
  FragmentSummary total;
  for (const FragmentSummary& part : parts) total.text += part.text;
  // Mostly one part's version covers all the others (the newest edit's): share it instead of
  // building a joined copy.
  const VersionVector* widest = nullptr;
  for (const FragmentSummary& part : parts) {
    // `widest` covers the parts seen so far. {A:3} followed by {A:3, B:1} moves it to the second;
    // {A:4} followed by {B:1} leaves neither covering the other, and the versions are joined after
    // all.
    if (widest == nullptr || widest->observed_by(part.max_version)) {
      widest = &part.max_version;
    } else if (!part.max_version.observed_by(*widest)) {
      widest = nullptr;
      break;
    }
  }
  if (widest != nullptr) {
    total.max_version = *widest;
  } else {
    for (const FragmentSummary& part : parts) total.max_version.join(part.max_version);
  }
  // Parts come in id order, so the last one has the largest id. Without parts the default summary
  // is returned.
  if (!parts.empty()) total.max_fragment_id = parts.back().max_fragment_id;
  return total;
}

// One static object, so readers such as Chars can keep a pointer to it for unstyled text.
const TextStyle& default_text_style() {
  static const TextStyle style;
  return style;
}

// ---- InsertionSplits ----

const InsertionSplit* InsertionSplits::find(std::uint64_t extent, Bias bias) const {
  // An insertion that is one piece is held in only_ without a tree. In both forms the bias decides
  // at a cut: with pieces of 3 and 4 characters, offset 3 finds the first with a left bias and the
  // second with a right one.
  if (tree_) {
    auto cursor = tree_->cursor<SplitExtent>();
    cursor.seek(SplitExtent{extent}, bias);
    return cursor.item();
  }
  // A seek passes a piece whose end lies before the target, or on it with a right bias.
  if (!only_ || extent > only_->extent || (extent == only_->extent && bias == Bias::Right)) return nullptr;
  return &*only_;
}

// Puts `pieces` in place of the split holding `target`. Their extents have to add up to the
// replaced one's, which this method does not check; otherwise later offsets of the insertion would
// lead to the wrong fragment.
bool InsertionSplits::replace(std::uint64_t target, std::span<const InsertionSplit> pieces) {
  if (tree_) return tree_->replace_item<SplitExtent>(SplitExtent{target}, pieces);
  // A refusal leaves the single piece as it was. The limit is the number of pieces one replacement
  // may bring.
  if (!only_ || target > only_->extent || pieces.empty() || pieces.size() > sum_tree::TREE_BASE) return false;
  SplitTree tree;
  tree.extend(pieces);
  // From its first cut on an insertion keeps its splits as a tree; this method does not go back to
  // the inline piece.
  tree_ = std::move(tree);
  only_.reset();
  return true;
}

// Always answers with a tree, even for a single piece, so the code that rebuilds splits works with
// cursors in either case.
SplitTree InsertionSplits::tree() const {
  if (tree_) return *tree_;
  SplitTree tree;
  if (only_) tree.push(*only_);
  return tree;
}

// The total extent is the insertion's length in characters, hidden ones included. restyle_and_join
// compares it with what it rebuilt.
SplitExtent InsertionSplits::summary() const {
  if (tree_) return tree_->summary();
  return only_ ? only_->summary() : SplitExtent{};
}

std::vector<InsertionSplit> InsertionSplits::items() const {
  if (tree_) return tree_->items();
  if (only_) return {*only_};
  return {};
}

// ---- EditOperationBuilder ----

EditOperationBuilder::EditOperationBuilder(const std::optional<BufferText>& new_text, Lamport timestamp,
                                           VersionVector versions)
    : new_text_(new_text ? std::string(new_text->bytes()) : std::string()),
      timestamp_(std::move(timestamp)),
      versions_(std::move(versions)) {}

EditOperationBuilder& EditOperationBuilder::set_start(Lamport id, std::uint64_t offset) {
  start_.emplace(std::move(id), offset);
  return *this;
}

EditOperationBuilder& EditOperationBuilder::set_end(Lamport id, std::uint64_t offset) {
  end_.emplace(std::move(id), offset);
  return *this;
}

// Uses the builder up: text, versions and positions move into the operation. Both positions must
// be set, and versions still needed have to be observed before this call.
Result<EditOperation> EditOperationBuilder::build() && {
  if (!start_) return std::unexpected("Tried to build EditOperation without start_id");
  if (!end_) return std::unexpected("Tried to build EditOperation without end_id");
  return EditOperation{std::move(timestamp_), std::move(versions_), std::move(start_->first), start_->second,
                       std::move(end_->first), end_->second, std::move(new_text_)};
}

// ---- Buffer: construction and batches ----

Buffer::Buffer(ReplicaId replica_id, std::string initial_text) : lamport_clock_{std::move(replica_id), 0} {
  // The whole initial text is one insertion; its fragments share it and hold slices of its text.
  auto insertion = std::make_shared<const Insertion>(Insertion{BufferText::from_string(std::move(initial_text)),
                                                               kBaseInsertionId});
  SplitTree splits;
  // A split of extent 0 for the empty fragment comes first. Offset 0 of the base text with a left
  // bias then resolves to that fragment, and offsets from 1 on to the text itself.
  splits.push(InsertionSplit{FragmentId::min(), 0});
  // This empty fragment stays at the front, so there is a fragment before each position, even at
  // offset 0 or in an empty buffer. An edit names its start by that fragment, and the splices
  // refuse to work without one.
  Fragment sentinel{insertion, insertion->text.slice(0, 0), FragmentId::min(), {}, {}, true};
  fragments_.push(sentinel);
  if (!insertion->text.is_empty()) {
    // The first digits are 0 and 0xFFFF, so the step is 8 and the id is {8}.
    FragmentId id = FragmentId::between(FragmentId::min(), FragmentId::max());
    splits.push(InsertionSplit{id, insertion->text.len()});
    fragments_.push(Fragment{insertion, insertion->text, std::move(id), {}, {}, true});
  }
  insertion_splits_.emplace(kBaseInsertionId, std::move(splits));
}

// Batches do not nest. The interrupted batch's events are not lost: they wait in ended_early_, and
// the next end_batch hands them out ahead of its own.
void Buffer::end_open_batch() {
  if (!batch_) return;
  logger()->warn("Started a batch while another was open; the open one ends first");
  // end_batch also empties ended_early_ into its result, so appending the result afterwards
  // duplicates nothing.
  std::vector<BufferEvent> events = end_batch();
  std::move(events.begin(), events.end(), std::back_inserter(ended_early_));
}

void Buffer::start_selections_batch() {
  end_open_batch();
  // The selections and version as they are now are what end_batch later compares with to find out
  // what changed.
  batch_ = OpenBatch{BatchState::SelectionsOnly, selections_, version_, {}, 0, false, 0, 0, std::nullopt};
}

// `event_byte` is passed on in the batch's Edited event, `undo_kind` goes to the undo stack, and
// `no_undo` keeps the batch off that stack.
void Buffer::start_edits_batch(bool no_undo, std::uint8_t event_byte, UndoGroupKind undo_kind) {
  end_open_batch();
  batch_ = OpenBatch{BatchState::Edits, selections_, version_, {}, 0, no_undo, event_byte, undo_kind, std::nullopt};
}

// Changes made so far in the batch drop out of the Edited event at its end, which reports what
// came after this version. Their operations still go out to peers.
void Buffer::rebase_batch_version() {
  if (batch_ && batch_->state == BatchState::Edits) batch_->version_before = version_;
}

void Buffer::record_undo(UndoGroupKind kind, const OpenBatch& batch) {
  std::vector<std::uint64_t> edit_ids;
  // Starts after what a checkpoint already recorded, so no edit lands in two undo steps.
  for (std::size_t i = batch.recorded; i < batch.operations.size(); ++i) {
    if (const auto* edit = std::get_if<EditOperation>(&batch.operations[i])) {
      // The clock value is enough: local undo pairs it with this replica's own id.
      edit_ids.push_back(edit->lamport_timestamp.value);
    }
  }
  SelectionSet recorded = selections_;
  // The stack's copy goes without `pending`, here and where end_batch replaces the current
  // selections, so undo does not restore it.
  recorded.pending.reset();
  undo_stack_.record(kind, std::move(edit_ids), std::move(recorded));
}

// Ends the running undo step inside the batch. After three operations `recorded` becomes 3, and
// the next record_undo takes operations from index 3 on.
void Buffer::checkpoint_undo() {
  if (!batch_ || batch_->state != BatchState::Edits) return;
  record_undo(kUndoCheckpoint, *batch_);
  batch_->recorded = batch_->operations.size();
}

std::vector<BufferEvent> Buffer::end_batch() {
  // Events of batches that were ended early come first, and they are returned even when no batch
  // is open now.
  std::vector<BufferEvent> events = std::exchange(ended_early_, {});
  if (!batch_) {
    logger()->warn("Tried to end batch when a batch wasn't ongoing");
    return events;
  }
  // The batch is moved out and closed before its outcome is worked out, so the state it leaves
  // behind is the same on each path below.
  OpenBatch batch = std::move(*batch_);
  batch_.reset();
  auto outgoing = std::make_shared<std::vector<Operation>>();
  const bool selections_moved = selections_ != batch.selections_before;
  if (batch.state == BatchState::SelectionsOnly) {
    if (selections_moved) {
      SelectionSet recorded = selections_;
      recorded.pending.reset();
      // Moving the selections makes no undo step of its own; it changes the selections the stack
      // holds as current.
      undo_stack_.replace_current_selections(std::move(recorded));
      events.emplace_back(SelectionsChanged{});
    }
  } else if (batch.state == BatchState::UndoRedo) {
    // `undo` is set once a step was applied. With nothing left to undo or redo no Edited event
    // comes out.
    if (batch.undo) {
      outgoing->emplace_back(std::move(*batch.undo));
      events.emplace_back(Edited{reported_changes_since(batch.version_before), 1});
    }
  } else if (!batch.operations.empty()) {
    // Has to run before the operations are moved to `outgoing`, since it reads the edit values
    // from them.
    if (!batch.no_undo) record_undo(batch.undo_kind, batch);
    events.emplace_back(Edited{reported_changes_since(batch.version_before), batch.event_byte});
    *outgoing = std::move(batch.operations);
  } else if (selections_moved) {
    events.emplace_back(SelectionsChanged{});
  }
  if (selections_moved) {
    // The clock moves but version_ does not: selections are no part of the text's history, and
    // results cached for the current version stay valid.
    lamport_clock_.value += 1;
    UpdateSelectionsOperation update{lamport_clock_, {}};
    update.selections.reserve(selections_.selections.size());
    for (const Selection& selection : selections_.selections) {
      update.selections.push_back(RemoteSelection{selection.start, selection.end, selection.reversed});
    }
    outgoing->emplace_back(std::move(update));
  }
  // The events share one list of operations through the pointer.
  if (!outgoing->empty()) events.emplace_back(LocalOperations{std::move(outgoing)});
  return events;
}

Result<void> Buffer::edit(std::span<const CharRange> ranges, std::string_view text) {
  return edit(ranges, text, std::nullopt);
}

Result<void> Buffer::edit(std::span<const CharRange> ranges, std::string_view text,
                          const std::optional<TextStyle>& style) {
  return edit(ranges, text, style, nullptr);
}

// Applies one edit to all ranges within an open Edits batch, giving one operation per range that
// has an effect. Ranges are offsets in the text before the call. Empty `text` means deletion
// alone.
Result<void> Buffer::edit(std::span<const CharRange> ranges, std::string_view text,
                          const std::optional<TextStyle>& style, std::vector<Anchor>* inserted_ends) {
  // Cleared before the first check, so after a failure the caller does not read ends of an earlier
  // edit.
  if (inserted_ends != nullptr) inserted_ends->clear();
  if (!batch_) return std::unexpected("Cannot edit outside of a batch");
  if (batch_->state != BatchState::Edits) return std::unexpected("Batch does not support edits");
  std::optional<BufferText> replacement;
  if (!text.empty()) {
    replacement = BufferText::from_string(std::string(text));
    if (style) replacement = std::move(*replacement).with_style(style);
  }
  // On an error nothing has been added to the batch, and the text is as it was before the call.
  auto operations = splice_fragments(ranges, replacement);
  if (!operations) return std::unexpected(std::move(operations.error()));
  if (!operations->empty()) version_.observe(operations->back().lamport_timestamp);
  // Each range's text is a fragment of its own insertion starting at offset 0, so its end is
  // (the operation's timestamp, the text's length) as anchor_at names it with Bias::Left.
  if (inserted_ends != nullptr && replacement && operations->size() == ranges.size()) {
    // The sizes differ when splice_fragments dropped a range. Ends could then not be matched to
    // ranges by index, so the list stays empty.
    inserted_ends->reserve(operations->size());
    for (const EditOperation& operation : *operations) {
      inserted_ends->push_back(Anchor::middle(operation.lamport_timestamp, replacement->len(), Bias::Left));
    }
  }
  std::vector<Operation>& batched = batch_->operations;
  // One slot more: the selections update the batch's end adds moves no edit.
  if (const std::size_t needed = batched.size() + operations->size() + 1; needed > batched.capacity()) {
    // Reserving just `needed` would reallocate on each edit of a long batch. Doubling avoids that:
    // with capacity 8 and 10 needed, 16 are reserved.
    batched.reserve(std::max(needed, 2 * batched.capacity()));
  }
  for (EditOperation& operation : *operations) batched.emplace_back(std::move(operation));
  // Insertions alone only move selections apart, so nothing comes to touch.
  const bool insertions_only = replacement && std::all_of(ranges.begin(), ranges.end(), [](const CharRange& range) {
    return range.start == range.end;
  });
  // A deletion can bring selections together that had text between them.
  if (!insertions_only) merge_selections(selections_.selections);
  return {};
}

// ---- Undo and redo ----

std::vector<BufferEvent> Buffer::undo() { return step_history(false); }
std::vector<BufferEvent> Buffer::redo() { return step_history(true); }

// Runs one step of history as a batch of its own. The batch is closed on each path, also when
// there is no step or applying it fails.
std::vector<BufferEvent> Buffer::step_history(bool forward) {
  end_open_batch();
  batch_ = OpenBatch{BatchState::UndoRedo, selections_, version_, {}, 0, false, 1, 0, std::nullopt};
  if (auto step = forward ? undo_stack_.redo() : undo_stack_.undo()) {
    if (auto applied = apply_undo_or_redo(step->edit_ids, std::move(step->selections)); !applied) {
      logger()->warn("{}{}", forward ? "Failed to perform local redo: " : "Failed to perform local undo: ",
                     applied.error());
    }
  }
  return end_batch();
}

// Undo and redo are the same here: one more value is recorded for each edit, which flips whether
// it counts as undone. Which edits and selections belong to the step is the undo stack's choice.
Result<void> Buffer::apply_undo_or_redo(std::span<const std::uint64_t> edit_values, SelectionSet selections) {
  if (!batch_) return std::unexpected("Cannot undo outside of a batch");
  if (batch_->state != BatchState::UndoRedo) return std::unexpected("Batch does not support undo / redo");
  // Copied before the tick, so the operation asks peers for what came before it. If it held its
  // own timestamp, is_ready could not become true on a peer that still lacks the operation.
  VersionVector versions = version_;
  lamport_clock_.value += 1;
  version_.observe(lamport_clock_);
  apply_undo(lamport_clock_.replica_id, lamport_clock_.value, edit_values);
  // Comes after the undo because merging goes by offsets, and these depend on which text is
  // visible now.
  if (auto changed = set_selections(std::move(selections)); !changed) return changed;
  batch_->undo = UndoOperation{lamport_clock_, std::move(versions), {edit_values.begin(), edit_values.end()}};
  return {};
}

// Shared by local steps and those of peers. `edit_values` are edits of `replica`, the one undoing,
// so nobody undoes another replica's edit. The map is updated first, then the fragments concerned
// are recomputed from it.
void Buffer::apply_undo(const ReplicaId& replica, std::uint64_t undo_value, std::span<const std::uint64_t> edit_values) {
  std::vector<Lamport> edits;
  for (std::uint64_t value : edit_values) {
    Lamport edit{replica, value};
    undo_map_.insert(edit, undo_value);
    edits.push_back(std::move(edit));
  }
  // Sorted for the binary search in `named` and so that the front is the oldest edit.
  std::sort(edits.begin(), edits.end());
  const auto named = [&](const Lamport& id) { return std::binary_search(edits.begin(), edits.end(), id); };
  const Lamport step{replica, undo_value};
  if (edits.empty()) return;
  // Only subtrees holding something of the replica at least as new as its oldest named edit can
  // hold a fragment that edit inserted or deleted; the rest of the tree is not visited.
  const std::uint64_t oldest = edits.front().value;
  std::vector<FragmentId> touched;
  const auto walk = [&](const auto& self, const sum_tree::Node<Fragment>& node) -> void {
    for (std::size_t i = 0; i < node.count; ++i) {
      // A summary holds the newest value per replica, so one below `oldest` rules the whole
      // subtree out. With edits 7 and 9 named, a subtree whose entry is 6 is skipped.
      if (node.summaries[i].max_version.get(replica) < oldest) continue;
      if (!node.is_leaf()) {
        self(self, node.child(i));
        continue;
      }
      const Fragment& fragment = node.item(i);
      // An edit may have inserted a fragment or deleted it; undoing it can change what is visible
      // in either case.
      if (named(fragment.insertion_id()) || std::any_of(fragment.deletions.begin(), fragment.deletions.end(), named)) {
        // Ids are collected first and the fragments changed afterwards, because an update changes
        // the nodes the walk is reading.
        touched.push_back(fragment.id);
      }
    }
  };
  walk(walk, fragments_.root());
  for (const FragmentId& id : touched) {
    fragments_.update_item<FragmentIdDimension>(FragmentIdDimension{&id}, [&](Fragment& fragment) {
      // Computed from the map instead of toggled, since another deletion may still hide the text.
      fragment.visible = fragment.is_visible(undo_map_);
      // Puts the step into the fragment's version. Without it changes_since would take the
      // fragment for unchanged and leave the reappeared or hidden text out.
      fragment.max_undos.observe(step);
    });
  }
  // Text that vanished may have left selections touching.
  merge_selections(selections_.selections);
}

// ---- Selections ----

void Buffer::merge_selections(std::vector<Selection>& selections) const {
  // With fewer than two there is nothing to merge, and the anchors need not be resolved.
  if (selections.size() < 2) return;
  if (auto merged = resolve_and_merge(selections); !merged) {
    // The buffer's own selections name insertions it holds, and deleted text stays in the tree. An
    // anchor that does not resolve means the buffer's state is broken, so it stops.
    kivo::fatal("Selection anchors should resolve: " + merged.error());
  }
}

// One pair of offsets per selection, in the same order. The first anchor that does not resolve
// fails the whole call.
Result<std::vector<std::pair<std::uint64_t, std::uint64_t>>> Buffer::resolve_selections(
    const std::vector<Selection>& selections) const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets;
  offsets.reserve(selections.size());
  for (const Selection& selection : selections) {
    auto start = offset_for_anchor(selection.start);
    if (!start) return std::unexpected(std::move(start.error()));
    // A caret whose two anchors are equal is looked up once.
    if (selection.end == selection.start) {
      offsets.emplace_back(*start, *start);
      continue;
    }
    auto end = offset_for_anchor(selection.end);
    if (!end) return std::unexpected(std::move(end.error()));
    offsets.emplace_back(*start, *end);
  }
  return offsets;
}

void Buffer::merge_resolved(std::vector<Selection>& selections,
                            std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets) {
  // Compacts both lists in place and keeps them parallel. Each selection is compared with the last
  // one kept, so the list has to be in text order.
  if (selections.size() < 2) return;
  // The kept selection's offsets follow the anchors it takes.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < selections.size(); ++i) {
    // A copy, because offsets[kept] may overwrite entries during the loop.
    const auto [start, end] = offsets[i];
    // Touching counts as overlapping: [2,5] and [5,8] become [2,8], while [2,5] and [6,8] stay
    // apart. The first selection is kept without a comparison, so kept - 1 is valid from then on.
    if (i == 0 || start > offsets[kept - 1].second) {
      if (kept != i) {
        selections[kept] = std::move(selections[i]);
        offsets[kept] = offsets[i];
      }
      ++kept;
      continue;
    }
    Selection& previous = selections[kept - 1];
    auto& [merged_start, merged_end] = offsets[kept - 1];
    if (start < merged_start) {
      previous.start = std::move(selections[i].start);
      merged_start = start;
    }
    if (end > merged_end) {
      previous.end = std::move(selections[i].end);
      merged_end = end;
    }
  }
  selections.erase(selections.begin() + static_cast<std::ptrdiff_t>(kept), selections.end());
  offsets.resize(kept);
}

Result<void> Buffer::resolve_and_merge(std::vector<Selection>& selections) const {
  auto offsets = resolve_selections(selections);
  if (!offsets) return std::unexpected(std::move(offsets.error()));
  merge_resolved(selections, *offsets);
  return {};
}

// Checks and resolves everything before storing, so a failure leaves the old selections in place.
Result<void> Buffer::set_selections(SelectionSet selections) {
  if (!batch_) return std::unexpected("Cannot change selections outside of a batch");
  if (selections.selections.empty()) return std::unexpected("A selection set is never empty");
  auto offsets = resolve_selections(selections.selections);
  if (!offsets) return std::unexpected(std::move(offsets.error()));
  return set_resolved_selections(std::move(selections), std::move(*offsets));
}

// For callers that already know the offsets and save the lookup. Just the number of pairs is
// checked; they have to be the anchors' offsets in the current text.
Result<void> Buffer::set_selections(SelectionSet selections,
                                    std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets) {
  if (!batch_) return std::unexpected("Cannot change selections outside of a batch");
  if (selections.selections.empty()) return std::unexpected("A selection set is never empty");
  if (offsets.size() != selections.selections.size()) return std::unexpected("one pair of offsets per selection");
  return set_resolved_selections(std::move(selections), std::move(offsets));
}

Result<void> Buffer::set_resolved_selections(SelectionSet selections,
                                             std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets) {
  merge_resolved(selections.selections, offsets);
  selections_ = std::move(selections);
  std::vector<CharRange> ranges;
  ranges.reserve(offsets.size());
  // A caret's start leans right and its end left. Once 2 characters are inserted at a caret at 3,
  // its start resolves to 5 and its end to 3; max turns that into the empty range at 5.
  for (const auto& [start, end] : offsets) ranges.push_back(CharRange{start, std::max(start, end)});
  // Stored with the version it belongs to. An edit or undo step moves version_ on, and
  // selection_ranges() then resolves the anchors anew.
  selection_ranges_ = SelectionRanges{version_, std::move(ranges)};
  return {};
}

Result<Selection> Buffer::selection_from_offsets(std::uint64_t start, std::uint64_t end) const {
  if (start > end || end > len()) return std::unexpected("offset is out of range");
  // The start holds on to the character after it and the end to the one before it, so text typed
  // at either edge stays outside the selection.
  auto start_anchor = anchor_at(start, Bias::Right);
  if (!start_anchor) return std::unexpected(std::move(start_anchor.error()));
  auto end_anchor = anchor_at(end, Bias::Left);
  if (!end_anchor) return std::unexpected(std::move(end_anchor.error()));
  return Selection{{}, std::move(*start_anchor), std::move(*end_anchor), false, true};
}

// is_visible as of `version`: the insertion was known and not undone, and no deletion known then
// was in force. It needs the undo steps kept in undo_map_, as the stored flag tells the present
// state alone.
bool Buffer::was_visible(const Fragment& fragment, const VersionVector& version) const {
  return version.observed(fragment.insertion_id()) && !undo_map_.was_undone(fragment.insertion_id(), version) &&
         std::none_of(fragment.deletions.begin(), fragment.deletions.end(), [&](const Lamport& deletion) {
           return version.observed(deletion) && !undo_map_.was_undone(deletion, version);
         });
}

std::vector<TextChange> Buffer::reported_changes_since(const VersionVector& version) {
  // Typing at carets left its changes ready; anything else since then moved the version on.
  if (std::exchange(reported_ready_, false) && reported_ && reported_->to == version_ && reported_->from == version) {
    return reported_->changes;
  }
  // Dropped first, because changes_since would otherwise answer from this cache instead of walking
  // the tree.
  reported_.reset();
  std::vector<TextChange> changes = changes_since(version);
  // Kept with both versions, so that changes_since can answer the same question again without a
  // walk.
  reported_ = std::make_shared<const ReportedChanges>(ReportedChanges{version, version_, changes});
  return changes;
}

// Lists the stretches that differ between `version` and now, in text order, each with its old and
// its new range.
std::vector<TextChange> Buffer::changes_since(const VersionVector& version) const {
  if (reported_ && reported_->to == version_ && reported_->from == version) return reported_->changes;
  std::vector<TextChange> changes;
  std::optional<TextChange> pending;
  std::uint64_t offset = 0;
  // Characters gained so far, new text minus old. An old position is offset - delta: after
  // inserting XY at 1 in "abc", delta is 2, and c, found at new offset 4, was at 2.
  std::int64_t delta = 0;
  const auto visit = [&](const Fragment& fragment) {
    const bool was_visible = this->was_visible(fragment, version);
    const std::uint64_t length = fragment.text.len();
    const std::uint64_t old_start = static_cast<std::uint64_t>(static_cast<std::int64_t>(offset) - delta);
    if (!was_visible && fragment.visible) {
      // No kept text lies between this fragment and the pending change, so they are one: replaced
      // text gives a single change with both ranges filled, not an insertion and a deletion.
      if (pending && pending->new_range.end == offset) {
        pending->new_range.end += length;
      } else {
        if (pending) changes.push_back(*pending);
        pending = TextChange{{old_start, old_start}, {offset, offset + length}};
      }
      delta += static_cast<std::int64_t>(length);
    } else if (was_visible && !fragment.visible) {
      if (pending && pending->new_range.end == offset) {
        // Old positions are contiguous here for the same reason, so growing the old range's end is
        // enough.
        pending->old_range.end += length;
      } else {
        if (pending) changes.push_back(*pending);
        pending = TextChange{{old_start, old_start + length}, {offset, offset}};
      }
      delta -= static_cast<std::int64_t>(length);
    }
    offset += fragment.visible_len();
  };
  // Subtrees with nothing newer than the version are passed over whole.
  const auto walk = [&](const auto& self, const sum_tree::Node<Fragment>& node) -> void {
    for (std::size_t i = 0; i < node.count; ++i) {
      const FragmentSummary& summary = node.summaries[i];
      if (summary.max_version.observed_by(version)) {
        // Nothing in the subtree changed: old and new advance equally, and delta stays.
        offset += summary.text.chars;
      } else if (node.is_leaf()) {
        visit(node.item(i));
      } else {
        self(self, node.child(i));
      }
    }
  };
  walk(walk, fragments_.root());
  // The last change has no successor to push it out.
  if (pending) changes.push_back(*pending);
  return changes;
}

// ---- The splice ----

// One rebuild of the fragment tree. Split trees it changes are kept aside and the clock is
// ticked on a copy, so a failure part-way leaves the buffer exactly as it was.
class Buffer::Splice {
 public:
  // The copy of the old tree must be set up before the cursor that runs over it; the order of the
  // fields ensures that. `new_text` is kept by reference and has to outlive the splice.
  Splice(Buffer& buffer, const std::optional<BufferText>& new_text)
      : buffer_(buffer),
        old_tree_(buffer.fragments_),
        cursor_(old_tree_.cursor<CharOffset>()),
        new_text_(new_text),
        clock_(buffer.lamport_clock_),
        version_(buffer.version_) {}

  // Ranges are offsets in the old text, sorted and disjoint: the cursor goes forward only. The
  // buffer is written in finish(), after the last range went through.
  Result<std::vector<EditOperation>> run(std::span<const CharRange> ranges) {
    for (const CharRange& range : ranges) {
      if (auto done = splice_range(range); !done) return std::unexpected(std::move(done.error()));
    }
    return finish();
  }

 private:
  Result<std::vector<EditOperation>> finish() {
    if (current_) {
      if (auto pushed = push_current(); !pushed) return std::unexpected(std::move(pushed.error()));
      // current_ is a copy of the item under the cursor. Without this step the suffix would bring
      // that item in a second time.
      cursor_.next();
    }
    new_tree_.push_tree(cursor_.suffix());
    // Nothing from here on can return an error, so the four parts are replaced together.
    buffer_.fragments_ = std::move(new_tree_);
    for (auto& [id, splits] : changed_splits_) buffer_.insertion_splits_[id] = std::move(splits);
    buffer_.lamport_clock_ = std::move(clock_);
    buffer_.version_ = std::move(version_);
    return std::move(operations_);
  }

  // Moves to the fragment holding s (the rest of the current one, or a slice of the old tree)
  // and cuts off what lies before s unchanged.
  Result<void> move_to(std::uint64_t s) {
    // The rest of the fragment ends at or before `s`, so it is done and goes over before the
    // cursor moves.
    if (current_ && s >= current_start_ + current_->visible_len()) {
      if (auto pushed = push_current(); !pushed) return pushed;
      cursor_.next();
    }
    if (!current_) {
      // The right bias also takes fragments ending exactly at `s` and hidden ones lying there. New
      // text therefore lands after text deleted at that place.
      new_tree_.push_tree(cursor_.slice(CharOffset{s}, Bias::Right));
      load_current();
    }
    if (current_ && s > current_start_) return cut_front(s - current_start_, Cut::Keep);
    return {};
  }

  void load_current() {
    // At the end of the text current_ stays empty, and the callers then use FragmentId::max() as
    // the right neighbour.
    if (cursor_.item() == nullptr) return;
    current_ = *cursor_.item();
    current_start_ = cursor_.position().value;
    current_pieces_.clear();
  }

  // Handles one range: moves to its start, puts the new text there, then hides what the range
  // covers. The new text ends up in front of the text it replaces.
  Result<void> splice_range(const CharRange& range) {
    const std::uint64_t s = range.start;
    const std::uint64_t e = range.end;
    if (auto moved = move_to(s); !moved) return moved;
    const Fragment* last = new_tree_.last();
    if (last == nullptr) return std::unexpected("New fragment tree should have at least one item");

    // One tick per range, since each range becomes an operation, and its insertion needs a
    // timestamp of its own.
    ++clock_.value;
    Lamport timestamp = clock_;
    // Takes the version before this edit's own timestamp is added, so the operation does not wait
    // for itself on a peer.
    EditOperationBuilder builder(new_text_, timestamp, version_);
    version_.observe(timestamp);
    // Pushes below may move the tree's nodes: keep values, not pointers into it.
    const std::pair<Lamport, std::uint64_t> start{last->insertion_id(), last->end_offset()};
    // Taken before the new text is pushed, or the edit would name its own insertion as its start.
    // A position is an insertion and an offset in it, which stays valid however fragments are cut.
    builder.set_start(start.first, start.second);

    if (new_text_) {
      std::optional<TextStyle> style = new_text_->style();
      if (!style) {
        // A style given by the caller wins, then that of the first text replaced. If the replaced
        // text has none, the new text gets none either; the neighbourhood is asked just for a
        // plain insertion or at the end of the text.
        if (current_ && e > s && current_->text.style()) {
          style = current_->text.style()->inherited();
        } else if (!current_ || e == s) {
          style = inherited_style();
        }
      }
      const FragmentId& right = current_ ? current_->id : FragmentId::max();
      FragmentId id = FragmentId::between(new_tree_.last()->id, right);
      auto insertion = std::make_shared<const Insertion>(Insertion{new_text_->with_style(style), timestamp});
      SplitTree splits;
      splits.push(InsertionSplit{id, insertion->text.len()});
      // Kept aside until finish(). Later ranges find it through changed_splits_.
      changed_splits_.insert_or_assign(timestamp, std::move(splits));
      new_tree_.push(Fragment{insertion, insertion->text, std::move(id), {}, {}, true});
    }

    // Hide everything in [s, e).
    std::optional<std::pair<Lamport, std::uint64_t>> end;
    const auto deleted = [&] {
      // Called right after the deleted piece was pushed, so the tree's last fragment is that
      // piece. The last call leaves the end of the whole range.
      const Fragment* piece = new_tree_.last();
      end.emplace(piece->insertion_id(), piece->end_offset());
    };
    while (current_ && current_start_ < e) {
      const std::uint64_t n = current_->visible_len();
      // The range ends inside this fragment: with the fragment at 4..14 and e = 9, its first 5
      // characters are cut off and deleted, and the rest stays current for the next range.
      if (current_start_ + n > e) {
        builder_ = &builder;
        if (auto cut = cut_front(e - current_start_, Cut::Delete); !cut) return cut;
        deleted();
        break;
      }
      // Already hidden fragments within the range have width 0 and get this deletion as well.
      // Undoing their earlier deletion then does not bring them back while this one is in force.
      delete_fragment(*current_, builder, timestamp);
      if (auto pushed = push_current(); !pushed) return pushed;
      deleted();
      cursor_.next();
      load_current();
    }
    // Nothing was hidden: start and end name the same position, which is how integrate recognises
    // a plain insertion.
    if (!end) end = start;
    builder.set_end(end->first, end->second);
    auto operation = std::move(builder).build();
    if (!operation) return std::unexpected(std::move(operation.error()));
    operations_.push_back(std::move(*operation));
    return {};
  }

  static void delete_fragment(Fragment& fragment, EditOperationBuilder& builder, const Lamport& timestamp) {
    // The operation must list each insertion it deletes from: a receiver hides just text whose
    // insertion these versions cover.
    builder.versions().observe(fragment.insertion_id());
    fragment.deletions.push_back(timestamp);
    // Kept sorted, so back() is the newest deletion and two equal sets compare equal.
    std::sort(fragment.deletions.begin(), fragment.deletions.end());
    fragment.visible = false;
  }

  enum class Cut : std::uint8_t { Keep, Delete };

  // Cuts the first n characters off the current fragment as a piece of its own: unchanged, or
  // deleted by the range being spliced (the clock's current value).
  Result<void> cut_front(std::uint64_t n, Cut cut) {
    const Fragment* last = new_tree_.last();
    if (last == nullptr) return std::unexpected("New fragment tree should have at least one item");
    Fragment piece = *current_;
    // Slices are addressed by offsets in the insertion, not in the buffer, hence the start offset
    // added on both sides.
    piece.text = current_->text.slice(current_->start_offset(), current_->start_offset() + n);
    // The front piece gets a new id before the current one, and the rest keeps its id. The split
    // recorded for that id then merely has to shrink.
    piece.id = FragmentId::between(last->id, current_->id);
    if (cut == Cut::Delete) delete_fragment(piece, *builder_, clock_);
    current_pieces_.push_back(InsertionSplit{piece.id, n});
    current_->text = current_->text.slice(current_->start_offset() + n, current_->end_offset());
    current_start_ += n;
    new_tree_.push(std::move(piece));
    return {};
  }

  // Pushes the current fragment and records its pieces in the insertion's split tree.
  Result<void> push_current() {
    // Without cuts the fragment still matches its split, and the split tree stays untouched.
    if (!current_pieces_.empty()) {
      const Lamport& id = current_->insertion_id();
      std::optional<SplitTree> old;
      // Another fragment of the same insertion may have been cut earlier in this splice. Starting
      // from the buffer's tree again would lose that cut.
      if (auto it = changed_splits_.find(id); it != changed_splits_.end()) {
        old = it->second;
      } else if (auto found = buffer_.insertion_splits_.find(id); found != buffer_.insertion_splits_.end()) {
        old = found->second.tree();
      }
      if (!old) return std::unexpected("Current fragment does not exist in insertion_splits");
      // Where the fragment began before the cuts. If it covered 10..20 and was cut at 13 and 16,
      // the current start is 16, the pieces add up to 6 and the original start is 10.
      const std::uint64_t original_start = current_->start_offset() - pieces_extent();
      auto cursor = old->cursor<SplitExtent>();
      SplitTree splits = cursor.slice(SplitExtent{original_start}, Bias::Right);
      for (const InsertionSplit& split : current_pieces_) splits.push(split);
      splits.push(InsertionSplit{current_->id, current_->text.len()});
      // Steps over the one split that the pieces replace; the rest of the insertion follows
      // unchanged.
      cursor.next();
      splits.push_tree(cursor.suffix());
      changed_splits_.insert_or_assign(id, std::move(splits));
      current_pieces_.clear();
    }
    new_tree_.push(std::move(*current_));
    current_.reset();
    return {};
  }

  std::uint64_t pieces_extent() const {
    std::uint64_t total = 0;
    for (const InsertionSplit& split : current_pieces_) total += split.extent;
    return total;
  }

  // The style for unstyled text typed at an empty range or the end: the colours of the text most
  // recently deleted there, else of the visible text before it.
  std::optional<TextStyle> inherited_style() const {
    auto cursor = new_tree_.cursor<CharOffset>();
    // With a left bias the seek stops on the fragment where the visible text ends instead of
    // passing it, so hidden fragments after it can be walked next.
    cursor.seek(CharOffset{new_tree_.summary().text.chars}, Bias::Left);
    const Fragment* source = cursor.item();
    if (source != nullptr && source->visible) cursor.next();
    const Fragment* deleted = nullptr;
    for (; cursor.item() != nullptr && !cursor.item()->visible; cursor.next()) {
      const Fragment* fragment = cursor.item();
      if (fragment->deletions.empty()) continue;
      // Deletions are sorted, so back() is the newest of each fragment. Among several hidden ones
      // the last deleted gives the style.
      if (deleted == nullptr || deleted->deletions.back() < fragment->deletions.back()) deleted = fragment;
    }
    if (deleted != nullptr) source = deleted;
    if (source == nullptr || !source->text.style()) return std::nullopt;
    return source->text.style()->inherited();
  }

  Buffer& buffer_;
  // Keeps the nodes under the cursor alive and unchanged while new_tree_ grows.
  const FragmentTree old_tree_;
  sum_tree::Cursor<Fragment, CharOffset> cursor_;
  const std::optional<BufferText>& new_text_;
  Lamport clock_;
  VersionVector version_;
  FragmentTree new_tree_;
  // The part of the fragment under the cursor that is not in new_tree_ yet; empty before the first
  // move and at the end of the text.
  std::optional<Fragment> current_;
  // Offset in the old text where current_ begins. cut_front moves it along with each piece.
  std::uint64_t current_start_ = 0;
  // Splits of the pieces cut off current_ so far, written to the insertion's split tree when
  // current_ is pushed.
  std::vector<InsertionSplit> current_pieces_;
  std::map<Lamport, SplitTree> changed_splits_;
  std::vector<EditOperation> operations_;
  // Points at splice_range's local builder and is set right before a deleting cut, the one place
  // that reads it.
  EditOperationBuilder* builder_ = nullptr;
};

// Chooses the way in: one caret is inserted in place, several carets go through insert_at_each,
// and all else, or a caret the quick way declines, is rebuilt by Splice.
Result<std::vector<EditOperation>> Buffer::splice_fragments(std::span<const CharRange> ranges,
                                                            const std::optional<BufferText>& new_text) {
  std::vector<CharRange> active;
  for (const CharRange& range : ranges) {
    // With text an empty range is a caret and counts; without text it has no effect. Reversed
    // ranges are dropped in both cases.
    const bool does_nothing = new_text ? range.end < range.start : range.start >= range.end;
    if (!does_nothing) active.push_back(range);
  }
  if (active.empty()) return std::vector<EditOperation>{};
  for (std::size_t i = 0; i < active.size(); ++i) {
    // All ranges are checked before the first change.
    if (active[i].end > len()) return std::unexpected("offset is out of range");
    if (i > 0 && active[i].start < active[i - 1].end) return std::unexpected("ranges must be sorted and disjoint");
    // Two insertions at one offset would have to go in one place.
    if (i > 0 && active[i].start == active[i - 1].end && active[i - 1].start == active[i - 1].end && new_text) {
      return std::unexpected("ranges must be sorted and disjoint");
    }
  }
  const bool carets_only =
      new_text && std::all_of(active.begin(), active.end(), [](const CharRange& range) { return range.start == range.end; });
  if (carets_only && active.size() == 1) {
    std::vector<EditOperation> operations;
    // Two layers of answer: no value means the quick way does not apply and nothing was changed,
    // while a value holding an error is handed on.
    if (auto done = insert_in_place(active[0].start, *new_text, operations)) {
      if (!*done) return std::unexpected(std::move(done->error()));
      return operations;
    }
  }
  if (carets_only) return insert_at_each(active, new_text);
  Splice splice(*this, new_text);
  return splice.run(active);
}

// Types the same text at each caret in place and leaves the rest to Splice once a caret cannot be
// done so. A failure on the way takes back the carets already done.
Result<std::vector<EditOperation>> Buffer::insert_at_each(std::span<const CharRange> carets,
                                                          const std::optional<BufferText>& new_text) {
  const Lamport clock_before = lamport_clock_;
  const VersionVector version_before = version_;
  InPlaceJournal journal;
  journal.insertions = std::make_shared<std::vector<Insertion>>();
  // The insertions lie side by side in this vector and fragments point at them. It must not grow
  // past the reserve, because moving the elements would leave those pointers dangling.
  journal.insertions->reserve(carets.size());
  // A caret writes up to two records: the splits of the insertion it cuts and the mark for the new
  // one.
  journal.splits.reserve(2 * carets.size());
  const auto restore = [&] {
    take_back(journal);
    lamport_clock_ = clock_before;
    version_ = version_before;
  };
  const std::uint64_t length = new_text->len();
  std::vector<EditOperation> operations;
  operations.reserve(carets.size());
  std::size_t done = 0;
  // Carets are offsets in the old text, so each moves by what was typed before it: carets 2 and 5
  // with 3 characters are inserted at 2 and 5 + 3 = 8.
  for (; done < carets.size(); ++done) {
    // Every earlier caret's text is in already.
    auto inserted = insert_in_place(carets[done].start + done * length, *new_text, operations, &journal);
    // This caret needs the general splice; those before it stay in.
    if (!inserted) break;
    if (!*inserted) {
      restore();
      return std::unexpected(std::move(inserted->error()));
    }
  }
  // The insertions only grew the character counts above their leaves.
  fragments_.refresh_summaries();
  if (done == carets.size() && length > 0) {
    // The text changed by these insertions alone: the changes a walk of the tree would find.
    std::vector<TextChange> changes;
    changes.reserve(carets.size());
    for (std::size_t i = 0; i < carets.size(); ++i) {
      // For carets 2 and 5 with 3 characters the changes are [2,2) to [2,5) and [5,5) to [8,11).
      const std::uint64_t at = carets[i].start + i * length;
      changes.push_back(TextChange{{carets[i].start, carets[i].start}, {at, at + length}});
    }
    reported_ = std::make_shared<const ReportedChanges>(ReportedChanges{version_before, version_, std::move(changes)});
    // Lets the next reported_changes_since use this list, provided it asks for exactly these two
    // versions.
    reported_ready_ = true;
    return operations;
  }
  if (done == carets.size()) return operations;
  std::vector<CharRange> rest;
  rest.reserve(carets.size() - done);
  for (std::size_t i = done; i < carets.size(); ++i) {
    // Splice works on the text as it is now, which already holds `done` insertions ahead of these
    // carets.
    rest.push_back({carets[i].start + done * length, carets[i].end + done * length});
  }
  Splice splice(*this, new_text);
  auto spliced = splice.run(rest);
  if (!spliced) {
    // Splice leaves the buffer alone when it fails, so the in-place insertions are what remains to
    // be taken back.
    restore();
    return std::unexpected(std::move(spliced.error()));
  }
  for (EditOperation& operation : *spliced) operations.push_back(std::move(operation));
  return operations;
}

// The tree again without the journal's insertions: their fragments go, and each fragment cut
// comes back whole in place of its pieces (the piece after the text kept the fragment's id).
void Buffer::take_back(InPlaceJournal& journal) {
  std::vector<Lamport> inserted;
  for (const auto& [id, before] : journal.splits) {
    // A record without earlier splits marks an insertion the journal's own edits created.
    if (!before) inserted.push_back(id);
  }
  std::sort(inserted.begin(), inserted.end());
  std::sort(journal.fronts.begin(), journal.fronts.end());
  std::vector<Fragment> kept;
  for (Fragment& fragment : fragments_.items()) {
    if (std::binary_search(inserted.begin(), inserted.end(), fragment.insertion_id())) continue;
    // Front pieces were made by a cut; their text is part of the whole fragment restored below.
    if (std::binary_search(journal.fronts.begin(), journal.fronts.end(), fragment.id)) continue;
    // The first record of a fragment is it before any cut.
    const auto whole = std::find_if(journal.cut.begin(), journal.cut.end(),
                                    [&](const Fragment& cut) { return cut.id == fragment.id; });
    kept.push_back(whole != journal.cut.end() ? *whole : std::move(fragment));
  }
  FragmentTree tree;
  tree.extend(std::move(kept));
  fragments_ = std::move(tree);
  // Backwards, because an insertion cut at several carets has several records. The oldest, from
  // before the first cut, is written last and wins.
  for (auto it = journal.splits.rbegin(); it != journal.splits.rend(); ++it) {
    if (it->second) {
      insertion_splits_[it->first] = std::move(*it->second);
    } else {
      insertion_splits_.erase(it->first);
    }
  }
}

namespace {
// Whether the split an in-place cut at `offset` replaces is there and names the fragment: the
// split tree is then changed in place only after the fragment tree was.
bool holds_split(const InsertionSplits& splits, std::uint64_t offset, const FragmentId& fragment_id) {
  const InsertionSplit* split = splits.find(offset, Bias::Left);
  return split != nullptr && split->fragment_id == fragment_id;
}
}  // namespace

// The general splice's result for one insertion, without rebuilding the tree's path: the
// fragment holding `at` is replaced in its leaf by [the new text, itself] at a fragment
// boundary, or by [its part before, the new text, its part after] inside it; at the end of the
// text the new fragment is pushed.
std::optional<Result<void>> Buffer::insert_in_place(std::uint64_t at, const BufferText& text,
                                                    std::vector<EditOperation>& operations, InPlaceJournal* journal) {
  // The cursor stays on the fragment at `at`: the replacement takes its path.
  auto cursor = fragments_.cursor<CharOffset>();
  // The right bias passes text ending at `at` and hidden fragments there, as the general splice
  // does, so both put the new text in the same place.
  cursor.seek(CharOffset{at}, Bias::Right);
  const Fragment* current = cursor.item();
  const std::uint64_t current_start = cursor.position().value;
  // The left neighbour, hidden or not. At the end of the text that is the last fragment of the
  // tree.
  const Fragment* before = current != nullptr ? cursor.prev_item() : fragments_.last();
  // Without a fragment before, the general splice reports the error.
  if (before == nullptr) return std::nullopt;
  const bool inside = current != nullptr && current_start < at;

  // Three at most: the part before, the new text and the part after. Nothing of the buffer has
  // changed until they replace the old fragment.
  std::array<Fragment, 3> pieces;
  std::size_t count = 0;
  // The insertion whose split of the fragment cut becomes two, once the fragments are in.
  std::optional<SplitMap::iterator> cut_splits;
  if (inside) {
    const auto found = insertion_splits_.find(current->insertion_id());
    if (found == insertion_splits_.end()) return std::nullopt;
    const std::uint64_t n = at - current_start;
    Fragment& front = pieces[count++] = *current;
    front.text = current->text.slice(current->start_offset(), current->start_offset() + n);
    front.id = FragmentId::between(before->id, current->id);
    // One past the fragment's start with a left bias finds its own split. For a fragment covering
    // 10..20, offset 10 would find the split ending there, and 11 finds the right one.
    if (!holds_split(found->second, current->start_offset() + 1, current->id)) return std::nullopt;
    cut_splits = found;
  }
  const Fragment& left = inside ? pieces[0] : *before;

  // The style of the general splice: the part before when cutting, else the text most recently
  // deleted right here, else the visible text before.
  std::optional<TextStyle> style = text.style();
  if (!style) {
    const Fragment* source = nullptr;
    if (inside) {
      source = &pieces[0];
    } else if (before->visible && before->text.len() > 0) {
      // What the walk below finds when visible text ends right here: that text.
      source = before;
    } else {
      // The tree still holds what follows the caret, unlike the half-built one in Splice, so the
      // walk has to stop at the fragment the caret is in front of.
      const auto is_current = [&](const Fragment* fragment) { return current != nullptr && fragment->id == current->id; };
      auto walk = fragments_.cursor<CharOffset>();
      walk.seek(CharOffset{at}, Bias::Left);
      source = walk.item();
      if (source != nullptr && is_current(source)) source = nullptr;
      if (source != nullptr) {
        if (source->visible) walk.next();
        const Fragment* deleted = nullptr;
        for (; walk.item() != nullptr && !is_current(walk.item()) && !walk.item()->visible; walk.next()) {
          const Fragment* fragment = walk.item();
          // Text hidden because its insertion was undone has no deletion to compare by and is
          // passed over.
          if (fragment->deletions.empty()) continue;
          if (deleted == nullptr || deleted->deletions.back() < fragment->deletions.back()) deleted = fragment;
        }
        if (deleted != nullptr) source = deleted;
      }
    }
    if (source != nullptr && source->text.style()) style = source->text.style()->inherited();
  }

  Lamport timestamp = lamport_clock_;
  ++timestamp.value;
  EditOperationBuilder builder(text, timestamp, version_);
  // Start and end are the same position, the end of whatever lies to the left.
  builder.set_start(left.insertion_id(), left.end_offset());
  builder.set_end(left.insertion_id(), left.end_offset());
  auto operation = std::move(builder).build();
  if (!operation) return std::nullopt;

  FragmentId id = FragmentId::between(left.id, current != nullptr ? current->id : FragmentId::max());
  std::shared_ptr<const Insertion> insertion;
  // The pointer shares ownership of the whole vector but points at one element, which saves an
  // allocation per caret. Once the reserve is used up the insertion is allocated alone.
  if (journal != nullptr && journal->insertions && journal->insertions->size() < journal->insertions->capacity()) {
    Insertion& made = journal->insertions->emplace_back(text.with_style(style), timestamp);
    insertion = std::shared_ptr<const Insertion>(journal->insertions, &made);
  } else {
    insertion = std::make_shared<const Insertion>(Insertion{text.with_style(style), timestamp});
  }
  InsertionSplits new_splits(InsertionSplit{id, insertion->text.len()});
  Fragment inserted{insertion, insertion->text, std::move(id), {}, {}, true};
  // Typing at many carets (a journal is kept) brings the summaries above the leaves fully up
  // to date once, after the last caret; until then only the counts seeks use are kept.
  const std::uint64_t grown_chars = insertion->text.len();
  const std::uint64_t grown_bytes = insertion->text.summary().bytes;
  const auto grow = [grown_chars, grown_bytes](FragmentSummary& summary) {
    summary.text.chars += grown_chars;
    summary.text.bytes += grown_bytes;
  };
  if (current == nullptr) {
    // Earlier carets kept just the counts up to date. Pushing at the end comes after bringing the
    // summaries up to date in full.
    fragments_.refresh_summaries();
    fragments_.push(std::move(inserted));
  } else {
    // Worked out before the replacement, because `current` points into the tree that is about to
    // change.
    const std::uint64_t cut_offset = current->start_offset() + 1;
    // For a fragment of 10 characters starting at 4 and a caret at 7 the halves are 3 and 7. They
    // are used only when the fragment is cut.
    const std::array<InsertionSplit, 2> halves{
        InsertionSplit{pieces[0].id, at - current_start},
        InsertionSplit{current->id, current->text.len() - (at - current_start)}};
    pieces[count++] = std::move(inserted);
    // The part after keeps the old id, which take_back relies on to find the fragment again.
    Fragment& back = pieces[count++] = *current;
    if (inside) back.text = current->text.slice(current->start_offset() + (at - current_start), current->end_offset());
    // Recorded while `current` is still there, and taken out again if the replacement is refused.
    if (journal != nullptr && inside) {
      journal->cut.push_back(*current);
      journal->fronts.push_back(pieces[0].id);
    }
    const std::span<Fragment> replacement(pieces.data(), count);
    if (journal != nullptr ? !fragments_.replace_item_deferred_at(cursor, replacement, grow)
                           : !fragments_.replace_item_moving_at(cursor, replacement)) {
      if (journal != nullptr && inside) {
        journal->cut.pop_back();
        journal->fronts.pop_back();
      }
      return std::nullopt;
    }
    // Checked above to hold the split: this cannot fail.
    if (cut_splits) {
      // The splits as they were before this cut, for take_back.
      if (journal != nullptr) journal->splits.emplace_back((*cut_splits)->first, (*cut_splits)->second);
      (*cut_splits)->second.replace(cut_offset, halves);
    }
  }
  if (journal != nullptr) journal->splits.emplace_back(timestamp, std::nullopt);
  // The clock is past every timestamp the map holds: the new one goes last.
  insertion_splits_.insert_or_assign(insertion_splits_.end(), timestamp, std::move(new_splits));
  // Clock and version change last. Where the method gives up earlier, the general splice starts
  // from an untouched state.
  lamport_clock_ = timestamp;
  // Mostly this replica's own entry is all the version holds: it then becomes the new
  // insertion's own version, shared instead of copied.
  const auto entries = version_.entries();
  if (entries.size() == 1 && entries.front().first == timestamp.replica_id && entries.front().second < timestamp.value) {
    version_ = insertion->version;
  } else {
    version_.observe(timestamp);
  }
  operations.push_back(std::move(*operation));
  return Result<void>{};
}

// ---- Remote edits ----

namespace {
std::string debug_text(const Lamport& timestamp) {
  return "Lamport { replica_id: \"" + timestamp.replica_id.str() + "\", value: " + std::to_string(timestamp.value) + " }";
}
}  // namespace

Result<FragmentId> Buffer::resolve_fragment_id(const Lamport& insertion_id, std::uint64_t offset) const {
  const auto splits = insertion_splits_.find(insertion_id);
  if (splits == insertion_splits_.end()) {
    return std::unexpected("failed to find edit id " + debug_text(insertion_id) + " in insertion splits map");
  }
  // A left bias gives the fragment ending at the offset, not the one starting there, in line with
  // how a splice names positions by a fragment's end offset. With splits of 3 and 4, offset 3
  // gives the first.
  const InsertionSplit* split = splits->second.find(offset, Bias::Left);
  if (split == nullptr) {
    return std::unexpected("failed to find edit id " + debug_text(insertion_id) + " in insertion splits tree");
  }
  return split->fragment_id;
}

// ---- Remote operations ----

std::size_t Buffer::deferred_count() const { return deferred_ ? deferred_->size() : 0; }

// The one way to a writable store. When the store is shared, a copy of its own is made first, so
// the other holder does not see the changes.
DeferredOps& Buffer::deferred() {
  if (!deferred_) {
    deferred_ = std::make_shared<DeferredOps>();
  } else if (deferred_.use_count() > 1) {
    deferred_ = std::make_shared<DeferredOps>(*deferred_);
  }
  return *deferred_;
}

// Tells whether everything the operation refers to has been applied here. An operation that is not
// ready is kept, not refused.
bool Buffer::is_ready(const Operation& operation) const {
  const auto seen = [&](const Anchor& anchor) {
    // Start and end anchors name no insertion and resolve in any buffer.
    return anchor.kind != Anchor::Kind::Middle || version_.observed(anchor.insertion_id);
  };
  if (const auto* edit = std::get_if<EditOperation>(&operation)) {
    // `versions` also covers the insertions the edit deletes from, so it cannot run before their
    // text has arrived.
    return version_.observed(edit->start_id) && version_.observed(edit->end_id) && edit->versions.observed_by(version_);
  }
  if (const auto* undo = std::get_if<UndoOperation>(&operation)) return undo->versions.observed_by(version_);
  const auto& update = std::get<UpdateSelectionsOperation>(operation);
  return std::all_of(update.selections.begin(), update.selections.end(),
                     [&](const RemoteSelection& s) { return seen(s.start) && seen(s.end); });
}

Result<void> Buffer::apply_remote(const Operation& operation) {
  if (const auto* edit = std::get_if<EditOperation>(&operation)) return apply_op(*edit, edit->lamport_timestamp.replica_id);
  if (const auto* undo = std::get_if<UndoOperation>(&operation)) {
    const Lamport& timestamp = undo->lamport_timestamp;
    // An undo delivered twice has no effect the second time.
    if (version_.observed(timestamp)) return {};
    apply_undo(timestamp.replica_id, timestamp.value, undo->operations);
    // The clock moves past what was seen, so the next local edit sorts after it: with ours at 4
    // and theirs at 9 it becomes 10.
    lamport_clock_.value = std::max(lamport_clock_.value, timestamp.value) + 1;
    version_.observe(timestamp);
    return {};
  }
  const auto& update = std::get<UpdateSelectionsOperation>(operation);
  auto& [selections, value] = remote_selections_[update.lamport_timestamp.replica_id];
  // Selections replace each other instead of adding up; an older update arriving late is ignored.
  if (update.lamport_timestamp.value >= value) {
    selections = update.selections;
    value = update.lamport_timestamp.value;
  }
  // version_ stays as it is, since selection updates are no part of the text's history.
  lamport_clock_.value = std::max(lamport_clock_.value, update.lamport_timestamp.value);
  return {};
}

// Applies what is ready, stores what is not, then tries the stored operations once more. One
// refused operation does not stop the others, and the result carries the first refusal.
std::pair<std::vector<BufferEvent>, Result<void>> Buffer::apply_ops(std::vector<Operation> operations,
                                                                    const ReplicaId& sender) {
  DeferredOps& store = deferred();
  const VersionVector version_before = version_;
  Result<void> outcome;
  const auto refuse = [&](std::string why) {
    logger()->warn("Refused a remote operation: {}", why);
    // Later refusals are logged but do not replace the first reason.
    if (outcome) outcome = std::unexpected(std::move(why));
  };
  std::vector<Operation> waiting;
  for (Operation& operation : operations) {
    const Lamport& timestamp = timestamp_of(operation);
    // A peer speaks only for itself, and its clock must leave room for ours to move past it.
    if (timestamp.replica_id != sender) {
      refuse("operation from " + sender.str() + " names another replica");
      continue;
    }
    if (timestamp.value > kMaxRemoteLamport) {
      refuse("operation timestamp is at the limit of the clock");
      continue;
    }
    const auto* update = std::get_if<UpdateSelectionsOperation>(&operation);
    const auto* undo = std::get_if<UndoOperation>(&operation);
    if ((update != nullptr && update->selections.size() > kMaxRemoteSelections) ||
        (undo != nullptr && (undo->operations.size() > kMaxRemoteSelections ||
                             undo->versions.entries().size() > kMaxVersionEntries))) {
      refuse("operation is larger than a peer may send");
      continue;
    }
    // As soon as something of this replica waits, its later operations join the queue, which keeps
    // them from overtaking the earlier ones.
    if (store.has_replica(timestamp.replica_id) || !is_ready(operation)) {
      waiting.push_back(std::move(operation));
    } else if (auto applied = apply_remote(operation); !applied) {
      logger()->warn("Failed to apply remote edits to buffer: {}", applied.error());
      waiting.push_back(std::move(operation));
    }
  }
  store.insert(std::move(waiting));
  // One retry pass in timestamp order. An operation that fails to apply waits on with those
  // not ready yet, and the others still apply: nothing a peer sent is lost on the way.
  std::vector<Operation> still_waiting;
  // take() hands the waiting operations over in timestamp order, so one applied in this pass can
  // make those after it ready within the same pass.
  for (Operation& operation : store.take()) {
    if (!is_ready(operation)) {
      still_waiting.push_back(std::move(operation));
    } else if (auto applied = apply_remote(operation); !applied) {
      still_waiting.push_back(std::move(operation));
    }
  }
  store.insert(std::move(still_waiting));
  // Bounds what one peer can make the buffer hold. Over the limit its whole queue goes, while
  // other peers' operations stay.
  if (store.count_of(sender) > kMaxDeferredPerReplica) {
    store.drop_replica(sender);
    refuse("peer " + sender.str() + " sent more operations than can wait for their predecessors");
  }
  // Once for the whole call, since remote deletions may have brought local selections together.
  merge_selections(selections_.selections);
  std::vector<BufferEvent> events;
  // Comes out even when nothing could be applied, with an empty list of changes then.
  events.emplace_back(Edited{reported_changes_since(version_before), 4});
  return {std::move(events), std::move(outcome)};
}

Result<void> Buffer::apply_op(const EditOperation& operation, const ReplicaId& sender) {
  const Lamport& timestamp = operation.lamport_timestamp;
  // A peer speaks only for itself, and its clock must leave room for ours to move past it.
  if (timestamp.replica_id != sender) return std::unexpected("edit from " + sender.str() + " names another replica");
  if (timestamp.value > kMaxRemoteLamport) {
    return std::unexpected("edit timestamp is at the limit of the clock");
  }
  if (operation.new_text.size() > kMaxRemoteTextBytes || operation.versions.entries().size() > kMaxVersionEntries) {
    return std::unexpected("edit is larger than a peer may send");
  }
  // An edit that is already in counts as success, so receiving it again does no harm to the text.
  if (version_.observed(timestamp)) return {};
  // The version takes the timestamp only after the edit is in. Otherwise a failed edit would look
  // applied and a retry would skip it.
  if (auto integrated = integrate(operation); !integrated) return integrated;
  lamport_clock_.value = std::max(lamport_clock_.value, timestamp.value) + 1;
  version_.observe(timestamp);
  return {};
}

// The general integration's result for an insertion: inside the start fragment it is cut in
// two around the new text; at its end the new text goes before the next fragment when that one
// is older (a newer one would have to stay in front: the general walk handles that).
bool Buffer::integrate_insertion_in_place(const EditOperation& operation, const FragmentId& start_id) {
  // The character offset comes along: a visible fragment is then replaced by offset, which is
  // cheaper to seek than its id.
  auto cursor = fragments_.cursor<Pair<FragmentIdDimension, CharOffset>>();
  cursor.seek(FragmentIdDimension{&start_id}, Bias::Left);
  const Fragment* start = cursor.item();
  // The seek may stop on a neighbour if the id is gone. A return of false leaves the buffer as it
  // was, and integrate takes the general walk.
  if (start == nullptr || start->id != start_id) return false;
  const std::uint64_t start_at = cursor.position().second.value;
  const std::uint64_t offset = operation.start_character_offset;
  const Lamport& timestamp = operation.lamport_timestamp;

  std::array<Fragment, 3> pieces;
  std::size_t count = 0;
  const Fragment* replaced = nullptr;
  std::uint64_t replaced_at = 0;
  // The insertion whose split of the start fragment becomes two, once the fragments are in.
  std::optional<SplitMap::iterator> cut_splits;
  std::array<InsertionSplit, 2> halves;
  std::uint64_t cut_offset = 0;
  FragmentId id;
  if (offset == start->end_offset()) {
    cursor.next();
    const Fragment* next = cursor.item();
    // Concurrent insertions at one place are ordered newest first on each replica. If the next
    // fragment is not older, the new text may have to go behind it.
    if (next != nullptr && !(timestamp > next->insertion_id())) return false;
    id = FragmentId::between(start->id, next != nullptr ? next->id : FragmentId::max());
    replaced = next;
    replaced_at = cursor.position().second.value;
  } else {
    // The position was resolved to this fragment, so its offset has to lie within it.
    if (offset < start->start_offset() || offset > start->end_offset()) return false;
    // The id in front of the cut needs the left neighbour. `start` stays usable, as it points into
    // the tree and not at the cursor.
    cursor.prev();
    const FragmentId& previous = cursor.item() != nullptr ? cursor.item()->id : FragmentId::min();
    if (offset > start->start_offset()) {
      const auto found = insertion_splits_.find(start->insertion_id());
      if (found == insertion_splits_.end()) return false;
      Fragment& front = pieces[count++] = *start;
      front.text = start->text.slice(start->start_offset(), offset);
      front.id = FragmentId::between(previous, start->id);
      // One past the start, to find this fragment's split and not the one ending there.
      cut_offset = start->start_offset() + 1;
      if (!holds_split(found->second, cut_offset, start->id)) return false;
      // A fragment covering 10..20 cut at 14 gives halves of 4 and 6.
      halves = {InsertionSplit{front.id, offset - start->start_offset()},
                InsertionSplit{start->id, start->end_offset() - offset}};
      cut_splits = found;
      id = FragmentId::between(front.id, start->id);
    } else {
      // The position is the very start of the fragment, as with offset 0 of an insertion: the text
      // goes in front, and nothing is cut.
      id = FragmentId::between(previous, start->id);
    }
    replaced = start;
    replaced_at = start_at;
  }

  auto insertion = std::make_shared<const Insertion>(Insertion{BufferText::from_string(operation.new_text), timestamp});
  InsertionSplits new_splits(InsertionSplit{id, insertion->text.len()});
  Fragment inserted{insertion, insertion->text, std::move(id), {}, {}, true};
  if (replaced == nullptr) {
    fragments_.push(std::move(inserted));
  } else {
    // Copied, because `replaced` points into the tree that the replacement changes.
    const FragmentId target = replaced->id;
    // A hidden fragment has no width and cannot be found by character offset, so it is looked up
    // by id.
    const bool by_offset = replaced->visible_len() > 0;
    pieces[count++] = std::move(inserted);
    Fragment& back = pieces[count++] = *replaced;
    if (cut_splits) back.text = replaced->text.slice(offset, replaced->end_offset());
    const std::span<Fragment> replacement(pieces.data(), count);
    if (by_offset ? !fragments_.replace_item_moving<CharOffset>(CharOffset{replaced_at + 1}, replacement)
                  : !fragments_.replace_item_moving<FragmentIdDimension>(FragmentIdDimension{&target}, replacement)) {
      return false;
    }
  }
  // Checked above to hold the split: this cannot fail.
  if (cut_splits) (*cut_splits)->second.replace(cut_offset, halves);
  // A peer's newest edit mostly sorts after every insertion known: then it goes last at once.
  if (insertion_splits_.empty() || std::prev(insertion_splits_.end())->first < timestamp) {
    insertion_splits_.insert_or_assign(insertion_splits_.end(), timestamp, std::move(new_splits));
  } else {
    insertion_splits_.insert_or_assign(timestamp, std::move(new_splits));
  }
  return true;
}

// Brings one remote edit into the tree. Its positions name insertions, so they hold whatever was
// edited here meanwhile. Plain insertions try the quick way first; the general walk builds a new
// tree and stores it at the end, so an error leaves the old one.
Result<void> Buffer::integrate(const EditOperation& operation) {
  const Lamport& timestamp = operation.lamport_timestamp;
  auto start_id = resolve_fragment_id(operation.start_id, operation.start_character_offset);
  if (!start_id) return std::unexpected(std::move(start_id.error()));
  // An insertion names one position twice: it resolves once.
  const bool one_position =
      operation.end_id == operation.start_id && operation.end_character_offset == operation.start_character_offset;
  auto end_id = one_position ? start_id : resolve_fragment_id(operation.end_id, operation.end_character_offset);
  if (!end_id) return std::unexpected(std::move(end_id.error()));

  if (!operation.new_text.empty() && operation.start_id == operation.end_id &&
      operation.start_character_offset == operation.end_character_offset &&
      integrate_insertion_in_place(operation, *start_id)) {
    return {};
  }

  std::optional<BufferText> new_text;
  if (!operation.new_text.empty()) new_text = BufferText::from_string(operation.new_text);
  std::map<Lamport, SplitTree> changed_splits;
  const FragmentTree old_tree = fragments_;
  auto cursor = old_tree.cursor<FragmentIdDimension>();
  // Everything before the start fragment goes over unchanged, in whole subtrees where possible.
  FragmentTree new_tree = cursor.slice(FragmentIdDimension{&*start_id}, Bias::Left);

  const auto insert = [&](const FragmentId& right) {
    FragmentId id = FragmentId::between(new_tree.last() ? new_tree.last()->id : FragmentId::min(), right);
    auto insertion = std::make_shared<const Insertion>(Insertion{*new_text, timestamp});
    SplitTree splits;
    splits.push(InsertionSplit{id, insertion->text.len()});
    changed_splits.insert_or_assign(timestamp, std::move(splits));
    Fragment fragment{insertion, insertion->text, {}, {}, {}, true};
    fragment.id.digits.assign(id.digits.begin(), id.digits.end());
    new_tree.push(std::move(fragment));
    // An empty new_text means the text is placed; the loop and the line after it test this.
    new_text.reset();
  };
  const auto mark_deleted = [&](Fragment& fragment) {
    fragment.deletions.push_back(timestamp);
    std::sort(fragment.deletions.begin(), fragment.deletions.end());
    // The undo map has the last word on visibility, since it covers all deletions of the fragment.
    fragment.visible = fragment.is_visible(undo_map_);
  };
  const auto splits_of = [&](const Lamport& id) -> std::optional<SplitTree> {
    // Splits already changed in this call win over the buffer's, or an earlier cut of the same
    // insertion would be lost.
    if (auto it = changed_splits.find(id); it != changed_splits.end()) return it->second;
    if (auto it = insertion_splits_.find(id); it != insertion_splits_.end()) return it->second.tree();
    return std::nullopt;
  };

  // The edit starts at this fragment's end, so the fragment stays whole and in front. The new text
  // waits for a place among the fragments after it.
  if (const Fragment* first = cursor.item();
      first != nullptr && first->id == *start_id && operation.start_character_offset == first->end_offset()) {
    new_tree.push(*first);
    cursor.next();
  }
  for (; const Fragment* item = cursor.item(); cursor.next()) {
    // Past the end fragment there is nothing to delete, but the walk continues until the new text
    // has found its place.
    if (!new_text && item->id > *end_id) break;
    Fragment fragment = *item;
    if (fragment.id == *start_id || fragment.id == *end_id) {
      const std::uint64_t from = fragment.id == *start_id ? operation.start_character_offset : fragment.start_offset();
      const std::uint64_t to = fragment.id == *end_id ? operation.end_character_offset : fragment.end_offset();
      // For a fragment covering 10..20 with the start at 13 and the end in a later fragment, from
      // is 13 and to is 20: 10..13 stays, 13..20 is within, and nothing follows.
      const std::uint64_t split_from = std::clamp(from, fragment.start_offset(), fragment.end_offset());
      const std::uint64_t split_to = std::clamp(to, split_from, fragment.end_offset());
      // Pieces in order: before, within, after; empty ones are left out.
      struct Piece {
        Fragment fragment;
        bool within;
      };
      std::vector<Piece> pieces;
      const auto add = [&](std::uint64_t piece_start, std::uint64_t piece_end, bool within) {
        if (piece_start >= piece_end) return;
        Fragment piece = fragment;
        piece.text = fragment.text.slice(piece_start, piece_end);
        pieces.push_back({std::move(piece), within});
      };
      add(fragment.start_offset(), split_from, false);
      add(split_from, split_to, true);
      add(split_to, fragment.end_offset(), false);
      // The empty fragment at the front yields no piece and is carried over as it is.
      if (pieces.empty()) pieces.push_back({fragment, false});
      if (pieces.size() > 1) {
        // The last piece keeps the fragment's id; earlier ones get ids in front of it.
        const FragmentId previous = new_tree.last() ? new_tree.last()->id : FragmentId::min();
        // From back to front, as each id must lie before that of the piece after it. With pieces
        // A, B and C, C keeps the id, B goes in front of C, and A in front of B.
        for (std::size_t k = pieces.size() - 1; k-- > 0;) {
          pieces[k].fragment.id = FragmentId::between(previous, pieces[k + 1].fragment.id);
        }
        const std::optional<SplitTree> old_splits = splits_of(fragment.insertion_id());
        if (!old_splits) return std::unexpected("Current fragment does not exist in insertion_splits");
        auto split_cursor = old_splits->cursor<SplitExtent>();
        SplitTree splits = split_cursor.slice(SplitExtent{fragment.start_offset()}, Bias::Right);
        for (const Piece& piece : pieces) splits.push(InsertionSplit{piece.fragment.id, piece.fragment.text.len()});
        // The slice took the splits before the fragment; this steps over its old split, which the
        // pieces replace.
        split_cursor.next();
        splits.push_tree(split_cursor.suffix());
        changed_splits.insert_or_assign(fragment.insertion_id(), std::move(splits));
      }
      std::size_t k = 0;
      // What lies before the start goes first, so the new text comes between it and the part being
      // deleted.
      if (split_from > fragment.start_offset()) new_tree.push(pieces[k++].fragment);
      // With nothing after the cut, the text waits for the fragments that follow.
      if (new_text && k < pieces.size()) insert(pieces[k].fragment.id);
      for (; k < pieces.size(); ++k) {
        // Only text the author had seen is deleted. What someone else inserted within the range
        // meanwhile survives.
        if (pieces[k].within && operation.versions.observed(pieces[k].fragment.insertion_id())) {
          mark_deleted(pieces[k].fragment);
        }
        new_tree.push(std::move(pieces[k].fragment));
      }
      continue;
    }
    // Newer insertions at this place stay in front of the text. With concurrent edits 7 and 5, a
    // replica receiving 5 second passes 7 by, and one receiving 7 second puts it before 5: both
    // end with 7, 5.
    if (new_text && timestamp > fragment.insertion_id()) insert(fragment.id);
    // Fragments between the two end pieces are deleted whole, under the same condition that the
    // author had seen them.
    if (fragment.id < *end_id && operation.versions.observed(fragment.insertion_id())) mark_deleted(fragment);
    new_tree.push(std::move(fragment));
  }
  // No older fragment followed, so the text goes to the end.
  if (new_text) insert(FragmentId::max());
  // After a break the cursor still stands on the item that ended the loop, so the suffix starts
  // with it.
  new_tree.push_tree(cursor.suffix());
  fragments_ = std::move(new_tree);
  for (auto& [id, splits] : changed_splits) insertion_splits_[id] = std::move(splits);
  return {};
}

// Styles stay local: no operation is made, and neither clock nor version moves. Ranges must be
// sorted and may touch but not overlap; empty ones are skipped.
Result<void> Buffer::update_text_styles(std::span<const CharRange> ranges, const TextStylePatch& patch) {
  std::vector<CharRange> active;
  for (const CharRange& range : ranges) {
    if (range.start < range.end) active.push_back(range);
  }
  for (std::size_t i = 0; i < active.size(); ++i) {
    if (i > 0 && active[i].start < active[i - 1].end) return std::unexpected("ranges must be sorted and disjoint");
  }
  if (active.empty()) return {};
  // Restyling the same text again and again would otherwise leave it cut at every bound used.
  return restyle_and_join(active, &patch, active.front().start, active.back().end);
}

// Joins fragments that earlier cuts left apart, without restyling. The patch is read only inside a
// range, and there are none here, so it may be null.
Result<void> Buffer::merge_fragment_cuts(std::uint64_t start, std::uint64_t end) {
  return restyle_and_join({}, nullptr, start, end);
}

namespace {

// A fragment the restyle walk passed, where it was in the old tree.
struct Walked {
  // Points into restyle_and_join's copy of the old tree and is valid as long as that copy lives.
  const Fragment* fragment;
  const FragmentSummary* summary;
};

// A fragment after the restyle: characters [start, end) of one insertion, taken from the
// walked fragments [first, last] (a part of one, one whole, or several joined).
struct Piece {
  // Indexes into the walked list. `start` and `end` below are offsets in the insertion, not in the
  // buffer's text.
  std::size_t first = 0;
  std::size_t last = 0;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::optional<TextStyle> style;
};

}  // namespace

// One walk from the first range's start to its last one's end (and the fragments touching
// them) lists the fragments as they will be: cut at range bounds inside them, restyled, and
// neighbours of one insertion joined where nothing tells them apart any more. When that leaves
// every fragment whole, the styles change in place; otherwise the walked stretch is built again
// once, each piece's summary taken from the fragment it comes from, and each insertion cut or
// joined gets its splits for the stretch replaced once.
Result<void> Buffer::restyle_and_join(std::span<const CharRange> ranges, const TextStylePatch* patch,
                                      std::uint64_t start, std::uint64_t end) {
  const FragmentTree old_tree = fragments_;
  auto cursor = old_tree.cursor<CharOffset>();
  // With a left bias the slice leaves out a fragment ending exactly at `start`, so the first
  // restyled piece can still join with it.
  FragmentTree prefix = cursor.slice(CharOffset{start}, Bias::Left);
  std::vector<Walked> walked;
  std::vector<Piece> pieces;
  walked.reserve(2 * ranges.size() + 16);
  pieces.reserve(3 * ranges.size() + 16);
  // The empty fragment every buffer starts with stays apart: typing at the start needs it.
  const auto add = [&](const Fragment& fragment, std::uint64_t from, std::uint64_t to, std::optional<TextStyle> style) {
    const std::size_t index = walked.size() - 1;
    if (!pieces.empty() && from < to) {
      Piece& previous = pieces.back();
      const Fragment& left = *walked[previous.last].fragment;
      // Two pieces of one fragment join when their styles came out equal, for instance when the
      // patch changed nothing. Pieces of different fragments must also agree in insertion,
      // visibility, deletions and undo steps, or the joined fragment would lose a difference.
      const bool same = &left == &fragment;
      if (previous.start < previous.end && previous.end == from && previous.style == style &&
          (same || (left.insertion == fragment.insertion && left.visible == fragment.visible &&
                    left.deletions == fragment.deletions && left.max_undos == fragment.max_undos))) {
        previous.end = to;
        previous.last = index;
        return;
      }
    }
    pieces.push_back(Piece{index, index, from, to, std::move(style)});
  };
  const auto joins_previous = [&](const Fragment& fragment) {
    if (pieces.empty() || fragment.text.is_empty()) return false;
    const Piece& previous = pieces.back();
    const Fragment& left = *walked[previous.last].fragment;
    return previous.start < previous.end && previous.end == fragment.start_offset() &&
           previous.style == fragment.text.style() && left.insertion == fragment.insertion &&
           left.visible == fragment.visible && left.deletions == fragment.deletions && left.max_undos == fragment.max_undos;
  };
  std::size_t r = 0;
  for (; const Fragment* fragment = cursor.item(); cursor.next()) {
    const std::uint64_t at = cursor.position().value;
    // Past the end only what joins the last piece is taken, so a cut exactly at `end` closes.
    if (at > end && !joins_previous(*fragment)) break;
    walked.push_back(Walked{fragment, cursor.item_summary()});
    const std::uint64_t n = fragment->visible_len();
    if (n == 0) {
      // Hidden text inside a range takes the patch too, for when an undo brings it back.
      while (r < ranges.size() && ranges[r].end <= at) ++r;
      // Hidden text counts as inside only strictly between a range's ends; at an edge it keeps its
      // style.
      const bool inside = r < ranges.size() && ranges[r].start < at;
      add(*fragment, fragment->start_offset(), fragment->end_offset(),
          inside ? std::optional<TextStyle>(patch->apply(fragment->text.style())) : fragment->text.style());
      continue;
    }
    for (std::uint64_t from = at; from < at + n;) {
      while (r < ranges.size() && ranges[r].end <= from) ++r;
      const bool inside = r < ranges.size() && ranges[r].start <= from;
      // The piece runs to the next range bound or the fragment's end. A fragment at 4..14 with the
      // range 6..9 is cut into 4..6, 6..9 and 9..14.
      const std::uint64_t to =
          std::min(at + n, r == ranges.size() ? at + n : inside ? ranges[r].end : ranges[r].start);
      add(*fragment, fragment->start_offset() + (from - at), fragment->start_offset() + (to - at),
          inside ? std::optional<TextStyle>(patch->apply(fragment->text.style())) : fragment->text.style());
      from = to;
    }
  }
  const auto is_whole = [&](const Piece& piece) {
    const Fragment& fragment = *walked[piece.first].fragment;
    return piece.first == piece.last && piece.start == fragment.start_offset() && piece.end == fragment.end_offset();
  };
  // Nothing was cut or joined, so ids and splits stay valid and the tree keeps its shape.
  if (std::all_of(pieces.begin(), pieces.end(), is_whole)) {
    // A style is no part of a fragment's summary: nothing above the fragments changes.
    for (const Piece& piece : pieces) {
      const Fragment& fragment = *walked[piece.first].fragment;
      if (piece.style == fragment.text.style()) continue;
      // A copy, so the key does not depend on the fragment being updated.
      const FragmentId id = fragment.id;
      fragments_.update_item_keeping_summary<FragmentIdDimension>(FragmentIdDimension{&id}, [&](Fragment& changed) {
        changed.text = changed.text.with_style(piece.style);
      });
    }
    return {};
  }

  // The pieces as fragments. A piece holding the end of a walked fragment takes its id; a piece
  // cut off the front of one gets a new id in front of it.
  std::vector<Fragment> items;
  std::vector<FragmentSummary> summaries;
  items.reserve(pieces.size());
  summaries.reserve(pieces.size());
  std::map<Lamport, std::vector<std::size_t>> changed;
  for (const Piece& piece : pieces) {
    const bool whole = is_whole(piece);
    const Fragment& source = *walked[piece.last].fragment;
    // Makes an empty list for the insertion. Its pieces are filled in below, once all items exist.
    if (!whole) changed[source.insertion_id()];
    Fragment fragment{source.insertion,
                      !whole                              ? source.text.slice(piece.start, piece.end).with_style(piece.style)
                      : piece.style != source.text.style() ? source.text.with_style(piece.style)
                                                           : source.text,
                      source.id,
                      source.max_undos,
                      source.deletions,
                      source.visible};
    // A piece that stops short of its source's end is a front part. Of three parts of one fragment
    // the first two get new ids and the last keeps the old one, so ids stay in order.
    if (piece.end != source.end_offset()) {
      const FragmentId& previous = !items.empty() ? items.back().id : prefix.last() != nullptr ? prefix.last()->id : FragmentId::min();
      fragment.id = FragmentId::between(previous, source.id);
    }
    // Joined fragments have the same insertion, deletions and undo steps, so the version of one
    // holds for the piece. Only id and text differ.
    FragmentSummary summary = *walked[piece.last].summary;
    summary.max_fragment_id = fragment.id;
    summary.text = fragment.visible ? fragment.text.summary() : TextSummary{};
    items.push_back(std::move(fragment));
    summaries.push_back(std::move(summary));
  }
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Whole fragments of a changed insertion are listed too, because its splits over the whole
    // stretch are replaced. The empty fragment at the front is left out; its split lies before the
    // stretch.
    if (auto it = changed.find(items[i].insertion_id()); it != changed.end() && !items[i].text.is_empty()) {
      it->second.push_back(i);
    }
  }

  // Each insertion cut or joined: its splits over the stretch give way to the pieces'.
  std::vector<std::pair<Lamport, SplitTree>> splits;
  for (const auto& [insertion_id, indices] : changed) {
    const auto original = insertion_splits_.find(insertion_id);
    if (original == insertion_splits_.end()) return std::unexpected("Current fragment does not exist in insertion_splits");
    const SplitTree original_tree = original->second.tree();
    auto split_cursor = original_tree.cursor<SplitExtent>();
    // Takes the splits before the first piece; the seek below passes those the pieces cover, and
    // the suffix brings the rest.
    SplitTree rebuilt = split_cursor.slice(SplitExtent{items[indices.front()].start_offset()}, Bias::Right);
    std::vector<InsertionSplit> replaced;
    replaced.reserve(indices.size());
    for (std::size_t i : indices) replaced.push_back(InsertionSplit{items[i].id, items[i].text.len()});
    rebuilt.extend(replaced);
    split_cursor.seek_forward(SplitExtent{items[indices.back()].end_offset()}, Bias::Right);
    rebuilt.push_tree(split_cursor.suffix());
    // Cutting and joining must not change an insertion's length. Splits of 5, 5 and 10 with the
    // first two joined become 10 and 10, again 20. This runs before the buffer is touched.
    if (rebuilt.summary().value != original->second.summary().value) {
      return std::unexpected("restyled pieces do not match their insertion's splits");
    }
    splits.emplace_back(insertion_id, std::move(rebuilt));
  }
  prefix.extend_summarized(items, summaries);
  prefix.push_tree(cursor.suffix());
  // The first write to the buffer on this path, after the last check that can fail.
  fragments_ = std::move(prefix);
  for (auto& [insertion_id, rebuilt] : splits) insertion_splits_[insertion_id] = std::move(rebuilt);
  return {};
}

std::string Buffer::text() const {
  std::string out;
  out.reserve(text_summary().bytes);
  // Deleted text stays in the tree: subtrees with no visible character are passed over whole.
  const auto walk = [&](const auto& self, const sum_tree::Node<Fragment>& node) -> void {
    for (std::size_t i = 0; i < node.count; ++i) {
      if (node.summaries[i].text.chars == 0) continue;
      if (!node.is_leaf()) {
        self(self, node.child(i));
      } else if (const Fragment& fragment = node.item(i); fragment.visible) {
        out += fragment.text.bytes();
      }
    }
  };
  walk(walk, fragments_.root());
  return out;
}

std::string Buffer::text_at(const VersionVector& version) const {
  std::string out;
  // Subtrees with nothing newer than the version read as they are now.
  const auto walk = [&](const auto& self, const sum_tree::Node<Fragment>& node) -> void {
    for (std::size_t i = 0; i < node.count; ++i) {
      const bool unchanged = node.summaries[i].max_version.observed_by(version);
      // Only unchanged subtrees may be skipped for having no visible text: in a changed one, text
      // hidden now may have been visible then.
      if (unchanged && node.summaries[i].text.chars == 0) continue;
      if (!node.is_leaf()) {
        // An unchanged leaf item uses its stored flag; a changed one is worked out from its
        // history by was_visible.
        self(self, node.child(i));
      } else if (const Fragment& fragment = node.item(i); unchanged ? fragment.visible : was_visible(fragment, version)) {
        out += fragment.text.bytes();
      }
    }
  };
  walk(walk, fragments_.root());
  return out;
}

// ---- Reading ----

Chars::Chars(const Buffer& buffer, std::uint64_t offset)
    : cursor_(buffer.fragments_), undo_map_(&buffer.undo_map_), style_(&default_text_style()) {
  // With a right bias the cursor lands on the fragment holding the character at `offset`, past
  // hidden text there. At the end of the text there is none, and the slice stays empty.
  cursor_.seek(CharOffset{offset}, Bias::Right);
  if (const Fragment* fragment = cursor_.item()) {
    position_in_fragment_ = std::min(offset - cursor_.position().value, fragment->text.len());
    if (fragment->text.style()) style_ = &*fragment->text.style();
  }
  load_slice();
}

// The rest of the current fragment in the current direction.
void Chars::load_slice() {
  const Fragment* fragment = cursor_.item();
  if (fragment == nullptr) {
    slice_ = {};
    return;
  }
  const std::uint64_t at = fragment->start_offset() + position_in_fragment_;
  // The position lies between two characters: forwards the slice is what follows it, backwards
  // what precedes it.
  slice_ = reversed_ ? fragment->text.bytes_between(fragment->start_offset(), at)
                     : fragment->text.bytes_between(at, fragment->end_offset());
}

// The position itself does not move. In "abc" at 1 the next character is b, and after reversing it
// is a.
void Chars::reverse() {
  reversed_ = !reversed_;
  load_slice();
}

// Moves to the next visible fragment with text in the current direction; an empty visible
// fragment is passed over like an invisible one, so it cannot end the iteration early.
bool Chars::enter_next_fragment() {
  for (;;) {
    if (reversed_) {
      cursor_.prev();
    } else {
      cursor_.next();
    }
    const Fragment* fragment = cursor_.item();
    if (fragment == nullptr) return false;
    // The stored flag follows the undo map: every undo and deletion recomputes it.
    if (!fragment->visible || fragment->text.is_empty()) continue;
    style_ = fragment->text.style() ? &*fragment->text.style() : &default_text_style();
    // Enters at the near end: the front going forwards, the back going backwards. The whole
    // fragment is then the slice.
    position_in_fragment_ = reversed_ ? fragment->text.len() : 0;
    slice_ = fragment->text.bytes();
    return true;
  }
}

// Needs a slice that is not empty. The position counts characters while the slice shrinks by
// bytes, so both change together here.
char32_t Chars::take() {
  if (reversed_) {
    --position_in_fragment_;
    return pop_back_char(slice_);
  }
  ++position_in_fragment_;
  // A byte below 0x80 is a whole character in UTF-8 and needs no decoding.
  if (const auto byte = static_cast<unsigned char>(slice_.front()); byte < 0x80) {
    slice_.remove_prefix(1);
    return byte;
  }
  return pop_front_char(slice_);
}

std::optional<Chars::Item> Chars::next() {
  if (slice_.empty() && !enter_next_fragment()) return std::nullopt;
  const char32_t c = take();
  return Item{style_, c};
}

// Returns how many steps were left undone: asking for 5 with 3 characters left gives 2, and 0
// means all were taken.
std::uint64_t Chars::advance_by(std::uint64_t n) {
  for (; n > 0; --n) {
    if (!next()) return n;
  }
  return 0;
}

// Counts from 0: nth(0) is the next character. The characters skipped are used up even when the
// text ends first.
std::optional<Chars::Item> Chars::nth(std::uint64_t n) {
  if (advance_by(n) != 0) return std::nullopt;
  return next();
}

// The first character read is the one just before `offset`.
Chars Buffer::reversed_chars_at(std::uint64_t offset) const {
  Chars chars(*this, offset);
  chars.reverse();
  return chars;
}

Result<Chars> Buffer::chars_at_anchor(const Anchor& anchor) const {
  auto offset = offset_for_anchor(anchor);
  if (!offset) return std::unexpected(std::move(offset.error()));
  return chars_at(*offset);
}

Result<Chars> Buffer::chars_at_point(Point point) const {
  auto offset = offset_for_point(point);
  if (!offset) return std::unexpected(std::move(offset.error()));
  return chars_at(*offset);
}

StyledRuns::StyledRuns(const Buffer& buffer) : cursor_(buffer.fragments_), undo_map_(&buffer.undo_map_) {
  cursor_.next();
}

// Joins neighbouring visible fragments of equal style into one run, so cuts between fragments do
// not show. Positions are bytes of the visible text.
std::optional<StyledRun> StyledRuns::next() {
  std::optional<StyledRun> run;
  for (; const Fragment* fragment = cursor_.item(); cursor_.next()) {
    if (!fragment->visible || fragment->text.is_empty()) continue;
    const TextStyle& style = fragment->text.style() ? *fragment->text.style() : default_text_style();
    const std::string_view bytes = fragment->text.bytes();
    if (!run) {
      run = StyledRun{std::string(bytes), byte_position_, 0, style};
    } else if (run->style == style) {
      run->text += bytes;
    } else {
      // The cursor stays on the fragment with the other style, and the next call starts its run
      // there.
      break;
    }
    byte_position_ += bytes.size();
  }
  if (run) run->end = byte_position_;
  return run;
}

std::vector<StyledRun> StyledRuns::collect() {
  std::vector<StyledRun> runs;
  while (auto run = next()) runs.push_back(std::move(*run));
  return runs;
}

Result<Anchor> Buffer::anchor_at(std::uint64_t offset, Bias bias) const {
  if (offset > len()) return std::unexpected("offset is out of range");
  // At the outer edges the anchors are not tied to a character: an end anchor stays at the end
  // when text is appended, and a start anchor at the front when text is put before.
  if (bias == Bias::Right && offset == len()) return Anchor::end();
  if (bias == Bias::Left && offset == 0) return Anchor::start();
  auto cursor = fragments_.cursor<CharOffset>();
  cursor.seek(CharOffset{offset}, bias);
  const Fragment* fragment = cursor.item();
  if (fragment == nullptr) return std::unexpected("offset is out of range");
  // From an offset in the text to one in the insertion: with a fragment at 4 holding characters
  // 10..20, offset 7 becomes 7 - 4 + 10 = 13.
  return Anchor::middle(fragment->insertion_id(), offset - cursor.position().value + fragment->start_offset(), bias);
}

// Goes through the current offset, so the new anchor may hold on to a different insertion than the
// old one.
Result<Anchor> Buffer::rebias_anchor(const Anchor& anchor, Bias bias) const {
  auto offset = offset_for_anchor(anchor);
  if (!offset) return std::unexpected(std::move(offset.error()));
  return anchor_at(*offset, bias);
}

// Where a cut lies exactly at the anchor, its bias picks the piece before or after. The pointer
// looks into insertion_splits_ and is void once those splits change.
Result<const InsertionSplit*> Buffer::split_for_anchor(const Anchor& anchor) const {
  const auto splits = insertion_splits_.find(anchor.insertion_id);
  if (splits == insertion_splits_.end()) return std::unexpected("split does not exist for insertion id");
  const InsertionSplit* split = splits->second.find(anchor.offset, anchor.bias);
  if (split == nullptr) return std::unexpected("split offset is out of range");
  return split;
}

Result<TextSummary> Buffer::summary_for_anchor(const Anchor& anchor) const {
  switch (anchor.kind) {
    case Anchor::Kind::Start:
      return TextSummary{};
    case Anchor::Kind::End:
      return text_summary();
    case Anchor::Kind::Middle:
      break;
  }
  const auto found = split_for_anchor(anchor);
  if (!found) return std::unexpected(found.error());
  const InsertionSplit* split = *found;
  // Seeks by fragment id while adding up the text before it. This leads from the insertion's
  // order, in which splits are kept, to the order of the text.
  auto cursor = fragments_.cursor<Pair<FragmentIdDimension, TextSummary>>();
  cursor.seek(FragmentIdDimension{&split->fragment_id}, Bias::Left);
  const Fragment* fragment = cursor.item();
  if (fragment == nullptr || fragment->id != split->fragment_id) return std::unexpected("fragment id does not exist");
  TextSummary summary = cursor.position().second;
  // In hidden text the anchor falls where that text would be, with nothing added.
  if (fragment->visible) {
    const std::uint64_t inside = anchor.offset - std::min(anchor.offset, fragment->start_offset());
    summary += fragment->text.slice(fragment->start_offset(), fragment->start_offset() + inside).summary();
  }
  return summary;
}

Result<std::uint64_t> Buffer::offset_for_anchor(const Anchor& anchor) const {
  switch (anchor.kind) {
    case Anchor::Kind::Start:
      return 0;
    case Anchor::Kind::End:
      return len();
    case Anchor::Kind::Middle:
      break;
  }
  // As summary_for_anchor, counting characters only: the common case stays cheap.
  const auto found = split_for_anchor(anchor);
  if (!found) return std::unexpected(found.error());
  const InsertionSplit* split = *found;
  auto cursor = fragments_.cursor<Pair<FragmentIdDimension, CharOffset>>();
  cursor.seek(FragmentIdDimension{&split->fragment_id}, Bias::Left);
  const Fragment* fragment = cursor.item();
  if (fragment == nullptr || fragment->id != split->fragment_id) return std::unexpected("fragment id does not exist");
  std::uint64_t offset = cursor.position().second.value;
  // For anchor offset 13 in a visible fragment at 4 that holds characters 10..20 the result is 4 +
  // 3 = 7. Both limits keep the distance within the fragment.
  if (fragment->visible) offset += std::min(anchor.offset - std::min(anchor.offset, fragment->start_offset()), fragment->text.len());
  return offset;
}

Result<std::uint64_t> Buffer::offset_for_byte_offset(std::uint64_t byte) const {
  auto cursor = fragments_.cursor<Pair<ByteOffset, CharOffset>>();
  cursor.seek(ByteOffset{byte}, Bias::Left);
  const Fragment* fragment = cursor.item();
  if (fragment == nullptr) {
    // The end of the text is a valid position even when no fragment is found for it.
    if (byte == text_summary().bytes) return len();
    return std::unexpected("byte index is out of range");
  }
  return cursor.position().second.value + fragment->text.char_offset_for_byte(byte - cursor.position().first.value);
}

Result<Point> Buffer::point_for_byte_offset(std::uint64_t byte) const {
  auto offset = offset_for_byte_offset(byte);
  if (!offset) return std::unexpected(std::move(offset.error()));
  return point_for_offset(*offset);
}

// ---- Points, rows and selection texts ----

Result<Anchor> Buffer::anchor_at_point(Point point, Bias bias) const {
  auto offset = offset_for_point(point);
  if (!offset) return std::unexpected(std::move(offset.error()));
  return anchor_at(*offset, bias);
}

Result<std::strong_ordering> Buffer::compare_anchors(const Anchor& a, const Anchor& b) const {
  auto left = offset_for_anchor(a);
  if (!left) return std::unexpected(std::move(left.error()));
  auto right = offset_for_anchor(b);
  if (!right) return std::unexpected(std::move(right.error()));
  // Compares places in the text: different anchors with the same offset are equal, such as the two
  // sides of one gap.
  return *left <=> *right;
}

Result<Point> Buffer::point_for_anchor(const Anchor& anchor) const {
  auto summary = summary_for_anchor(anchor);
  if (!summary) return std::unexpected(std::move(summary.error()));
  return summary->lines;
}

Result<Point> Buffer::point_for_offset(std::uint64_t offset) const {
  if (offset > len()) return std::unexpected("offset is out of range");
  auto cursor = fragments_.cursor<Pair<CharOffset, Point>>();
  cursor.seek(CharOffset{offset}, Bias::Left);
  const Fragment* fragment = cursor.item();
  // No fragment was found, and the offset was checked above, so this is the end of the text.
  if (fragment == nullptr) return max_point();
  return cursor.position().second + fragment->text.point_for_offset(offset - cursor.position().first.value);
}

// The offset of a point whose row exists and whose column lies within the row.
std::uint64_t Buffer::offset_within_text(Point point) const {
  auto cursor = fragments_.cursor<Pair<Point, CharOffset>>();
  cursor.seek(point, Bias::Left);
  const Fragment* fragment = cursor.item();
  if (fragment == nullptr) return len();
  const Point base = cursor.position().first;
  // The fragment may start in the middle of a row. With its start at (2,5), the point (2,8) is
  // (0,3) inside it, but (4,1) is (2,1), since later rows count from their own beginning.
  const Point inside = point.row == base.row ? Point{0, point.column - base.column}
                                             : Point{point.row - base.row, point.column};
  // A hidden fragment has visible length 0, so the result is then the place where it lies.
  return cursor.position().second.value + std::min(fragment->text.offset_for_point(inside), fragment->visible_len());
}

Result<std::uint32_t> Buffer::line_len(std::uint32_t row) const {
  const Point max = max_point();
  if (row > max.row) return std::unexpected("invalid row: " + std::to_string(row));
  const std::uint64_t start = offset_within_text(Point{row, 0});
  // The line break is not counted: in "ab\ncd" row 0 runs from 0 to 3 - 1 = 2. The last row has no
  // break and ends with the text.
  const std::uint64_t end = row < max.row ? offset_within_text(Point{row + 1, 0}) - 1 : len();
  return static_cast<std::uint32_t>(end - start);
}

Result<std::uint64_t> Buffer::offset_for_point(Point point) const {
  auto row_len = line_len(point.row);
  if (!row_len) return std::unexpected("point is out of range");
  // A column equal to the row's length is allowed and means the end of the line.
  if (point.column > *row_len) return std::unexpected("point is out of range");
  return offset_within_text(Point{point.row, 0}) + point.column;
}

TextSummary Buffer::text_summary_for_range(std::uint64_t start, std::uint64_t end) const {
  TextSummary summary;
  end = std::min(end, len());
  if (end <= start) return summary;
  // The part of the fragment holding `start`, the whole fragments up to `end` by their stored
  // summaries (whole subtrees at once), then the part of the fragment holding `end`.
  auto cursor = fragments_.cursor<CharOffset>();
  // Right-biased, so the text counted begins with the fragment holding the character at `start`,
  // not with one that ends there.
  cursor.seek(CharOffset{start}, Bias::Right);
  // Characters [from, to) of a visible fragment.
  const auto part = [&](const Fragment& fragment, std::uint64_t from, std::uint64_t to) {
    summary += fragment.text.slice(fragment.start_offset() + from, fragment.start_offset() + to).summary();
  };
  if (const Fragment* fragment = cursor.item()) {
    const std::uint64_t at = cursor.position().value;
    if (at < start) {
      // For 6..9 in a fragment at 4 of length 10 this takes its characters 2 to 5. When the range
      // ends inside this fragment, the rest below is skipped.
      part(*fragment, start - at, std::min(end, at + fragment->visible_len()) - at);
      cursor.next();
    }
  }
  if (cursor.position().value < end) {
    // Also moves the cursor on to the fragment holding `end`, which the next line reads.
    summary += cursor.summary<TextSummary>(CharOffset{end}, Bias::Right);
    if (const Fragment* fragment = cursor.item(); fragment != nullptr && cursor.position().value < end) {
      part(*fragment, 0, end - cursor.position().value);
    }
  }
  return summary;
}

std::string Buffer::text_in_range(std::uint64_t start, std::uint64_t end) const {
  std::string text;
  if (end <= start) return text;
  Chars chars = chars_at(start);
  for (std::uint64_t i = start; i < end; ++i) {
    auto c = chars.next_char();
    // A range reaching past the end gives the text up to the end, without an error.
    if (!c) break;
    kivo::text::append_utf8(text, *c);
  }
  return text;
}

Result<std::string> Buffer::line_text(std::uint32_t row) const {
  auto row_len = line_len(row);
  if (!row_len) return std::unexpected(std::move(row_len.error()));
  const std::uint64_t start = offset_within_text(Point{row, 0});
  return text_in_range(start, start + *row_len);
}

std::vector<CharRange> Buffer::selection_ranges() const {
  // Valid as long as the version has not moved since the selections were set.
  if (selection_ranges_ && selection_ranges_->version == version_) return selection_ranges_->ranges;
  std::vector<CharRange> ranges;
  ranges.reserve(selections().size());
  for (const Selection& selection : selections()) {
    auto start = offset_for_anchor(selection.start);
    auto end = selection.end == selection.start ? start : offset_for_anchor(selection.end);
    if (!start || !end) kivo::fatal("Selection anchors should resolve to offsets");
    // After text was typed at a caret its start can resolve behind its end; max makes that an
    // empty range.
    ranges.push_back(CharRange{*start, std::max(*start, *end)});
  }
  return ranges;
}

// Unlike selection_ranges this keeps the direction: the head may lie before the tail.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Buffer::selection_head_tail_offsets() const {
  std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets;
  offsets.reserve(selections().size());
  for (const Selection& selection : selections()) {
    auto head = offset_for_anchor(selection.head());
    if (!head) kivo::fatal("Should be able to convert selection head to offset.");
    auto tail = offset_for_anchor(selection.tail());
    if (!tail) kivo::fatal("Should be able to convert selection tail to offset.");
    offsets.emplace_back(*head, *tail);
  }
  return offsets;
}

std::string Buffer::selections_text() const {
  std::string text;
  const std::vector<CharRange> ranges = selection_ranges();
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    // One line per selection, in order; a caret contributes an empty one.
    if (i > 0) text.push_back('\n');
    text += text_in_range(ranges[i].start, ranges[i].end);
  }
  return text;
}

}  // namespace kivo::editor::buffer
