// The command editor's replicated buffer: every piece of text ever inserted stays in a sum tree of
// fragments ordered by dense ids; deleting only hides fragments, so every position any replica
// named stays addressable as (insertion id, character offset into that insertion).
//
// Offsets are character offsets (Unicode scalar values) into the visible text: the visible
// fragments in tree order. Edits rebuild the tree from slices of the old one and swap the root,
// so a clone of the old tree stays a consistent old text.
#pragma once

#include <algorithm>
#include <array>
#include <compare>
#include <cstdint>
#include <expected>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cursor.h"
#include "editor/view/model/buffer/text.h"
#include "editor/view/model/buffer/undo.h"
#include "lib.h"

namespace kivo::editor::buffer {

template <class T>
using Result = std::expected<T, std::string>;

// A replica's identity: a shared immutable text, ordered byte-wise with a shorter prefix first.
class ReplicaId {
 public:
  ReplicaId() : ReplicaId("0") {}
  explicit ReplicaId(std::string_view id)
      : id_(std::make_shared<const std::string>(id)), hash_(std::hash<std::string_view>{}(id)) {}
  // A random version-4 UUID in lower-case hyphenated form.
  static ReplicaId random();
  ReplicaId(const ReplicaId&) = default;
  ReplicaId(ReplicaId&&) noexcept = default;
  // Ids are mostly assigned over copies of the same one (a version's entry, a summary's):
  // the shared count is left alone then.
  ReplicaId& operator=(const ReplicaId& other) {
    if (id_ != other.id_) id_ = other.id_;
    hash_ = other.hash_;
    return *this;
  }
  ReplicaId& operator=(ReplicaId&& other) noexcept {
    if (id_ != other.id_) id_ = std::move(other.id_);
    hash_ = other.hash_;
    return *this;
  }
  const std::string& str() const { return *id_; }
  // Equal for copies of one id: the same identity is the same replica (different ones may
  // still name the same replica by text).
  const void* identity() const { return id_.get(); }
  std::strong_ordering operator<=>(const ReplicaId& other) const {
    return id_ == other.id_ ? std::strong_ordering::equal : str().compare(other.str()) <=> 0;
  }
  // Version vectors compare ids all the time: different ones mostly tell apart by the hash
  // kept beside the pointer, without reading either text.
  bool operator==(const ReplicaId& other) const {
    return id_ == other.id_ || (hash_ == other.hash_ && str() == other.str());
  }

 private:
  std::shared_ptr<const std::string> id_;
  std::size_t hash_ = 0;
};

// Ordered by value, then by replica id.
struct Lamport {
  ReplicaId replica_id;
  std::uint64_t value = 0;
  std::strong_ordering operator<=>(const Lamport& other) const {
    if (auto order = value <=> other.value; order != 0) return order;
    return replica_id <=> other.replica_id;
  }
  bool operator==(const Lamport&) const = default;
};

// Replica -> largest applied timestamp value; absent counts as 0. Shared, copied on write.
// Most versions have one entry (a replica typing alone): that one is kept inline, so making or
// copying such a version allocates nothing and comparing two of them reads no shared entries.
class VersionVector {
 public:
  using Entry = std::pair<ReplicaId, std::uint64_t>;
  VersionVector() = default;
  VersionVector(const VersionVector&) = default;
  VersionVector& operator=(const VersionVector&) = default;
  // A moved-from vector is empty.
  VersionVector(VersionVector&& other) noexcept
      : single_(std::move(other.single_)), entries_(std::move(other.entries_)) {
    other.single_.reset();
  }
  VersionVector& operator=(VersionVector&& other) noexcept {
    if (this != &other) {
      single_ = std::move(other.single_);
      other.single_.reset();
      entries_ = std::move(other.entries_);
    }
    return *this;
  }
  std::uint64_t get(const ReplicaId& replica) const {
    if (single_) return single_->first == replica ? single_->second : 0;
    return entries_ ? get_slowly(replica) : 0;
  }
  void observe(const Lamport& timestamp) { observe(timestamp.replica_id, timestamp.value); }
  void join(const VersionVector& other);
  bool observed(const Lamport& timestamp) const { return get(timestamp.replica_id) >= timestamp.value; }
  // True when every entry of this vector is at most the other's: nothing here is newer.
  bool observed_by(const VersionVector& other) const {
    if (single_) return other.get(single_->first) >= single_->second;
    if (!entries_ || entries_ == other.entries_) return true;
    return observed_by_slowly(other);
  }
  bool operator==(const VersionVector& other) const;
  std::span<const Entry> entries() const;

 private:
  using Entries = std::vector<Entry>;
  bool empty() const { return !single_ && !entries_; }
  void observe(const ReplicaId& replica, std::uint64_t value);
  std::uint64_t get_slowly(const ReplicaId& replica) const;
  bool observed_by_slowly(const VersionVector& other) const;
  // The only entry, when there is exactly one; `entries_` is then null.
  std::optional<Entry> single_;
  // Two or more entries, shared between copies.
  std::shared_ptr<Entries> entries_;
};

// The digits of a fragment id. Ids are copied with every summary a tree node recomputes, so
// short ones live inline and copy as one fixed block; longer ones take a heap array.
class FragmentDigits {
 public:
  FragmentDigits() = default;
  FragmentDigits(std::initializer_list<std::uint16_t> digits) { assign(digits.begin(), digits.end()); }
  FragmentDigits(const FragmentDigits& other) { *this = other; }
  FragmentDigits(FragmentDigits&& other) noexcept { *this = std::move(other); }
  FragmentDigits& operator=(const FragmentDigits& other) {
    if (this == &other) return *this;
    if (!other.heap_ && !heap_) {
      inline_ = other.inline_;
      size_ = other.size_;
      return *this;
    }
    assign(other.begin(), other.end());
    return *this;
  }
  FragmentDigits& operator=(FragmentDigits&& other) noexcept {
    if (this == &other) return *this;
    if (other.heap_) {
      heap_ = std::move(other.heap_);
      capacity_ = other.capacity_;
      other.capacity_ = kInline;
    } else if (heap_ && other.size_ > 0) {
      std::copy(other.begin(), other.end(), heap_.get());
    } else {
      inline_ = other.inline_;
    }
    size_ = other.size_;
    other.size_ = 0;
    return *this;
  }
  ~FragmentDigits() = default;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const std::uint16_t* begin() const { return data(); }
  const std::uint16_t* end() const { return data() + size_; }
  std::uint16_t operator[](std::size_t i) const { return data()[i]; }
  void push_back(std::uint16_t digit) {
    if (size_ == capacity_) grow(2 * capacity_);
    data()[size_++] = digit;
  }
  void assign(const std::uint16_t* first, const std::uint16_t* last) {
    const auto n = static_cast<std::uint32_t>(last - first);
    if (n > capacity_) grow(n, false);
    std::copy(first, last, data());
    size_ = n;
  }

 private:
  static constexpr std::uint32_t kInline = 8;
  std::uint16_t* data() { return heap_ ? heap_.get() : inline_.data(); }
  const std::uint16_t* data() const { return heap_ ? heap_.get() : inline_.data(); }
  void grow(std::uint32_t capacity, bool keep = true) {
    auto grown = std::make_unique<std::uint16_t[]>(capacity);
    if (keep) std::copy(begin(), end(), grown.get());
    heap_ = std::move(grown);
    capacity_ = capacity;
  }

  std::array<std::uint16_t, kInline> inline_{};
  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  std::unique_ptr<std::uint16_t[]> heap_;
};

// A dense position key: 16-bit digits compared lexicographically, a proper prefix first.
struct FragmentId {
  FragmentDigits digits;
  static const FragmentId& min();
  static const FragmentId& max();
  // A new id strictly between two ids (left < right).
  static FragmentId between(const FragmentId& left, const FragmentId& right);
  std::strong_ordering operator<=>(const FragmentId& other) const {
    return std::lexicographical_compare_three_way(digits.begin(), digits.end(), other.digits.begin(),
                                                  other.digits.end());
  }
  bool operator==(const FragmentId& other) const { return (*this <=> other) == 0; }
};

// One piece of inserted text as the replica that typed it made it; shared by all fragments cut
// from it. Its text carries the style it was inserted with.
struct Insertion {
  Insertion(BufferText inserted, Lamport timestamp) : text(std::move(inserted)), id(std::move(timestamp)) {
    // A value of 0 (the base text's) is what an absent entry counts as already.
    if (id.value > 0) version.observe(id);
  }
  BufferText text;
  Lamport id;
  // The insertion's own timestamp as a version, shared by the summaries of its fragments.
  VersionVector version;
};

// Edit id -> the values of the undo operations that named it; an odd count means undone.
class UndoMap {
 public:
  void insert(const Lamport& edit_id, std::uint64_t undo_value);
  bool is_undone(const Lamport& edit_id) const;
  // Whether the edit was undone as of the version: only the undo values it had seen count.
  bool was_undone(const Lamport& edit_id, const VersionVector& version) const;
  // Equal when every edit was named by the same undo values, whatever order they came in.
  bool operator==(const UndoMap& other) const;

 private:
  std::map<Lamport, std::vector<std::uint64_t>> undos_;
};

struct FragmentSummary;

struct Fragment {
  using Summary = FragmentSummary;
  std::shared_ptr<const Insertion> insertion;
  // This fragment's character range of the insertion's text, with this fragment's style.
  BufferText text;
  FragmentId id;
  VersionVector max_undos;
  // Timestamps of every edit that deleted this text, ascending.
  std::vector<Lamport> deletions;
  bool visible = true;

  std::uint64_t start_offset() const { return text.start(); }
  std::uint64_t end_offset() const { return text.end(); }
  std::uint64_t visible_len() const { return visible ? text.len() : 0; }
  const Lamport& insertion_id() const { return insertion->id; }
  // Visible when its insertion is not undone and every deletion of it is.
  bool is_visible(const UndoMap& undo_map) const;
  FragmentSummary summary() const;
};

struct FragmentSummary {
  // Empty (below every id) in the zero summary.
  FragmentId max_fragment_id;
  VersionVector max_version;
  TextSummary text;
  // The text summaries add, the right-hand id is kept, the versions are joined.
  FragmentSummary& operator+=(const FragmentSummary& other);
  // The same as adding the parts in order, with only the last id copied.
  static FragmentSummary sum(std::span<const FragmentSummary> parts);
};
inline const TextSummary& text_summary_of(const FragmentSummary& summary) { return summary.text; }

// Seeking by fragment id: the id of the last fragment passed; none sorts before every id.
struct FragmentIdDimension {
  const FragmentId* id = nullptr;
  void add_summary(const FragmentSummary& summary) { id = &summary.max_fragment_id; }
  std::weak_ordering operator<=>(const FragmentIdDimension& other) const {
    if (id == nullptr || other.id == nullptr) return (id != nullptr) <=> (other.id != nullptr);
    return *id <=> *other.id;
  }
  bool operator==(const FragmentIdDimension& other) const { return (*this <=> other) == 0; }
};

// Where the pieces of one insertion are, in order.
struct SplitExtent {
  std::uint64_t value = 0;
  SplitExtent& operator+=(const SplitExtent& other) {
    value += other.value;
    return *this;
  }
  auto operator<=>(const SplitExtent&) const = default;
};
struct InsertionSplit {
  using Summary = SplitExtent;
  FragmentId fragment_id;
  std::uint64_t extent = 0;
  SplitExtent summary() const { return {extent}; }
};

using FragmentTree = sum_tree::Tree<Fragment>;
using SplitTree = sum_tree::Tree<InsertionSplit>;

// The pieces of one insertion. Most insertions (typed text) are never cut: their one piece is
// kept as it is, and a tree is made only once a cut needs one.
class InsertionSplits {
 public:
  InsertionSplits() = default;
  explicit InsertionSplits(InsertionSplit only) : only_(std::move(only)) {}
  InsertionSplits(SplitTree tree) : tree_(std::move(tree)) {}

  // The piece a seek to the extent with the bias stops at, or null past the last one.
  const InsertionSplit* find(std::uint64_t extent, sum_tree::Bias bias) const;
  // As the tree's replace_item: the first piece whose end reaches `target` becomes `pieces`.
  bool replace(std::uint64_t target, std::span<const InsertionSplit> pieces);
  // The pieces as a tree: shared when there is one, else made.
  SplitTree tree() const;
  SplitExtent summary() const;
  std::vector<InsertionSplit> items() const;

 private:
  std::optional<InsertionSplit> only_;
  std::optional<SplitTree> tree_;
};
using SplitMap = std::map<Lamport, InsertionSplits>;

using sum_tree::Bias;

// A position that survives edits.
struct Anchor {
  enum class Kind : std::uint8_t { Start, End, Middle };
  Kind kind = Kind::Start;
  Lamport insertion_id;
  std::uint64_t offset = 0;
  Bias bias = Bias::Left;

  static Anchor start() { return {}; }
  static Anchor end() { return {Kind::End, {}, 0, Bias::Right}; }
  static Anchor middle(Lamport insertion_id, std::uint64_t offset, Bias bias) {
    return {Kind::Middle, std::move(insertion_id), offset, bias};
  }
  bool operator==(const Anchor&) const = default;
};

// One replicated edit: the range between two (insertion, offset) positions is replaced.
struct EditOperation {
  Lamport lamport_timestamp;
  VersionVector versions;
  Lamport start_id;
  std::uint64_t start_character_offset = 0;
  Lamport end_id;
  std::uint64_t end_character_offset = 0;
  std::string new_text;
};

class EditOperationBuilder {
 public:
  EditOperationBuilder(const std::optional<BufferText>& new_text, Lamport timestamp, VersionVector versions);
  EditOperationBuilder& set_start(Lamport id, std::uint64_t offset);
  EditOperationBuilder& set_end(Lamport id, std::uint64_t offset);
  VersionVector& versions() { return versions_; }
  Result<EditOperation> build() &&;

 private:
  std::string new_text_;
  Lamport timestamp_;
  VersionVector versions_;
  std::optional<std::pair<Lamport, std::uint64_t>> start_;
  std::optional<std::pair<Lamport, std::uint64_t>> end_;
};

struct CharRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  bool operator==(const CharRange&) const = default;
};

// A selection of this replica. The head is the moving end: `start` when reversed, else `end`.
// `goal` keeps the columns vertical moves aim for; `after_wrap` tells on which side of a soft
// wrap a head exactly at the wrap is shown.
struct Selection {
  std::pair<std::optional<std::uint32_t>, std::optional<std::uint32_t>> goal;
  Anchor start;
  Anchor end;
  bool reversed = false;
  bool after_wrap = true;

  const Anchor& head() const { return reversed ? start : end; }
  const Anchor& tail() const { return reversed ? end : start; }
  static Selection caret(Anchor at) { return Selection{{}, at, at, false, true}; }
  bool operator==(const Selection&) const = default;
};

// How a pointer gesture grows its selection while the pointer moves.
enum class SelectionMode : std::uint8_t { Characters = 0, Lines = 1, Words = 2 };

// The selection a pointer gesture is making. `origin` is the selection as the gesture first made
// it; `replaces` is clear when the gesture adds a selection to the others instead of replacing them.
struct PendingSelection {
  Selection selection = Selection::caret(Anchor::start());
  Selection origin = Selection::caret(Anchor::start());
  bool replaces = true;
  SelectionMode mode = SelectionMode::Characters;
  bool operator==(const PendingSelection&) const = default;
};

// The local selections: never empty, ordered by start, neighbours merged. The flag is clear
// while marked (composed) text is shown and set once it is committed. `pending` is the pointer
// gesture in progress, if one is; undo entries never keep it.
struct SelectionSet {
  std::vector<Selection> selections{Selection::caret(Anchor::start())};
  bool composition_committed = true;
  std::optional<PendingSelection> pending = {};
  bool operator==(const SelectionSet&) const = default;
};

// What other replicas see of a selection.
struct RemoteSelection {
  Anchor start;
  Anchor end;
  bool reversed = false;
  bool operator==(const RemoteSelection&) const = default;
};

struct UpdateSelectionsOperation {
  Lamport lamport_timestamp;
  std::vector<RemoteSelection> selections;
};

// One undo or redo step: the undo value is the timestamp's; the edits are the replica's own.
struct UndoOperation {
  Lamport lamport_timestamp;
  VersionVector versions;
  std::vector<std::uint64_t> operations;
};

using Operation = std::variant<EditOperation, UpdateSelectionsOperation, UndoOperation>;

// The text that was `old_range` at the base version is `new_range` now.
struct TextChange {
  CharRange old_range;
  CharRange new_range;
  bool operator==(const TextChange&) const = default;
};

// What the end of a batch tells the buffer's subscribers, in this order: at most one of
// `Edited` and `SelectionsChanged`, then `LocalOperations`.
struct Edited {
  std::vector<TextChange> changes;
  std::uint8_t event_byte = 0;
};
struct SelectionsChanged {};
struct LocalOperations {
  std::shared_ptr<const std::vector<Operation>> operations;
};
struct StylesChanged {};
using BufferEvent = std::variant<Edited, SelectionsChanged, LocalOperations, StylesChanged>;

// What the shared-session presence code shows of a peer; the buffer keeps it and never reads it.
struct PeerSelectionData {
  std::string display_name;
  std::optional<std::string> image_url;
  std::uint32_t color = 0;
  bool is_editor = false;
  bool operator==(const PeerSelectionData&) const = default;
};

class Buffer;
class DeferredOps;

// Characters with their styles, forwards from a position or backwards before it.
class Chars {
 public:
  struct Item {
    const TextStyle* style;
    char32_t character;
  };
  std::optional<Item> next();
  // Inline, and not through `next`: reading whole texts is one call per character.
  std::optional<char32_t> next_char() {
    if (slice_.empty() && !enter_next_fragment()) return std::nullopt;
    if (!reversed_) {
      if (const auto byte = static_cast<unsigned char>(slice_.front()); byte < 0x80) {
        ++position_in_fragment_;
        slice_.remove_prefix(1);
        return byte;
      }
    }
    return take();
  }
  // Skips up to n characters; returns how many could not be skipped.
  std::uint64_t advance_by(std::uint64_t n);
  std::optional<Item> nth(std::uint64_t n);
  // Turns around at the current position.
  void reverse();

 private:
  friend class Buffer;
  Chars(const Buffer& buffer, std::uint64_t offset);
  void load_slice();
  bool enter_next_fragment();
  // Decodes the next character of the non-empty slice in the current direction.
  char32_t take();

  sum_tree::Cursor<Fragment, CharOffset> cursor_;
  const UndoMap* undo_map_;
  std::string_view slice_;
  std::uint64_t position_in_fragment_ = 0;
  const TextStyle* style_;
  bool reversed_ = false;
};

// One run of painted text: its string, its byte range in the visible text and its style.
struct StyledRun {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  TextStyle style;
  bool operator==(const StyledRun&) const = default;
};

class StyledRuns {
 public:
  explicit StyledRuns(const Buffer& buffer);
  std::optional<StyledRun> next();
  std::vector<StyledRun> collect();

 private:
  sum_tree::Cursor<Fragment, CharOffset> cursor_;
  const UndoMap* undo_map_;
  std::uint64_t byte_position_ = 0;
};

class Buffer {
 public:
  // Whether a batch is open and what it may change.
  enum class BatchState : std::uint8_t { NotBatching, Edits, SelectionsOnly, UndoRedo };

  Buffer(ReplicaId replica_id, std::string initial_text);
  // A buffer of its own random replica id.
  static Buffer with_text(std::string initial_text) { return Buffer(ReplicaId::random(), std::move(initial_text)); }

  // Starts over as a new buffer of the replica and text; only the peers' display data stay.
  void reset(ReplicaId replica_id, std::string text);

  // Display data of the shared session's peers.
  void insert_peer(const ReplicaId& replica, PeerSelectionData data);
  // Replaces a known peer's data; an unknown peer's is dropped with a warning.
  void update_peer_selection_data(const ReplicaId& replica, PeerSelectionData data);
  void remove_peer(const ReplicaId& replica);
  void clear_peers() { peers_.clear(); }
  const std::map<ReplicaId, PeerSelectionData>& peers() const { return peers_; }

  // Every local change happens inside a batch. Opening one while another is open ends the open
  // one first (with a warning), so its edits are still recorded and sent: its events come
  // ahead of the next batch's.
  void start_selections_batch();
  void start_edits_batch(bool no_undo, std::uint8_t event_byte, UndoGroupKind undo_kind);
  // In an edits batch: the changes the batch reports start from the present version.
  void rebase_batch_version();
  // In an edits batch: the edits so far become an undo entry of their own.
  void checkpoint_undo();
  // Closes the batch: records undo and returns the events to emit, in order.
  std::vector<BufferEvent> end_batch();
  BatchState batch_state() const { return batch_ ? batch_->state : BatchState::NotBatching; }

  // One step back or forward in this replica's own history, as one batch of its own; the
  // events to emit, none at either end of the history.
  std::vector<BufferEvent> undo();
  std::vector<BufferEvent> redo();
  // Inside an undo/redo batch: toggles the edits and installs the selections.
  Result<void> apply_undo_or_redo(std::span<const std::uint64_t> edit_values, SelectionSet selections);
  // Records the undo value for the replica's edits and recomputes the fragments they touch.
  void apply_undo(const ReplicaId& replica, std::uint64_t undo_value, std::span<const std::uint64_t> edit_values);

  // Replaces the local selections (inside any batch) and merges them.
  Result<void> set_selections(SelectionSet selections);
  // The same for selections whose anchors the caller just made at the given (start, end)
  // offsets: they are not resolved again.
  Result<void> set_selections(SelectionSet selections, std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets);
  const SelectionSet& selection_set() const { return selections_; }
  const std::vector<Selection>& selections() const { return selections_.selections; }
  const std::optional<PendingSelection>& pending_selection() const { return selections_.pending; }
  void set_composition_committed(bool committed) { selections_.composition_committed = committed; }
  // The local selection with the given anchors; offsets are checked against the text.
  Result<Selection> selection_from_offsets(std::uint64_t start, std::uint64_t end) const;
  // Changes of the visible text since a version, in document order.
  std::vector<TextChange> changes_since(const VersionVector& version) const;
  const UndoStack<SelectionSet>& undo_stack() const { return undo_stack_; }
  // A new, empty history from the present text and selections: nothing before can be undone.
  void reset_undo_history() { undo_stack_.reset(selections_); }

  // Replaces each range of visible character offsets with the text.
  Result<void> edit(std::span<const CharRange> ranges, std::string_view text);
  // The same with the inserted text's own style; none: it takes its neighbour's colours.
  Result<void> edit(std::span<const CharRange> ranges, std::string_view text, const std::optional<TextStyle>& style);
  Result<void> edit(CharRange range, std::string_view text) { return edit(std::span<const CharRange>(&range, 1), text); }
  // The same, also giving the anchor right after each range's new text, as anchor_at(its end,
  // Bias::Left) would: one per range in order, none when no text was inserted.
  Result<void> edit(std::span<const CharRange> ranges, std::string_view text, const std::optional<TextStyle>& style,
                    std::vector<Anchor>* inserted_ends);
  // Rewrites the fragment tree for an edit; one operation per range that does something. On
  // error nothing changes: not the tree, the splits, the clock nor the version.
  Result<std::vector<EditOperation>> splice_fragments(std::span<const CharRange> ranges,
                                                      const std::optional<BufferText>& new_text);

  // Integrates another replica's edit, sent by the participant `sender`. An edit already applied
  // changes nothing. A refused edit (forged replica, clock at its limit, oversized, or naming
  // text this replica does not have) leaves the buffer unchanged.
  Result<void> apply_op(const EditOperation& operation, const ReplicaId& sender);
  // Applies the operations `sender` relayed: each that is ready now, the others when what they
  // build on has arrived. Refused operations (another replica's, over a limit) are left out and
  // reported; the rest still apply. Returns the events to emit: one `Edited` with byte 4.
  std::pair<std::vector<BufferEvent>, Result<void>> apply_ops(std::vector<Operation> operations,
                                                              const ReplicaId& sender);
  std::size_t deferred_count() const;
  // The selections each other replica last sent, with the timestamp value of that update.
  const std::map<ReplicaId, std::pair<std::vector<RemoteSelection>, std::uint64_t>>& remote_selections() const {
    return remote_selections_;
  }
  // Bounds on what waits for a peer's missing operations.
  static constexpr std::size_t kMaxDeferredPerReplica = 4096;
  static constexpr std::size_t kMaxRemoteSelections = 1024;

  // The fragment that now holds the offset of the insertion.
  Result<FragmentId> resolve_fragment_id(const Lamport& insertion_id, std::uint64_t offset) const;

  // Bounds on what a peer may send in one edit.
  static constexpr std::size_t kMaxRemoteTextBytes = 1 << 20;
  static constexpr std::size_t kMaxVersionEntries = 256;
  // The largest timestamp value a peer may send. Our clock moves past every value it sees, so a
  // value near the top would make our own next tick wrap round to 0; half the range leaves more
  // ticks than any session takes.
  static constexpr std::uint64_t kMaxRemoteLamport = std::numeric_limits<std::uint64_t>::max() / 2;

  // Applies the patch to the text of each range, cutting fragments at the range bounds. Local
  // to this replica: no operation, no tick, nothing to undo.
  Result<void> update_text_styles(std::span<const CharRange> ranges, const TextStylePatch& patch);
  // Joins neighbouring pieces of one insertion that restyles and edits cut apart but that now
  // have the same style, visibility, deletions and undo counts, within [start, end] and the
  // fragments touching it. The text, every anchor and every position a peer can name stay the
  // same; only the fragment count shrinks.
  Result<void> merge_fragment_cuts(std::uint64_t start, std::uint64_t end);

  std::string text() const;
  // The visible text as it stood at an earlier version of this buffer: what was inserted by
  // then, less what had been deleted, with the undos seen by then.
  std::string text_at(const VersionVector& version) const;
  std::uint64_t len() const { return fragments_.summary().text.chars; }
  const TextSummary& text_summary() const { return fragments_.summary().text; }

  Chars chars_at(std::uint64_t offset) const { return Chars(*this, offset); }
  Chars reversed_chars_at(std::uint64_t offset) const;
  Result<Chars> chars_at_anchor(const Anchor& anchor) const;
  Result<Chars> chars_at_point(Point point) const;
  std::vector<StyledRun> styled_runs() const { return StyledRuns(*this).collect(); }

  Result<Anchor> anchor_at(std::uint64_t offset, Bias bias) const;
  Result<Anchor> anchor_at_point(Point point, Bias bias) const;
  // Orders two anchors of this buffer by the positions they resolve to, bias breaking ties.
  Result<std::strong_ordering> compare_anchors(const Anchor& a, const Anchor& b) const;
  Result<Point> point_for_anchor(const Anchor& anchor) const;
  Result<std::uint64_t> offset_for_point(Point point) const;
  Result<Point> point_for_offset(std::uint64_t offset) const;
  Point max_point() const { return text_summary().lines; }
  // Characters of a row, its line break excluded; an error past the last row.
  Result<std::uint32_t> line_len(std::uint32_t row) const;
  Result<std::string> line_text(std::uint32_t row) const;
  // The summary of the visible characters [start, end).
  TextSummary text_summary_for_range(std::uint64_t start, std::uint64_t end) const;
  // The characters [start, end) as text.
  std::string text_in_range(std::uint64_t start, std::uint64_t end) const;
  // The text of every local selection, with a line feed between consecutive ones.
  std::string selections_text() const;
  // (head, tail) character offsets of every local selection.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> selection_head_tail_offsets() const;
  // The character range of every local selection, in order.
  std::vector<CharRange> selection_ranges() const;
  Result<Anchor> rebias_anchor(const Anchor& anchor, Bias bias) const;
  Result<TextSummary> summary_for_anchor(const Anchor& anchor) const;
  Result<std::uint64_t> offset_for_anchor(const Anchor& anchor) const;
  Result<std::uint64_t> offset_for_byte_offset(std::uint64_t byte) const;
  Result<Point> point_for_byte_offset(std::uint64_t byte) const;

  const FragmentTree& fragments() const { return fragments_; }
  const SplitMap& insertion_splits() const { return insertion_splits_; }
  const Lamport& lamport_clock() const { return lamport_clock_; }
  const VersionVector& version() const { return version_; }
  const UndoMap& undo_map() const { return undo_map_; }

 private:
  friend class Chars;
  friend class StyledRuns;
  class Splice;
  // Typing at one place, done in the leaf that holds it; none when the leaf is full or the
  // place is the end of the text (the general splice then runs).
  // What in-place insertions changed, enough to take them back without a copy of the tree
  // (which would make every change copy its nodes).
  struct InPlaceJournal {
    // Split trees changed, with what they held before (none: made new).
    std::vector<std::pair<Lamport, std::optional<InsertionSplits>>> splits;
    // Each fragment as it was before its first cut, and the ids of the pieces cut off before.
    std::vector<Fragment> cut;
    std::vector<FragmentId> fronts;
    // The insertions made, in one block they share instead of one allocation each; its room is
    // reserved up front, so their addresses hold.
    std::shared_ptr<std::vector<Insertion>> insertions;
  };
  // The operation goes to the end of `operations`.
  std::optional<Result<void>> insert_in_place(std::uint64_t at, const BufferText& text,
                                              std::vector<EditOperation>& operations,
                                              InPlaceJournal* journal = nullptr);
  void take_back(InPlaceJournal& journal);
  // Typing at several carets: each in its leaf as one keystroke is, first to last, so the
  // timestamps and ids are the general splice's; from the first caret that cannot be done so
  // the general splice does the rest. If that fails, the buffer is put back as it was.
  Result<std::vector<EditOperation>> insert_at_each(std::span<const CharRange> carets,
                                                    const std::optional<BufferText>& new_text);
  // Restyles the ranges (none: only joins) and joins the pieces that meet within [start, end].
  Result<void> restyle_and_join(std::span<const CharRange> ranges, const TextStylePatch* patch, std::uint64_t start,
                                std::uint64_t end);
  Result<void> integrate(const EditOperation& operation);
  // A peer's plain insertion with no concurrent text to order against, done in the leaf that
  // holds it; false when the general integration must run.
  bool integrate_insertion_in_place(const EditOperation& operation, const FragmentId& start_id);
  bool is_ready(const Operation& operation) const;
  // The store, copied first when a copy of this buffer shares it.
  DeferredOps& deferred();
  Result<void> apply_remote(const Operation& operation);

  struct OpenBatch {
    BatchState state;
    SelectionSet selections_before;
    VersionVector version_before;
    std::vector<Operation> operations;
    // Leading operations already handed to the undo stack.
    std::size_t recorded = 0;
    bool no_undo = false;
    std::uint8_t event_byte = 0;
    UndoGroupKind undo_kind = 0;
    // The step of an undo/redo batch.
    std::optional<UndoOperation> undo;
  };
  std::vector<BufferEvent> step_history(bool forward);
  void end_open_batch();
  void merge_selections(std::vector<Selection>& selections) const;
  // Resolves every anchor once, then merges; an anchor that does not resolve is the error, and
  // the selections are then left as they were.
  Result<void> resolve_and_merge(std::vector<Selection>& selections) const;
  Result<std::vector<std::pair<std::uint64_t, std::uint64_t>>> resolve_selections(
      const std::vector<Selection>& selections) const;
  // Merges selections in start order that meet, by their resolved offsets, which follow.
  static void merge_resolved(std::vector<Selection>& selections,
                             std::vector<std::pair<std::uint64_t, std::uint64_t>>& offsets);
  Result<void> set_resolved_selections(SelectionSet selections,
                                       std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets);
  std::uint64_t offset_within_text(Point point) const;
  // The piece of the anchor's insertion that holds it.
  Result<const InsertionSplit*> split_for_anchor(const Anchor& anchor) const;
  void record_undo(UndoGroupKind kind, const OpenBatch& batch);
  bool was_visible(const Fragment& fragment, const VersionVector& version) const;
  // The changes since `version`, kept for the next `changes_since` from the same version: the
  // views that follow the buffer ask for what the event just reported.
  std::vector<TextChange> reported_changes_since(const VersionVector& version);

  struct ReportedChanges {
    VersionVector from;
    VersionVector to;
    std::vector<TextChange> changes;
  };

  // The ranges of the selections as last set, valid while the text is at `version`: every
  // edit moves the version, and only set_selections changes the anchors otherwise.
  struct SelectionRanges {
    VersionVector version;
    std::vector<CharRange> ranges;
  };

  std::optional<OpenBatch> batch_;
  std::shared_ptr<const ReportedChanges> reported_;
  // Set when `reported_` was made by the edit itself rather than by a walk of the tree.
  bool reported_ready_ = false;
  std::optional<SelectionRanges> selection_ranges_;
  // Events of a batch that a new one ended early, handed out with the new one's.
  std::vector<BufferEvent> ended_early_;
  // Copied on write: copies of a buffer share it until one of them changes it.
  std::shared_ptr<DeferredOps> deferred_;
  std::map<ReplicaId, std::pair<std::vector<RemoteSelection>, std::uint64_t>> remote_selections_;
  std::map<ReplicaId, PeerSelectionData> peers_;
  SelectionSet selections_;
  UndoStack<SelectionSet> undo_stack_{SelectionSet{}};
  Lamport lamport_clock_;
  VersionVector version_;
  FragmentTree fragments_;
  SplitMap insertion_splits_;
  UndoMap undo_map_;
};

// The style a character of an unstyled fragment is read with.
const TextStyle& default_text_style();

}  // namespace kivo::editor::buffer
