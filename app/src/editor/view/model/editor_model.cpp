/*
 * Carries out an editor's commands and queries on a text buffer and the display map built over it.
 * Text and selection commands describe themselves as EditOptions plus steps and go through
 * perform_edit, which opens a batch on the active buffer, runs the steps the interaction mode
 * permits, closes the batch and emits its events. Undo, redo, folding and peer calls go straight
 * to their model. While text is being composed an override pair stands in for the main one, and
 * remote operations wait until it is gone. Positions are character offsets, turned into anchors
 * again after an edit has shifted them.
 */
#include "editor/view/model/editor_model.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>

#include "core/app_context.h"
#include "editor/view/model/buffer/graphemes.h"
#include "editor/view/model/buffer/word_boundaries.h"
#include "fatal.h"
#include "log.h"
#include "text/utf8.h"

namespace kivo::editor {

namespace {

using buffer::Anchor;
using buffer::Bias;
using buffer::BufferEvent;
using buffer::is_white_space;
using buffer::next_word_end;
using buffer::previous_word_start;
using kivoui::accessibility::AccessibilityContent;
using kivoui::core::AppContext;
using kivoui::core::ModelContext;

auto logger() { return kivo::log::get("kivo::editor::view::model"); }

// Undo groups of the commands here; equal groups within the merge window form one undo step.
constexpr buffer::UndoGroupKind kUndoTyping = 0;
constexpr buffer::UndoGroupKind kUndoSpace = 14;
constexpr buffer::UndoGroupKind kUndoForwardDelete = 18;
constexpr buffer::UndoGroupKind kUndoClear = 4;
constexpr buffer::UndoGroupKind kUndoNewline = 16;
constexpr buffer::UndoGroupKind kUndoBackspace = 17;
constexpr buffer::UndoGroupKind kUndoReplaceAll = 24;

// Quotes are listed as their own closers, so both closing_symbol_of and is_closing_symbol find
// them, and the order of the tests in type_text matters. The symbols are single characters:
// type_text and delete_autoclosed_pair count one position per symbol, so a longer symbol would
// break their offsets.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kSymbolPairs{
    {{"(", ")"}, {"[", "]"}, {"{", "}"}, {"'", "'"}, {"\"", "\""}}};

// Compares the whole string, so typed text such as "((" has no closer and is inserted plainly. The
// returned view points into the constant table and stays valid without being copied.
std::optional<std::string_view> closing_symbol_of(std::string_view opening) {
  for (const auto& [open, close] : kSymbolPairs) {
    if (open == opening) return close;
  }
  return std::nullopt;
}

bool is_closing_symbol(std::string_view text) {
  return std::any_of(kSymbolPairs.begin(), kSymbolPairs.end(), [&](const auto& pair) { return pair.second == text; });
}

// Letters and digits of any script: a neighbour that keeps a quote from pairing.
bool is_word_character(char32_t c) {
  // Setting bit 0x20 folds ASCII capitals onto small letters: 'A' is 0x41 and becomes 0x61. The
  // neighbours stay out: '[' is 0x5B and becomes 0x7B, just past 'z', while '@' becomes 0x60, just
  // before 'a'.
  if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MC:  // vowel signs of Indic scripts, as letters
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO: return true;
    default: return false;
  }
}

// "" or a decimal number in 0..65535 with an optional leading "+"; a lone "+" is a number
// being typed.
bool is_unsigned_short(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Leading zeros are dropped from long input, so "0000080" is read as "80". A string of zeros
  // alone has no other character to stop at; it is left whole and passes as 0.
  if (text.size() > 5 && text.find_first_not_of('0') != std::string_view::npos) {
    text.remove_prefix(std::min(text.find_first_not_of('0'), text.size()));
  }
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Leaving at the first excess also keeps the sum small: value is at most 65535 before the next
    // digit, so the product plus the digit is at most 655359 and cannot overflow 32 bits. "65536"
    // reaches 6553, then 65536, and is refused here.
    if (value > 65535) return false;
  }
  return true;
}

// For offsets the caller has already shown to lie within the text: a failure ends the program
// instead of being reported. The dereference after the check depends on kivo::fatal not returning.
Anchor anchor_or_die(const Buffer& buffer, std::uint64_t offset, const char* message) {
  auto anchor = buffer.anchor_at(offset, Bias::Left);
  if (!anchor) kivo::fatal(message);
  return *anchor;
}

// The reverse of anchor_or_die. An anchor has no fixed offset, so the result holds for the buffer
// as it is now and must be fetched again after an edit.
std::uint64_t offset_or_die(const Buffer& buffer, const Anchor& anchor, const char* message) {
  auto offset = buffer.offset_for_anchor(anchor);
  if (!offset) kivo::fatal(message);
  return *offset;
}

// Moves the head while the tail stays put, keeping start at or before end. With tail 5 and head 8,
// a new head of 3 lies before the tail: start and end are swapped so that 5 becomes the end, start
// becomes 3 and reversed is set. A head equal to the tail counts as not reversed.
void set_head(Selection& selection, const Buffer& buffer, Anchor head) {
  const auto order = buffer.compare_anchors(head, selection.tail());
  if (!order) kivo::fatal("Anchors should be comparable");
  if (*order < 0) {
    if (!selection.reversed) {
      std::swap(selection.start, selection.end);
      selection.reversed = true;
    }
    selection.start = std::move(head);
  } else {
    if (selection.reversed) {
      std::swap(selection.start, selection.end);
      selection.reversed = false;
    }
    selection.end = std::move(head);
  }
}

// Where a deletion from a caret reaches: the character before or after it, or the word's edge.
std::optional<std::uint64_t> before_caret(const Buffer& buffer, std::uint64_t head) {
  // No value at the start of the text tells widen_carets to leave the caret alone. The step is a
  // whole grapheme, so a letter with its combining accent goes in one deletion instead of losing
  // the accent first.
  return head == 0 ? std::nullopt : std::optional<std::uint64_t>(buffer::previous_grapheme_boundary(buffer, head));
}
std::optional<std::uint64_t> after_caret(const Buffer& buffer, std::uint64_t head) {
  // Mirror of before_caret: at or past the end there is nothing to delete, and the caret stays a
  // caret.
  return head >= buffer.len() ? std::nullopt : std::optional<std::uint64_t>(buffer::next_grapheme_boundary(buffer, head));
}
std::optional<std::uint64_t> word_start_before(const Buffer& buffer, std::uint64_t head) {
  return previous_word_start(buffer, head);
}
std::optional<std::uint64_t> word_end_after(const Buffer& buffer, std::uint64_t head) {
  return next_word_end(buffer, head);
}

}  // namespace

// ---- Construction ----

EditorModel::EditorModel(BufferPair main, buffer::VersionVector text_version, std::optional<std::uint64_t> max_length,
                         InputFilter filter)
    : main_(std::move(main)),
      text_before_edit_(std::move(text_version)),
      max_length_(max_length),
      input_filter_(filter) {}

// The buffer has to exist first, since the display map is created from its handle. Nothing is
// subscribed here: the caller runs subscribe_to once the pair is in its final place.
BufferPair EditorModel::make_pair(std::string text, std::uint64_t tab_size, EditorContext& cx) {
  auto buffer = cx.app.add_model<Buffer>([&](ModelContext<Buffer>&) { return Buffer::with_text(std::move(text)); });
  auto display_map = cx.app.add_model<DisplayMap>(
      [&](ModelContext<DisplayMap>& map_cx) { return DisplayMap::create(buffer, tab_size, true, map_cx); });
  return BufferPair{std::move(buffer), std::move(display_map)};
}

// Turns buffer and display map events into EditorModelEvents, so listeners of the editor need not
// know which pair is active. It is run for the main pair in create and again for each new override
// pair in perform_edit; without the second call the edits made during composition would go
// unreported.
void EditorModel::subscribe_to(const BufferPair& pair, EditorContext& cx) {
  cx.subscribe<BufferEvent>(pair.buffer, [](EditorModel&, const BufferEvent& event, EditorContext& cx) {
    using Kind = EditorModelEvent::Kind;
    if (const auto* edited = std::get_if<buffer::Edited>(&event)) {
      cx.emit(EditorModelEvent{Kind::Edited, edited->event_byte, nullptr, {}});
    } else if (std::holds_alternative<buffer::SelectionsChanged>(event)) {
      cx.emit(EditorModelEvent{Kind::SelectionsChanged, 0, nullptr, {}});
    } else if (std::holds_alternative<buffer::StylesChanged>(event)) {
      cx.emit(EditorModelEvent{Kind::StylesChanged, 0, nullptr, {}});
    } else if (const auto* local = std::get_if<buffer::LocalOperations>(&event)) {
      cx.emit(EditorModelEvent{Kind::Operations, 0, local->operations, {}});
    }
  });
  cx.subscribe<display_map::DisplayMapEvent>(
      pair.display_map, [](EditorModel&, const display_map::DisplayMapEvent&, EditorContext& cx) {
        cx.emit(EditorModelEvent{EditorModelEvent::Kind::DisplayChanged, 0, nullptr, {}});
      });
}

EditorModel EditorModel::create(std::string text, std::uint64_t tab_size, std::optional<std::uint64_t> max_length,
                                InputFilter input_filter, EditorContext& cx) {
  BufferPair main = make_pair(std::move(text), tab_size, cx);
  // Read before main is moved into the model below, and taken from the untouched buffer, so
  // text_before_edit gives the initial text until a first edit moves the mark.
  buffer::VersionVector initial = cx.app.read_model(main.buffer).version();
  EditorModel model(std::move(main), std::move(initial), max_length, input_filter);
  model.subscribe_to(model.main_, cx);
  return model;
}

// ---- Reads ----

const Buffer& EditorModel::active_buffer(const AppContext& app) const { return app.read_model(active_pair().buffer); }

const DisplayMap& EditorModel::active_display_map(const AppContext& app) const {
  return app.read_model(active_pair().display_map);
}

std::string EditorModel::buffer_text(const AppContext& app) const { return active_buffer(app).text(); }

// Rebuilds the text from a version kept before the latest edit instead of storing a copy. It reads
// the main buffer even while an override is shown, because the stored version belongs to the main
// buffer's history.
std::string EditorModel::text_before_edit(const AppContext& app) const {
  return app.read_model(main_.buffer).text_at(text_before_edit_);
}

// Pairs are ordered tail first, head second; the row tests below depend on this when they take
// .second as the cursor.
std::vector<std::pair<DisplayPoint, DisplayPoint>> EditorModel::selection_display_points(const AppContext& app) const {
  const Buffer& buffer = active_buffer(app);
  const DisplayMap& map = active_display_map(app);
  std::vector<std::pair<DisplayPoint, DisplayPoint>> points;
  for (const Selection& selection : buffer.selections()) {
    auto tail = map.anchor_display_point(buffer, selection.tail());
    auto head = map.anchor_display_point(buffer, selection.head());
    if (!tail || !head) kivo::fatal("Should be able to convert selection to display point");
    points.emplace_back(*tail, *head);
  }
  // A pending selection that replaces the others is already mirrored in selections() by
  // begin_selection and update_pending_selection, so adding it here would list it twice. One that
  // adds to them is not there yet. Its failure to resolve is tolerated, unlike that of a settled
  // selection above.
  if (const auto& pending = buffer.pending_selection(); pending && !pending->replaces) {
    auto tail = map.anchor_display_point(buffer, pending->selection.tail());
    auto head = map.anchor_display_point(buffer, pending->selection.head());
    if (tail && head) points.emplace_back(*tail, *head);
  }
  return points;
}

// Each loop pops from a copy of the view and takes the shorter view over only if the popped
// character was white space, so the first other character stays in. Text of white space alone
// shrinks to an empty string.
std::string EditorModel::trimmed_text(const AppContext& app) const {
  const std::string text = buffer_text(app);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::string_view probe = rest;
    if (!is_white_space(buffer::pop_front_char(probe))) break;
    rest = probe;
  }
  while (!rest.empty()) {
    std::string_view probe = rest;
    if (!is_white_space(buffer::pop_back_char(probe))) break;
    rest = probe;
  }
  return std::string(rest);
}

// Compares the texts, not the ranges. An empty buffer would trivially equal its empty selection,
// so it is ruled out first.
bool EditorModel::is_all_text_selected(const AppContext& app) const {
  const Buffer& buffer = active_buffer(app);
  const std::string text = buffer.text();
  return !text.empty() && text == buffer.selections_text();
}

DisplayPoint EditorModel::max_display_point(const AppContext& app) const {
  return active_display_map(app).max_point(active_buffer(app));
}

std::vector<std::string> EditorModel::display_rows(const AppContext& app, std::uint32_t start, std::uint32_t end) const {
  const Buffer& buffer = active_buffer(app);
  const DisplayMap& map = active_display_map(app);
  // max_point names the last row, so one is added to get an exclusive end: with last row 4, a
  // request for rows 3 to 100 becomes 3 to 5.
  end = std::min(end, map.max_point(buffer).row + 1);
  std::vector<std::string> rows;
  // The unsigned difference would wrap to a huge number if start lay at or past the clamped end,
  // hence the test.
  if (start < end) rows.reserve(end - start);
  map.for_each_row(buffer, start, end, [&](std::u32string_view chars) {
    std::string& text = rows.emplace_back();
    for (char32_t c : chars) kivo::text::append_utf8(text, c);
  });
  return rows;
}

// False for several cursors as well as for a selection with extent. Both row tests below call this
// first, which is what lets them look at the front selection alone.
bool EditorModel::has_single_caret(const AppContext& app) const {
  const Buffer& buffer = active_buffer(app);
  if (buffer.selections().size() != 1) return false;
  const auto [head, tail] = buffer.selection_head_tail_offsets().front();
  return head == tail;
}

// Gives the head even if the selection has extent, so a value here does not mean there is a bare
// caret; has_single_caret answers that.
std::optional<std::uint64_t> EditorModel::single_cursor_offset(const AppContext& app) const {
  const Buffer& buffer = active_buffer(app);
  if (buffer.selections().size() != 1) return std::nullopt;
  return buffer.selection_head_tail_offsets().front().first;
}

bool EditorModel::is_cursor_on_last_display_row(const AppContext& app) const {
  if (!has_single_caret(app)) return false;
  const Buffer& buffer = active_buffer(app);
  // The last row is taken from the display map, so it is the last row as shown, which folds can
  // make smaller than the buffer's last row.
  return selection_display_points(app).front().second.row == active_display_map(app).max_point(buffer).row;
}

bool EditorModel::is_cursor_on_first_display_row(const AppContext& app) const {
  if (!has_single_caret(app)) return false;
  return selection_display_points(app).front().second.row == 0;
}

// ---- The envelope ----

template <class F>
decltype(auto) EditorModel::update_active_buffer(EditorContext& cx, F&& f) {
  // The closure runs on whichever buffer is active at the moment of the call. perform_edit relies
  // on that: the same call before and after override_ changes reaches different buffers.
  return cx.app.update_model(active_pair().buffer, std::forward<F>(f));
}

// Stores offsets, not anchors, because the snapshot is restored into a different buffer, where
// anchors of this one would mean nothing. The order is head, then tail, and keeps the direction of
// a selection.
EditorModel::Snapshot EditorModel::snapshot(const AppContext& app) const {
  const Buffer& buffer = active_buffer(app);
  return Snapshot{buffer.text(), buffer.selection_head_tail_offsets()};
}

// Replaces the whole text of the active buffer and rebuilds the selections from their offsets. It
// runs inside the batch perform_edit has opened. If the text could not be set, the offsets may
// exceed the buffer's length, which is why each one is checked before anchor_or_die would end the
// program.
void EditorModel::restore_snapshot(const Snapshot& snapshot, EditorContext& cx) {
  update_active_buffer(cx, [&](Buffer& buffer, ModelContext<Buffer>&) {
    if (auto cleared = buffer.edit(CharRange{0, buffer.len()}, snapshot.text); !cleared) {
      logger()->error("error clearing text: {}", cleared.error());
    }
    std::vector<Selection> selections;
    for (const auto& [head, tail] : snapshot.head_tails) {
      if (tail > buffer.len()) {
        logger()->error("error restoring snapshot with selection end {} on text with max range {}", tail,
                        buffer.len());
        continue;
      }
      if (head > buffer.len()) {
        logger()->error("error restoring snapshot with selection start {} on text with max range {}", head,
                        buffer.len());
        continue;
      }
      // Starting from a caret at the tail and moving the head restores the direction too: head 2
      // and tail 5 give start 2, end 5 and reversed set.
      Selection selection = Selection::caret(anchor_or_die(buffer, tail, "Offset should be in range"));
      set_head(selection, buffer, anchor_or_die(buffer, head, "Offset should be in range"));
      selections.push_back(std::move(selection));
    }
    // The rest of the model takes front() of the selections without asking, so the set must not
    // become empty even if each saved selection was out of range.
    if (selections.empty()) selections.push_back(Selection::caret(Anchor::start()));
    std::sort(selections.begin(), selections.end(), [&](const Selection& a, const Selection& b) {
      return offset_or_die(buffer, a.start, "Offset should be in range") <
             offset_or_die(buffer, b.start, "Offset should be in range");
    });
    // The true is the composition_committed flag: a buffer filled from a snapshot starts out as
    // committed, whatever the flag was in the buffer the snapshot came from. set_marked_text reads
    // it right after a restore.
    if (auto changed = buffer.set_selections(buffer::SelectionSet{std::move(selections), true}); !changed) {
      logger()->warn("Failed to change selections: {}", changed.error());
    }
  });
}

// The frame around text and selection commands. In order: switch between main and override buffer,
// open a batch, carry the shown text over if the buffer changed, run before_edit,
// before_edit_always, body and after_edit, then close the batch and emit. A read-only editor runs
// before_edit_always alone; the body needs an editable one. A new command should enter here
// instead of calling the buffer itself, or its changes fall outside the batch.
void EditorModel::perform_edit(const EditOptions& options, const EditStep& body, EditorContext& cx) {
  const InteractionMode mode = interaction_mode_;
  const bool may_select = mode != InteractionMode::ReadOnly;
  std::optional<Snapshot> pending;
  if (mode == InteractionMode::Editable) {
    if (options.kind == EditKind::Override) {
      // Taken before override_ is assigned, since the snapshot must hold the text shown so far.
      // That may be the text of an earlier override, so each round of composition builds on the
      // one before.
      pending = snapshot(cx.app);
      const std::uint64_t tab_size = cx.app.read_model(main_.display_map).tab_size();
      override_ = make_pair(std::string(), tab_size, cx);
      subscribe_to(*override_, cx);
    } else if (options.kind != EditKind::SelectionsOnly && override_) {
      pending = snapshot(cx.app);
      override_.reset();
    }
  }
  if (options.kind == EditKind::SelectionsOnly) {
    update_active_buffer(cx, [](Buffer& buffer, ModelContext<Buffer>&) { buffer.start_selections_batch(); });
  } else {
    // An override's edits do not touch the main buffer, so the mark stays where it was during
    // composition. When a command has just dropped the override, this runs before the restore, and
    // the mark then stands for the main text without the composed part.
    if (!override_) text_before_edit_ = cx.app.read_model(main_.buffer).version();
    // Override and the other unrecorded kinds start a batch without undo, so half-composed text
    // does not become an undo step.
    const bool no_undo = options.kind != EditKind::Recorded;
    update_active_buffer(cx, [&](Buffer& buffer, ModelContext<Buffer>&) {
      buffer.start_edits_batch(no_undo, options.event_byte, options.undo_kind);
    });
    // The buffer that is now active still has old or empty text. It must be filled before the
    // steps run, because they work from its selections.
    if (pending) {
      restore_snapshot(*pending, cx);
      update_active_buffer(cx, [](Buffer& buffer, ModelContext<Buffer>&) {
        buffer.rebase_batch_version();
        buffer.checkpoint_undo();
      });
    }
  }
  // Selection commands tell the screen reader what their first selection's head passed over.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> announced_from;
  if (may_select && options.kind == EditKind::SelectionsOnly && (options.before_edit || options.after_edit)) {
    // Offsets are noted before the steps move the selections, for comparison at the end. The
    // condition skips commands that bring no step, as they cannot have moved anything here.
    announced_from = active_buffer(cx.app).selection_head_tail_offsets().front();
  }
  if (may_select && options.before_edit) options.before_edit(*this, cx);
  if (options.before_edit_always) options.before_edit_always(*this, cx);
  const std::uint64_t autoclose_before = autoclose_count_;
  // A selection command does not reach its body even if one is given, so its work has to be in
  // before_edit or after_edit, as selections_command arranges.
  if (mode == InteractionMode::Editable && options.kind != EditKind::SelectionsOnly && body) body(*this, cx);
  const std::uint64_t autoclose_after = autoclose_count_;
  if (may_select && options.after_edit) options.after_edit(*this, cx);
  if (announced_from) announce_selection_change(*announced_from, cx);
  // The count of automatically closed pairs survives only a body that changed it. Typing "(("
  // brings it to 2, and two backspaces take it back to 0 pair by pair; typing a letter or moving
  // the caret between them leaves it unchanged and so clears it, and backspace again deletes a
  // single character.
  if (autoclose_before == autoclose_after) autoclose_count_ = 0;
  // Buffer events are held until the steps are done, so listeners hear of the finished command and
  // not of the states in between, such as text already cleared but not yet replaced.
  update_active_buffer(cx, [](Buffer& buffer, ModelContext<Buffer>& buffer_cx) {
    for (BufferEvent& event : buffer.end_batch()) buffer_cx.emit(std::move(event));
  });
  // Operations that waited for the override go in after end_batch, so a peer's changes do not
  // become part of this command's batch. The outcome is dropped because the failures are logged
  // where they occur.
  if (!override_ && !pending_remote_.empty()) (void)apply_pending_remote_operations(cx);
}

// ---- Steps shared by the commands ----

void EditorModel::change_selections(std::vector<Selection> selections, EditorContext& cx) {
  update_active_buffer(cx, [&](Buffer& buffer, ModelContext<Buffer>&) {
    // Works on a copy of the current set, so composition_committed is kept while the selections
    // are exchanged. A pending selection is discarded: a command that sets final selections ends a
    // drag in progress.
    buffer::SelectionSet set = buffer.selection_set();
    set.selections = std::move(selections);
    set.pending.reset();
    if (auto changed = buffer.set_selections(std::move(set)); !changed) {
      logger()->warn("Failed to change selections: {}", changed.error());
    }
  });
}

// Sets the whole state, pending selection included. The drag commands need this one, since
// change_selections would drop the pending selection they are building.
void EditorModel::change_selection_state(buffer::SelectionSet state, EditorContext& cx) {
  update_active_buffer(cx, [&](Buffer& buffer, ModelContext<Buffer>&) {
    if (auto changed = buffer.set_selections(std::move(state)); !changed) {
      logger()->warn("Failed to change selections: {}", changed.error());
    }
  });
}

// For points from the view, which may no longer fit the text: a point without an anchor leads to
// the end of the buffer and a warning. The message goes to the view's logger, not to this file's
// own.
Anchor EditorModel::anchor_at_display_point(const Buffer& buffer, DisplayPoint point, const AppContext& app) const {
  auto anchor = active_display_map(app).anchor_before(buffer, point);
  if (anchor) return std::move(*anchor);
  log::get("kivo::editor::view")->warn("Should be able to get anchor {}", anchor.error());
  return Anchor::end();
}

// Applies one text to several ranges in a single edit; the offsets all refer to the text before
// it, so callers need no correction for the earlier ranges of the same call. It checks neither
// limit nor filter and leaves the selections to the caller.
void EditorModel::edit_ranges(std::vector<CharRange> ranges, std::string_view text, EditorContext& cx,
                              const std::optional<buffer::TextStyle>& style) {
  update_active_buffer(cx, [&](Buffer& buffer, ModelContext<Buffer>&) {
    if (auto edited = buffer.edit(ranges, text, style); !edited) {
      logger()->error("error inserting text: {}", edited.error());
    }
  });
}

// Judges a finished text, not an insertion. The length comes as a separate argument, because
// callers can compute it from the buffer length and resulting_text may be shorter than the real
// text, as in indent_selection_rows.
bool EditorModel::accepts(std::string_view resulting_text, std::uint64_t resulting_chars) const {
  if (max_length_ && resulting_chars > *max_length_) return false;
  switch (input_filter_) {
    case InputFilter::Any:
      return true;
    case InputFilter::UnsignedShort:
      return is_unsigned_short(resulting_text);
    case InputFilter::NoWhitespace:
    default: {
      std::string_view rest = resulting_text;
      while (!rest.empty()) {
        if (is_white_space(buffer::pop_front_char(rest))) return false;
      }
      return true;
    }
  }
}

// Replaces each selected range with the text and puts the selections behind it or, if caret_after
// is false, around it. Empty text makes this the deletion used by backspace and its relatives,
// after carets have been widened. If the limit or the filter refuses the result, neither text nor
// selections change, which type_text detects by comparing lengths.
void EditorModel::replace_selections(std::string_view text, bool caret_after, EditorContext& cx,
                                     const std::optional<buffer::TextStyle>& style) {
  const Buffer& before = active_buffer(cx.app);
  const std::vector<CharRange> ranges = before.selection_ranges();
  const std::uint64_t inserted = kivo::text::code_point_count(text);
  const std::uint64_t total = before.len();
  // The limit and the filter judge the text as it would be, not the typed piece alone.
  if (max_length_ || input_filter_ != InputFilter::Any) {
    std::string result;
    std::uint64_t at = 0;
    for (const CharRange& range : ranges) {
      result += before.text_in_range(at, range.start);
      result += text;
      at = range.end;
    }
    result += before.text_in_range(at, total);
    std::uint64_t removed = 0;
    for (const CharRange& range : ranges) removed += range.end - range.start;
    // One copy of the text goes in per range. With 10 characters, two ranges of 2 characters each
    // and 3 typed characters, the result has 10 - 4 + 3 * 2 = 12.
    if (!accepts(result, total - removed + inserted * ranges.size())) return;
  }
  // The buffer names the anchor after each new text as it makes it: no seek per caret.
  std::vector<Anchor> inserted_ends;
  update_active_buffer(cx, [&](Buffer& buffer, ModelContext<Buffer>&) {
    if (auto edited = buffer.edit(ranges, text, style, &inserted_ends); !edited) {
      logger()->error("error inserting text: {}", edited.error());
    }
  });
  // The anchors from the edit serve only if there is one per range and the first stands at the
  // full inserted length. Otherwise they are dropped, and the loop below looks each anchor up by
  // its offset.
  if (inserted_ends.size() != ranges.size() || ranges.empty() || inserted_ends.front().offset != inserted) {
    inserted_ends.clear();
  }
  const Buffer& after = active_buffer(cx.app);
  std::vector<Selection> selections;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets;
  selections.reserve(ranges.size());
  offsets.reserve(ranges.size());
  std::int64_t shift = 0;
  std::uint64_t removed = 0;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    const CharRange& range = ranges[i];
    // The ranges are in offsets of the old text; shift carries them into the new one. Replacing
    // [0,2) and [5,6) in "abcdef" by "x" gives "xcdex": after the first range shift is 1 - 2 = -1,
    // so the second starts at 4. Shift can go below zero, hence the signed arithmetic.
    const std::uint64_t start = static_cast<std::uint64_t>(static_cast<std::int64_t>(range.start) + shift);
    Anchor end = inserted_ends.empty() ? anchor_or_die(after, start + inserted, "Offset should be in range")
                                       : std::move(inserted_ends[i]);
    Anchor begin = caret_after ? end : anchor_or_die(after, start, "Offset should be in range");
    selections.push_back(Selection{{}, std::move(begin), std::move(end), false, true});
    offsets.emplace_back(caret_after ? start + inserted : start, start + inserted);
    removed += range.end - range.start;
    shift += static_cast<std::int64_t>(inserted) - static_cast<std::int64_t>(range.end - range.start);
  }
  // True if the ranges covered the whole text. An empty buffer qualifies as well, with both
  // numbers 0, which is how replace_all_text gets this event after clearing the text first.
  if (removed == total) cx.emit(EditorModelEvent{EditorModelEvent::Kind::ContentsReplaced, 0, nullptr, {}});
  // The anchors were just made at these offsets: the buffer need not resolve them again.
  update_active_buffer(cx, [&](Buffer& buffer, ModelContext<Buffer>&) {
    // The offsets must be in the same order as the selections, as both were filled in one loop.
    // The committed flag is read from the current set and passed on, so replacing text does not
    // end or start a composition by itself.
    buffer::SelectionSet set{std::move(selections), buffer.selection_set().composition_committed, std::nullopt};
    if (auto changed = buffer.set_selections(std::move(set), std::move(offsets)); !changed) {
      logger()->warn("Failed to change selections: {}", changed.error());
    }
  });
}

// ---- Text commands ----

void EditorModel::type_text(std::string_view text, bool autocomplete, EditorContext& cx, PairingGate may_pair) {
  EditOptions options;
  options.undo_kind = text == " " ? kUndoSpace : kUndoTyping;
  // The view belongs to the caller, while the step is stored in a std::function, so it captures
  // its own copy. The other text commands do the same.
  const std::string typed(text);
  perform_edit(options, [typed, autocomplete, may_pair = std::move(may_pair)](EditorModel& model, EditorContext& cx) {
    if (!autocomplete) return model.replace_selections(typed, true, cx);
    const Buffer& buffer = model.active_buffer(cx.app);
    // A closing symbol in front of every caret is stepped over.
    if (is_closing_symbol(typed)) {
      std::string_view symbol = typed;
      const char32_t closing = buffer::pop_front_char(symbol);
      const auto ranges = buffer.selection_ranges();
      const bool before_every = std::all_of(ranges.begin(), ranges.end(), [&](const CharRange& range) {
        auto next = buffer.chars_at(range.start).next_char();
        return next && *next == closing;
      });
      if (before_every) {
        std::vector<Selection> moved;
        for (const Selection& selection : buffer.selections()) {
          const std::uint64_t end = offset_or_die(buffer, selection.end, "Start of selection should exist");
          Selection caret = Selection::caret(anchor_or_die(buffer, std::min(end + 1, buffer.len()),
                                                           "DisplayPoint should convert to an Anchor"));
          // A fresh caret would lose the side of a soft wrap it was shown on, so that is copied
          // from the old selection.
          caret.after_wrap = selection.after_wrap;
          moved.push_back(std::move(caret));
        }
        return model.change_selections(std::move(moved), cx);
      }
    }
    const auto closing = closing_symbol_of(typed);
    if (!closing) return model.replace_selections(typed, true, cx);
    const std::vector<CharRange> ranges = buffer.selection_ranges();
    // The gate, if one was given, sees the text from the start of the buffer up to each selection;
    // a single refusal turns pairing off for all cursors, so they do not end up with different
    // text. An empty gate permits pairing.
    const bool pairing_allowed = !may_pair || std::all_of(ranges.begin(), ranges.end(), [&](const CharRange& range) {
      return may_pair(buffer.text_in_range(0, range.start));
    });
    if (!pairing_allowed) return model.replace_selections(typed, true, cx);
    // Wrapping needs text in each selection. If a bare caret is among them, the code continues
    // below, where selected text is replaced by the opener.
    const bool none_empty = std::none_of(ranges.begin(), ranges.end(), [](const CharRange& r) { return r.start == r.end; });
    if (none_empty) {
      // Wrap every selection; each keeps covering its text, now between the symbols. The
      // limit and the filter judge the wrapped text as they judge typed text.
      std::string wrapped_text;
      std::uint64_t at = 0;
      for (const CharRange& range : ranges) {
        wrapped_text += buffer.text_in_range(at, range.start) + typed + buffer.text_in_range(range.start, range.end) +
                        std::string(*closing);
        at = range.end;
      }
      wrapped_text += buffer.text_in_range(at, buffer.len());
      if (!model.accepts(wrapped_text, buffer.len() + 2 * ranges.size())) return;
      std::vector<CharRange> openings;
      std::vector<CharRange> closings;
      for (std::size_t k = 0; k < ranges.size(); ++k) {
        openings.push_back(CharRange{ranges[k].start, ranges[k].start});
        // The openings go in first, so closing k has k + 1 of them before it. For "ab cd" with
        // both words selected, the text is "(ab (cd" by then and the closings belong at 2 + 0 + 1
        // = 3 and 5 + 1 + 1 = 7, which gives "(ab) (cd)".
        closings.push_back(CharRange{ranges[k].end + k + 1, ranges[k].end + k + 1});
      }
      model.edit_ranges(openings, typed, cx);
      model.edit_ranges(closings, *closing, cx);
      const Buffer& wrapped = model.active_buffer(cx.app);
      std::vector<Selection> selections;
      // The first selection has one new symbol before it, and each later one has two more from the
      // pair in front of it. In "(ab) (cd)" the selections [0,2) and [3,5) become [1,3) and [6,8).
      std::uint64_t shift = 1;
      for (const CharRange& range : ranges) {
        selections.push_back(Selection{{},
                                       anchor_or_die(wrapped, range.start + shift, "Offset should be in range"),
                                       anchor_or_die(wrapped, range.end + shift, "Offset should be in range"),
                                       false,
                                       true});
        shift += 2;
      }
      // Wrapping leaves autoclose_count_ alone, so perform_edit clears it, and a backspace
      // afterwards deletes the selected text and not the symbols.
      return model.change_selections(std::move(selections), cx);
    }
    const bool is_quote = typed == "'" || typed == "\"";
    // A quote next to a letter or digit is taken as an apostrophe or as the end of a quotation:
    // typed after "don" it goes in alone. Brackets pair regardless of their neighbours.
    if (is_quote) {
      const bool between_non_words = std::all_of(ranges.begin(), ranges.end(), [&](const CharRange& range) {
        auto after = buffer.chars_at(range.start).next_char();
        auto before = buffer.reversed_chars_at(range.start).next_char();
        return !(after && is_word_character(*after)) && !(before && is_word_character(*before));
      });
      if (!between_non_words) return model.replace_selections(typed, true, cx);
    }
    const std::uint64_t length_before = model.active_buffer(cx.app).len();
    model.replace_selections(typed, true, cx);
    // The closer goes in only where the opener did, and only as far as the limits allow.
    const Buffer& opened = model.active_buffer(cx.app);
    // replace_selections does not report a refusal, so an unchanged length is the sign that the
    // opener was turned down. Without this test the closer would appear by itself.
    if (opened.len() == length_before) return;
    const std::vector<CharRange> carets = opened.selection_ranges();
    std::string paired;
    std::uint64_t at = 0;
    for (const CharRange& caret : carets) {
      paired += opened.text_in_range(at, caret.start) + std::string(*closing);
      at = caret.start;
    }
    paired += opened.text_in_range(at, opened.len());
    // The pair is judged again with its closer. With a limit of 5 and 4 characters present, the
    // opener fits as the fifth and the closer would be the sixth, so the opener stays alone and no
    // pair is counted.
    if (!model.accepts(paired, opened.len() + carets.size())) return;
    // The selections are not set again after this edit: their anchors were made before it, at the
    // end of the opener, and have to stay there so that the caret sits between the two symbols.
    model.edit_ranges(carets, *closing, cx);
    // One per typed opener, however many cursors there are, as delete_autoclosed_pair also works
    // on all of them at once.
    model.autoclose_count_ += 1;
  }, cx);
}

void EditorModel::insert_newline(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoNewline;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) { model.replace_selections("\n", true, cx); }, cx);
}

void EditorModel::insert_at_selections(std::string_view text, buffer::UndoGroupKind undo_kind, EditorContext& cx,
                                       std::uint8_t event_byte) {
  EditOptions options;
  options.event_byte = event_byte;
  options.undo_kind = undo_kind;
  const std::string inserted(text);
  perform_edit(options, [inserted](EditorModel& model, EditorContext& cx) { model.replace_selections(inserted, true, cx); },
               cx);
}

// The pieces are inserted one after another in one batch. The first replaces the selections and
// leaves carets behind it, so each further piece follows the last, and with several cursors the
// whole sequence appears at each of them.
void EditorModel::insert_styled_pieces(std::vector<StyledPiece> pieces, buffer::UndoGroupKind undo_kind,
                                       EditorContext& cx) {
  EditOptions options;
  options.undo_kind = undo_kind;
  perform_edit(options, [pieces = std::move(pieces)](EditorModel& model, EditorContext& cx) {
    for (const StyledPiece& piece : pieces) {
      // A plain piece is plain: it does not take the colours of the styled piece before it.
      model.replace_selections(piece.text, true, cx, piece.style.value_or(buffer::TextStyle{}));
    }
  }, cx);
}

void EditorModel::insert_owned_text(std::string_view text, buffer::UndoGroupKind undo_kind, std::uint8_t event_byte,
                                    EditorContext& cx) {
  insert_at_selections(text, undo_kind, cx, event_byte);
}

// Run inside the batch of backspace or delete_forward while autoclose_count_ is above zero. That
// count promises that nothing else was typed and no caret moved since the pair was made, so the
// characters on both sides of a caret are taken to be the pair without being looked at.
void EditorModel::delete_autoclosed_pair(EditorContext& cx) {
  const Buffer& buffer = active_buffer(cx.app);
  std::vector<Selection> widened;
  for (const auto& [head, tail] : buffer.selection_head_tail_offsets()) {
    // Each pass adds exactly one entry to widened, so its size doubles as the index of the current
    // selection.
    const Selection& selection = buffer.selections()[widened.size()];
    if (head != tail) {
      widened.push_back(selection);
      continue;
    }
    // One character to either side suffices because the pairs consist of single characters: with a
    // caret at 3 the range is [2,4). Both ends are kept within the text.
    const std::uint64_t before = head == 0 ? 0 : head - 1;
    const std::uint64_t after = std::min(head + 1, buffer.len());
    widened.push_back(Selection{selection.goal,
                                anchor_or_die(buffer, before, "Selection offset should be in range"),
                                anchor_or_die(buffer, after, "Selection offset should be in range"), false,
                                selection.after_wrap});
  }
  // Changing the count inside the body tells perform_edit to keep it. For nested pairs the next
  // backspace then removes the pair around this one.
  autoclose_count_ -= 1;
  change_selections(std::move(widened), cx);
  replace_selections("", true, cx);
}

// Inside an untouched automatic pair both symbols go together. Otherwise each caret is widened
// over the grapheme before it and the selections are deleted; a selection that already has extent
// is removed as it is.
void EditorModel::backspace(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoBackspace;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    if (model.autoclose_count_ > 0) return model.delete_autoclosed_pair(cx);
    // This has to come before widening, because the announcement reads the selected text, and
    // afterwards the carets would have become selections too.
    model.announce_deletion(cx);
    model.widen_carets(before_caret, cx);
    model.replace_selections("", true, cx);
  }, cx);
}

// Follows backspace with the grapheme after the caret as its target. An untouched automatic pair
// is removed whole here too.
void EditorModel::delete_forward(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoForwardDelete;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    if (model.autoclose_count_ > 0) return model.delete_autoclosed_pair(cx);
    model.announce_deletion(cx);
    model.widen_carets(after_caret, cx);
    model.replace_selections("", true, cx);
  }, cx);
}

// The selections' texts as they stand before the carets widen over the characters beside them.
void EditorModel::announce_deletion(EditorContext& cx) {
  cx.emit(EditorModelEvent{EditorModelEvent::Kind::Announced, 0, nullptr, {},
                           AccessibilityContent(active_buffer(cx.app).selections_text(), ", deleted", 14)});
}

// What the first selection's head passed over, and whether that text is now selected.
void EditorModel::announce_selection_change(std::pair<std::uint64_t, std::uint64_t> head_tail_before,
                                            EditorContext& cx) {
  const Buffer& buffer = active_buffer(cx.app);
  const auto [head, tail] = buffer.selection_head_tail_offsets().front();
  const auto [old_head, old_tail] = head_tail_before;
  if (head == old_head && tail == old_tail) return;
  // A head that crossed its tail passed over the text from the old tail on.
  const std::uint64_t from = (old_head < old_tail) != (head < tail) ? old_tail : old_head;
  const std::uint64_t start = std::min(from, head);
  const std::uint64_t end = std::max(from, head);
  // A jump across the buffer is read out only as far as anyone would listen, and costs no more.
  constexpr std::uint64_t kMaxSpoken = 256;
  // The cap cuts the far end of the span, so a long jump backwards is read from its lowest offset
  // too. The test for selected below still uses the full span.
  const std::string passed = buffer.text_in_range(start, std::min(end, start + kMaxSpoken));
  std::optional<AccessibilityContent> content;
  if (head == tail) {
    content = old_head == old_tail ? AccessibilityContent(passed, std::nullopt, 14)
                                   : AccessibilityContent("Unselected", std::nullopt, 14);
  } else {
    // A growing selection contains the span passed over, a shrinking one does not. With the tail
    // at 5, going from 9 to 7 gives the span [7,9), which ends beyond the new selection [5,7) and
    // is announced as unselected.
    const bool selected = start >= std::min(head, tail) && end <= std::max(head, tail);
    content = AccessibilityContent(passed, selected ? ", selected" : ", unselected", 14);
  }
  cx.emit(EditorModelEvent{EditorModelEvent::Kind::Announced, 0, nullptr, {}, std::move(content)});
}

void EditorModel::delete_word_left(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = 5;
  // Does not look at autoclose_count_, so an automatic pair gets no special treatment here. The
  // count is left unchanged by the body and is therefore cleared by perform_edit.
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    model.widen_carets(word_start_before, cx);
    model.replace_selections("", true, cx);
  }, cx);
}

void EditorModel::delete_word_right(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = 6;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    model.widen_carets(word_end_after, cx);
    model.replace_selections("", true, cx);
  }, cx);
}

void EditorModel::clear_text(std::uint8_t event_byte, EditorContext& cx) {
  EditOptions options;
  options.event_byte = event_byte;
  options.undo_kind = kUndoClear;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    model.edit_ranges({CharRange{0, model.active_buffer(cx.app).len()}}, "", cx);
    // edit_ranges leaves the selections alone, so the caret is set explicitly. This also reduces
    // several cursors to one.
    model.change_selections({Selection::caret(Anchor::start())}, cx);
  }, cx);
}

void EditorModel::replace_all_text(std::string_view text, std::uint8_t event_byte, EditorContext& cx) {
  EditOptions options;
  options.event_byte = event_byte;
  options.undo_kind = kUndoReplaceAll;
  const std::string replacement(text);
  perform_edit(options, [replacement](EditorModel& model, EditorContext& cx) {
    // Checked before anything is cleared: a refused text keeps the editor as it was.
    if (!model.accepts(replacement, kivo::text::code_point_count(replacement))) return;
    model.edit_ranges({CharRange{0, model.active_buffer(cx.app).len()}}, "", cx);
    // With a single caret left, the replacement goes in once, not once per former cursor. Clearing
    // and inserting share one batch and one undo group.
    model.change_selections({Selection::caret(Anchor::start())}, cx);
    model.replace_selections(replacement, true, cx);
  }, cx);
}

void EditorModel::reset_undo_history(EditorContext& cx) {
  update_active_buffer(cx, [](Buffer& buffer, ModelContext<Buffer>&) { buffer.reset_undo_history(); });
}

void EditorModel::undo(EditorContext& cx) {
  // Undo and redo do not pass through perform_edit, so they check the mode, move the
  // text_before_edit_ mark and emit the buffer's events themselves.
  if (interaction_mode_ != InteractionMode::Editable) return;
  if (!override_) text_before_edit_ = cx.app.read_model(main_.buffer).version();
  update_active_buffer(cx, [](Buffer& buffer, ModelContext<Buffer>& buffer_cx) {
    for (BufferEvent& event : buffer.undo()) buffer_cx.emit(std::move(event));
    buffer_cx.notify();
  });
}

void EditorModel::redo(EditorContext& cx) {
  if (interaction_mode_ != InteractionMode::Editable) return;
  if (!override_) text_before_edit_ = cx.app.read_model(main_.buffer).version();
  update_active_buffer(cx, [](Buffer& buffer, ModelContext<Buffer>& buffer_cx) {
    for (BufferEvent& event : buffer.redo()) buffer_cx.emit(std::move(event));
    buffer_cx.notify();
  });
}

// ---- Shared sessions ----

buffer::Result<void> EditorModel::apply_remote_operations(std::vector<buffer::Operation> operations,
                                                          const buffer::ReplicaId& sender, EditorContext& cx) {
  // New operations join the queue first, even if they can be applied at once, so they keep their
  // place behind those that arrived earlier.
  pending_remote_.emplace_back(std::move(operations), sender);
  if (override_) {
    // Held back while the override text is shown: bounded per peer like the operations that
    // wait for their predecessors.
    std::size_t held = 0;
    // Counts operations, not deliveries, and only those of this sender, so one busy peer cannot
    // use up the room of another.
    for (const auto& [waiting, from] : pending_remote_) held += from == sender ? waiting.size() : 0;
    if (held <= Buffer::kMaxDeferredPerReplica) return {};
    // Going over the limit discards everything held for this sender, including the delivery that
    // just arrived; the other peers' operations stay. With a limit of 10, a peer with 8 waiting
    // that sends 3 more loses all 11 and the caller gets an error.
    std::erase_if(pending_remote_, [&](const auto& entry) { return entry.second == sender; });
    logger()->warn("Failed to apply remote edits to buffer: peer {} sent more operations than can wait", sender.str());
    return std::unexpected("peer " + sender.str() + " sent more operations than can wait for their predecessors");
  }
  return apply_pending_remote_operations(cx);
}

buffer::Result<void> EditorModel::apply_pending_remote_operations(EditorContext& cx) {
  buffer::Result<void> outcome;
  // The queue is emptied before the first delivery is applied, so a delivery is handed to the
  // buffer once, whether or not it succeeds.
  auto pending = std::exchange(pending_remote_, {});
  for (auto& [operations, sender] : pending) {
    // Goes to the main buffer by name and not to the active one. The callers make sure that no
    // override exists at this point.
    cx.app.update_model(main_.buffer, [&](Buffer& buffer, ModelContext<Buffer>& buffer_cx) {
      auto [events, applied] = buffer.apply_ops(std::move(operations), sender);
      if (!applied) {
        logger()->warn("Failed to apply remote edits to buffer: {}", applied.error());
        // The first failure is the one reported. Later deliveries are still applied, and events
        // that came back with a failed one are emitted too, as part of it may have taken effect.
        if (outcome) outcome = std::move(applied);
      }
      for (BufferEvent& event : events) buffer_cx.emit(std::move(event));
    });
  }
  return outcome;
}

// ---- Display ----

void EditorModel::set_tab_size(std::uint64_t tab_size, EditorContext& cx) {
  cx.app.update_model(active_pair().display_map, [&](DisplayMap& map, ModelContext<DisplayMap>& map_cx) {
    if (auto reset = map.reset(tab_size, map_cx); !reset) logger()->warn("tab size {} refused: {}", tab_size, reset.error());
  });
}

void EditorModel::fold_selected_ranges(EditorContext& cx) {
  // Folding is not a batch on the buffer, so this command stays outside perform_edit and has to
  // check the mode itself. Its ranges come from live selection anchors, so a failure ends the
  // program.
  if (interaction_mode_ != InteractionMode::Editable) return;
  const Buffer& buffer = active_buffer(cx.app);
  std::vector<display_map::PointRange> ranges;
  for (const Selection& selection : buffer.selections()) {
    auto start = buffer.point_for_anchor(selection.start);
    auto end = buffer.point_for_anchor(selection.end);
    if (!start || !end) kivo::fatal("Selection anchors should resolve to points");
    ranges.push_back(display_map::PointRange{*start, *end});
  }
  cx.app.update_model(active_pair().display_map, [&](DisplayMap& map, ModelContext<DisplayMap>& map_cx) {
    if (auto folded = map.fold(ranges, map_cx); !folded) kivo::fatal("Folding selections failed: " + folded.error());
  });
}

void EditorModel::unfold(std::vector<display_map::PointRange> ranges, EditorContext& cx) {
  cx.app.update_model(active_pair().display_map, [&](DisplayMap& map, ModelContext<DisplayMap>& map_cx) {
    // Ranges come from the caller here and may be refused, so a failure is logged instead of
    // ending the program as it does when folding.
    if (auto unfolded = map.unfold(ranges, map_cx); !unfolded) logger()->warn("unfold refused: {}", unfolded.error());
  });
}

// ---- Selection commands ----

void EditorModel::selections_command(const EditStep& body, EditorContext& cx) {
  EditOptions options;
  options.kind = EditKind::SelectionsOnly;
  // The step is passed as before_edit, the slot perform_edit also runs in modes that allow
  // selecting but not editing. A read-only editor skips it.
  options.before_edit = body;
  perform_edit(options, nullptr, cx);
}

void EditorModel::move_heads(bool select, const std::function<std::uint64_t(const Buffer&, const Selection&)>& to,
                             EditorContext& cx) {
  // The step may hold the target function by reference because perform_edit runs it before
  // returning; it must not be kept for later.
  selections_command([select, &to](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    std::vector<Selection> moved;
    for (const Selection& selection : buffer.selections()) {
      Anchor head = anchor_or_die(buffer, to(buffer, selection), "Should be able to get anchor");
      Selection next = selection;
      // A horizontal or absolute move forgets the goal column, so the next vertical move starts
      // from where the head now is.
      next.goal = {};
      if (select) {
        set_head(next, buffer, std::move(head));
      } else {
        next.start = next.end = std::move(head);
        next.reversed = false;
      }
      moved.push_back(std::move(next));
    }
    model.change_selections(std::move(moved), cx);
  }, cx);
}

void EditorModel::move_heads_to(bool select, const std::function<std::uint64_t(const Buffer&, std::uint64_t)>& to,
                                EditorContext& cx) {
  // Wraps a function of offsets into one of selections, and limits its result to the text, since
  // an offset past the end would end the program in move_heads.
  move_heads(select, [&to](const Buffer& buffer, const Selection& selection) {
    return std::min(to(buffer, offset_or_die(buffer, selection.head(), "Selection head must be valid CharOffset")),
                    buffer.len());
  }, cx);
}

void EditorModel::move_left(bool select, EditorContext& cx) {
  move_heads(select, [select](const Buffer& buffer, const Selection& selection) {
    const std::uint64_t head = offset_or_die(buffer, selection.head(), "Selection head must be valid CharOffset");
    // Without extending, a selection collapses to its start.
    if (!select && selection.start != selection.end) {
      const std::uint64_t start = offset_or_die(buffer, selection.start, "Selection head must be valid CharOffset");
      const std::uint64_t end = offset_or_die(buffer, selection.end, "Selection head must be valid CharOffset");
      // Different anchors can stand at the same offset, so the offsets decide. For a real
      // selection [3,7) the caret goes to 3 without a further step left; for equal offsets the
      // code continues as for a caret.
      if (start != end) return start;
    }
    return buffer::previous_grapheme_boundary(buffer, head);
  }, cx);
}

void EditorModel::move_right(bool select, EditorContext& cx) {
  move_heads(select, [select](const Buffer& buffer, const Selection& selection) {
    const std::uint64_t head = offset_or_die(buffer, selection.head(), "Selection head must be valid CharOffset");
    if (!select && selection.start != selection.end) {
      const std::uint64_t start = offset_or_die(buffer, selection.start, "Selection head must be valid CharOffset");
      const std::uint64_t end = offset_or_die(buffer, selection.end, "Selection head must be valid CharOffset");
      // Counterpart of move_left: the selection [3,7) collapses to 7, and only a bare caret moves
      // on by a grapheme.
      if (start != end) return end;
    }
    return buffer::next_grapheme_boundary(buffer, head);
  }, cx);
}

void EditorModel::move_to_line_start(bool select, EditorContext& cx) {
  move_heads(select, [](const Buffer& buffer, const Selection& selection) {
    auto head = buffer.point_for_anchor(selection.head());
    if (!head) kivo::fatal("Selection head must be valid Point");
    // Uses the buffer's row, not the display row that move_vertically works with. Column 0 exists
    // in any valid row, so value() is expected to succeed.
    return buffer.offset_for_point(Point{head->row, 0}).value();
  }, cx);
}

void EditorModel::move_to_line_end(bool select, EditorContext& cx) {
  move_heads(select, [](const Buffer& buffer, const Selection& selection) {
    auto end = buffer.point_for_anchor(selection.end);
    if (!end) kivo::fatal("Selection head must be valid Point");
    auto length = buffer.line_len(end->row);
    if (!length) kivo::fatal("Selection head row should have a length");
    return buffer.offset_for_point(Point{end->row, *length}).value();
  }, cx);
}

void EditorModel::move_to_previous_word_start(bool select, EditorContext& cx) {
  move_heads(select, [](const Buffer& buffer, const Selection& selection) {
    return previous_word_start(buffer, offset_or_die(buffer, selection.head(), "Selection head must be valid CharOffset"));
  }, cx);
}

void EditorModel::move_to_next_word_end(bool select, EditorContext& cx) {
  move_heads(select, [](const Buffer& buffer, const Selection& selection) {
    return next_word_end(buffer, offset_or_die(buffer, selection.head(), "Selection head must be valid CharOffset"));
  }, cx);
}

void EditorModel::set_cursor_at_display_point(DisplayPoint point, bool select, EditorContext& cx) {
  selections_command([point, select](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    auto anchor = model.active_display_map(cx.app).anchor_before(buffer, point);
    if (!anchor) kivo::fatal("Should be able to get anchor");
    if (select) {
      // Extending keeps the last selection in the set and drops the others, so the result is a
      // single selection from its tail to the point.
      Selection last = buffer.selections().back();
      set_head(last, buffer, std::move(*anchor));
      last.goal = {};
      return model.change_selections({std::move(last)}, cx);
    }
    Selection caret = Selection::caret(std::move(*anchor));
    // The goal column is taken from the first selection, so a vertical move after this one can
    // still aim for the earlier column.
    caret.goal = buffer.selections().front().goal;
    model.change_selections({std::move(caret)}, cx);
  }, cx);
}

void EditorModel::extend_selection_to(DisplayPoint point, EditorContext& cx) {
  selections_command([point](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    Anchor anchor = model.anchor_at_display_point(buffer, point, cx.app);
    // The first selection keeps its tail, goal and wrap side; the others are dropped.
    Selection first = buffer.selections().front();
    set_head(first, buffer, std::move(anchor));
    model.change_selections({std::move(first)}, cx);
  }, cx);
}

// Starts a drag that update_pending_selection continues and end_pending_selection finishes. With
// add, the present selections stay and the new one is kept apart as pending; without it, the caret
// takes their place at once.
void EditorModel::begin_selection(DisplayPoint point, bool after_wrap, bool add, EditorContext& cx) {
  selections_command([point, after_wrap, add](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    Selection caret = Selection::caret(model.anchor_at_display_point(buffer, point, cx.app));
    caret.after_wrap = after_wrap;
    buffer::SelectionSet state;
    if (add) {
      state.selections = buffer.selections();
    } else {
      state.selections = {caret};
    }
    // replaces records which of the two cases this is, and the later steps of the drag read it: it
    // decides whether the pending selection stands in for the whole set or is merged into it at
    // the end.
    state.pending = buffer::PendingSelection{caret, caret, !add, buffer::SelectionMode::Characters};
    model.change_selection_state(std::move(state), cx);
  }, cx);
}

void EditorModel::update_pending_selection(DisplayPoint point, EditorContext& cx) {
  selections_command([point](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    if (!buffer.pending_selection()) {
      log::get("kivo::editor::view")->error("update_selection dispatched with no pending selection");
      return;
    }
    buffer::SelectionSet state = buffer.selection_set();
    set_head(state.pending->selection, buffer, model.anchor_at_display_point(buffer, point, cx.app));
    // Keeps the visible selection equal to the pending one while it replaces the set. An added
    // selection is left out here and reaches the set only in end_pending_selection.
    if (state.pending->replaces) state.selections = {state.pending->selection};
    model.change_selection_state(std::move(state), cx);
  }, cx);
}

void EditorModel::end_pending_selection(EditorContext& cx) {
  selections_command([](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    const auto& pending = buffer.pending_selection();
    if (!pending) {
      log::get("kivo::editor::view")->error("end_selection dispatched with no pending selection");
      return;
    }
    std::vector<Selection> selections;
    // A replacing drag starts from an empty list, so the pending selection becomes the sole one.
    // An adding drag starts from the existing ones. change_selections then clears the pending
    // state in both cases.
    if (!pending->replaces) selections = buffer.selections();
    // In start order; the buffer merges what now overlaps.
    const std::uint64_t start = offset_or_die(buffer, pending->selection.start, "Offset should be in range");
    const auto at = std::find_if(selections.begin(), selections.end(), [&](const Selection& s) {
      return offset_or_die(buffer, s.start, "Offset should be in range") > start;
    });
    selections.insert(at, pending->selection);
    model.change_selections(std::move(selections), cx);
  }, cx);
}

void EditorModel::move_to_buffer_start(bool select, EditorContext& cx) {
  move_heads(select, [](const Buffer&, const Selection&) { return std::uint64_t{0}; }, cx);
}

void EditorModel::move_to_buffer_end(bool select, EditorContext& cx) {
  move_heads(select, [](const Buffer& buffer, const Selection&) { return buffer.len(); }, cx);
}

// Vertical moves go by display rows and keep the goal column in display columns, so folds and
// tabs move the caret where the eye expects it.
void EditorModel::move_vertically(bool select, std::int64_t rows, EditorContext& cx) {
  selections_command([select, rows](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    const DisplayMap& map = model.active_display_map(cx.app);
    const std::uint32_t last_row = map.max_point(buffer).row;
    std::vector<Selection> moved;
    for (const Selection& selection : buffer.selections()) {
      auto head = map.anchor_display_point(buffer, selection.head());
      if (!head) kivo::fatal("Selection head must be a valid Point");
      std::uint32_t goal = head->column;
      // The goal only widens the column, so a caret pushed left by a short row returns to its
      // column. From column 8, over a row of length 3, the caret stands at 3 with goal 8, and on
      // the next row max(3, 8) puts it back at 8.
      if (selection.goal.second) goal = std::max(goal, *selection.goal.second);
      // Signed 64-bit arithmetic lets a move above the first row go below zero before it is
      // clamped. On the first or last row the caret stays in its row and does not jump to the
      // start or end of the text.
      const std::int64_t target = std::clamp<std::int64_t>(static_cast<std::int64_t>(head->row) + rows, 0, last_row);
      const std::uint32_t row = static_cast<std::uint32_t>(target);
      const DisplayPoint to{row, std::min(goal, map.line_len(buffer, row))};
      auto anchor = map.anchor_before(buffer, to);
      if (!anchor) {
        // A selection whose target has no anchor is kept as it was, so the number of cursors does
        // not shrink.
        moved.push_back(selection);
        continue;
      }
      Selection next = selection;
      if (select) {
        set_head(next, buffer, std::move(*anchor));
      } else {
        next.start = next.end = std::move(*anchor);
        next.reversed = false;
      }
      next.goal = {goal, goal};
      moved.push_back(std::move(next));
    }
    model.change_selections(std::move(moved), cx);
  }, cx);
}

// Each added selection is its selection moved one display row, both ends aiming for their goal
// columns, so a column of cursors keeps its column across shorter rows.
void EditorModel::add_cursors_vertically(bool above, EditorContext& cx) {
  selections_command([above](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    const DisplayMap& map = model.active_display_map(cx.app);
    const std::uint32_t last_row = map.max_point(buffer).row;
    std::vector<Selection> selections = buffer.selections();
    const auto moved = [&](const Anchor& anchor, std::optional<std::uint32_t> goal)
        -> std::optional<std::pair<Anchor, std::uint32_t>> {
      auto point = map.anchor_display_point(buffer, anchor);
      if (!point) kivo::fatal("Should be able to convert Anchor to DisplayPoint");
      // Nothing lies beyond the first or last row, so no copy is made there, unlike in
      // move_vertically, which clamps.
      if (above ? point->row == 0 : point->row >= last_row) return std::nullopt;
      const std::uint32_t column = goal.value_or(point->column);
      const std::uint32_t row = above ? point->row - 1 : point->row + 1;
      auto to = map.anchor_before(buffer, DisplayPoint{row, std::min(column, map.line_len(buffer, row))});
      if (!to) {
        log::get("kivo::editor::view")->error("{} {}", above ? "Error calling map#up" : "Error calling map#down", to.error());
        return std::nullopt;
      }
      return std::pair{std::move(*to), column};
    };
    // The count is fixed beforehand because the loop appends to the vector it walks; otherwise
    // each new selection would be copied again until the edge of the text was reached.
    const std::size_t count = selections.size();
    for (std::size_t i = 0; i < count; ++i) {
      const Selection& selection = selections[i];
      auto start = moved(selection.start, selection.goal.first);
      auto end = moved(selection.end, selection.goal.second);
      if (!start || !end) continue;
      // The new selection is complete before push_back can move the storage that the reference
      // above points into, so that reference must not be used after this statement. The goal
      // columns are stored unclamped, which keeps the column of cursors straight behind a short
      // row.
      selections.push_back(Selection{{start->second, end->second}, std::move(start->first), std::move(end->first),
                                     selection.reversed, selection.after_wrap});
    }
    // Without an addition the set is left entirely alone; setting it again would discard a pending
    // selection.
    if (selections.size() == count) return;
    // Copies were appended at the end and must return to order of position. With cursors on rows 1
    // and 2, adding below yields rows 1, 2, 2 and 3, and merging the repeated one is left to the
    // buffer.
    std::stable_sort(selections.begin(), selections.end(), [&](const Selection& a, const Selection& b) {
      return offset_or_die(buffer, a.start, "Offset should be in range") <
             offset_or_die(buffer, b.start, "Offset should be in range");
    });
    model.change_selections(std::move(selections), cx);
  }, cx);
}

void EditorModel::move_up(bool select, EditorContext& cx) { move_vertically(select, -1, cx); }
void EditorModel::move_down(bool select, EditorContext& cx) { move_vertically(select, 1, cx); }

void EditorModel::select_all(EditorContext& cx) {
  selections_command([](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    model.change_selections({Selection{{}, Anchor::start(), anchor_or_die(buffer, buffer.len(), "Should be able to get anchor"), false, true}}, cx);
  }, cx);
}

void EditorModel::collapse_selections(EditorContext& cx) {
  selections_command([](EditorModel& model, EditorContext& cx) {
    Selection first = model.active_buffer(cx.app).selections().front();
    // Copied before start and end are overwritten, since the tail is one of the two. The first
    // selection shrinks to its fixed end, and the others are dropped.
    const Anchor tail = first.tail();
    first.start = first.end = tail;
    first.reversed = false;
    model.change_selections({std::move(first)}, cx);
  }, cx);
}

void EditorModel::select_ranges(std::vector<CharRange> ranges, EditorContext& cx) {
  selections_command([ranges = std::move(ranges)](EditorModel& model, EditorContext& cx) mutable {
    const Buffer& buffer = model.active_buffer(cx.app);
    std::sort(ranges.begin(), ranges.end(), [](const CharRange& a, const CharRange& b) { return a.start < b.start; });
    std::vector<Selection> selections;
    for (const CharRange& range : ranges) {
      const std::uint64_t start = std::min(range.start, buffer.len());
      // start is already within the text, so the bounds of clamp are in order. In a text of 20
      // characters, {9, 4} becomes a caret at 9 and {30, 40} a caret at 20.
      const std::uint64_t end = std::clamp(range.end, start, buffer.len());
      selections.push_back(Selection{{}, anchor_or_die(buffer, start, "Should be able to get anchor"),
                                     anchor_or_die(buffer, end, "Should be able to get anchor"), false, true});
    }
    // An empty request keeps the present selections, as the set must not become empty.
    if (selections.empty()) return;
    model.change_selections(std::move(selections), cx);
  }, cx);
}

// ---- Tab, indentation, programmatic insertions, cuts and composition ----

namespace {
// Undo groups of these commands.
constexpr buffer::UndoGroupKind kUndoCutWordLeft = 3;
constexpr buffer::UndoGroupKind kUndoCutWordRight = 7;
constexpr buffer::UndoGroupKind kUndoTab = 8;
constexpr buffer::UndoGroupKind kUndoIndent = 9;
constexpr buffer::UndoGroupKind kUndoKeepSelected = 12;
constexpr buffer::UndoGroupKind kUndoNonExpandingSpace = 15;
constexpr buffer::UndoGroupKind kUndoComposition = 28;
constexpr std::string_view kIndent = "    ";
}  // namespace

// Lists the buffer rows touched by the selections, in ascending order and without repeats. With
// first_only the list stops after the first selection's rows.
std::vector<std::uint32_t> EditorModel::selected_rows(const Buffer& buffer, bool first_only) const {
  std::vector<std::uint32_t> rows;
  for (const CharRange& range : buffer.selection_ranges()) {
    const std::uint32_t first = buffer.point_for_offset(range.start).value_or(Point{}).row;
    const std::uint32_t last = buffer.point_for_offset(range.end).value_or(Point{}).row;
    for (std::uint32_t row = first; row <= last; ++row) {
      // Relies on the ranges coming in text order: comparing with the last row is then enough to
      // drop repeats. Selections over rows 1 to 2 and 2 to 3 give 1, 2, 3.
      if (rows.empty() || rows.back() < row) rows.push_back(row);
    }
    if (first_only) break;
  }
  return rows;
}

void EditorModel::insert_tab_spaces(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoTab;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) { model.replace_selections(kIndent, true, cx); }, cx);
}

void EditorModel::indent_selection_rows(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoIndent;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    std::vector<CharRange> starts;
    for (std::uint32_t row : model.selected_rows(buffer, true)) {
      const std::uint64_t at = buffer.offset_for_point(Point{row, 0}).value_or(0);
      starts.push_back({at, at});
    }
    // The indent is white space: a filtered field refuses it as it would refuse typed spaces.
    if (!model.accepts(kIndent, buffer.len() + kIndent.size() * starts.size())) return;
    // The row starts were computed on the unchanged text and go in with one edit, so no start
    // needs correcting for the indents above it.
    model.edit_ranges(std::move(starts), kIndent, cx);
  }, cx);
}

void EditorModel::outdent_selection_rows(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoIndent;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    std::vector<CharRange> leading;
    for (std::uint32_t row : model.selected_rows(buffer, false)) {
      const std::uint64_t start = buffer.offset_for_point(Point{row, 0}).value_or(0);
      std::uint64_t end = start;
      auto chars = buffer.chars_at(start);
      while (end - start < kIndent.size()) {
        auto c = chars.next_char();
        // A line break is white space too, so it is tested separately; otherwise a blank row would
        // be joined with the next. A row with two leading spaces loses two, and one with six loses
        // four. A tab counts as one character.
        if (!c || *c == '\n' || !is_white_space(*c)) break;
        ++end;
      }
      if (end > start) leading.push_back({start, end});
    }
    // Rows without leading white space add no range, and if none has any, no edit is made.
    if (!leading.empty()) model.edit_ranges(std::move(leading), "", cx);
  }, cx);
}

void EditorModel::insert_space(EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoNonExpandingSpace;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) { model.replace_selections(" ", true, cx); }, cx);
}

void EditorModel::insert_keeping_selected(std::string_view text, std::uint8_t event_byte, EditorContext& cx) {
  EditOptions options;
  options.event_byte = event_byte;
  options.undo_kind = kUndoKeepSelected;
  const std::string inserted(text);
  // With caret_after false the new text is left selected, so a following insertion replaces it
  // instead of adding to it.
  perform_edit(options, [inserted](EditorModel& model, EditorContext& cx) { model.replace_selections(inserted, false, cx); },
               cx);
}

void EditorModel::replace_leading_text(std::uint64_t end_offset, std::string_view text, EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoReplaceAll;
  const std::string replacement(text);
  perform_edit(options, [end_offset, replacement](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    const std::uint64_t end = std::min(end_offset, buffer.len());
    // Judged on the text it would leave, like every insertion.
    const std::string result = replacement + buffer.text_in_range(end, buffer.len());
    if (!model.accepts(result, kivo::text::code_point_count(result))) return;
    // The selections keep their place in the text after it; one reaching into the replaced part
    // moves to its end.
    const std::uint64_t inserted = kivo::text::code_point_count(replacement);
    // Maps an offset of the old text to the new one. If the first 3 characters are replaced by 2,
    // offset 2 becomes 2 and offset 7 becomes 7 - 3 + 2 = 6.
    const auto moved = [&](std::uint64_t offset) { return offset <= end ? inserted : offset - end + inserted; };
    std::vector<std::pair<std::uint64_t, std::uint64_t>> offsets;
    for (const Selection& selection : buffer.selections()) {
      // The offsets are read before the edit, because anchors inside the replaced part would lose
      // the place they stood for.
      offsets.emplace_back(offset_or_die(buffer, selection.start, "Start of selection should exist"),
                           offset_or_die(buffer, selection.end, "End of selection should exist"));
    }
    std::vector<Selection> selections = buffer.selections();
    model.edit_ranges({CharRange{0, end}}, replacement, cx);
    const Buffer& edited = model.active_buffer(cx.app);
    for (std::size_t i = 0; i < selections.size(); ++i) {
      selections[i].start = anchor_or_die(edited, moved(offsets[i].first), "Offset should be in range");
      selections[i].end = anchor_or_die(edited, moved(offsets[i].second), "Offset should be in range");
      selections[i].goal = {};
    }
    model.change_selections(std::move(selections), cx);
  }, cx);
}

void EditorModel::select_and_insert(std::vector<CharRange> ranges, std::string_view text,
                                    buffer::UndoGroupKind undo_kind, EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = undo_kind;
  const std::string inserted(text);
  options.before_edit = [ranges = std::move(ranges)](EditorModel& model, EditorContext& cx) {
    // Without ranges the insertion goes to the present selections. The step runs as before_edit,
    // so the selections it sets are in place when the body inserts.
    if (ranges.empty()) return;
    const Buffer& buffer = model.active_buffer(cx.app);
    std::vector<CharRange> sorted = ranges;
    std::sort(sorted.begin(), sorted.end(), [](const CharRange& a, const CharRange& b) { return a.start < b.start; });
    std::vector<Selection> selections;
    for (const CharRange& range : sorted) {
      auto selection = buffer.selection_from_offsets(std::min(range.start, range.end), std::max(range.start, range.end));
      if (!selection) {
        logger()->warn("Refused a selection to insert at: {}", selection.error());
        return;
      }
      selections.push_back(std::move(*selection));
    }
    model.change_selections(std::move(selections), cx);
  };
  perform_edit(options, [inserted](EditorModel& model, EditorContext& cx) { model.replace_selections(inserted, true, cx); },
               cx);
}

// Turns carets into selections that reach to the given target, so that replace_selections can
// delete them. The tail stays at the caret: with a caret at 2 and target 1, the range is [1,2).
// Selections with extent and carets without a target stay unchanged.
void EditorModel::widen_carets(const CaretTarget& to, EditorContext& cx) {
  const Buffer& buffer = active_buffer(cx.app);
  std::vector<Selection> widened = buffer.selections();
  const auto offsets = buffer.selection_head_tail_offsets();
  for (std::size_t i = 0; i < widened.size(); ++i) {
    const auto [head, tail] = offsets[i];
    if (head != tail) continue;
    if (auto target = to(buffer, head)) set_head(widened[i], buffer, anchor_or_die(buffer, *target, "Delete offset should exist"));
  }
  change_selections(std::move(widened), cx);
}

void EditorModel::delete_backward(EditorContext& cx) {
  widen_carets(before_caret, cx);
  replace_selections("", true, cx);
}

void EditorModel::cut(EditorContext& cx) {
  // The text is taken and announced before the deletion removes it. Nothing selected means no
  // event and no edit. This is a step for use within perform_edit, not a command of its own.
  std::string text = active_buffer(cx.app).selections_text();
  if (text.empty()) return;
  cx.emit(EditorModelEvent{EditorModelEvent::Kind::Cut, 0, nullptr, std::move(text)});
  delete_backward(cx);
}

void EditorModel::remove_ranges(std::vector<CharRange> ranges, bool cut, std::uint8_t event_byte, EditorContext& cx,
                                buffer::UndoGroupKind undo_kind) {
  std::sort(ranges.begin(), ranges.end(), [](const CharRange& a, const CharRange& b) { return a.start < b.start; });
  // Overlapping ranges (two carets on one row) are removed once.
  std::vector<CharRange> merged;
  for (const CharRange& range : ranges) {
    // Ranges that merely touch are joined as well: [0,4), [2,6) and [6,8) become [0,8), leaving
    // one caret. Sorting beforehand makes the comparison with the last merged range sufficient.
    if (!merged.empty() && range.start <= merged.back().end) {
      merged.back().end = std::max(merged.back().end, range.end);
    } else {
      merged.push_back(range);
    }
  }
  // Leaves before perform_edit, so an empty request does not start a batch, drop an override or
  // clear the count of automatic pairs.
  if (std::all_of(merged.begin(), merged.end(), [](const CharRange& r) { return r.start == r.end; })) return;
  EditOptions options;
  options.event_byte = event_byte;
  options.undo_kind = undo_kind;
  perform_edit(options, [merged, cut](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    if (cut) {
      std::string text;
      for (const CharRange& range : merged) {
        if (!text.empty()) text += '\n';
        text += buffer.text_in_range(range.start, range.end);
      }
      if (!text.empty()) cx.emit(EditorModelEvent{EditorModelEvent::Kind::Cut, 0, nullptr, std::move(text)});
    }
    std::vector<std::uint64_t> starts;
    std::uint64_t removed = 0;
    for (const CharRange& range : merged) {
      // The position each gap will have once the earlier ranges are gone. Removing [2,4) and [6,9)
      // puts the carets at 2 and 6 - 2 = 4.
      starts.push_back(range.start - removed);
      removed += range.end - range.start;
    }
    model.edit_ranges(merged, "", cx);
    const Buffer& after = model.active_buffer(cx.app);
    std::vector<Selection> carets;
    for (std::uint64_t start : starts) carets.push_back(Selection::caret(anchor_or_die(after, start, "Should be able to get anchor")));
    model.change_selections(std::move(carets), cx);
  }, cx);
}

void EditorModel::cut_word_left(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoCutWordLeft;
  // Widening runs before the body, so cut already finds the word selected.
  options.before_edit = [](EditorModel& model, EditorContext& cx) { model.widen_carets(word_start_before, cx); };
  perform_edit(options, [](EditorModel& model, EditorContext& cx) { model.cut(cx); }, cx);
}

void EditorModel::cut_word_right(EditorContext& cx) {
  EditOptions options;
  options.event_byte = 1;
  options.undo_kind = kUndoCutWordRight;
  options.before_edit = [](EditorModel& model, EditorContext& cx) { model.widen_carets(word_end_after, cx); };
  perform_edit(options, [](EditorModel& model, EditorContext& cx) { model.cut(cx); }, cx);
}

void EditorModel::set_composition_committed(bool committed, EditorContext& cx) {
  update_active_buffer(cx, [committed](Buffer& buffer, ModelContext<Buffer>&) { buffer.set_composition_committed(committed); });
}

void EditorModel::commit_ime_text(std::string_view text, EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoComposition;
  const std::string inserted(text);
  perform_edit(options, [inserted](EditorModel& model, EditorContext& cx) {
    model.replace_selections(inserted, true, cx);
    // Set after the insertion, because replace_selections passes on the flag it finds.
    model.set_composition_committed(true, cx);
  }, cx);
}

// Shows text under composition without touching the main buffer. Each call builds a new override
// from what is shown now. The marked text is left selected, so the next call replaces it, and
// commit_marked_text finds it there.
void EditorModel::set_marked_text(std::string_view text, EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoComposition;
  options.kind = EditKind::Override;
  const std::string marked(text);
  perform_edit(options, [marked](EditorModel& model, EditorContext& cx) {
    // The buffer was just filled by restore_snapshot, which sets the flag, so the old selection is
    // deleted first and the marked text then goes in at the carets.
    if (model.active_buffer(cx.app).selection_set().composition_committed) model.replace_selections("", true, cx);
    model.replace_selections(marked, false, cx);
    model.set_composition_committed(false, cx);
  }, cx);
}

// Being a recorded edit, it makes perform_edit drop the override and copy its text and selections
// into the main buffer before this body runs. The marked text is therefore already there and still
// selected.
void EditorModel::commit_marked_text(EditorContext& cx) {
  EditOptions options;
  options.undo_kind = kUndoComposition;
  perform_edit(options, [](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    const auto ranges = buffer.selection_ranges();
    if (!ranges.empty()) {
      // Writing the selected text over itself leaves the text as it was but moves the carets
      // behind it. The first selection's text serves for all, as set_marked_text put the same text
      // into each of them.
      const std::string first = buffer.text_in_range(ranges.front().start, ranges.front().end);
      model.replace_selections(first, true, cx);
    }
    model.set_composition_committed(true, cx);
  }, cx);
}

// ---- Folds by indentation and row moves ----

void EditorModel::fold_indented_blocks(EditorContext& cx) {
  // For each selection, looks upward from its last row for a row followed by a deeper indented
  // block that reaches the selection, and folds that block. Rows are read through the display map,
  // so the search goes by rows as shown, while the fold ranges are buffer points.
  if (interaction_mode_ != InteractionMode::Editable) return;
  const Buffer& buffer = active_buffer(cx.app);
  const DisplayMap& map = active_display_map(cx.app);
  const DisplayPoint max = map.max_point(buffer);
  // Leading spaces of a shown row (tabs arrive as spaces); none for a blank row.
  const auto indent = [&](std::uint32_t row) -> std::optional<std::uint32_t> {
    const std::u32string chars = map.row_chars(buffer, row);
    std::uint32_t n = 0;
    while (n < chars.size() && chars[n] == U' ') ++n;
    if (n == chars.size()) return std::nullopt;
    return n;
  };
  std::vector<display_map::PointRange> ranges;
  for (const auto& [tail, head] : selection_display_points(cx.app)) {
    const DisplayPoint start = std::min(tail, head);
    const DisplayPoint end = std::max(tail, head);
    const std::uint32_t start_row = map.to_buffer_point(buffer, start).row;
    // A signed counter lets the loop end after row 0, where an unsigned one would wrap around.
    for (std::int64_t r = end.row; r >= 0; --r) {
      const auto row = static_cast<std::uint32_t>(r);
      const auto own = indent(row);
      // A block cannot start on the last row, on a blank row or on a row that is already folded.
      if (row >= max.row || !own || map.is_line_folded(buffer, row)) continue;
      std::uint32_t next = row + 1;
      while (next <= max.row && !indent(next)) ++next;
      // The next row with text must be deeper than this one. Blank rows in between are skipped, so
      // they neither open a block nor prevent one.
      if (next > max.row || *indent(next) <= *own) continue;
      // The block runs to the row before the first non-blank row indented no deeper.
      std::uint32_t after = next;
      while (after <= max.row && (!indent(after) || *indent(after) > *own)) ++after;
      // With "a:", "  b", a blank row, "  c" and "d", row 0 opens the block and the search stops
      // at row 4. The fold then runs from the end of row 0 to the end of row 3. If no row ends the
      // block, it runs to the end of the text.
      const DisplayPoint fold_end = after > max.row ? max : DisplayPoint{after - 1, map.line_len(buffer, after - 1)};
      const Point from = map.to_buffer_point(buffer, DisplayPoint{row, map.line_len(buffer, row)});
      const Point to = map.to_buffer_point(buffer, fold_end);
      // This block ends above the selection, so it does not enclose it, and the search goes on
      // upward.
      if (to.row < start_row) continue;
      ranges.push_back(display_map::PointRange{from, to});
      // Blocks opened within the selected rows are collected one by one; the first found at or
      // above the selection's start row ends the search, so blocks further out stay open.
      if (row <= start.row) break;
    }
  }
  if (ranges.empty()) return;
  // The search goes upward and selection by selection, so the ranges are out of order until here.
  std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
  cx.app.update_model(active_pair().display_map, [&](DisplayMap& m, ModelContext<DisplayMap>& map_cx) {
    if (auto folded = m.fold(ranges, map_cx); !folded) kivo::fatal("Folding indented blocks failed: " + folded.error());
  });
}

void EditorModel::unfold_selected_rows(EditorContext& cx) {
  if (interaction_mode_ != InteractionMode::Editable) return;
  const Buffer& buffer = active_buffer(cx.app);
  std::vector<display_map::PointRange> ranges;
  for (const CharRange& range : buffer.selection_ranges()) {
    const std::uint32_t first = buffer.point_for_offset(range.start).value_or(Point{}).row;
    const std::uint32_t last = buffer.point_for_offset(range.end).value_or(Point{}).row;
    // Widened to whole buffer rows, so a caret anywhere in a row is enough to open a fold that
    // begins on it.
    ranges.push_back(display_map::PointRange{Point{first, 0}, Point{last, buffer.line_len(last).value_or(0)}});
  }
  unfold(std::move(ranges), cx);
}

// Moves the end of each selection down by buffer rows and leaves the start where it is. The column
// is kept as far as the new row is long enough.
void EditorModel::move_ends_down(std::uint32_t rows, EditorContext& cx) {
  if (interaction_mode_ != InteractionMode::Editable || rows == 0) return;
  selections_command([rows](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    // The limit is the end of the text as a buffer point: a display point would be off by every
    // fold and tab before it.
    const Point max = buffer.max_point();
    std::vector<Selection> moved;
    for (const Selection& selection : buffer.selections()) {
      auto end = buffer.point_for_anchor(selection.end);
      if (!end) {
        moved.push_back(selection);
        continue;
      }
      // Added in 64 bits, since a large row count could overflow 32. With the last row at 10, an
      // end on row 9 moved by 3 gives 12 and lands on the end of the text.
      const std::uint64_t target = std::uint64_t{end->row} + rows;
      const Point to = target > max.row
                           ? max
                           : Point{static_cast<std::uint32_t>(target),
                                   std::min(end->column, buffer.line_len(static_cast<std::uint32_t>(target)).value_or(0))};
      auto anchor = buffer.anchor_at_point(to, Bias::Right);
      Selection next = selection;
      // Without an anchor for the target, the old end is kept, and the selection stays valid.
      if (anchor) next.end = std::move(*anchor);
      moved.push_back(std::move(next));
    }
    model.change_selections(std::move(moved), cx);
  }, cx);
}

// ---- Starting over and peers ----

void EditorModel::reset_buffer(std::optional<buffer::ReplicaId> replica_id, EditorContext& cx) {
  // State tied to the old text goes first: the composition, the operations waiting for it and the
  // count of automatic pairs. Held operations would otherwise be applied to the new, empty buffer
  // by a later command.
  override_.reset();
  pending_remote_.clear();
  autoclose_count_ = 0;
  buffer::ReplicaId id = replica_id ? std::move(*replica_id) : buffer::ReplicaId::random();
  cx.app.update_model(main_.buffer, [&](Buffer& buffer, ModelContext<Buffer>&) { buffer.reset(std::move(id), ""); });
  // The map is reset after the buffer, so that it is rebuilt from the empty text, and with the tab
  // size it already had.
  const std::uint64_t tab_size = cx.app.read_model(main_.display_map).tab_size();
  cx.app.update_model(main_.display_map, [&](DisplayMap& map, ModelContext<DisplayMap>& map_cx) {
    (void)map.reset(tab_size, map_cx);
  });
  // The old version belongs to the history that was just discarded, so text_before_edit needs a
  // mark from the new one.
  text_before_edit_ = cx.app.read_model(main_.buffer).version();
  cx.emit(EditorModelEvent{EditorModelEvent::Kind::ContentsReplaced, 0, nullptr, {}});
  cx.notify();
}

void EditorModel::insert_peer(const buffer::ReplicaId& replica, buffer::PeerSelectionData data, EditorContext& cx) {
  // Peers are kept in the main buffer in this and the following three methods, even during
  // composition, because the override is a temporary local copy that the next ordinary edit
  // discards.
  cx.app.update_model(main_.buffer, [&](Buffer& buffer, ModelContext<Buffer>&) { buffer.insert_peer(replica, std::move(data)); });
}

void EditorModel::update_peer_selection_data(const buffer::ReplicaId& replica, buffer::PeerSelectionData data,
                                             EditorContext& cx) {
  cx.app.update_model(main_.buffer, [&](Buffer& buffer, ModelContext<Buffer>&) {
    buffer.update_peer_selection_data(replica, std::move(data));
  });
}

void EditorModel::remove_peer(const buffer::ReplicaId& replica, EditorContext& cx) {
  cx.app.update_model(main_.buffer, [&](Buffer& buffer, ModelContext<Buffer>&) { buffer.remove_peer(replica); });
}

void EditorModel::clear_peers(EditorContext& cx) {
  cx.app.update_model(main_.buffer, [](Buffer& buffer, ModelContext<Buffer>&) { buffer.clear_peers(); });
}

}  // namespace kivo::editor
