// The text editor view of the command input and of most text fields. It keeps no text of its
// own: an `EditorModel` holds the buffer, the display map and the selections; the view turns the
// typed actions of its key bindings and of its element into model commands and reports to its
// host what the host decides (Enter, Escape, keys at the edges, copies without a selection).
// UI thread only.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accessibility/content.h"
#include "core/action.h"
#include "core/app_context.h"
#include "core/color.h"
#include "core/executor.h"
#include "core/view.h"
#include "editor/view/model/editor_model.h"
#include "editor/view/snapshot.h"
#include "editor/view/vertical_navigation.h"
#include "keymap/keystroke.h"
#include "text_layout/text_style.h"
#include "fonts/types.h"
#include "vim/registers.h"
#include "vim/vim_state.h"

namespace kivo::editor::view {

// Tab is `Next`, Shift-Tab `Previous`.
using kivo::editor::NavigationKey;
enum class CursorDisplayType : std::uint8_t { Bar, Block, Underline };

// A place in the laid-out editor: a display point, and whether it fell inside a row's glyphs.
struct EditorPosition {
  DisplayPoint point;
  bool clamped = false;
  bool inside_row = false;
  friend bool operator==(const EditorPosition&, const EditorPosition&) = default;
};

struct EditorViewOptions {
  // Absent: the application's monospace family and size.
  std::optional<kivoui::fonts::FamilyId> font_family;
  std::optional<float> font_size;
  float line_height_ratio = 1.2f;
  bool shift_enter_inserts_newline = false;
  bool enter_inserts_newline = false;
  bool alt_enter_inserts_newline = false;
  bool vim_handles_escape = true;
  // Newline actions report to the host instead of inserting; Up and the select-vertically keys
  // do nothing.
  bool single_line = false;
  // Typed brackets and quotes get their closing half while the setting "AutocompleteSymbols" is
  // on too.
  bool autocomplete_symbols_allowed = false;
  // Vim keys apply while the setting "VimModeEnabled" is on.
  bool vim_supported = false;
  // The cursor takes the shape of the setting "CursorDisplayType" and follows its changes.
  bool follow_app_cursor_shape = false;
  bool select_all_on_focus = false;
  bool clear_selections_on_blur = false;
  bool middle_click_paste_allowed = true;
  bool replace_line_breaks_on_paste = false;
  // The host hands typed text to the editor itself (a terminal input, whose view decides
  // whether keys go to the shell): the element leaves typed characters alone.
  bool host_delivers_typed_text = false;
  // Home and End on an empty buffer go to the host (a terminal input scrolls its list with them).
  bool edge_keys_on_empty_to_host = false;
  // Tab and Shift-Tab always go to the host (`Navigate`), whatever the navigation mode.
  bool tab_to_host = false;
  // Escape goes to the host even over a selection, which it leaves as it is.
  bool escape_to_host = false;
  // Rows wider than the editor continue on the next visual row.
  bool soft_wrap = false;
  // The height follows the rows (a command input); otherwise it takes the height it is given.
  bool size_to_content = true;
  // 0: Tab, Shift-Tab, Up, Down, PageUp and PageDown always go to the host; 1: they act in the
  // buffer and the vertical ones go to the host at the first and the last row; 2: always in the
  // buffer.
  std::uint8_t navigation_mode = 2;
  std::uint64_t tab_size = 4;
  std::optional<std::uint64_t> max_length;
  InputFilter input_filter = InputFilter::Any;
};

// Colours the element paints with.
struct EditorStyle {
  kivoui::Color text = kivoui::Color::white();
  kivoui::Color disabled_text = kivoui::Color{0x80, 0x80, 0x80, 0xff};
  kivoui::Color hint_text = kivoui::Color{0x80, 0x80, 0x80, 0xff};
  kivoui::Color cursor = kivoui::Color{0x4f, 0x9d, 0xff, 0xff};
  kivoui::Color selection = kivoui::Color{118, 167, 250, 102};
};

// The cursor and selection colours of an editor whose host set no style.
struct SelectionFills {
  kivoui::Color cursor;
  kivoui::Color selection;
};

// The typed action of every editor: bound to keys, produced by the element, handled by
// `EditorView::handle_action`. The kinds are in their fixed order.
struct EditorViewAction : kivoui::ActionBase<EditorViewAction> {
  enum class Kind : std::uint8_t {
    Scroll, Select, UserInsert, VimUserInsert, InsertPaths, SetMarkedText, ClearMarkedText, ImeCommit, Tab,
    ShiftTab, Copy, Cut, Paste, MiddleClickPaste, Yank, Newline, ShiftEnter, AltEnter, Enter, CutWordLeft,
    CutWordRight, DeleteWordLeft, DeleteWordRight, CutAllRight, CutAllLeft, DeleteAllRight, DeleteAllLeft, Delete,
    Backspace, VimBackspace, Escape, VimEscape, Up, Down, Left, Right, Home, End, PageUp, PageDown, CmdUp, CmdDown,
    ClearLines, ClearAndCopyLines, ClearBuffer, MoveToLineStart, MoveToParagraphStart, MoveToBufferStart,
    SelectToLineStart, MoveToLineEnd, MoveToParagraphEnd, MoveToBufferEnd, SelectToLineEnd,
    MoveToAndSelectBufferStart, MoveToAndSelectBufferEnd, MoveForwardOneWord, MoveBackwardOneWord,
    MoveForwardOneSubword, MoveBackwardOneSubword, SelectUp, SelectDown, SelectLeft, SelectRight, SelectWord,
    SelectLine, SelectAll, SelectRightByWord, SelectLeftByWord, SelectRightBySubword, SelectLeftBySubword,
    AddNextOccurrence, Fold, Unfold, FoldSelectedRanges, Undo, Redo, Focus, UnhandledModifierKey,
    ClearParentSelections, AddCursorAbove, AddCursorBelow, CmdEnter, CmdI, TryToShowXRay, HideXRay,
    InsertLastWordPrevCommand, InsertNonExpandingSpace, ShowCharacterPalette, InsertAutosuggestion, EmacsBinding,
    ToggleVoiceInput,
  };
  enum class SelectPhase : std::uint8_t { Begin, Update, Extend, End };

  explicit EditorViewAction(Kind k) : kind(k) {}
  static EditorViewAction with_text(Kind k, std::string text) {
    EditorViewAction a(k);
    a.text = std::move(text);
    return a;
  }
  static EditorViewAction at(Kind k, EditorPosition position) {
    EditorViewAction a(k);
    a.position = position;
    return a;
  }
  static EditorViewAction select(SelectPhase phase, EditorPosition position = {}, kivoui::Vec2 scroll = {},
                                 bool add = false) {
    EditorViewAction a(Kind::Select);
    a.phase = phase;
    a.position = position;
    a.scroll = scroll;
    a.add = add;
    return a;
  }
  static EditorViewAction scroll_to(kivoui::Vec2 scroll) {
    EditorViewAction a(Kind::Scroll);
    a.scroll = scroll;
    return a;
  }
  std::string debug() const override;

  Kind kind;
  // Typed, pasted, marked or committed text.
  std::string text;
  std::vector<std::string> paths;
  SelectPhase phase = SelectPhase::End;
  EditorPosition position;
  // x in cell widths, y in visual rows.
  kivoui::Vec2 scroll{0, 0};
  // `Begin` adds a selection (an alt-click).
  bool add = false;
  // `UnhandledModifierKey`.
  kivoui::keymap::Keystroke keystroke;
};

// What an editor reports to its host. The kinds are in their fixed order.
struct EditorEvent {
  enum class Kind : std::uint8_t {
    AutosuggestionAccepted, FocusedByClick, Edited, Blurred, Focused, SelectionsChanged, Unused6, Navigate, Enter,
    ShiftEnter, AltEnter, BackspaceAtStart, BackspaceOnEmpty, BufferCleared, ModelNotice, CmdUpAtStart,
    CopyWithoutSelection, Escape, UnhandledModifierKey, ParentSelectionsCleared, CmdEnter, ShowXRay, HideXRay,
    InsertLastWordOfPreviousCommand, VimSignal, VimSignalEnd, VimInputHandled, Pasted, MiddleClickPasted,
    DeletedAllLeft, SelectedAllOrEmacsBinding, ModelSignal,
    // Home or End (`keystroke` names which, and whether with Shift) on an empty buffer, for a
    // host that asked for them (`edge_keys_on_empty_to_host`).
    EdgeKeyOnEmpty,
  };
  explicit EditorEvent(Kind k, std::uint8_t byte = 0) : kind(k), event_byte(byte) {}
  Kind kind;
  // `Edited`: the origin code of the edit.
  std::uint8_t event_byte = 0;
  NavigationKey navigation = NavigationKey::Next;
  // `BufferCleared`: the characters the buffer held; `AutosuggestionAccepted`: those before
  // the insertion.
  std::uint64_t cleared_chars = 0;
  kivoui::keymap::Keystroke keystroke;
  // `ShowXRay`: 0 at the cursor, 1 at `position`.
  std::uint8_t xray_kind = 0;
  EditorPosition position;
  friend bool operator==(const EditorEvent& a, const EditorEvent& b) {
    return a.kind == b.kind && a.event_byte == b.event_byte && a.navigation == b.navigation;
  }
};
std::string_view event_name(EditorEvent::Kind kind);

// The height the editor reports: growth applies at once, a shrink only once it was asked for
// during `shrink_delay`, so that a line removed and typed again does not make the input jump.
class HeightCell {
 public:
  static constexpr std::chrono::nanoseconds shrink_delay{25'000'000};
  using Clock = std::chrono::steady_clock;

  float request(float height, Clock::time_point now);
  float current() const {
    std::lock_guard guard(lock_);
    return height_;
  }
  // When a shrink is waiting: the instant it may land.
  std::optional<Clock::time_point> pending_until() const;

 private:
  mutable std::mutex lock_;
  float height_ = 0;
  std::optional<Clock::time_point> first_shrink_;
};

// A completion offered after the text: shown as ghost text, taken with Right or End at the end
// of the buffer. `for_text` is the buffer text it was made for.
struct Autosuggestion {
  std::string for_text;
  std::string text;
};

// One colour of a style change: left as it is, removed, or set.
struct ColorChange {
  enum class Kind : std::uint8_t { Keep, Clear, Set };
  Kind kind = Kind::Keep;
  kivoui::Color color = kivoui::Color::transparent();
  static ColorChange keep() { return {}; }
  static ColorChange clear() { return {Kind::Clear, kivoui::Color::transparent()}; }
  static ColorChange set(kivoui::Color c) { return {Kind::Set, c}; }
};

// A change of the text's style over ranges: colours of the text only, never an edit (no
// `Edited`, no undo step, nothing sent to other replicas).
struct TextStyleUpdate {
  ColorChange foreground_color;
  ColorChange syntax_color;
  ColorChange background_color;
  ColorChange error_underline_color;
};

// The style of each character of `for_text`. Once the text changes, the characters before and
// after the change keep theirs until the host styles the text again.
struct TextStyles {
  std::string for_text;
  std::vector<kivoui::text_layout::TextStyle> chars;
};

// A mouse selection in progress: where it began, and the unit it grows by.
struct PendingSelection {
  enum class Unit : std::uint8_t { Character, Word, Line };
  Unit unit = Unit::Character;
  // The range of the first click's unit, as character offsets.
  CharRange origin;
};

// The laid-out text of a frame, with what it was laid out from (the element defines it).
struct LaidOutText;

// The cells the view shares with its element, which keeps nothing across frames.
struct EditorShared {
  ScrollState scroll;
  AutoscrollRequest autoscroll;
  HeightCell height;
  // Where the first caret was last painted, in window coordinates: the input method's window
  // opens there.
  std::mutex caret_lock;
  std::optional<kivoui::Rect> caret_rect;
  // The pointer resting over the text, for the information popup (x-ray) of the token under it.
  struct Hover {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    kivoui::Vec2 last_position{0, 0};
    std::uint64_t timer = 0;
    bool shown = false;
    // Set when the view hid the popup itself: the next move that is not a tremor starts over.
    bool reset = false;
  };
  std::mutex hover_lock;
  Hover hover;
  // The character range of the x-ray shown, if one is.
  std::optional<CharRange> xray_range;
  // Kept by the view for the element, which may see events before the next render.
  std::atomic<bool> focused{false};
  std::atomic<bool> selecting{false};
  // The last layout, for Up and Down in soft-wrapped text, and how many cells a visual row
  // holds: keys handled before the next layout wrap the rows that changed since at that width.
  // Empty when rows do not wrap.
  struct WrappedRows {
    std::shared_ptr<const LaidOutText> text;
    std::uint32_t columns = 0;
  };
  std::mutex wrap_lock;
  WrappedRows wrapped;
  // The text rows of the last layout: a frame that shows the same text in the same styles, font
  // and width (a caret blink, a redraw of the host) takes them instead of laying the text out.
  std::mutex text_lock;
  std::shared_ptr<const LaidOutText> text;
};

class EditorView final : public kivoui::core::View {
 public:
  using Event = EditorEvent;

  EditorView(EditorViewOptions options, kivoui::core::ViewContext& cx);
  // Action handlers and key bindings, once per application: at launch, before the user's
  // keybinding file, or else with the first editor view.
  static void register_type(kivoui::core::AppContext& app);

  std::string_view ui_name() const override { return "EditorView"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;
  void on_blur(std::optional<kivoui::EntityId> blurred, kivoui::core::ViewContext& cx) override;
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext& app) const override;
  std::optional<kivoui::platform::CaretPosition> caret_position(kivoui::core::ViewContext& cx) override;

  void handle_action(const EditorViewAction& action, kivoui::core::ViewContext& cx);
  // What a screen reader hears once the action was handled: typed or pasted text, nothing for
  // moves, selections and deletions, the action's name for the rest.
  std::optional<kivoui::accessibility::AccessibilityContent> announce_action(const EditorViewAction& action,
                                                                             kivoui::core::ViewContext& cx) const;

  // ---- Operations for hosts ----
  std::string buffer_text(const kivoui::core::AppContext& app) const;
  // Replaces the whole text, the caret at its end.
  void set_buffer_text(std::string_view text, kivoui::core::ViewContext& cx);
  // The same for a stored text being loaded: the undo history starts over with it, so an undo
  // cannot take the editor back to what it held before.
  void set_buffer_text_with_options(std::string_view text, kivoui::core::ViewContext& cx);
  // Characters [0, end_offset) become the text; the carets stay where they were in the rest.
  void replace_leading_text(std::uint64_t end_offset, std::string_view text, kivoui::core::ViewContext& cx);
  void clear_buffer(kivoui::core::ViewContext& cx);
  // The text inserted at the selections in one edit of the undo group `undo_kind`: the byte
  // ranges in their style, the text between them plain. A range that is reversed, starts before
  // the last one ended, reaches past the text or cuts a character is left out and logged.
  struct StyledRange {
    std::size_t start = 0;
    std::size_t end = 0;
    buffer::TextStyle style = {};
  };
  void set_styled_text(std::string_view text, const std::vector<StyledRange>& ranges, buffer::UndoGroupKind undo_kind,
                       kivoui::core::ViewContext& cx);
  // The texts of every non-empty selection joined by line feeds; none when all are empty.
  std::optional<std::string> selected_text(const kivoui::core::AppContext& app) const;
  // Selected text to the clipboard; `CopyWithoutSelection` when nothing is selected.
  void copy(kivoui::core::ViewContext& cx);
  void select_all(kivoui::core::ViewContext& cx);
  void set_placeholder_text(std::string_view text, kivoui::core::ViewContext& cx);
  const std::shared_ptr<const std::string>& placeholder() const { return placeholder_; }
  // Ghost text after the current buffer text.
  void set_autosuggestion(std::string text, kivoui::core::ViewContext& cx);
  void clear_autosuggestion(kivoui::core::ViewContext& cx);
  const std::shared_ptr<const Autosuggestion>& autosuggestion() const { return autosuggestion_; }
  // Inserts the whole suggestion, or its next word; false when none applies at the cursor.
  bool accept_autosuggestion(bool one_word, kivoui::core::ViewContext& cx);
  // The host shows (hides) the information popup of the characters in the range.
  void set_xray_range(CharRange range, kivoui::core::ViewContext& cx);
  void clear_xray(kivoui::core::ViewContext& cx);
  static constexpr std::chrono::milliseconds hover_delay{500};
  void set_base_text(std::string text) { base_text_ = std::move(text); }
  bool text_differs_from_base(const kivoui::core::AppContext& app) const { return buffer_text(app) != base_text_; }
  void set_interaction_mode(InteractionMode mode, kivoui::core::ViewContext& cx);
  // The setting "VimModeEnabled", handed in by the host.
  void set_vim_enabled(bool enabled, kivoui::core::ViewContext& cx);
  // A host that takes Escape for itself for a while (to close a menu) turns this off meanwhile.
  void set_vim_handles_escape(bool handles) { options_.vim_handles_escape = handles; }
  void set_style(EditorStyle style, kivoui::core::ViewContext& cx);
  void set_cursor_display_type(CursorDisplayType type, kivoui::core::ViewContext& cx);
  // The setting "CursorBlink": off keeps the cursor shown.
  void set_cursor_blink(bool blink, kivoui::core::ViewContext& cx);
  // The setting "AutocompleteSymbols".
  void set_autocomplete_symbols(bool on) { autocomplete_symbols_ = on; }
  bool autocomplete_symbols() const { return options_.autocomplete_symbols_allowed && autocomplete_symbols_; }
  // The host's say on where a typed opening symbol may get its closing half; absent: anywhere.
  void set_pairing_gate(PairingGate gate) { pairing_gate_ = std::move(gate); }
  static constexpr std::chrono::milliseconds blink_interval{500};
  // The shell dropped paths are quoted for; POSIX quoting when unknown.
  void set_shell_is_posix(bool posix) { posix_shell_ = posix; }
  // The host's font for the text; notifies.
  void set_font(kivoui::fonts::FamilyId family, float size, float line_height_ratio, kivoui::core::ViewContext& cx);
  // Asked at each keystroke: while it answers false the editor's key bindings stand aside (the
  // keys belong to a program the host runs), so the keys reach the elements around the editor.
  using KeyGate = std::function<bool(const kivoui::core::AppContext&)>;
  void set_key_gate(KeyGate gate) { key_gate_ = std::move(gate); }
  // Applies the change over the byte ranges [start, end) of the current text.
  void update_text_styles(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& byte_ranges,
                          const TextStyleUpdate& update, kivoui::core::ViewContext& cx);
  const std::shared_ptr<const TextStyles>& text_styles() const { return text_styles_; }
  // A place in the text other views open popups at: the element saves it under
  // `named_anchor_position_name` at every frame in which its row is shown, where the row is
  // painted, so it follows scrolling and wrapped rows; a point past the text stands for its end.
  using NamedAnchors = std::map<std::string, DisplayPoint, std::less<>>;
  void set_named_anchor(std::string name, DisplayPoint point, kivoui::core::ViewContext& cx);
  void remove_named_anchor(std::string_view name, kivoui::core::ViewContext& cx);
  const std::shared_ptr<const NamedAnchors>& named_anchors() const { return named_anchors_; }
  // Inserts a line break at every caret (a continued command line).
  void insert_newline(kivoui::core::ViewContext& cx);
  // The start of every selection as a character offset, in order.
  std::vector<std::uint64_t> selection_starts(const kivoui::core::AppContext& app) const;

  // ---- Reads ----
  const kivoui::core::ModelHandle<EditorModel>& model() const { return model_; }
  const EditorViewOptions& options() const { return options_; }
  // The host's style; without one the defaults, with the cursor and selection of
  // `local_selection_fills` where the application has a theme.
  EditorStyle style(const kivoui::core::AppContext& app) const;
  // The theme's accent, kept readable on its background, and a translucent blue; none without
  // the application's appearance.
  static std::optional<SelectionFills> local_selection_fills(const kivoui::core::AppContext& app);
  bool focused() const { return focused_; }
  // The caret shows only in the active window: an inactive window's editor neither shows nor
  // blinks it.
  bool cursor_visible() const { return focused_ && window_active_ && cursor_visible_; }
  // Where the cursor stands, when there is exactly one selection and it is empty; the others
  // answer false without one.
  std::optional<Point> single_cursor_point(const kivoui::core::AppContext& app) const;
  bool cursor_at_buffer_start(const kivoui::core::AppContext& app) const;
  // `vim_adjust`: in vim normal mode the cursor rests on the last character, which counts too.
  bool cursor_at_buffer_end(bool vim_adjust, const kivoui::core::AppContext& app) const;
  bool cursor_on_first_row(const kivoui::core::AppContext& app) const;
  bool cursor_on_last_row(const kivoui::core::AppContext& app) const;
  // The vim mode while vim is active for this editor.
  std::optional<vim::VimMode> vim_mode() const;
  CursorDisplayType cursor_display_type() const { return cursor_display_type_; }
  const std::string& yank_buffer() const { return yank_buffer_; }
  const std::shared_ptr<EditorShared>& shared() const { return shared_; }
  bool has_pending_selection() const { return pending_selection_.has_value(); }
  float font_size(const kivoui::core::AppContext& app) const;
  kivoui::EntityId view_id() const { return id_; }
  kivoui::fonts::FamilyId font_family(const kivoui::core::AppContext& app) const;

 private:
  template <class F>
  void update_model(kivoui::core::ViewContext& cx, F&& f);
  const EditorModel& read_model(const kivoui::core::AppContext& app) const;
  void emit(EditorEvent::Kind kind, kivoui::core::ViewContext& cx);
  void on_model_event(const EditorModelEvent& event, kivoui::core::ViewContext& cx);
  bool editable(const kivoui::core::AppContext& app) const;
  bool disabled(const kivoui::core::AppContext& app) const;
  bool vim_active() const { return options_.vim_supported && vim_enabled_; }
  bool vim_text_allowed() const;
  void reset_vim();
  void feed_vim_text(std::string_view text, kivoui::core::ViewContext& cx);
  void feed_vim_key(std::string_view key, kivoui::core::ViewContext& cx);
  void run_vim_event(const vim::CountedVimEvent& event, kivoui::core::ViewContext& cx);
  // The vim motions the view answers itself; false for those left to the model.
  bool vim_motion_handled(const vim::CountedVimEvent& event, kivoui::core::ViewContext& cx);
  void replace_all_text(std::string_view text, bool reset_undo, kivoui::core::ViewContext& cx);
  // Inserts the start of the suggestion at the end of the buffer; the rest stays pending.
  void accept_autosuggestion_text(std::string_view text, kivoui::core::ViewContext& cx);

  void insert_typed(std::string_view text, kivoui::core::ViewContext& cx);
  void newline_or_event(bool inserts, EditorEvent::Kind event, kivoui::core::ViewContext& cx);
  void navigate_or(NavigationKey key, bool edge, kivoui::core::ViewContext& cx);
  // Up or Down over soft-wrapped rows: the caret's place one visual row up (down), aiming for
  // the column within a visual row it aimed for before; none when no row wraps, with several
  // carets, or on the text's first (last) visual row, where the key is the host's.
  struct VisualMove {
    DisplayPoint point;
    std::uint32_t goal = 0;
  };
  std::optional<VisualMove> visual_row_target(bool up, const kivoui::core::AppContext& app) const;
  // The part of each selection's row left (right) of its head; cut or delete it.
  void remove_to_line_edge(bool right, bool cut, kivoui::core::ViewContext& cx);
  void cut(kivoui::core::ViewContext& cx);
  void paste(bool from_selection, kivoui::core::ViewContext& cx);
  // The clipboard's (or the primary selection's) text as a paste inserts it; none when there is
  // nothing to paste.
  std::optional<std::string> paste_text(bool from_selection, kivoui::core::AppContext& app) const;
  void insert_paths(const std::vector<std::string>& paths, kivoui::core::ViewContext& cx);
  void home(bool select, kivoui::core::ViewContext& cx);
  enum class Motion : std::uint8_t { NextSubword, PreviousSubword, ParagraphStart, ParagraphEnd };
  void move_by(Motion motion, bool select, kivoui::core::ViewContext& cx);
  void clear_lines(bool copy, kivoui::core::ViewContext& cx);
  void page(bool up, kivoui::core::ViewContext& cx);
  void select_unit_at(PendingSelection::Unit unit, EditorPosition position, kivoui::core::ViewContext& cx);
  void drag_to(EditorPosition position, kivoui::core::ViewContext& cx);
  void add_next_occurrence(kivoui::core::ViewContext& cx);
  void write_primary_selection(kivoui::core::ViewContext& cx);
  void request_autoscroll();
  // Shows the cursor and starts the blink over, as every change and focus do.
  void restart_blink(kivoui::core::ViewContext& cx);
  void blink_tick(std::uint64_t epoch, kivoui::core::ViewContext& cx);
  bool at_autosuggestion_point(const kivoui::core::AppContext& app) const;
  void follow_autosuggestion(const kivoui::core::AppContext& app);

  // Takes the editor settings of the application and follows their changes; an application
  // without them (a test's) leaves the setters to the host.
  void follow_editor_settings(kivoui::core::ViewContext& cx);
  void follow_window_activation(kivoui::core::ViewContext& cx);
  void set_focused(bool focused);
  void set_pending_selection(std::optional<PendingSelection> pending);

  EditorViewOptions options_;
  kivoui::EntityId id_;
  std::optional<EditorStyle> style_;
  kivoui::core::ModelHandle<EditorModel> model_;
  std::shared_ptr<EditorShared> shared_ = std::make_shared<EditorShared>();
  std::shared_ptr<const std::string> placeholder_;
  std::shared_ptr<const Autosuggestion> autosuggestion_;
  std::string yank_buffer_;
  std::string base_text_;
  std::optional<PendingSelection> pending_selection_;
  vim::VimState vim_;
  vim::VimRegisters registers_;
  CursorDisplayType cursor_display_type_ = CursorDisplayType::Bar;
  bool vim_enabled_ = false;
  bool focused_ = false;
  bool cursor_visible_ = false;
  // Until the window system reports an activation, the editor's window counts as active.
  bool window_active_ = true;
  bool posix_shell_ = true;
  bool cursor_blink_ = true;
  bool autocomplete_symbols_ = true;
  std::uint64_t blink_epoch_ = 0;
  kivoui::core::TimerHandle blink_timer_;
  // The goal of the last visual Up or Down, kept while the caret and the text stay as it left
  // them: a short visual row on the way does not pull the caret left for good.
  struct VisualGoal {
    buffer::VersionVector version;
    DisplayPoint at;
    std::uint32_t goal = 0;
  };
  std::optional<VisualGoal> visual_goal_;
  KeyGate key_gate_;
  PairingGate pairing_gate_;
  std::shared_ptr<const TextStyles> text_styles_;
  std::shared_ptr<const NamedAnchors> named_anchors_;
};

// Paths joined by spaces, each quoted for a POSIX shell when it needs it; none when a path holds
// a NUL or a line break, which no shell word can carry safely.
std::optional<std::string> quoted_paths(const std::vector<std::string>& paths);
// Pasted text made ready for the editor: line breaks become spaces when asked, CR LF becomes LF.
std::string prepare_paste_text(std::string_view text, bool replace_line_breaks);

}  // namespace kivo::editor::view
