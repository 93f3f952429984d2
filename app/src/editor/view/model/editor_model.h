// The model behind every command-editor view: a replicated buffer with the display map over
// it, and at times an override pair that takes their place. Every command runs inside one edit
// envelope: it opens a batch on the active buffer, runs the command's steps as the interaction
// mode allows, and closes the batch, which records undo and emits the buffer's events once.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "accessibility/content.h"
#include "core/handles.h"
#include "editor/view/model/buffer/buffer.h"
#include "editor/view/model/display_map/display_map.h"
#include "vim/registers.h"
#include "vim/vim.h"

namespace kivoui::core {
class AppContext;
}
namespace kivo_core::semantic_selection {
class SemanticSelection;
}

namespace kivo::editor {

using buffer::Buffer;
using buffer::CharRange;
using buffer::Point;
using buffer::Selection;
using display_map::DisplayMap;
using display_map::DisplayPoint;

class EditorModel;
using EditorContext = kivoui::core::ModelContext<EditorModel>;

enum class InteractionMode : std::uint8_t { Editable, Selectable, ReadOnly };
enum class InputFilter : std::uint8_t { Any, UnsignedShort, NoWhitespace };

// How a command's envelope treats the buffers and undo.
enum class EditKind : std::uint8_t {
  // On the main buffer, recorded for undo.
  Recorded,
  // On the main buffer, not recorded.
  Unrecorded,
  // On a fresh override pair made from the active content, not recorded.
  Override,
  // Only a selection batch; the body does not run.
  SelectionsOnly,
};

// A piece of text and the style it is shown in; none: plain text.
struct StyledPiece {
  std::string text = {};
  std::optional<buffer::TextStyle> style = {};
};

using EditStep = std::function<void(EditorModel&, EditorContext&)>;

// Asked with the text before a caret: whether an opening symbol typed there may get its closing
// half. A host whose text has quoting rules of its own (a shell command) answers no where the
// typed symbol is taken literally.
using PairingGate = std::function<bool(std::string_view text_before)>;

struct EditOptions {
  // Run before the body while the model is editable or selectable.
  EditStep before_edit;
  // Run before the body in every mode.
  EditStep before_edit_always;
  // Run after the body while the model is editable or selectable.
  EditStep after_edit;
  // The undo group the batch is filed under.
  buffer::UndoGroupKind undo_kind = 0;
  // Carried unchanged into the batch's `Edited` event.
  std::uint8_t event_byte = 0;
  EditKind kind = EditKind::Recorded;
};

struct EditorModelEvent {
  enum class Kind : std::uint8_t {
    Edited,
    StylesChanged,
    DisplayChanged,
    SelectionsChanged,
    Operations = 5,
    ContentsReplaced,
    // Text a cut command removed, for the clipboard.
    Cut,
    // What the screen reader is to say of a deletion or of a selection change.
    Announced,
  };
  Kind kind;
  // The event byte of an edit.
  std::uint8_t event_byte = 0;
  // The operations of one batch, for the other replicas.
  std::shared_ptr<const std::vector<buffer::Operation>> operations;
  // What a cut removed: the texts of the selections joined by line feeds.
  std::string text;
  std::optional<kivoui::accessibility::AccessibilityContent> announcement = std::nullopt;
};

struct BufferPair {
  kivoui::core::ModelHandle<Buffer> buffer;
  kivoui::core::ModelHandle<DisplayMap> display_map;
};

class EditorModel {
 public:
  static EditorModel create(std::string text, std::uint64_t tab_size, std::optional<std::uint64_t> max_length,
                            InputFilter input_filter, EditorContext& cx);

  // ---- The envelope ----
  void perform_edit(const EditOptions& options, const EditStep& body, EditorContext& cx);

  // ---- Text commands ----
  // Typed text; with `autocomplete` brackets and quotes pair, wrap selections and are stepped over.
  // Where `may_pair` refuses any caret, an opening symbol is typed alone.
  void type_text(std::string_view text, bool autocomplete, EditorContext& cx, PairingGate may_pair = {});
  void insert_newline(EditorContext& cx);
  // Pasted or programmatic text at every selection.
  void insert_at_selections(std::string_view text, buffer::UndoGroupKind undo_kind, EditorContext& cx,
                            std::uint8_t event_byte = 1);
  // The pieces in order at every selection, each with its own style (none: plain), one edit.
  void insert_styled_pieces(std::vector<StyledPiece> pieces, buffer::UndoGroupKind undo_kind, EditorContext& cx);
  // Text the editor takes whole at every selection (an accepted suggestion, a yank): its own
  // undo entry, never merged with typing around it.
  void insert_owned_text(std::string_view text, buffer::UndoGroupKind undo_kind, std::uint8_t event_byte,
                         EditorContext& cx);
  // Removes the ranges (character offsets, in any order), leaving a caret at the start of each;
  // with `cut` their texts, joined by line feeds, leave in a `Cut` event first.
  void remove_ranges(std::vector<CharRange> ranges, bool cut, std::uint8_t event_byte, EditorContext& cx,
                     buffer::UndoGroupKind undo_kind = 4);
  void backspace(EditorContext& cx);
  void delete_forward(EditorContext& cx);
  // The word before each caret, or each selection's text.
  void delete_word_left(EditorContext& cx);
  // The word after each caret, or each selection's text.
  void delete_word_right(EditorContext& cx);
  void clear_text(std::uint8_t event_byte, EditorContext& cx);
  // A text the length limit or the input filter refuses leaves the editor as it was.
  void replace_all_text(std::string_view text, std::uint8_t event_byte, EditorContext& cx);

  // Tab with several selections or one caret: four spaces at each.
  void insert_tab_spaces(EditorContext& cx);
  // Four spaces at the start of every row the first selection spans.
  void indent_selection_rows(EditorContext& cx);
  // Up to four leading white-space characters off every row of every selection.
  void outdent_selection_rows(EditorContext& cx);
  void insert_space(EditorContext& cx);
  // The text at every selection, left selected.
  void insert_keeping_selected(std::string_view text, std::uint8_t event_byte, EditorContext& cx);
  // Characters [0, end_offset) become the text; carets and selections stay with the text after.
  void replace_leading_text(std::uint64_t end_offset, std::string_view text, EditorContext& cx);
  // Selects the ranges, sorted by start, and inserts the text at them.
  void select_and_insert(std::vector<CharRange> ranges, std::string_view text, buffer::UndoGroupKind undo_kind,
                         EditorContext& cx);
  // The word before (after) each caret, or each selection, is removed and its text emitted in a
  // `Cut` event; nothing happens when there is nothing to cut.
  void cut_word_left(EditorContext& cx);
  void cut_word_right(EditorContext& cx);
  // Input-method composition: marked text stays selected until it is committed.
  void commit_ime_text(std::string_view text, EditorContext& cx);
  void set_marked_text(std::string_view text, EditorContext& cx);
  void commit_marked_text(EditorContext& cx);

  // One step back or forward in the active buffer's history, while editable.
  void undo(EditorContext& cx);
  // The active buffer's undo history starts over from its present text.
  void reset_undo_history(EditorContext& cx);
  void redo(EditorContext& cx);

  // ---- Selection commands ----
  void move_left(bool select, EditorContext& cx);
  void move_right(bool select, EditorContext& cx);
  void move_to_line_start(bool select, EditorContext& cx);
  void move_to_line_end(bool select, EditorContext& cx);
  // A cursor one display row above (below) every selection.
  void add_cursors_vertically(bool above, EditorContext& cx);
  void move_up(bool select, EditorContext& cx);
  void move_down(bool select, EditorContext& cx);
  // Word motions: separators are white space, ASCII punctuation but "_", and guillemets.
  void move_to_previous_word_start(bool select, EditorContext& cx);
  void move_to_next_word_end(bool select, EditorContext& cx);
  // One caret at a display point (a click), or the head moved there (a shift-click or a drag).
  void set_cursor_at_display_point(DisplayPoint point, bool select, EditorContext& cx);
  // A pointer extend gesture: the first selection's head moves to the point, the others go.
  void extend_selection_to(DisplayPoint point, EditorContext& cx);
  // A pointer press: a caret at the point becomes the pending selection of a gesture by
  // characters. With `add` the other selections stay and the caret joins them when the gesture
  // ends; without it the caret replaces them at once.
  void begin_selection(DisplayPoint point, bool after_wrap, bool add, EditorContext& cx);
  // A drag by characters: the pending selection's head moves to the point.
  void update_pending_selection(DisplayPoint point, EditorContext& cx);
  // The gesture's end: the pending selection replaces the others or joins them, and is cleared.
  void end_pending_selection(EditorContext& cx);
  // Every head to the offset `to` gives for it (a character offset), as a caret or extending.
  void move_heads_to(bool select, const std::function<std::uint64_t(const Buffer&, std::uint64_t head)>& to,
                     EditorContext& cx);
  void move_to_buffer_start(bool select, EditorContext& cx);
  void move_to_buffer_end(bool select, EditorContext& cx);
  void select_all(EditorContext& cx);
  // One caret at the first selection's tail.
  void collapse_selections(EditorContext& cx);
  // Selections over character ranges, sorted by start.
  void select_ranges(std::vector<CharRange> ranges, EditorContext& cx);
  // A double click: the word at the point, widened to a smart-selection match that holds it. It
  // replaces the selections and is the pending selection of a gesture by words.
  void select_word_at(DisplayPoint point, const kivo_core::semantic_selection::SemanticSelection& semantic,
                      EditorContext& cx);

  // ---- Vim ----
  // A motion: carets move in normal mode (held on the last character of a row), heads move with
  // `select` (visual mode).
  void vim_navigate(const vim::VimMotion& motion, std::uint32_t count, bool select, EditorContext& cx);
  // An operator over its operand at every caret; deleted, changed and yanked text goes to the
  // register. A repeated change inserts its replacement text.
  void vim_operate(const vim::event::Operation& operation, std::uint32_t count, vim::VimRegisters& registers,
                   EditorContext& cx);
  // An operator over the visual selections: inclusive of the head's character, or whole rows.
  void vim_visual_operate(const vim::event::VisualOperator& operation, vim::VimRegisters& registers,
                          EditorContext& cx);
  // Visual mode: each selection becomes the text object around its head (head on its last
  // character); selections without one keep their place.
  void vim_select_text_object(const vim::VimTextObject& object, EditorContext& cx);
  // The caret steps a mode change implies: leaving insert mode steps back one character; the
  // insert positions place the caret or open a row.
  void vim_change_mode(const vim::event::ChangeMode& change, EditorContext& cx);
  // The text `count` times at the position, leaving the caret on its last character.
  void vim_insert_text(std::string_view text, vim::InsertPosition position, std::uint32_t count, EditorContext& cx);
  void vim_paste(vim::VimDirection direction, std::uint32_t count, const vim::RegisterEntry& entry, EditorContext& cx);
  // `count` characters from the caret become `c`, unless fewer are left in the row.
  void vim_replace_chars(std::uint32_t count, char32_t c, EditorContext& cx);
  // The case of up to `count` characters from the caret, within its row.
  void vim_toggle_case(std::uint32_t count, EditorContext& cx);
  // Joins `count` rows (at least two) with one space between.
  void vim_join_lines(std::uint32_t count, EditorContext& cx);

  // ---- Shared sessions ----
  // Operations another participant relayed, applied to the main buffer. While an override text
  // is shown they wait: the next recorded edit carries the override over the main text and
  // would lose them. An error names what the sender sent that is refused: the session should
  // drop that participant.
  buffer::Result<void> apply_remote_operations(std::vector<buffer::Operation> operations, const buffer::ReplicaId& sender,
                               EditorContext& cx);

  // Starts the main buffer over with the replica id (a fresh one when none) and no text; the
  // override pair is dropped and the peers' display data stay.
  void reset_buffer(std::optional<buffer::ReplicaId> replica_id, EditorContext& cx);
  // Peers' display data, always on the main buffer.
  void insert_peer(const buffer::ReplicaId& replica, buffer::PeerSelectionData data, EditorContext& cx);
  void update_peer_selection_data(const buffer::ReplicaId& replica, buffer::PeerSelectionData data,
                                  EditorContext& cx);
  void remove_peer(const buffer::ReplicaId& replica, EditorContext& cx);
  void clear_peers(EditorContext& cx);

  // ---- Display ----
  // A tab size of 0 is refused and logged; the map keeps its size.
  void set_tab_size(std::uint64_t tab_size, EditorContext& cx);
  // Folds the range from tail to head of every selection, while editable.
  void fold_selected_ranges(EditorContext& cx);
  // Removes the folds that meet the ranges (buffer points, ascending).
  void unfold(std::vector<display_map::PointRange> ranges, EditorContext& cx);
  // Folds the innermost indentation block around each selection and every block that starts in
  // its rows, while editable.
  void fold_indented_blocks(EditorContext& cx);
  // Unfolds the whole rows each selection covers, while editable.
  void unfold_selected_rows(EditorContext& cx);
  // Moves the end of every selection `rows` rows down, held to the end of the text.
  void move_ends_down(std::uint32_t rows, EditorContext& cx);

  // ---- Reads ----
  // The buffer and display map shown: the override pair while one is set, else the main pair.
  const BufferPair& active_pair() const { return override_ ? *override_ : main_; }
  const Buffer& active_buffer(const kivoui::core::AppContext& app) const;
  const DisplayMap& active_display_map(const kivoui::core::AppContext& app) const;
  std::string buffer_text(const kivoui::core::AppContext& app) const;
  // The whole text without leading and trailing white space.
  std::string trimmed_text(const kivoui::core::AppContext& app) const;
  // True when the text is not empty and the selections cover exactly all of it.
  bool is_all_text_selected(const kivoui::core::AppContext& app) const;
  // (tail, head) of every selection as display points; an adding gesture's pending selection
  // comes last, so it shows while the pointer moves.
  std::vector<std::pair<DisplayPoint, DisplayPoint>> selection_display_points(
      const kivoui::core::AppContext& app) const;
  // The end of the text in display coordinates.
  DisplayPoint max_display_point(const kivoui::core::AppContext& app) const;
  // The shown text of display rows [start, end): folds as their placeholder, tabs as spaces.
  std::vector<std::string> display_rows(const kivoui::core::AppContext& app, std::uint32_t start,
                                        std::uint32_t end) const;
  // The head offset of the only selection, if there is exactly one.
  std::optional<std::uint64_t> single_cursor_offset(const kivoui::core::AppContext& app) const;
  bool is_cursor_on_last_display_row(const kivoui::core::AppContext& app) const;
  bool is_cursor_on_first_display_row(const kivoui::core::AppContext& app) const;
  // True when there is one selection and it is a caret.
  bool has_single_caret(const kivoui::core::AppContext& app) const;

  const BufferPair& main_pair() const { return main_; }
  bool has_override_pair() const { return override_.has_value(); }
  // The main text as it stood before the latest edit, read back at the version it had then, so
  // an edit never copies the whole text.
  std::string text_before_edit(const kivoui::core::AppContext& app) const;
  InteractionMode interaction_mode() const { return interaction_mode_; }
  void set_interaction_mode(InteractionMode mode) { interaction_mode_ = mode; }
  std::uint64_t autoclose_count() const { return autoclose_count_; }

 private:
  EditorModel(BufferPair main, buffer::VersionVector text_version, std::optional<std::uint64_t> max_length,
              InputFilter filter);
  static BufferPair make_pair(std::string text, std::uint64_t tab_size, EditorContext& cx);
  void subscribe_to(const BufferPair& pair, EditorContext& cx);

  struct Snapshot {
    std::string text;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> head_tails;
  };
  Snapshot snapshot(const kivoui::core::AppContext& app) const;
  void restore_snapshot(const Snapshot& snapshot, EditorContext& cx);

  // Runs `f(buffer, buffer context)` in an update of the active buffer.
  template <class F>
  decltype(auto) update_active_buffer(EditorContext& cx, F&& f);
  // The list entry: the list replaces the selections and ends any pointer gesture.
  void change_selections(std::vector<Selection> selections, EditorContext& cx);
  // The prepared-state entry of the pointer gestures: list and pending selection together.
  void change_selection_state(buffer::SelectionSet state, EditorContext& cx);
  // The anchor of a display point; a point that has none stands for the end of the text.
  buffer::Anchor anchor_at_display_point(const Buffer& buffer, DisplayPoint point, const kivoui::core::AppContext& app) const;
  void edit_ranges(std::vector<CharRange> ranges, std::string_view text, EditorContext& cx,
                   const std::optional<buffer::TextStyle>& style = std::nullopt);
  // Replaces every selection by the text, refusing what the limit or the filter refuses.
  void replace_selections(std::string_view text, bool caret_after, EditorContext& cx,
                          const std::optional<buffer::TextStyle>& style = std::nullopt);
  bool accepts(std::string_view resulting_text, std::uint64_t resulting_chars) const;
  void delete_autoclosed_pair(EditorContext& cx);
  void announce_deletion(EditorContext& cx);
  void announce_selection_change(std::pair<std::uint64_t, std::uint64_t> head_tail_before, EditorContext& cx);
  // Moves the head of every caret (an empty selection) to the offset `to` gives for it; none
  // leaves that caret as it is. Selections with text stay.
  using CaretTarget = std::function<std::optional<std::uint64_t>(const Buffer&, std::uint64_t head)>;
  void widen_carets(const CaretTarget& to, EditorContext& cx);
  // The text of every selection, and the character before every caret among them.
  void delete_backward(EditorContext& cx);
  void cut(EditorContext& cx);
  void set_composition_committed(bool committed, EditorContext& cx);
  // The rows each selection spans, in order, each once.
  std::vector<std::uint32_t> selected_rows(const Buffer& buffer, bool first_only) const;
  // Moves every head to the position `to(buffer, selection)` gives, as a caret or extending.
  void move_heads(bool select, const std::function<std::uint64_t(const Buffer&, const Selection&)>& to,
                  EditorContext& cx);
  void move_vertically(bool select, std::int64_t rows, EditorContext& cx);
  void selections_command(const EditStep& body, EditorContext& cx);

  buffer::Result<void> apply_pending_remote_operations(EditorContext& cx);
  // The range an operator covers at each selection, and whether it is whole rows.
  std::pair<std::vector<CharRange>, bool> vim_operand_ranges(const vim::VimOperand& operand, vim::VimOperator op,
                                                              std::uint32_t count, const Buffer& buffer) const;
  // Inside an open batch: every selection becomes a caret where `to` puts it.
  void carets_in_batch(const std::function<std::uint64_t(const Buffer&, const Selection&)>& to, EditorContext& cx);
  // Yanks, then deletes, changes or converts the ranges, leaving carets at their starts.
  void vim_apply_operator(vim::VimOperator op, std::vector<CharRange> ranges, bool linewise, char32_t register_name,
                          const std::string& replacement, vim::VimRegisters& registers, EditorContext& cx);

  BufferPair main_;
  std::optional<BufferPair> override_;
  std::vector<std::pair<std::vector<buffer::Operation>, buffer::ReplicaId>> pending_remote_;
  buffer::VersionVector text_before_edit_;
  std::optional<std::uint64_t> max_length_;
  InputFilter input_filter_;
  InteractionMode interaction_mode_ = InteractionMode::Editable;
  std::uint64_t autoclose_count_ = 0;
};

}  // namespace kivo::editor
