// The editor view in a window of the test application: keys go through the application keymap,
// pointer and typed input through the editor element, and frames are read back as rectangles and
// glyphs. Text is laid out 10 points per character.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <thread>

#include "../../../ui/tests/fixed_advance_layout.h"
#include "accessibility/announcements.h"
#include "support/memory_preferences.h"
#include "../../../ui/tests/test_app.h"
#include "accessibility/announcements.h"
#include "editor/view/editor_element.h"
#include "editor/view/editor_keymap.h"
#include "editor/view/editor_view.h"
#include "elements/size_elements.h"
#include "platform/window_manager.h"
#include "presenter/presenter.h"
#include "settings/declare.h"
#include "semantic_selection/semantic_selection.h"
#include "settings/editor.h"
#include "settings/selection.h"
#include "appearance/appearance_model.h"
#include "ui/color/contrast.h"

namespace kivo::editor::view {
namespace {

using kivoui::Color;
using kivoui::Vec2;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
namespace ev = kivoui::event;
namespace ktest = kivoui::testing;

// Hosts one editor, records its events, and gives it a fixed height when asked.
struct Host final : kivoui::core::View {
  ViewHandle<EditorView> editor;
  // Points into the vector of the Editor fixture, which therefore has to stay at its address while
  // the host lives.
  std::vector<EditorEvent>* events = nullptr;
  std::optional<float> height;
  std::string_view ui_name() const override { return "Host"; }
  kivoui::elements::ElementPtr render(const AppContext&) const override {
    auto child = std::make_unique<kivoui::presenter::ChildView>(editor.id());
    if (!height) return child;
    // The strict box also fixes the width at 400, which is 40 columns at 10 points each; the
    // wrapping tests count on that number. Without a height the editor is returned bare and takes
    // what the window gives it.
    return std::make_unique<kivoui::elements::ConstrainedBox>(
        std::move(child), kivoui::elements::SizeConstraint::strict({400, *height}));
  }
};

// 15.6 points, the default font size times the line height ratio. Tests with another font size
// cannot use it for rows below the first.
constexpr float kLineHeight = 13 * 1.2f;
// The three colours a painted frame is searched by. Matching is exact, so a change to the default
// editor style shows up here as rectangles that are not found.
const Color kSelection{118, 167, 250, 102};
const Color kCursor{0x4f, 0x9d, 0xff, 0xff};
const Color kHint{0x80, 0x80, 0x80, 0xff};

// A window with one focused editor, driven as a user would drive it. Input goes in through send,
// key, type and click, which settle pending work before they return; results come out through
// text, selections, events and frame. Calls that reach the view or model directly go through
// with_view, which does not build a frame, so a test that looks at painted state has to call frame
// itself.
struct Editor {
  // Declared before the application because its initializer takes this layout. The fixture keeps
  // the pointer so a test can count laid-out lines.
  std::shared_ptr<ktest::FixedAdvanceLayout> layout = std::make_shared<ktest::FixedAdvanceLayout>();
  ktest::TestApp t{{800, 600}, false, layout};
  kivoui::WindowId window;
  ViewHandle<Host> host;
  ViewHandle<EditorView> editor_handle;
  // Grows from construction on; a test that cares about later events clears it after its setup.
  std::vector<EditorEvent> events;

  explicit Editor(EditorViewOptions options = {}, std::optional<float> height = std::nullopt,
                  const std::function<void(AppContext&)>& before = {}) {
    t.update([&](AppContext& cx) {
      // Runs ahead of the window, so singletons a test registers are in place when the editor's
      // constructor looks for them.
      if (before) before(cx);
      auto [w, h] = cx.add_window<Host>({}, [&](ViewContext& hcx) {
        Host made;
        made.events = &events;
        made.height = height;
        made.editor = hcx.app.add_view<EditorView>(hcx.window_id(), [&](ViewContext& ecx) {
          return EditorView(options, ecx);
        });
        editor_handle = made.editor;
        hcx.subscribe_to<Host, EditorEvent>(made.editor.id(), [](Host& self, const EditorEvent& e, ViewContext&) {
          self.events->push_back(e);
        });
        return made;
      });
      window = w;
      host = h;
      // Focus comes after add_window, since the window id exists only then; keys are dispatched to
      // the window and go on to the focused view.
      cx.focus(window, editor().id());
    });
    settle();
    frame();
  }
  const ViewHandle<EditorView>& editor() const { return editor_handle; }
  void settle() { t.app->run_until_idle(); }
  template <class F>
  void with_view(F&& f) {
    t.update([&](AppContext& cx) { cx.update_view(editor(), [&](EditorView& v, ViewContext& vcx) { f(v, vcx); }); });
    settle();
  }
  void set_text(std::string_view text) {
    // Leaves the caret behind the last character, which is where most key tests start from.
    with_view([&](EditorView& v, ViewContext& cx) { v.set_buffer_text(text, cx); });
    frame();
  }
  std::string text() {
    return t.app->read([&](const AppContext& cx) { return cx.read_view(editor()).buffer_text(cx); });
  }
  std::optional<std::string> selected() {
    return t.app->read([&](const AppContext& cx) { return cx.read_view(editor()).selected_text(cx); });
  }
  std::string selections() {
    return t.app->read([&](const AppContext& cx) {
      // One word per selection, tail first: a caret is "row:column" and a range "tail..head",
      // joined by blanks. Because the tail leads, a selection made leftwards prints its larger
      // column first. Rows and columns are those of the text's lines, not of soft-wrapped rows.
      std::string out;
      const auto& model = cx.read_model(cx.read_view(editor()).model());
      for (const auto& [tail, head] : model.selection_display_points(cx)) {
        if (!out.empty()) out += " ";
        out += std::to_string(tail.row) + ":" + std::to_string(tail.column);
        if (tail != head) out += ".." + std::to_string(head.row) + ":" + std::to_string(head.column);
      }
      return out;
    });
  }
  bool send(const ev::Event& e) {
    // Whether a view took the event is part of what the tests check: an unhandled key or wheel is
    // left to the views around.
    const bool handled = t.update([&](AppContext& cx) { return cx.dispatch_event(window, e); });
    settle();
    return handled;
  }
  bool key(std::string_view keys) { return send(ktest::key_down(keys)); }
  // Skips the keymap: in insert mode the characters become text, in vim's normal mode they are
  // commands.
  void type(std::string text) { send(ev::TypedCharacters{std::move(text)}); }
  std::shared_ptr<const kivoui::scene::Scene> frame() {
    auto scene = t.update([&](AppContext& cx) { return cx.build_window_frame(window); });
    settle();
    return scene;
  }
  bool emitted(EditorEvent::Kind kind) const {
    return std::any_of(events.begin(), events.end(), [&](const EditorEvent& e) { return e.kind == kind; });
  }
  std::string clipboard() { return t.app->update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }); }
  // The primary selection is a store of its own beside the clipboard, so a test can put different
  // text in the two to tell which one was read.
  void set_clipboard(std::string text, bool primary = false) {
    t.app->update([&](AppContext& cx) {
      if (primary) {
        cx.platform().clipboard().write_to_selection({text, std::nullopt, std::nullopt});
      } else {
        cx.platform().clipboard().write({text, std::nullopt, std::nullopt});
      }
    });
  }
  // Row 0 starts at y 0, column c at x 10c.
  Vec2 at(std::uint32_t row, std::uint32_t column) { return {10.0f * column + 1, kLineHeight * row + 2}; }
  // A full press and release at one place, with a frame after each as there would be on screen.
  // count is the click count the platform would report, so 2 takes a word and 3 a line; shift is
  // set on the press alone.
  void click(Vec2 p, std::uint32_t count = 1, bool shift = false) {
    ev::LeftMouseDown down;
    down.position = p;
    down.click_count = count;
    down.modifiers.shift = shift;
    send(down);
    frame();
    ev::LeftMouseUp up;
    up.position = p;
    send(up);
    frame();
  }
};

std::vector<kivoui::scene::SceneRect> rects_of(const kivoui::scene::Scene& scene, Color color) {
  std::vector<kivoui::scene::SceneRect> out;
  for (const auto& layer : scene.layers()) {
    for (const auto& rect : layer.rects) {
      if (const Color* c = std::get_if<Color>(&rect.background); c && *c == color) out.push_back(rect);
    }
  }
  return out;
}

// Glyphs come layer by layer in paint order, blanks included, so for a single line of text
// position n is character n.
std::vector<kivoui::scene::Glyph> glyphs_of(const kivoui::scene::Scene& scene) {
  std::vector<kivoui::scene::Glyph> out;
  for (const auto& layer : scene.layers()) out.insert(out.end(), layer.glyphs.begin(), layer.glyphs.end());
  return out;
}

// ---- Keys ----

TEST(EditorViewKeys, CommandLineEditingKeysOnEchoAlphaBeta) {
  struct Case {
    const char* keys;
    const char* text;
    const char* selections;
  };
  const Case cases[] = {
      {"ctrl-w", "echo alpha ", "0:11"},
      {"alt-backspace", "echo alpha ", "0:11"},
      {"ctrl-y", "", "0:0"},  // delete-all-left wins over yank
      {"ctrl-k", "echo alpha beta", "0:15"},
      {"ctrl-u", "", "0:0"},
      {"ctrl-h", "echo alpha bet", "0:14"},
      {"ctrl-b", "echo alpha beta", "0:14"},
      {"ctrl-a", "echo alpha beta", "0:0..0:15"},
  };
  // A fresh editor per row, since the keys change text, caret and yank buffer. The caret starts at
  // 0:15, which is why ctrl-k finds nothing to cut.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    Editor e;
    e.set_text("echo alpha beta");
    e.key(c.keys);
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.selections(), c.selections);
  }
}

TEST(EditorViewKeys, CtrlKCutsToTheLineEndAndCtrlYDeletesLeftNotYank) {
  Editor e;
  e.set_text("echo alpha beta");
  e.key("home");
  e.key("ctrl-f");
  e.key("ctrl-f");
  // The caret is at column 2, so "ho alpha beta" goes to the yank buffer and "ec" stays.
  e.key("ctrl-k");
  EXPECT_EQ(e.text(), "ec");
  EXPECT_EQ(e.t.app->read([&](const AppContext& cx) { return cx.read_view(e.editor()).yank_buffer(); }), "ho alpha beta");
  // Yanking would give the whole line back; an empty text proves the delete binding took the key.
  e.key("ctrl-y");
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.emitted(EditorEvent::Kind::DeletedAllLeft));
  // At a line's start it joins the line to the one before.
  e.set_text("one\ntwo");
  e.key("down");
  // Brings the caret to 1:0, where there is nothing to the left in the line and the break itself
  // is deleted.
  e.key("home");
  e.key("ctrl-y");
  EXPECT_EQ(e.text(), "onetwo");
  EXPECT_EQ(e.selections(), "0:3");
}

TEST(EditorViewKeys, HomeAlternatesBetweenFirstNonBlankAndColumnZero) {
  Editor e;
  e.set_text("   echo alpha beta");
  // The first non-blank is column 3. From elsewhere Home goes there, and from there to 0: 18 to 3,
  // 3 to 0, 0 to 3.
  e.key("home");
  EXPECT_EQ(e.selections(), "0:3");
  e.key("home");
  EXPECT_EQ(e.selections(), "0:0");
  e.key("home");
  EXPECT_EQ(e.selections(), "0:3");
  e.key("end");
  EXPECT_EQ(e.selections(), "0:18");
}

TEST(EditorViewKeys, CopyClearUndoAndRedo) {
  Editor e;
  e.set_text("echo alpha beta");
  // Ctrl+Shift+C copies the selection.
  e.key("shift-ctrl-left");
  EXPECT_EQ(e.selected(), "beta");
  e.key("ctrl-shift-C");
  EXPECT_EQ(e.clipboard(), "beta");
  // Ctrl+C with a selection copies and keeps the text.
  e.key("shift-ctrl-left");
  // Copying kept "beta" selected, so the second word step extended it to "alpha beta".
  e.key("ctrl-c");
  EXPECT_EQ(e.clipboard(), "alpha beta");
  EXPECT_EQ(e.text(), "echo alpha beta");
  // Without one it clears the input.
  e.key("end");
  // End collapsed the selection, and the same key now takes its other meaning. The clearing is an
  // ordinary edit, so undo brings the text back and redo clears it again.
  e.key("ctrl-c");
  EXPECT_EQ(e.text(), "");
  EXPECT_TRUE(e.emitted(EditorEvent::Kind::BufferCleared));
  e.key("ctrl-z");
  EXPECT_EQ(e.text(), "echo alpha beta");
  e.key("ctrl-shift-Z");
  EXPECT_EQ(e.text(), "");
}

TEST(EditorViewKeys, CopyAndCutCarryEverySelection) {
  Editor e;
  e.set_text("one two one");
  e.key("ctrl-home");
  e.key("ctrl-g");  // the word at the caret
  e.key("ctrl-g");  // and its next occurrence
  EXPECT_EQ(e.selections(), "0:0..0:3 0:8..0:11");
  e.key("ctrl-shift-C");
  // The parts are joined by a line break in the order of the text, and a cut writes the same
  // string as a copy.
  EXPECT_EQ(e.clipboard(), "one\none");
  e.key("ctrl-x");
  EXPECT_EQ(e.text(), " two ");
  EXPECT_EQ(e.clipboard(), "one\none");
  // A caret beside a selection keeps the character before it.
  e.set_text("ab cd");
  e.key("home");
  e.key("shift-right");
  e.key("ctrl-shift-down");  // no row below: nothing added
  e.with_view([](EditorView& v, ViewContext& cx) {
    // Offsets rather than key presses: "a" is 0 to 1 and the bare caret sits at 4, between "c" and
    // "d".
    cx.app.update_model(v.model(), [](EditorModel& m, EditorContext& ecx) { m.select_ranges({{0, 1}, {4, 4}}, ecx); });
  });
  e.key("ctrl-x");
  EXPECT_EQ(e.text(), "b cd");
  // The bare caret adds neither a character nor an empty line to the clipboard.
  EXPECT_EQ(e.clipboard(), "a");
}

TEST(EditorViewKeys, DeletionsAreAnnouncedWithTheTextTheyRemove) {
  Editor e;
  e.set_text("0123456789");
  e.with_view([](EditorView& v, ViewContext& cx) {
    cx.app.update_model(v.model(), [](EditorModel& m, EditorContext& ecx) { m.select_ranges({{2, 6}, {9, 9}}, ecx); });
  });
  (void)kivoui::accessibility::take_announcements();
  // Backspace removes the range 2 to 6 and the 8 before the caret at 9, giving 01679.
  e.key("backspace");
  ASSERT_EQ(e.text(), "01679");
  // The selections as they stood: the character before the caret is not part of it.
  auto announced = kivoui::accessibility::take_announcements();
  ASSERT_EQ(announced.size(), 1u);
  // Two selections joined by a line break, the second being empty: hence the trailing break and no
  // 8.
  EXPECT_EQ(announced[0].content.text, "2345\n");
  EXPECT_EQ(announced[0].content.help, ", deleted");
  EXPECT_EQ(announced[0].content.role, 14);
  // Delete says the same of its selection.
  e.key("ctrl-home");
  e.key("shift-right");
  e.key("shift-right");
  (void)kivoui::accessibility::take_announcements();
  e.key("delete");
  announced = kivoui::accessibility::take_announcements();
  ASSERT_EQ(announced.size(), 1u);
  EXPECT_EQ(announced[0].content.text, "01");
  EXPECT_EQ(announced[0].content.help, ", deleted");
  EXPECT_EQ(e.text(), "679");
}

TEST(EditorViewKeys, SelectionChangesAnnounceWhatTheHeadPassedOver) {
  Editor e;
  e.set_text("abc def");
  e.key("ctrl-home");
  struct Step {
    const char* key;
    const char* text;
    std::optional<std::string> help;
  };
  // The steps share one editor and build on each other. The tail stays at 0 while the head goes 0,
  // 3, 7, 4, 0: growing says what was added, shrinking says what was given up, and the step that
  // empties the selection says so instead of naming text. The last step is a plain move and has no
  // help.
  const std::vector<Step> steps = {
      {"ctrl-shift-right", "abc", ", selected"},
      {"ctrl-shift-right", " def", ", selected"},
      {"ctrl-shift-left", "def", ", unselected"},
      {"ctrl-shift-left", "Unselected", std::nullopt},
      {"ctrl-right", "abc", std::nullopt},
  };
  for (const Step& step : steps) {
    (void)kivoui::accessibility::take_announcements();
    e.key(step.key);
    const auto announced = kivoui::accessibility::take_announcements();
    ASSERT_EQ(announced.size(), 1u) << step.key;
    EXPECT_EQ(announced[0].content.text, step.text) << step.key;
    EXPECT_EQ(announced[0].content.help, step.help) << step.key;
  }
}

TEST(EditorViewKeys, HostEventsAtTheEdges) {
  EditorViewOptions options;
  // With this mode Up on the single row and Tab are reported to the host instead of acting on the
  // text.
  options.navigation_mode = 0;
  options.single_line = true;
  Editor e(options);
  e.set_text("ls");
  e.key("up");
  e.key("tab");
  e.key("enter");
  e.key("escape");
  EXPECT_EQ(e.text(), "ls");
  ASSERT_TRUE(e.emitted(EditorEvent::Kind::Navigate));
  EXPECT_TRUE(e.emitted(EditorEvent::Kind::Enter));
  EXPECT_TRUE(e.emitted(EditorEvent::Kind::Escape));
  std::vector<NavigationKey> keys;
  for (const auto& event : e.events)
    if (event.kind == EditorEvent::Kind::Navigate) keys.push_back(event.navigation);
  // Order matters, and Enter and Escape have events of their own, so two entries remain.
  EXPECT_EQ(keys, (std::vector{NavigationKey::Up, NavigationKey::Next}));
  // Ctrl+D with one caret at the end is not the editor's; Copy without a selection is reported.
  EXPECT_FALSE(e.key("ctrl-d"));
  e.key("ctrl-shift-C");
  EXPECT_TRUE(e.emitted(EditorEvent::Kind::CopyWithoutSelection));
}

TEST(EditorViewKeys, EnterInsertsOnlyWhereTheHostAsks) {
  EditorViewOptions options;
  options.enter_inserts_newline = false;
  options.shift_enter_inserts_newline = true;
  Editor e(options);
  e.set_text("a");
  e.key("enter");
  EXPECT_EQ(e.text(), "a");
  e.key("shift-enter");
  e.type("b");
  EXPECT_EQ(e.text(), "a\nb");
  e.key("up");
  EXPECT_EQ(e.selections(), "0:1");
}

TEST(EditorViewKeys, ReadOnlyEditorsIgnoreEditsAndEvents) {
  Editor e;
  e.set_text("ls");
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_interaction_mode(InteractionMode::ReadOnly, cx); });
  // Setting the text may have reported events of its own; they are dropped so the checks below see
  // what the keys cause.
  e.events.clear();
  e.type("x");
  e.key("enter");
  e.key("tab");
  e.key("backspace");
  EXPECT_EQ(e.text(), "ls");
  EXPECT_FALSE(e.emitted(EditorEvent::Kind::Enter));
  EXPECT_FALSE(e.emitted(EditorEvent::Kind::Edited));
}

TEST(EditorViewKeymap, BindingsAndTheirPrecedence) {
  // The size of the whole table for one value of the flag; adding or removing a binding has to be
  // matched here.
  EXPECT_EQ(editor_binding_count(true), 115u);
  kivoui::keymap::Matcher matcher;
  register_editor_bindings(matcher, false);
  // Looks one keystroke up in a given context and returns the kind of the winning action, or
  // nothing when no binding matches. Pending keys are cleared first, or a prefix left by one
  // lookup could combine with the next. The cast holds because only editor bindings were
  // registered with this matcher.
  const auto kind_of = [&](std::string_view keys, kivoui::keymap::KeymapContext context) -> std::optional<EditorViewAction::Kind> {
    matcher.clear_pending();
    auto result = matcher.push_keystroke(*kivoui::keymap::Keystroke::parse(keys), kivoui::EntityId{1}, context);
    if (result.kind != kivoui::keymap::MatchResult::Kind::matched) return std::nullopt;
    return static_cast<const EditorViewAction&>(*result.action).kind;
  };
  kivoui::keymap::KeymapContext editor;
  editor.add("EditorView");
  kivoui::keymap::KeymapContext vim = editor;
  // Vim keeps the base name and adds two, so base bindings still apply unless a vim one outranks
  // them: backspace changes its meaning, shift-backspace does not.
  vim.add("Vim").add("VimNormalMode");
  kivoui::keymap::KeymapContext at_end = editor;
  at_end.add("EditorView_SingleCursorBufferEnd");
  kivoui::keymap::KeymapContext composing = editor;
  composing.add("IMEOpen");
  using K = EditorViewAction::Kind;
  EXPECT_EQ(kind_of("ctrl-y", editor), K::DeleteAllLeft);
  EXPECT_EQ(kind_of("backspace", editor), K::Backspace);
  EXPECT_EQ(kind_of("backspace", vim), K::VimBackspace);
  EXPECT_EQ(kind_of("shift-backspace", vim), K::Backspace);
  EXPECT_EQ(kind_of("ctrl-[", vim), K::VimEscape);
  EXPECT_EQ(kind_of("ctrl-[", editor), std::nullopt);
  EXPECT_EQ(kind_of("ctrl-r", vim), K::Redo);
  EXPECT_EQ(kind_of("ctrl-r", editor), std::nullopt);
  EXPECT_EQ(kind_of("ctrl-d", editor), K::Delete);
  // The name for a lone caret at the end of the buffer takes the binding out of play, so the key
  // stays free for the host.
  EXPECT_EQ(kind_of("ctrl-d", at_end), std::nullopt);
  EXPECT_EQ(kind_of("ctrl-enter", editor), K::Newline);
  // While an input method composes, Enter belongs to it; ctrl-d shows that another editor key
  // stays bound.
  EXPECT_EQ(kind_of("enter", composing), std::nullopt);
  EXPECT_EQ(kind_of("ctrl-d", composing), K::Delete);
  // Moving the stronger binding to another key uncovers the Yank binding on ctrl-y that it had
  // outranked.
  matcher.set_custom_trigger("editor_view:delete_all_left", kivoui::keymap::Trigger::keys("ctrl-alt-y"));
  EXPECT_EQ(kind_of("ctrl-y", editor), K::Yank);
  EXPECT_EQ(kind_of("ctrl-alt-y", editor), K::DeleteAllLeft);
}

// ---- Pointer ----

TEST(EditorViewPointer, ClicksSelectWordsAndLinesAndShiftClickExtends) {
  Editor e;
  e.set_text("echo alpha beta\nls -la");
  e.click(e.at(0, 7), 2);
  EXPECT_EQ(e.selected(), "alpha");
  // The whole line, without its line break.
  e.click(e.at(0, 7), 3);
  EXPECT_EQ(e.selected(), "echo alpha beta");
  e.click(e.at(1, 2));
  EXPECT_EQ(e.selections(), "1:2");
  // The caret at 1:2 stays as the tail and the head goes back to 0:5; the selected text still
  // reads in buffer order.
  e.click(e.at(0, 5), 1, true);
  EXPECT_EQ(e.selected(), "alpha beta\nls");
}

// With the application's semantic-selection rules, a double click takes a whole path or link, and
// with smart selection off the word characters decide.
TEST(EditorViewPointer, ADoubleClickTakesTheWordTheSemanticSelectionRulesGive) {
  // Declared before the editor so that it outlives it: the singleton is built over it and the
  // toggle below writes to it.
  test_support::MemoryPreferences preferences;
  using kivo_core::semantic_selection::SemanticSelection;
  Editor e({}, std::nullopt, [&](AppContext& cx) {
    cx.add_singleton_model<SemanticSelection>([&](auto&) { return SemanticSelection(preferences); });
  });
  e.set_text("cat /usr/share/doc.txt now");
  // The path runs from 4 to 22, so column 10 is inside it; a rule that stopped at slashes would
  // give "share".
  e.click(e.at(0, 10), 2);
  EXPECT_EQ(e.selected(), "/usr/share/doc.txt");
  e.t.update([&](AppContext& cx) {
    cx.update_model(cx.get_singleton_model<SemanticSelection>(),
                    [&](SemanticSelection& s, auto&) { s.toggle_smart_select(preferences); });
  });
  e.click(e.at(0, 10), 2);
  // '/' and '.' are word characters by default.
  EXPECT_EQ(e.selected(), "/usr/share/doc.txt");
  e.click(e.at(0, 24), 2);
  EXPECT_EQ(e.selected(), "now");
}

TEST(EditorViewPointer, DraggingBelowTheBottomEdgeScrollsAndSelects) {
  EditorViewOptions options;
  // Keeps the editor at the four rows it is given rather than growing to thirty, so there is
  // something to scroll.
  options.size_to_content = false;
  Editor e(options, 4 * kLineHeight);
  std::string text;
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + (i < 29 ? "\n" : "");
  e.set_text(text);
  e.key("ctrl-home");
  e.frame();
  ev::LeftMouseDown down;
  down.position = e.at(0, 0);
  e.send(down);
  e.frame();
  for (int i = 0; i < 10; ++i) {
    ev::LeftMouseDragged drag;
    drag.position = {20, 4 * kLineHeight + 30};
    e.send(drag);
    e.frame();
  }
  const float scrolled = e.t.app->read([&](const AppContext& cx) {
    auto& shared = *cx.read_view(e.editor()).shared();
    // The scroll state is shared with the painted element and read under its lock; it counts rows,
    // not points.
    std::lock_guard guard(shared.scroll.lock);
    return shared.scroll.vertical;
  });
  EXPECT_GT(scrolled, 5.0f);
  ev::LeftMouseUp up;
  up.position = {20, 4 * kLineHeight + 30};
  e.send(up);
  const std::string selected = e.selected().value_or("");
  EXPECT_EQ(selected.rfind("line 0\nline 1\n", 0), 0u);
  // More breaks than the four visible rows could give, so rows that scrolled in were selected too.
  EXPECT_GT(std::count(selected.begin(), selected.end(), '\n'), 6);
}

TEST(EditorViewPointer, AnAddedCaretJoinsTheOthersWhenThePointerGoesUp) {
  using Phase = EditorViewAction::SelectPhase;
  Editor e;
  e.set_text("0123456789");
  // Sends the selection phases straight to the view, without pointer positions or hit testing. End
  // is called with the default column 0 and still leaves the range at 6 to 8, so its column must
  // not move the head.
  const auto select = [&](Phase phase, std::uint32_t column = 0, bool add = false) {
    e.with_view([&](EditorView& v, ViewContext& cx) {
      v.handle_action(EditorViewAction::select(phase, EditorPosition{DisplayPoint{0, column}}, {}, add), cx);
    });
  };
  select(Phase::Begin, 2);
  select(Phase::End);
  EXPECT_EQ(e.selections(), "0:2");
  select(Phase::Begin, 6, true);
  EXPECT_EQ(e.selections(), "0:2 0:6");
  select(Phase::Update, 8);
  EXPECT_EQ(e.selections(), "0:2 0:6..0:8") << "the first caret stays while the new one is dragged";
  select(Phase::End);
  EXPECT_EQ(e.selections(), "0:2 0:6..0:8");
  // Typing goes to both selections: one x lands at 2, the other replaces 6 and 7.
  e.type("x");
  EXPECT_EQ(e.text(), "01x2345x89");
}

TEST(EditorViewText, StyledTextKeepsItsRunsAndLeavesOutBadRanges) {
  using Range = EditorView::StyledRange;
  buffer::TextStyle red;
  red.foreground_color = 0xff0000ffu;
  buffer::TextStyle blue;
  blue.foreground_color = 0xffff0000u;
  struct Case {
    std::string text = {};
    std::vector<Range> ranges = {};
    std::string runs = {};
  };
  // Ranges are byte offsets: é takes bytes 1 and 2, so 2 to 3 cuts it and 3 to 4 is the "b". That
  // literal is split in two because "b" is a hex digit and would be read as part of the escape
  // before it. A range overlapping an accepted one is dropped whole, not trimmed.
  const Case cases[] = {
      {"ls -la /tmp", {{0, 2, red}, {3, 6, blue}}, "[ls:r][ ][-la:b][ /tmp]"},
      // Overlapping: the second range is left out, so no text shows twice.
      {"abcdefgh", {{0, 4, red}, {2, 6, blue}}, "[abcd:r][efgh]"},
      // Past the text, or cutting a character: the text stays, plain.
      {"abc", {{1, 9, red}}, "[abc]"},
      {"a\xc3\xa9" "b", {{2, 3, red}, {3, 4, blue}}, "[a\xc3\xa9][b:b]"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    Editor e;
    e.with_view([&](EditorView& v, ViewContext& cx) { v.set_styled_text(c.text, c.ranges, 13, cx); });
    EXPECT_EQ(e.text(), c.text);
    const std::string runs = e.t.app->read([&](const AppContext& cx) {
      std::string out;
      for (const buffer::StyledRun& run : cx.read_model(cx.read_view(e.editor()).model()).active_buffer(cx).styled_runs()) {
        out += "[" + run.text;
        if (run.style.foreground_color == red.foreground_color) out += ":r";
        if (run.style.foreground_color == blue.foreground_color) out += ":b";
        out += "]";
      }
      return out;
    });
    EXPECT_EQ(runs, c.runs) << c.text;
    // One edit: one undo takes it all back.
    e.key("ctrl-z");
    EXPECT_EQ(e.text(), "");
  }
}

TEST(EditorViewText, EachPasteIsUndoneOnItsOwn) {
  Editor e;
  e.set_clipboard("ab");
  e.key("ctrl-v");
  e.key("ctrl-v");
  EXPECT_EQ(e.text(), "abab");
  e.key("ctrl-z");
  EXPECT_EQ(e.text(), "ab");
  // Typing and pasting must not merge: undo takes back the last "ab" and leaves the typed "c".
  e.type("c");
  e.key("ctrl-v");
  e.key("ctrl-z");
  EXPECT_EQ(e.text(), "abc") << "a paste right after typing is its own step";
}

TEST(EditorViewPointer, MiddleClickPastesThePrimarySelection) {
  Editor e;
  e.set_text("echo ");
  e.set_clipboard("clipboard");
  e.set_clipboard("primary", true);
  ev::MiddleMouseDown middle;
  // The pointer is over column 2 but the text arrives at the caret behind "echo ", so the position
  // picks the editor and not the place.
  middle.position = e.at(0, 2);
  EXPECT_TRUE(e.send(middle));
  EXPECT_EQ(e.text(), "echo primary");
  EXPECT_TRUE(e.emitted(EditorEvent::Kind::MiddleClickPasted));
  // A mouse selection lands in the primary selection.
  e.click(e.at(0, 7), 2);
  EXPECT_EQ(e.t.app->update([](AppContext& cx) { return cx.platform().clipboard().read_from_selection().plain_text; }),
            "primary");
}

TEST(EditorViewPointer, DroppedFilesArriveAsOneQuotedWordEach) {
  Editor e;
  e.set_text("cat ");
  ev::DragAndDropFiles drop;
  drop.location = e.at(0, 1);
  // A name the shell would split or interpret is put in single quotes; a quote inside one closes
  // the quoting, adds an escaped quote and opens it again. The plain name goes in bare, and the
  // words are separated by blanks.
  drop.paths = {"/tmp/a b", "/tmp/a; rm -rf ~", "/tmp/it's", "/tmp/plain.txt"};
  EXPECT_TRUE(e.send(drop));
  EXPECT_EQ(e.text(), "cat '/tmp/a b' '/tmp/a; rm -rf ~' '/tmp/it'\\''s' /tmp/plain.txt");
  // A path with a line break is not inserted, and the text stays as the first drop left it.
  drop.paths = {std::string("/tmp/x\ny")};
  e.send(drop);
  EXPECT_EQ(e.text(), "cat '/tmp/a b' '/tmp/a; rm -rf ~' '/tmp/it'\\''s' /tmp/plain.txt");
}

TEST(EditorViewText, PasteTextAndPathQuoting) {
  // CR LF counts as one break, and a lone CR is one too.
  EXPECT_EQ(prepare_paste_text("a\r\nb\rc", false), "a\nb\nc");
  EXPECT_EQ(prepare_paste_text("a\nb", true), "a b");
  EXPECT_EQ(quoted_paths({"", "$HOME", "`x`"}), "'' '$HOME' '`x`'");
  // The length is given because a plain literal would stop at the zero byte. Such a path has no
  // quoted form, so there is no result.
  EXPECT_EQ(quoted_paths({std::string("a\0b", 3)}), std::nullopt);
}

// ---- Paint ----

TEST(EditorViewPaint, SelectionUnderTheSelectedGlyphsAndABarCursor) {
  Editor e;
  e.set_text("echo alpha beta");
  e.key("shift-ctrl-left");
  auto scene = e.frame();
  const auto selection = rects_of(*scene, kSelection);
  ASSERT_EQ(selection.size(), 1u);
  EXPECT_FLOAT_EQ(selection[0].bounds.min.x, 110);
  EXPECT_FLOAT_EQ(selection[0].bounds.max.x, 150);
  EXPECT_FLOAT_EQ(selection[0].bounds.height(), kLineHeight);
  // The four glyphs of "beta" lie over it.
  int covered = 0;
  for (const auto& glyph : glyphs_of(*scene)) {
    if (glyph.position.x >= selection[0].bounds.min.x && glyph.position.x < selection[0].bounds.max.x) ++covered;
  }
  EXPECT_EQ(covered, 4);
  const auto cursor = rects_of(*scene, kCursor);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_FLOAT_EQ(cursor[0].bounds.width(), 3);
  // The head of a leftward selection is its left end, so the bar stands at 110 and not at 150.
  EXPECT_FLOAT_EQ(cursor[0].bounds.min.x, 110);
}

TEST(EditorViewPaint, BlockCursorInVimNormalMode) {
  EditorViewOptions options;
  options.vim_supported = true;
  Editor e(options);
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_vim_enabled(true, cx); });
  e.set_text("echo");
  // Escape leaves insert mode and steps back from column 4 to the last character, at x 30. The
  // block is as wide as that cell.
  e.key("escape");
  auto scene = e.frame();
  const auto cursor = rects_of(*scene, kCursor);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_FLOAT_EQ(cursor[0].bounds.width(), 10);
  EXPECT_FLOAT_EQ(cursor[0].bounds.min.x, 30);
  // Typed text is a vim command now: "x" deletes the character under the block.
  e.type("x");
  EXPECT_EQ(e.text(), "ech");
}

TEST(EditorViewPaint, PlaceholderInTheHintColourWhileEmpty) {
  Editor e;
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_placeholder_text("Search", cx); });
  auto scene = e.frame();
  auto glyphs = glyphs_of(*scene);
  ASSERT_EQ(glyphs.size(), 6u);
  // The test layout uses the character code as the glyph id, which lets the tests read text back
  // from a frame.
  EXPECT_EQ(glyphs[0].glyph_key.glyph_id, static_cast<kivoui::fonts::GlyphId>('S'));
  for (const auto& g : glyphs) EXPECT_EQ(g.color, kHint);
  e.type("l");
  glyphs = glyphs_of(*e.frame());
  ASSERT_EQ(glyphs.size(), 1u);
  EXPECT_EQ(glyphs[0].color, Color::white());
}

// The host restyles the text some time after each key: until it does, what was not typed over
// keeps its colour, or every key would flash the whole line back to the plain colour.
TEST(EditorViewPaint, TypingKeepsTheHostsColoursBeforeAndAfterTheChange) {
  const Color green{0, 200, 0, 255};
  Editor e;
  e.type("ls -la");
  // Looks "ls" up in the current text, so the same call works after characters were put in front
  // of it.
  const auto colour_ls = [&] {
    e.with_view([&](EditorView& v, ViewContext& cx) {
      TextStyleUpdate update;
      update.syntax_color = ColorChange::set(green);
      const auto at = v.buffer_text(cx.app).find("ls");
      v.update_text_styles({{at, at + 2}}, update, cx);
    });
  };
  const auto colours = [&] {
    std::string out;
    for (const auto& glyph : glyphs_of(*e.frame())) out += glyph.color == green ? 'g' : '.';
    return out;
  };
  colour_ls();
  EXPECT_EQ(colours(), "gg....");
  // The host has not coloured again here, so the two g come from styles the edit kept.
  e.type("x");
  EXPECT_EQ(colours(), "gg.....");
  colour_ls();
  e.key("home");
  // Inserted at column 0, directly before the coloured run: the run moves right with its text and
  // the new character does not pick up the colour.
  e.type("y");
  EXPECT_EQ(colours(), ".gg.....");
  colour_ls();
  e.key("end");
  e.key("backspace");
  EXPECT_EQ(colours(), ".gg....");
}

// A host's colours are no edit: no `Edited` event, and undo takes back the typing, not them.
TEST(EditorViewPaint, TheHostsColoursAreNoEditAndNoUndoStep) {
  Editor e;
  e.type("ls");
  e.events.clear();
  e.with_view([&](EditorView& v, ViewContext& cx) {
    TextStyleUpdate update;
    update.syntax_color = ColorChange::set(Color{0, 200, 0, 255});
    update.error_underline_color = ColorChange::set(Color{200, 0, 0, 255});
    v.update_text_styles({{0, 2}}, update, cx);
  });
  EXPECT_FALSE(e.emitted(EditorEvent::Kind::Edited));
  EXPECT_FALSE(e.emitted(EditorEvent::Kind::SelectionsChanged));
  // Had the colours been a step in the history, this would undo them and leave "ls".
  e.key("ctrl-z");
  EXPECT_EQ(e.text(), "");
}

// A tab is shown as spaces up to the next stop; the host's colours still reach the characters
// after it, and the spaces take the tab's own style.
TEST(EditorViewPaint, AHostsColoursReachTheTextAroundATab) {
  const Color green{0, 200, 0, 255};
  Editor e;
  // Offsets count a tab as one character although it paints as several blanks: "bc" is 2 to 4 in
  // the text but glyphs 4 and 5 on screen.
  e.set_text("a\tbc\n\tab\nbc");
  e.with_view([&](EditorView& v, ViewContext& cx) {
    TextStyleUpdate update;
    update.syntax_color = ColorChange::set(green);
    // "bc" of the first row, the second row's tab and "a", the last row's "bc".
    v.update_text_styles({{2, 4}, {5, 7}, {9, 11}}, update, cx);
  });
  std::string colours;
  for (const auto& glyph : glyphs_of(*e.frame())) colours += glyph.color == green ? 'g' : '.';
  // Tab stops are 4 apart: after "a" the tab fills three cells, at the start of a row four. The
  // four blanks and "a" of row two make its five g.
  EXPECT_EQ(colours, "....gg" "ggggg." "gg");
}

TEST(EditorViewPaint, HeightGrowsAtOnceAndShrinksOnlyAfterTheDelay) {
  // Declared before the editor, so the time it sees from its first frame on is moved by the test
  // alone.
  ktest::ManualClock clock;
  Editor e;
  // Builds a frame first, because the height follows the content during layout; without one the
  // previous value would be read.
  const auto height = [&] {
    e.frame();
    return e.t.app->read([&](const AppContext& cx) {
      return cx.read_view(e.editor()).shared()->height.current();
    });
  };
  EXPECT_FLOAT_EQ(height(), kLineHeight + 1);
  e.set_text("a\nb\nc");
  EXPECT_FLOAT_EQ(height(), 3 * kLineHeight + 1);
  e.set_text("a");
  EXPECT_FLOAT_EQ(height(), 3 * kLineHeight + 1);
  // Still tall after 20 ms and short after 30, so the delay ends in between.
  clock.advance(std::chrono::milliseconds(20));
  EXPECT_FLOAT_EQ(height(), 3 * kLineHeight + 1);
  clock.advance(std::chrono::milliseconds(10));
  EXPECT_FLOAT_EQ(height(), kLineHeight + 1);
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewKeys, ParagraphStartStopsAtBlankRowsAndParagraphEndAtLineEnds) {
  Editor e;
  e.set_text("a\nb\n\nc\nd");
  // The caret starts at 4:1. Row 2 is blank and stops the first jump; above it there is no blank
  // row, so the second goes to the start of the text.
  e.key("meta-a");
  EXPECT_EQ(e.selections(), "2:0");
  e.key("meta-a");
  EXPECT_EQ(e.selections(), "0:0");
  // Within a line to its end; from a line's end to the next line's end; the last stays.
  e.key("meta-e");
  EXPECT_EQ(e.selections(), "0:1");
  e.key("meta-e");
  EXPECT_EQ(e.selections(), "1:1");
  e.key("meta-e");
  EXPECT_EQ(e.selections(), "2:0");
  e.key("meta-e");
  EXPECT_EQ(e.selections(), "3:1");
  e.key("ctrl-end");
  e.key("meta-e");
  EXPECT_EQ(e.selections(), "4:1");
}

TEST(EditorViewPaint, AnUnboundedWidthTakesTheWidestLine) {
  Editor e;
  e.set_text("echo\nalpha beta");
  const Vec2 size = e.t.app->read([&](const AppContext& cx) {
    // Lays the element out by hand, since the test window has a bounded size. The three caches are
    // what the layout context works on, so they are declared before it.
    EditorElement element(cx.read_view(e.editor()), cx);
    kivoui::presenter::ViewTrees trees;
    kivoui::presenter::PositionCache positions;
    kivoui::presenter::TextLayoutCache layouts;
    kivoui::presenter::LayoutContext layout(trees, positions, layouts, {800, 600});
    return element.layout(kivoui::elements::SizeConstraint::unbounded(), layout, cx);
  });
  EXPECT_FLOAT_EQ(size.x, 110);  // ten characters and one cell
  EXPECT_FLOAT_EQ(size.y, 2 * kLineHeight + 1);
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewAutosuggestion, GhostTextFollowsTypingAndRightOrEndTakeIt) {
  Editor e;
  e.set_text("git ");
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_autosuggestion("commit -m wip", cx); });
  auto glyphs = glyphs_of(*e.frame());
  // Four typed characters and thirteen suggested ones; the ghost text is painted with the line but
  // is not part of the buffer.
  ASSERT_EQ(glyphs.size(), 4u + 13u);
  const auto ghost = std::count_if(glyphs.begin(), glyphs.end(), [](const auto& g) { return g.color == kHint; });
  EXPECT_EQ(ghost, 13);
  // Typing what it shows keeps the rest; Alt+F takes one word of it, End the whole.
  e.type("co");
  // After "co" the rest is "mmit -m wip", and one word of it completes "commit".
  e.key("meta-f");
  EXPECT_EQ(e.text(), "git commit");
  EXPECT_TRUE(e.emitted(EditorEvent::Kind::AutosuggestionAccepted));
  e.key("end");
  EXPECT_EQ(e.text(), "git commit -m wip");
  EXPECT_EQ(e.t.app->read([&](const AppContext& cx) { return cx.read_view(e.editor()).autosuggestion(); }), nullptr);
  // Typing something else drops it; Right then only moves.
  e.set_text("ls");
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_autosuggestion(" -la", cx); });
  e.type("x");
  e.key("left");
  // At the end of the text again, where Right would have taken a suggestion still present.
  e.key("right");
  EXPECT_EQ(e.text(), "lsx");
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewPaint, TheCursorBlinksAndEveryKeyShowsItAgain) {
  ktest::ManualClock clock;
  Editor e;
  e.set_text("ls");
  const auto cursors = [&] { return rects_of(*e.frame(), kCursor).size(); };
  EXPECT_EQ(cursors(), 1u);
  // Moving the clock alone is not enough; settling runs the timer that has come due and flips the
  // caret.
  clock.advance(EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 0u);
  clock.advance(EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 1u);
  clock.advance(EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 0u);
  e.type("x");
  EXPECT_EQ(cursors(), 1u);
  // Without blinking it stays.
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_cursor_blink(false, cx); });
  // An odd number of intervals: a caret that still blinked would be hidden now.
  clock.advance(3 * EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 1u);
}

// A blink changes the caret alone: the text is not laid out again, even once the window's layout
// cache has let it go, until the text or its colours change.
TEST(EditorViewPaint, ABlinkDoesNotLayTheTextOutAgain) {
  ktest::ManualClock clock;
  Editor e;
  e.set_text("ls -la");
  // Drops the current text from the window's layout cache, runs the change and a frame, and
  // returns how many lines were laid out meanwhile. Emptying the cache first is what gives a zero
  // its meaning: the lines were kept elsewhere, not found in that cache.
  const auto layouts_after_forgetting = [&](const std::function<void()>& change) {
    const std::string text = e.text();
    e.t.update([&](AppContext& cx) { cx.presenter(e.window)->borrow_mut()->text_layouts().forget_text(text); });
    const std::size_t before = e.layout->line_sizes.size();
    change();
    e.frame();
    return e.layout->line_sizes.size() - before;
  };
  EXPECT_EQ(layouts_after_forgetting([&] {
    clock.advance(EditorView::blink_interval);
    e.settle();
  }), 0u);
  // Shows that the blink really happened, so the zero above is not that of an idle frame.
  EXPECT_TRUE(rects_of(*e.frame(), kCursor).empty());
  EXPECT_EQ(layouts_after_forgetting([&] { e.type("x"); }), 1u);
  // Colours are part of a laid-out line, so changing them costs one layout even though the text is
  // the same.
  EXPECT_EQ(layouts_after_forgetting([&] {
    e.with_view([](EditorView& v, ViewContext& cx) {
      TextStyleUpdate update;
      update.syntax_color = ColorChange::set(Color{0, 200, 0, 255});
      v.update_text_styles({{0, 2}}, update, cx);
    });
  }), 1u);
}

// Another window or application taking the focus hides the cursor; coming back shows it again
// and it blinks on.
TEST(EditorViewPaint, AnInactiveWindowShowsNoCursor) {
  ktest::ManualClock clock;
  Editor e;
  e.set_text("ls");
  const auto cursors = [&] { return rects_of(*e.frame(), kCursor).size(); };
  // Does what a change of focus on the platform would do: tells the window manager which window is
  // active and emits the resulting event. No value means that none of the application's windows is
  // active.
  const auto activate = [&](std::optional<kivoui::WindowId> window) {
    e.t.update([&](AppContext& cx) {
      cx.update_model(cx.get_singleton_model<kivoui::platform::WindowManager>(),
                      [&](kivoui::platform::WindowManager& m, kivoui::core::ModelContext<kivoui::platform::WindowManager>& mcx) {
                        mcx.emit(m.set_active_window(window));
                      });
    });
    e.settle();
  };
  activate(e.window);
  EXPECT_EQ(cursors(), 1u);
  activate(std::nullopt);
  EXPECT_EQ(cursors(), 0u);
  clock.advance(3 * EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 0u);
  activate(e.window);
  EXPECT_EQ(cursors(), 1u);
  clock.advance(EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 0u);
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewPaint, SoftWrapBreaksAfterBlanksAndMapsClicksToTheRightColumn) {
  EditorViewOptions options;
  options.soft_wrap = true;
  Editor e(options, 10 * kLineHeight);  // 400 wide: 40 characters a row
  // Seventy characters in one line. Five words with their blanks take 35 of the 40 cells, and the
  // sixth goes to the second row.
  std::string text;
  for (int i = 0; i < 10; ++i) text += "word" + std::to_string(i) + "  ";  // 7 characters each
  e.set_text(text);
  auto scene = e.frame();
  // Groups glyphs by their y, so each entry is one painted row and the map's order is top to
  // bottom.
  std::map<float, std::string> rows;
  for (const auto& g : glyphs_of(*scene)) rows[g.position.y] += static_cast<char>(g.glyph_key.glyph_id);
  ASSERT_EQ(rows.size(), 2u);
  // The break falls after the blanks that follow "word4"; the second row starts at x 0.
  EXPECT_EQ(rows.begin()->second, text.substr(0, 35));
  EXPECT_EQ(rows.rbegin()->second, text.substr(35));
  float second_row_min_x = 1e9;
  for (const auto& g : glyphs_of(*scene))
    if (g.position.y == rows.rbegin()->first) second_row_min_x = std::min(second_row_min_x, g.position.x);
  EXPECT_FLOAT_EQ(second_row_min_x, 0);
  // A click on the second row at x 20 is column 35 + 2; the caret is drawn there.
  e.click(e.at(1, 2));
  // Wrapping is a matter of painting: the caret is still on row 0 of the text.
  EXPECT_EQ(e.selections(), "0:37");
  const auto cursor = rects_of(*e.frame(), kCursor);
  ASSERT_EQ(cursor.size(), 1u);
  EXPECT_FLOAT_EQ(cursor[0].bounds.min.x, 20);
  EXPECT_FLOAT_EQ(cursor[0].bounds.min.y, kLineHeight);  // on the second row
}

// Wrapped rows fit the width: typing on to a row's end never scrolls the text sideways, where
// its first characters would be cut off.
TEST(EditorViewPaint, TypingPastTheWrapWidthLeavesTheRowsUnscrolled) {
  EditorViewOptions options;
  options.soft_wrap = true;
  Editor e(options, 10 * kLineHeight);  // 400 wide: 40 characters a row
  e.frame();
  // Lengths just short of a row's end and exactly on it, for the first row and the second. There
  // are no blanks, so the break has to fall inside the word.
  for (const std::size_t length : {38, 40, 79, 80}) {
    e.set_text("");
    e.type(std::string(length, 'a'));
    const auto scene = e.frame();
    float min_x = 1e9;
    for (const auto& g : glyphs_of(*scene)) min_x = std::min(min_x, g.position.x);
    EXPECT_FLOAT_EQ(min_x, 0) << length;
  }
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewPointer, WheelScrollsWithinItsLimitsAndAltClickAddsACaret) {
  EditorViewOptions options;
  options.size_to_content = false;
  Editor e(options, 4 * kLineHeight);
  std::string text;
  // No break after the last row: ten rows, four visible, which puts the limit at 6.
  for (int i = 0; i < 10; ++i) text += "row " + std::to_string(i) + (i < 9 ? "\n" : "");
  e.set_text(text);
  e.key("ctrl-home");
  e.frame();
  const auto scroll = [&] {
    return e.t.app->read([&](const AppContext& cx) {
      auto& shared = *cx.read_view(e.editor()).shared();
      std::lock_guard guard(shared.scroll.lock);
      return shared.scroll.vertical;
    });
  };
  // At the top a wheel towards the start is left to the views around.
  EXPECT_FALSE(e.send(ktest::wheel({20, 10}, {0, 1})));
  EXPECT_TRUE(e.send(ktest::wheel({20, 10}, {0, -3})));
  e.frame();
  EXPECT_FLOAT_EQ(scroll(), 3);
  // Precise deltas are pixels; the limit is the rows below the visible four.
  EXPECT_TRUE(e.send(ktest::wheel({20, 10}, {0, -100 * kLineHeight}, true)));
  e.frame();
  EXPECT_FLOAT_EQ(scroll(), 6);
  EXPECT_FALSE(e.send(ktest::wheel({20, 10}, {0, -1})));
  // With cmd held the wheel is not the editor's.
  kivoui::event::ModifiersState cmd;
  cmd.cmd = true;
  // Scrolling up would be possible from 6, so false here is due to the modifier.
  EXPECT_FALSE(e.send(ktest::wheel({20, 10}, {0, 1}, false, cmd)));
  // Rows 6 and 7 are on screen now: an alt-click adds a caret and keeps the first.
  e.key("ctrl-home");
  e.frame();
  // The wheel moves the view and leaves the caret at 0:0, where ctrl-home put it; with row 6 on
  // top, the click on painted row 1 lands on text row 7.
  e.send(ktest::wheel({20, 10}, {0, -6}));
  e.frame();
  kivoui::event::ModifiersState alt;
  alt.alt = true;
  e.send(ktest::mouse_down(e.at(1, 3), 1, alt));
  e.send(ktest::mouse_up(e.at(1, 3)));
  EXPECT_EQ(e.selections(), "0:0 7:3");
}

TEST(EditorViewKeys, PageKeysMoveToTheFirstAndLastRow) {
  Editor e;
  e.set_text("first row\nmiddle\nlast");
  // The first press keeps column 4 on the way to row 0; a press on the edge row goes to its start.
  // Page down mirrors this with the end of the last row.
  e.key("pageup");
  EXPECT_EQ(e.selections(), "0:4");
  e.key("pageup");
  EXPECT_EQ(e.selections(), "0:0");
  e.key("pagedown");
  EXPECT_EQ(e.selections(), "2:0");
  e.key("pagedown");
  EXPECT_EQ(e.selections(), "2:4");
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewPointer, InputMethodTextIsMarkedThenCommitted) {
  Editor e;
  e.set_text("echo ");
  e.send(ev::SetMarkedText{"ni"});
  EXPECT_EQ(e.text(), "echo ni");
  // Marked text is provisional: the new string replaces the old one instead of following it, and
  // the committed text replaces that.
  e.send(ev::SetMarkedText{"nih"});
  EXPECT_EQ(e.text(), "echo nih");
  e.type("你");
  EXPECT_EQ(e.text(), "echo 你");
  EXPECT_EQ(e.selections(), "0:6");
  // The input method's window opens at the caret the element painted.
  e.frame();
  auto caret = e.t.app->update([&](AppContext& cx) { return cx.focused_caret_position(e.window); });
  ASSERT_TRUE(caret.has_value());
  EXPECT_FLOAT_EQ(caret->rect.min.x, 60);
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewPointer, ARestingPointerAsksForTheXRayOfItsToken) {
  ktest::ManualClock clock;
  Editor e;
  e.set_text("git status --short");
  const auto count = [&](EditorEvent::Kind kind) {
    return std::count_if(e.events.begin(), e.events.end(), [&](const EditorEvent& ev) { return ev.kind == kind; });
  };
  e.send(ktest::mouse_moved(e.at(0, 5)));
  // The wait is 500 ms. The move at 499 does not start it anew, and one point further is still the
  // same column, so the third move finds it over.
  clock.advance(std::chrono::milliseconds(499));
  e.send(ktest::mouse_moved(e.at(0, 5)));
  EXPECT_EQ(count(EditorEvent::Kind::ShowXRay), 0);
  clock.advance(std::chrono::milliseconds(1));
  e.send(ktest::mouse_moved(e.at(0, 5) + Vec2{1, 0}));
  ASSERT_EQ(count(EditorEvent::Kind::ShowXRay), 1);
  const EditorEvent& shown = *std::find_if(e.events.begin(), e.events.end(),
                                           [](const EditorEvent& ev) { return ev.kind == EditorEvent::Kind::ShowXRay; });
  EXPECT_EQ(shown.xray_kind, 1);
  EXPECT_EQ(shown.position.point, (DisplayPoint{0, 5}));
  // The host shows the popup of "status"; moving within it keeps it, moving off hides it.
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_xray_range({4, 10}, cx); });
  e.send(ktest::mouse_moved(e.at(0, 8)));
  EXPECT_EQ(count(EditorEvent::Kind::HideXRay), 0);
  e.send(ktest::mouse_moved(e.at(0, 15)));
  EXPECT_EQ(count(EditorEvent::Kind::HideXRay), 1);
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

using kivo::test_support::MemoryPreferences;

namespace es = kivo::settings::editor;

// The application's editor settings over a store holding `stored` (storage key to JSON text).
std::function<void(AppContext&)> editor_settings(std::map<std::string, std::string> stored) {
  // Captures the map by value and makes a new store per call, so two editors built from the same
  // map do not see each other's changes.
  return [stored](AppContext& app) {
    auto preferences = std::make_shared<MemoryPreferences>(stored);
    auto foreground = app.foreground_handle();
    auto store = std::make_shared<kivo_core::settings::SettingsStore>(
        std::move(preferences), [foreground](std::function<void()> task) { foreground->post(std::move(task)); });
    app.add_singleton_model<kivo_core::settings::SettingsStoreModel>(
        [&](auto&) { return kivo_core::settings::SettingsStoreModel{std::move(store)}; });
    app.add_singleton_model<kivo::settings::SettingsManager>([](auto&) { return kivo::settings::SettingsManager{}; });
    // Registering a group takes nothing but the application, so the store and the manager have to
    // be in it already.
    kivo::settings::register_group<es::AppEditorSettings>(app);
    kivo::settings::register_group<kivo::settings::select::SelectionSettings>(app);
  };
}

// Writes one setting of the editor group and settles, so views following it have reacted on
// return. A failed assertion leaves this helper alone, not the calling test.
template <class S, class V>
void change(Editor& e, V value) {
  ASSERT_TRUE(e.t.update([&](AppContext& cx) { return kivo::settings::set_setting<es::AppEditorSettings, S>(cx, value); }));
  e.settle();
}

TEST(EditorViewSettings, VimCursorShapeAndClosingSymbolsFollowTheApplicationSettings) {
  EditorViewOptions command_input;
  command_input.vim_supported = true;
  command_input.follow_app_cursor_shape = true;
  command_input.autocomplete_symbols_allowed = true;
  // Values are JSON text, so a string carries its own quotes inside the C++ ones.
  const std::map<std::string, std::string> stored = {{"VimModeEnabled", "true"}, {"CursorDisplayType", "\"Block\""}};
  Editor input(command_input, std::nullopt, editor_settings(stored));
  Editor field({}, std::nullopt, editor_settings(stored));
  const auto mode = [](Editor& e) { return e.t.app->read([&](const AppContext& cx) { return cx.read_view(e.editor()).vim_mode(); }); };
  const auto shape = [](Editor& e) {
    return e.t.app->read([&](const AppContext& cx) { return cx.read_view(e.editor()).cursor_display_type(); });
  };
  // Read at construction; an editor that offers no vim keys, and one that keeps its own cursor
  // shape, take neither.
  EXPECT_EQ(mode(input), vim::VimMode::Insert);
  EXPECT_EQ(mode(field), std::nullopt);
  EXPECT_EQ(shape(input), CursorDisplayType::Block);
  EXPECT_EQ(shape(field), CursorDisplayType::Bar);

  // Each editor lives in an application of its own, so a change reaches just the one passed here.
  change<es::VimModeEnabled>(input, false);
  EXPECT_EQ(mode(input), std::nullopt);
  input.type("(");
  EXPECT_EQ(input.text(), "()") << "closing symbols are on by default";
  change<es::CursorDisplayState>(input, es::CursorDisplayType::Underline);
  change<es::CursorDisplayState>(field, es::CursorDisplayType::Underline);
  EXPECT_EQ(shape(input), CursorDisplayType::Underline);
  EXPECT_EQ(shape(field), CursorDisplayType::Bar);
  change<es::AutocompleteSymbols>(input, false);
  // Clears the "()" left from before, or the next check would see both.
  input.set_text("");
  input.type("(");
  EXPECT_EQ(input.text(), "(");
  field.type("(");
  EXPECT_EQ(field.text(), "(") << "an editor that does not allow them never closes symbols";
  change<es::VimModeEnabled>(input, true);
  EXPECT_EQ(mode(input), vim::VimMode::Insert);
}

TEST(EditorViewSettings, SelectionsReachThePrimarySelectionOnlyWhileTheSettingSaysSo) {
  namespace sel = kivo::settings::select;
  Editor e({}, std::nullopt, editor_settings({{"LinuxSelectionClipboard", "false"}}));
  const auto primary = [&] {
    return e.t.app->update([](AppContext& cx) { return cx.platform().clipboard().read_from_selection().plain_text; });
  };
  e.set_text("echo alpha");
  // A marker in the primary selection: if the double click wrote there, it would be gone.
  e.set_clipboard("before", true);
  e.click(e.at(0, 7), 2);
  ASSERT_EQ(e.selected(), "alpha");
  EXPECT_EQ(primary(), "before");
  // Written out because change is tied to the editor settings group and this setting belongs to
  // another.
  ASSERT_TRUE(e.t.update([](AppContext& cx) {
    return kivo::settings::set_setting<sel::SelectionSettings, sel::LinuxSelectionClipboard>(cx, true);
  }));
  e.settle();
  e.click(e.at(0, 2), 2);
  EXPECT_EQ(primary(), "echo");
}

TEST(EditorViewSettings, TurningTheBlinkOffKeepsTheCursorShown) {
  ktest::ManualClock clock;
  Editor e({}, std::nullopt, editor_settings({{"CursorBlink", "\"Disabled\""}}));
  e.set_text("ls");
  const auto cursors = [&] { return rects_of(*e.frame(), kCursor).size(); };
  clock.advance(EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 1u);
  change<es::CursorBlinkEnabled>(e, es::CursorBlink::Enabled);
  clock.advance(EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 0u);
  // The caret is hidden at this moment, so switching the blink off also has to show it.
  change<es::CursorBlinkEnabled>(e, es::CursorBlink::Disabled);
  clock.advance(3 * EditorView::blink_interval);
  e.settle();
  EXPECT_EQ(cursors(), 1u);
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

// The launch registers the bindings, then applies the user's file; the first editor view must
// leave both alone.
TEST(EditorViewKeymap, AUserTriggerSetBeforeTheFirstEditorStays) {
  Editor e({}, std::nullopt, [](AppContext& cx) {
    // Registers the editor's bindings now. Building the first view later must not register them
    // again, or the trigger set on the next line could be lost.
    cx.register_view_type<EditorView>();
    cx.keymap().set_custom_trigger("editor_view:delete_all_left", kivoui::keymap::Trigger::keys("ctrl-e"));
  });
  e.set_text("echo kept");
  // With the delete binding moved away ctrl-y yanks, and nothing was cut yet, so the text stays.
  e.key("ctrl-y");
  EXPECT_EQ(e.text(), "echo kept");
  e.key("ctrl-e");
  EXPECT_EQ(e.text(), "");
}

}  // namespace
}  // namespace kivo::editor::view

namespace kivo::editor::view {
namespace {

TEST(EditorViewPaint, ANamedAnchorFollowsScrollingAndLeavesWithItsRow) {
  Editor e({}, 3 * kLineHeight);
  e.set_text("zero\none\ntwo\nthree\nfour\nfive");
  e.key("ctrl-home");
  e.with_view([](EditorView& v, ViewContext& cx) {
    v.set_named_anchor("menu", DisplayPoint{1, 2}, cx);
    // Row 99 does not exist; the anchor is accepted and placed at the end of the last row.
    v.set_named_anchor("end", DisplayPoint{99, 0}, cx);
  });
  // Positions are saved while a frame is painted, so one is built before the cache is read. An
  // empty result means the anchor was not on screen.
  const auto anchor = [&](std::string_view name) {
    e.frame();
    return e.t.app->read([&](const AppContext& cx) {
      return cx.presenter(e.window)->borrow()->position_cache().get(
          named_anchor_position_name(e.editor().id(), name));
    });
  };
  const auto unscrolled = anchor("menu");
  ASSERT_TRUE(unscrolled);
  EXPECT_FLOAT_EQ(unscrolled->min.x, 20);
  EXPECT_FLOAT_EQ(unscrolled->width(), 3);
  EXPECT_GE(unscrolled->min.y, kLineHeight);
  EXPECT_LT(unscrolled->min.y, 2 * kLineHeight);
  EXPECT_FALSE(anchor("end")) << "the last row is below the editor";

  // The vertical part is in rows: 1 moves the anchor up by one line height.
  e.with_view([](EditorView& v, ViewContext& cx) { v.handle_action(EditorViewAction::scroll_to({0, 1}), cx); });
  const auto scrolled = anchor("menu");
  ASSERT_TRUE(scrolled);
  EXPECT_FLOAT_EQ(scrolled->min.y, unscrolled->min.y - kLineHeight);
  e.with_view([](EditorView& v, ViewContext& cx) { v.handle_action(EditorViewAction::scroll_to({0, 3}), cx); });
  EXPECT_FALSE(anchor("menu")) << "its row is scrolled away";
  // Rows 3 to 5 are visible now, so the last row and its anchor have come into view; "five" ends
  // at 40.
  const auto end = anchor("end");
  ASSERT_TRUE(end);
  EXPECT_FLOAT_EQ(end->min.x, 40) << "past the text: the end of the last row";

  e.with_view([](EditorView& v, ViewContext& cx) { v.remove_named_anchor("end", cx); });
  EXPECT_FALSE(anchor("end"));
}

std::vector<NavigationKey> navigations(const Editor& e) {
  std::vector<NavigationKey> keys;
  for (const auto& event : e.events)
    if (event.kind == EditorEvent::Kind::Navigate) keys.push_back(event.navigation);
  return keys;
}

TEST(EditorViewVim, KAndJOnTheEdgeRowsGoToTheHost) {
  for (const std::uint8_t mode : {1, 2}) {
    EditorViewOptions options;
    options.vim_supported = true;
    options.navigation_mode = mode;
    Editor e(options);
    e.with_view([](EditorView& v, ViewContext& cx) { v.set_vim_enabled(true, cx); });
    e.set_text("ls\ncd");
    e.key("escape");
    // Escape left the cursor at 1:1. In mode 1 j on the last row is for the host, the first k
    // moves to row 0, and the second k is for the host again. 2k and 2j stay in the buffer, even
    // where they run into an edge. In mode 2 the host gets none of it.
    e.type("j");
    e.type("k");
    e.type("k");
    // A count always moves in the buffer.
    e.type("2k");
    e.type("2j");
    if (mode == 1) {
      EXPECT_EQ(navigations(e), (std::vector{NavigationKey::Down, NavigationKey::Up}));
    } else {
      EXPECT_TRUE(navigations(e).empty());
    }
    // Converted so the mode prints as a number; a std::uint8_t would be streamed as a character.
    EXPECT_EQ(e.selections(), "1:1") << int{mode};
  }
}

TEST(EditorViewVim, LWordAndDollarTakeTheSuggestionFromNormalMode) {
  EditorViewOptions options;
  options.vim_supported = true;
  Editor e(options);
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_vim_enabled(true, cx); });
  e.set_text("git c");
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_autosuggestion("ommit -m wip", cx); });
  // Normal mode leaves the cursor on the last character, which is the suggestion's point too.
  e.key("escape");
  e.type("w");
  EXPECT_EQ(e.text(), "git commit");
  const auto accepted = std::find_if(e.events.begin(), e.events.end(), [](const EditorEvent& event) {
    return event.kind == EditorEvent::Kind::AutosuggestionAccepted;
  });
  ASSERT_NE(accepted, e.events.end());
  // The characters before the accepted text.
  EXPECT_EQ(accepted->cleared_chars, 5u);
  // A dash and a letter are two words to vim, so a count of 2 takes " -m" with its blank.
  e.type("2w");
  EXPECT_EQ(e.text(), "git commit -m");
  e.type("$");
  EXPECT_EQ(e.text(), "git commit -m wip");
  EXPECT_EQ(e.t.app->read([&](const AppContext& cx) { return cx.read_view(e.editor()).autosuggestion(); }), nullptr);
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_autosuggestion(" && ls", cx); });
  // Away from the last character l just moves; $ brings the cursor back to it, and there l takes
  // the whole suggestion.
  e.type("0");
  e.type("l");
  EXPECT_EQ(e.text(), "git commit -m wip");
  e.type("$l");
  EXPECT_EQ(e.text(), "git commit -m wip && ls");
  // A first word of one character is a word of its own.
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_autosuggestion("x y", cx); });
  e.type("w");
  EXPECT_EQ(e.text(), "git commit -m wip && lsx");
  // A read-only editor keeps the suggestion.
  e.with_view([](EditorView& v, ViewContext& cx) {
    v.set_autosuggestion(" -la", cx);
    v.set_interaction_mode(InteractionMode::Selectable, cx);
  });
  e.type("w");
  EXPECT_EQ(e.text(), "git commit -m wip && lsx");
  EXPECT_NE(e.t.app->read([&](const AppContext& cx) { return cx.read_view(e.editor()).autosuggestion(); }), nullptr);
}

// Keys typed into a vim editor that starts empty in insert mode; <Esc> and <BS> are the escape
// and backspace keys, everything else is typed text.
TEST(EditorViewVim, TypedKeysGiveTheTextAndModeVimDoes) {
  struct Case {
    const char* keys;
    const char* text;
    vim::VimMode mode;
  };
  // In the first row 0 goes to column 0, the two w to 5 and 8, and rZ replaces the "a" there. With
  // <BS> in an insert the dot repeats the resulting text, " xz", without the deleted y.
  const Case cases[] = {
      // r replaces count characters and stays in normal mode.
      {"echo R1 abcdef<Esc>0wwrZ", "echo R1 Zbcdef", vim::VimMode::Normal},
      {"echo R1 abcdef<Esc>0wwrZlrY", "echo R1 ZYcdef", vim::VimMode::Normal},
      {"echo R1 abcdef<Esc>0ww3rx", "echo R1 xxxdef", vim::VimMode::Normal},
      {"abc<Esc>0rx.", "xbc", vim::VimMode::Normal},
      // . repeats a change with the text typed in its insert.
      {"aa bb cc<Esc>0cwXX<Esc>w.", "XX XX cc", vim::VimMode::Normal},
      {"aa bb cc<Esc>0ciwZ<Esc>w.", "Z Z cc", vim::VimMode::Normal},
      {"ls<Esc>A Q<Esc>.", "ls Q Q", vim::VimMode::Normal},
      {"ls<Esc>A xy<BS>z<Esc>.", "ls xz xz", vim::VimMode::Normal},
      {"ab<Esc>0ix<Esc>.", "xxab", vim::VimMode::Normal},
      {"abc<Esc>0x.", "c", vim::VimMode::Normal},
      // A count repeats the insert when it ends.
      {"<Esc>3iab<Esc>", "ababab", vim::VimMode::Normal},
      {"ls<Esc>2A -l<Esc>", "ls -l -l", vim::VimMode::Normal},
      {"ls<Esc>0a", "ls", vim::VimMode::Insert},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EditorViewOptions options;
    options.vim_supported = true;
    Editor e(options);
    e.with_view([](EditorView& v, ViewContext& cx) { v.set_vim_enabled(true, cx); });
    // One key at a time, as they are pressed.
    for (std::string_view keys = c.keys; !keys.empty();) {
      // The two names are matched first and cut off whole, five and four characters long; anything
      // else is typed as a single byte, so the table has to stay ASCII.
      const bool escape = keys.starts_with("<Esc>");
      if (escape || keys.starts_with("<BS>")) {
        e.key(escape ? "escape" : "backspace");
        keys.remove_prefix(escape ? 5 : 4);
      } else {
        e.type(std::string(1, keys.front()));
        keys.remove_prefix(1);
      }
    }
    EXPECT_EQ(e.text(), c.text);
    EXPECT_EQ(e.t.app->read([&](const AppContext& cx) { return cx.read_view(e.editor()).vim_mode(); }), c.mode);
  }
}

// Character moves and deletes step over what the user sees as one character: an accent made of
// two code points, a flag and an emoji joined from several.
// After each action a screen reader hears typed and pasted text and the action's name; moves,
// selections and deletions add nothing of the view's own, only what the model says it passed
// over or removed.
TEST(EditorViewAnnouncements, TypedTextPastesAndActionNames) {
  EditorViewOptions options;
  options.replace_line_breaks_on_paste = true;
  Editor e(options);
  (void)kivoui::accessibility::take_announcements();
  // Takes what was announced since the last call and glues text and help together, so one string
  // tells both.
  const auto heard = [] {
    std::vector<std::string> texts;
    for (auto& a : kivoui::accessibility::take_announcements()) {
      EXPECT_EQ(a.content.role, 14);
      texts.push_back(a.content.text + a.content.help.value_or(""));
    }
    return texts;
  };
  e.type("ls");
  e.type(" ");
  e.set_clipboard("-la\r\n");
  e.key("ctrl-v");
  ASSERT_EQ(e.text(), "ls -la ");  // the pasted line break became a blank
  // A blank on its own is spoken as a word; inside a longer text it is left as it is.
  EXPECT_EQ(heard(), (std::vector<std::string>{"ls", "space", "-la "}));
  // The caret goes from 7 to 4 and passes "la "; the next step left then selects the hyphen, a
  // character that is named too.
  e.key("ctrl-left");
  e.key("shift-left");
  e.key("backspace");
  EXPECT_EQ(heard(), (std::vector<std::string>{"la ", "hyphen, selected", "hyphen, deleted"}));
  e.key("ctrl-z");
  EXPECT_EQ(heard(), std::vector<std::string>{"Undo."});
}

TEST(EditorViewKeys, CharacterKeysStepOverWholeGraphemeClusters) {
  // Two code points for the accent and for a flag, five for the family: three people and two
  // joiners.
  const std::string accent = "e\u0301";
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
  const std::string de = "\U0001F1E9\U0001F1EA";
  const std::string fr = "\U0001F1EB\U0001F1F7";
  struct Case {
    std::string text;
    bool vim;
    // Key names, or "=" and keys typed one by one.
    std::vector<std::string> keys;
    std::string expected;
  };
  // In the row that deletes one of two flags the four code points pair up from the start, so
  // Backspace takes the second flag whole. In the vim rows l, h, x and r work on clusters as well:
  // 3rx turns three accented letters into three x.
  const std::vector<Case> cases = {
      {accent, false, {"left", "=A"}, "A" + accent},
      {family, false, {"left", "=A"}, "A" + family},
      {de, false, {"left", "=A"}, "A" + de},
      {de + fr, false, {"left", "=A"}, de + "A" + fr},
      {family, false, {"backspace"}, ""},
      {de + fr, false, {"backspace"}, de},
      {"a" + family + "b", false, {"home", "right", "right", "=X"}, "a" + family + "Xb"},
      {family + "b", false, {"home", "delete"}, "b"},
      {"x" + de, false, {"shift-left", "=y"}, "xy"},
      {"a" + family + "b", true, {"escape", "=0lx"}, "ab"},
      {"ab" + family, true, {"escape", "=x"}, "ab"},
      {"a" + family + "b", true, {"escape", "=hiX"}, "aX" + family + "b"},
      {accent + accent + accent + "z", true, {"escape", "=03rx"}, "xxxz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + (c.vim ? " in vim" : ""));
    EditorViewOptions options;
    options.vim_supported = c.vim;
    Editor e(options);
    if (c.vim) e.with_view([](EditorView& v, ViewContext& cx) { v.set_vim_enabled(true, cx); });
    e.set_text(c.text);
    for (const std::string& k : c.keys) {
      if (k.starts_with("=")) {
        // One byte per event, so what follows "=" has to be ASCII.
        for (char typed : k.substr(1)) e.type(std::string(1, typed));
      } else {
        e.key(k);
      }
    }
    EXPECT_EQ(e.text(), c.expected);
  }
}

TEST(EditorViewText, ALoadedStoredTextCannotBeUndone) {
  Editor e;
  e.type("draft");
  // Loading leaves no way back: neither "draft" nor an empty text can be reached by undo from
  // here.
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_buffer_text_with_options("stored", cx); });
  e.key("ctrl-z");
  EXPECT_EQ(e.text(), "stored");
  // Edits after it are undone as usual, back to the stored text.
  e.type("!");
  e.key("ctrl-z");
  EXPECT_EQ(e.text(), "stored");
  // A plain replacement stays undoable.
  e.set_text("other");
  e.key("ctrl-z");
  EXPECT_EQ(e.text(), "stored");
}

TEST(EditorViewKeys, AddedCursorsKeepTheirColumnAcrossShortRowsAndCopySelections) {
  Editor e;
  e.set_text("abcdef\nab\nabcdef");
  e.click(e.at(0, 5));
  e.key("ctrl-shift-down");
  // The third cursor takes column 5 again: it is placed from the column first wanted, not from the
  // 2 that the short row allowed.
  e.key("ctrl-shift-down");
  EXPECT_EQ(e.selections(), "0:5 1:2 2:5");
  // A selection is copied with its span, one row down.
  e.set_text("abcdef\nabcdef");
  e.click(e.at(0, 1));
  e.key("shift-right");
  e.key("shift-right");
  e.key("ctrl-shift-down");
  EXPECT_EQ(e.selections(), "0:1..0:3 1:1..1:3");
  // On the last row there is no row below.
  e.key("ctrl-shift-down");
  EXPECT_EQ(e.selections(), "0:1..0:3 1:1..1:3");
}

TEST(EditorViewPaint, CursorPositionsAndADefaultWidthThatFollowsTheFont) {
  EditorViewOptions options;
  options.vim_supported = true;
  options.font_size = 18;
  Editor e(options);
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_vim_enabled(true, cx); });
  e.set_text("ab\ncd");
  const auto saved = [&](const std::string& name) {
    e.frame();
    return e.t.app->read([&](const AppContext& cx) { return cx.presenter(e.window)->borrow()->position_cache().get(name); });
  };
  // A block past a row's end (an empty row) is 8 px at 12 pt, here 12 px.
  e.set_text("ab\n");
  // The cursor is on the empty second row, where there is no character whose width the block could
  // take.
  e.key("escape");
  const auto block = rects_of(*e.frame(), kCursor);
  ASSERT_EQ(block.size(), 1u);
  EXPECT_FLOAT_EQ(block[0].bounds.width(), 12);
  // Two cursors: the first and the last each under their own name.
  e.set_text("ab\ncd");
  // at counts rows by the line height of 13 pt, so with this font size it is good for row 0 alone.
  e.click(e.at(0, 1));
  e.key("ctrl-shift-down");
  const auto first = saved(first_cursor_position_name(e.editor().id()));
  const auto last = saved(cursor_position_name(e.editor().id()));
  ASSERT_TRUE(first && last);
  EXPECT_LT(first->min.y, last->min.y);
  EXPECT_FLOAT_EQ(first->min.x, last->min.x);
}

TEST(EditorViewPaint, WithoutAHostStyleTheCursorTakesTheThemesAccentKeptReadable) {
  // A dark accent on a black background.
  kivo_core::ui::theme::KivoTheme theme;
  theme.foreground = Color::white();
  theme.accent = kivo_core::ui::color::Fill::solid(Color{0x20, 0x18, 0x30, 0xff});
  Editor e({}, std::nullopt, [&](AppContext& cx) {
    // Registered before the editor is built, since the cursor colour comes from this model when
    // the host sets no style.
    kivoui_extras::appearance::register_appearance(kivo_core::ui::appearance::Appearance(theme, {0, 0, 13.0f}, 1.2f), cx);
  });
  e.set_text("ab");
  e.key("shift-left");
  auto scene = e.frame();
  EXPECT_EQ(rects_of(*scene, kSelection).size(), 1u);
  EXPECT_TRUE(rects_of(*scene, kCursor).empty());
  // The raw accent would be hard to see on black and is not painted; the fill read below is the
  // adjusted colour.
  EXPECT_TRUE(rects_of(*scene, Color{0x20, 0x18, 0x30, 0xff}).empty());
  const auto fills = e.t.app->read([](const AppContext& cx) { return EditorView::local_selection_fills(cx); });
  ASSERT_TRUE(fills);
  EXPECT_GE(kivo_core::ui::color::contrast_ratio(fills->cursor, Color::black()), kivo_core::ui::color::minimum_contrast(false));
  EXPECT_EQ(rects_of(*scene, fills->cursor).size(), 1u);
  // A host's style wins.
  e.with_view([](EditorView& v, ViewContext& cx) { v.set_style(EditorStyle{}, cx); });
  // A default style has the standard cursor colour, and setting it is enough to switch the theme's
  // colour off.
  EXPECT_EQ(rects_of(*e.frame(), kCursor).size(), 1u);
}

}  // namespace
}  // namespace kivo::editor::view
