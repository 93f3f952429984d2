/*
 * Drives the editor model through a test application and checks text, carets, events, undo steps,
 * scrolling and shared sessions. Most tests use one fixture that runs a model command inside an
 * application update and reads the result back as strings. Model events reach a subscribed
 * listener, which appends them to a vector that the tests clear before the action they judge. The
 * session tests build their models directly and feed them operations made by hand or captured from
 * another model.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "core/app_context.h"
#include "editor/view/model/editor_model.h"
#include "editor/view/snapshot.h"
#include "editor/view/vertical_navigation.h"

namespace {

using namespace kivo::editor;
using kivoui::core::AppContext;
using kivoui::core::ModelHandle;

// Records the editor model's events as its subscribers receive them.
struct Listener {
  // Not owned: the vector belongs to the test or fixture that created the listener.
  std::vector<EditorModelEvent>* events;
};

// Holds one editor with a tab size of 4, and a listener that records its events. Model access goes
// through the application's update, which supplies the context that each command or read needs.
struct Editor {
  kivoui::testing::TestApp t;
  ModelHandle<EditorModel> model;
  ModelHandle<Listener> listener;
  std::vector<EditorModelEvent> events;

  explicit Editor(std::string text = "", std::optional<std::uint64_t> max_length = std::nullopt,
                  InputFilter filter = InputFilter::Any) {
    t.update([&](AppContext& cx) {
      model = cx.add_model<EditorModel>(
          [&](EditorContext& ecx) { return EditorModel::create(text, 4, max_length, filter, ecx); });
      // The model has to exist first, because the subscription takes its handle.
      listener = cx.add_model<Listener>([&](kivoui::core::ModelContext<Listener>& lcx) {
        lcx.subscribe<EditorModelEvent>(model, [](Listener& l, const EditorModelEvent& event, auto&) {
          l.events->push_back(event);
        });
        // The listener keeps the address of this object's vector, so an Editor has to stay where
        // it was built: a copy or a move would leave the listener writing to the first one.
        return Listener{&events};
      });
    });
  }
  template <class F>
  void run(F&& f) {
    // Each call is an update of its own. Steps that must share one update have to go into one
    // lambda.
    t.update([&](AppContext& cx) { cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { f(m, ecx); }); });
  }
  // Sends one byte per call, as single key presses, so the text must be ASCII. Characters of
  // several bytes have to be passed to type_text whole.
  void type(std::string_view text, bool autocomplete = false, const PairingGate& may_pair = {}) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      run([&](EditorModel& m, EditorContext& cx) { m.type_text(text.substr(i, 1), autocomplete, cx, may_pair); });
    }
  }
  std::uint64_t autoclose_count() {
    return t.update([&](AppContext& cx) { return cx.read_model(model).autoclose_count(); });
  }
  std::string text() {
    return t.update([&](AppContext& cx) { return cx.read_model(model).buffer_text(cx); });
  }
  // Each selection as "tail..head" in display points, or "row:col" for a caret.
  std::string selections() {
    return t.update([&](AppContext& cx) {
      std::string out;
      for (const auto& [tail, head] : cx.read_model(model).selection_display_points(cx)) {
        if (!out.empty()) out += " ";
        out += std::to_string(tail.row) + ":" + std::to_string(tail.column);
        if (tail != head) out += ".." + std::to_string(head.row) + ":" + std::to_string(head.column);
      }
      return out;
    });
  }
  // The count includes entries that were there before the test's own edits, so compare it with an
  // earlier count rather than with zero.
  std::size_t undo_entries() {
    return t.update([&](AppContext& cx) {
      const EditorModel& m = cx.read_model(model);
      return m.active_buffer(cx).undo_stack().entries().size();
    });
  }
};

TEST(EditorModel, TypingBackspaceNewlineAndClear) {
  Editor e;
  e.type("echo hi");
  EXPECT_EQ(e.text(), "echo hi");
  EXPECT_EQ(e.selections(), "0:7");
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.insert_newline(cx); });
  e.type("ls");
  EXPECT_EQ(e.text(), "echo h\nls");
  EXPECT_EQ(e.selections(), "1:2");
  e.run([](EditorModel& m, EditorContext& cx) { m.clear_text(1, cx); });
  EXPECT_EQ(e.text(), "");
  EXPECT_EQ(e.selections(), "0:0");
  e.run([](EditorModel& m, EditorContext& cx) { m.replace_all_text("git status", 1, cx); });
  EXPECT_EQ(e.text(), "git status");
  EXPECT_EQ(e.selections(), "0:10");
  // The text was cleared before the replacement, so the state before the last edit is empty and
  // not "echo h\nls".
  EXPECT_EQ(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).text_before_edit(cx); }), "");
}

TEST(EditorModel, TheTextBeforeAnEditIsTheTextAsItStoodThen) {
  kivoui::testing::ManualClock clock;
  Editor e("echo a");
  const auto before = [&] { return e.t.update([&](AppContext& cx) { return cx.read_model(e.model).text_before_edit(cx); }); };
  // With no edit made yet, the text before the edit is simply the current text.
  EXPECT_EQ(before(), "echo a");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  e.type("b");
  EXPECT_EQ(before(), "echo a");
  // One second is longer than the gap within which edits join an undo step, so each edit below can
  // be undone separately.
  clock.advance(std::chrono::seconds(1));
  e.run([](EditorModel& m, EditorContext& cx) { m.select_all(cx); });
  e.type("x");
  EXPECT_EQ(before(), "echo ab");
  clock.advance(std::chrono::seconds(1));
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(before(), "x");
  // The text went "echo a", "echo ab", "x", "". The two undos go back to "x" and "echo ab", and
  // the redo returns to "x". Each of them counts as an edit, so the text before it is what stood
  // just before the call.
  for (const bool forward : {false, false, true}) {
    const std::string current = e.text();
    e.run([&](EditorModel& m, EditorContext& cx) { forward ? m.redo(cx) : m.undo(cx); });
    EXPECT_EQ(before(), current);
    EXPECT_NE(e.text(), current);
  }
}

TEST(EditorModel, EditsAreDeliveredAsEventsAfterTheUpdate) {
  Editor e("ab");
  // Drops anything recorded while the editor was set up, so that the counts and indexes below
  // belong to the typed letter.
  e.events.clear();
  e.type("c");
  // The order matters as well as the number: Edited comes first, then the operations meant for
  // other replicas.
  ASSERT_EQ(e.events.size(), 2u);
  EXPECT_EQ(e.events[0].kind, EditorModelEvent::Kind::Edited);
  EXPECT_EQ(e.events[1].kind, EditorModelEvent::Kind::Operations);
  ASSERT_NE(e.events[1].operations, nullptr);
  // The typed edit and the moved caret.
  EXPECT_EQ(e.events[1].operations->size(), 2u);
  e.events.clear();
  e.run([](EditorModel& m, EditorContext& cx) { m.move_left(false, cx); });
  const auto count = [&](EditorModelEvent::Kind kind) {
    return std::count_if(e.events.begin(), e.events.end(), [&](const EditorModelEvent& ev) { return ev.kind == kind; });
  };
  // Only two of the three kinds are pinned below. A move that changes the caret sends no more than
  // these three events.
  EXPECT_EQ(e.events.size(), 3u);
  EXPECT_EQ(count(EditorModelEvent::Kind::SelectionsChanged), 1);
  EXPECT_EQ(count(EditorModelEvent::Kind::Announced), 1);
  e.events.clear();
  // Moving left at offset 0 changes nothing and says nothing.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_start(false, cx); });
  // Cleared again because the move to the start may itself have sent events; only the move that
  // has nowhere to go is judged.
  e.events.clear();
  e.run([](EditorModel& m, EditorContext& cx) { m.move_left(false, cx); });
  EXPECT_TRUE(e.events.empty());
}

TEST(EditorModel, ConversionsRightAfterAnEditInTheSameUpdateSeeTheNewText) {
  Editor e("x");
  // The commands share one update on purpose. If the moves still used the display rows of the old
  // text "x", there would be no second or third row to move to.
  e.run([](EditorModel& m, EditorContext& cx) {
    m.replace_all_text("one\ntwo\nthree", 0, cx);
    m.move_to_buffer_start(false, cx);
    m.move_down(false, cx);
    m.move_down(false, cx);
    m.move_to_line_end(false, cx);
  });
  EXPECT_EQ(e.selections(), "2:5");
}

TEST(EditorModel, CaretMovesAndSelections) {
  Editor e("abcdefghij\nabc\nabcdefghijklmnop");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_start(false, cx); });
  // Eight steps right set the goal column to 8, which is longer than the three letters of the next
  // row.
  for (int i = 0; i < 8; ++i) e.run([](EditorModel& m, EditorContext& cx) { m.move_right(false, cx); });
  EXPECT_EQ(e.selections(), "0:8");
  // The goal column survives a short row.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_down(false, cx); });
  EXPECT_EQ(e.selections(), "1:3");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_down(false, cx); });
  EXPECT_EQ(e.selections(), "2:8");
  // Down on the last row leaves the caret in place; it does not jump to the end of the row.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_down(false, cx); });
  EXPECT_EQ(e.selections(), "2:8");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_line_start(true, cx); });
  EXPECT_EQ(e.selections(), "2:8..2:0");
  // With a selection, a plain move right only collapses it to its later edge. The head is at
  // column 0, yet the caret lands on 8.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_right(false, cx); });
  EXPECT_EQ(e.selections(), "2:8");
  // Extending upwards keeps the tail at 2:8 and clips the head to the end of the short row.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_up(true, cx); });
  EXPECT_EQ(e.selections(), "2:8..1:3");
  // A plain move left collapses to the earlier edge in the same way, here the head at 1:3.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_left(false, cx); });
  EXPECT_EQ(e.selections(), "1:3");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_line_end(false, cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_line_start(false, cx); });
  EXPECT_EQ(e.selections(), "1:0");
  e.run([](EditorModel& m, EditorContext& cx) { m.select_all(cx); });
  EXPECT_EQ(e.selections(), "0:0..2:16");
  // Collapsing goes to the start of the selection, although its head was at the end.
  e.run([](EditorModel& m, EditorContext& cx) { m.collapse_selections(cx); });
  EXPECT_EQ(e.selections(), "0:0");
  // Ranges given in any order are sorted by start, and overlapping ones merge.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{7, 9}, {2, 4}, {2, 3}}, cx); });
  EXPECT_EQ(e.selections(), "0:2..0:4 0:7..0:9");
}

TEST(EditorModel, WordMotionsDeletionsAndClicks) {
  // The x sits at 24, the m at 21, "amend" at 13 to 18 and "commit" at 4 to 10. Quotes, hyphens
  // and spaces are passed over, so the motions stop only at these word edges.
  Editor e("git commit --amend  -m 'x'");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_previous_word_start(false, cx); });
  EXPECT_EQ(e.selections(), "0:24");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_previous_word_start(false, cx); });
  EXPECT_EQ(e.selections(), "0:21");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_previous_word_start(true, cx); });
  EXPECT_EQ(e.selections(), "0:21..0:13");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_start(false, cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_next_word_end(false, cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_next_word_end(false, cx); });
  EXPECT_EQ(e.selections(), "0:10");
  // From 10 this deletes up to 18, the end of "amend", together with the space and hyphens before
  // it. The two spaces after it stay.
  e.run([](EditorModel& m, EditorContext& cx) { m.delete_word_right(cx); });
  EXPECT_EQ(e.text(), "git commit  -m 'x'");
  // Only "commit" goes; the space before it stays, which leaves three spaces in a row.
  e.run([](EditorModel& m, EditorContext& cx) { m.delete_word_left(cx); });
  EXPECT_EQ(e.text(), "git   -m 'x'");
  // A click on a tab's right half lands before the tab; a shift-click extends.
  Editor tabs("a\tb");
  // The tab fills display columns 1 to 3 and the b starts at 4. Column 3 is nearer to the b, but
  // the caret goes to column 1.
  tabs.run([](EditorModel& m, EditorContext& cx) { m.set_cursor_at_display_point({0, 3}, false, cx); });
  EXPECT_EQ(tabs.selections(), "0:1");
  // A column past the end of the row is clipped to 5, its length in display columns.
  tabs.run([](EditorModel& m, EditorContext& cx) { m.set_cursor_at_display_point({0, 9}, true, cx); });
  EXPECT_EQ(tabs.selections(), "0:1..0:5");
  // A row past the last one is clipped to the end of the text.
  tabs.run([](EditorModel& m, EditorContext& cx) { m.set_cursor_at_display_point({7, 0}, false, cx); });
  EXPECT_EQ(tabs.selections(), "0:5");
}

TEST(EditorModel, TypingAtSeveralCarets) {
  Editor e("ab\ncd");
  // Offsets 5 and 2 are the ends of the two rows, given last first. Typing still has to keep both
  // carets right when the first insertion shifts the second.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{5, 5}, {2, 2}}, cx); });
  e.type("x");
  EXPECT_EQ(e.text(), "abx\ncdx");
  EXPECT_EQ(e.selections(), "0:3 1:3");
  // Two backspaces at both carets take the typed x and then the b and the d.
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(e.text(), "a\nc");
  // Carets that meet merge into one.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 0}, {1, 1}}, cx); });
  // Both carets were on the first row, so both go to column 0, and one caret remains.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_line_start(false, cx); });
  EXPECT_EQ(e.selections(), "0:0");

  // After typing over carets and a selection, each caret holds the anchor the buffer names at
  // its offset, wide characters included.
  Editor f("one two three");
  f.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 0}, {4, 7}, {13, 13}}, cx); });
  // Two characters in five bytes. Offsets count characters, so a caret moved on by the byte length
  // would end up too far along.
  f.run([](EditorModel& m, EditorContext& cx) { m.type_text("\xC3\xA9\xE2\x82\xAC", false, cx); });
  f.t.update([&](AppContext& cx) {
    const Buffer& buffer = cx.read_model(f.model).active_buffer(cx);
    EXPECT_EQ(buffer.text(), "\xC3\xA9\xE2\x82\xAC" "one \xC3\xA9\xE2\x82\xAC three\xC3\xA9\xE2\x82\xAC");
    ASSERT_EQ(buffer.selections().size(), 3u);
    for (const auto& selection : buffer.selections()) {
      const std::uint64_t offset = buffer.offset_for_anchor(selection.head()).value();
      // Comparing anchors is stricter than comparing offsets, because two different anchors can
      // resolve to the same offset.
      EXPECT_EQ(selection.head(), buffer.anchor_at(offset, buffer::Bias::Left).value());
      EXPECT_EQ(selection.tail(), selection.head());
    }
  });
}

TEST(EditorModel, BackspaceAtStartAndOverASelection) {
  Editor e("0123456789");
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 0}, {5, 5}}, cx); });
  // The caret at 0 has nothing before it and does nothing, while the one at 5 still deletes the 4.
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(e.text(), "012356789");
  // The selected 235 goes, and the 8 before the caret.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{2, 5}, {8, 8}}, cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(e.text(), "01679");
}

TEST(EditorModel, SymbolAutocompletion) {
  struct Case {
    const char* text;
    // Offsets count characters, so the position after the accented letter is 1 and not 2.
    std::vector<CharRange> selections;
    const char* typed;
    const char* expected;
    const char* carets;
  };
  // A quote beside a letter goes in alone, while one between spaces is paired; a bracket is paired
  // even after a word. Selections are wrapped and stay selected. A closer is stepped over only if
  // it follows each caret: in "x) y" the caret at 4 has none after it, so both carets insert one.
  const std::vector<Case> cases{
      {"echo ", {{5, 5}}, "(", "echo ()", "0:6"},
      {"echo ", {{5, 5}}, "()", "echo ()", "0:7"},
      {"it", {{2, 2}}, "'", "it'", "0:3"},
      {"it", {{0, 0}}, "\"", "\"it", "0:1"},
      {"\u00e9", {{1, 1}}, "'", "\u00e9'", "0:2"},
      {"a  b", {{2, 2}}, "'", "a '' b", "0:3"},
      {"a  b", {{2, 2}}, "\"", "a \"\" b", "0:3"},
      {"it", {{2, 2}}, "(", "it()", "0:3"},
      {"ab cd", {{0, 2}, {3, 5}}, "(", "(ab) (cd)", "0:1..0:3 0:6..0:8"},
      {"it", {{0, 2}}, "'", "'it'", "0:1..0:3"},
      {"x) y", {{1, 1}, {4, 4}}, ")", "x)) y)", "0:2 0:6"},
      // Stepped over at the end of a row and of the text; a text of several characters never is.
      {"a)\nb)", {{1, 1}, {4, 4}}, ")", "a)\nb)", "0:2 1:2"},
      {"()", {{1, 1}}, "))", "()))", "0:3"},
  };
  for (const Case& c : cases) {
    Editor e(c.text);
    e.run([&](EditorModel& m, EditorContext& cx) { m.select_ranges(c.selections, cx); });
    // Several characters must go in as one text. Sent one by one, the first ")" of "))" would step
    // over the closer in "()" and give "())" instead of "()))".
    if (std::string_view(c.typed).size() > 1) {
      e.run([&](EditorModel& m, EditorContext& cx) { m.type_text(c.typed, true, cx); });
    } else {
      e.type(c.typed, true);
    }
    EXPECT_EQ(e.text(), c.expected) << c.text << " + " << c.typed;
    EXPECT_EQ(e.selections(), c.carets) << c.text << " + " << c.typed;
  }
  // A pair typed into the empty text replaces its whole contents. While it is open backspace and
  // forward deletion take both halves; stepping over the closer ends it.
  Editor e("");
  // The opener brings its closer with it, and the pair counts as open.
  e.type("(", true);
  EXPECT_EQ(e.autoclose_count(), 1u);
  EXPECT_TRUE(std::any_of(e.events.begin(), e.events.end(), [](const EditorModelEvent& event) {
    return event.kind == EditorModelEvent::Kind::ContentsReplaced;
  }));
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(e.text(), "");
  // The first key makes the pair and the second steps over its closer, so no second "]" appears
  // and the count falls back to 0.
  e.type("[]", true);
  EXPECT_EQ(e.text(), "[]");
  EXPECT_EQ(e.autoclose_count(), 0u);
  // The text is now "[]{}" with the caret between the braces. Forward deletion also removes the
  // opener behind the caret, which plain deletion would leave.
  e.type("{", true);
  e.run([](EditorModel& m, EditorContext& cx) { m.delete_forward(cx); });
  EXPECT_EQ(e.text(), "[]");
  EXPECT_EQ(e.selections(), "0:2");
}

// The host's gate is asked with the text before each caret; where it refuses any of them an
// opening symbol goes in alone, over selections too, and a closer is still stepped over.
TEST(EditorModel, APairingGateKeepsOpeningSymbolsSingleWhereItRefuses) {
  std::vector<std::string> asked;
  // Records each question as well as answering it, so the test can check when the gate is asked
  // and with which text.
  const PairingGate not_after_x = [&](std::string_view before) {
    asked.emplace_back(before);
    return !before.ends_with('x');
  };
  struct Case {
    const char* text;
    std::vector<CharRange> selections;
    const char* typed;
    const char* expected;
    std::uint64_t pairs_open;
  };
  // One refusal counts for all carets: in "a x" only the caret at 3 follows an x, yet the one at 1
  // also gets a lone quote. Pairs made at two carets by one key count as a single open pair. For
  // "xab" the gate sees "x", the text before the selection, and the lone brace replaces "ab".
  const Case cases[] = {
      {"x ", {{1, 1}}, "(", "x( ", 0},        {"a x", {{1, 1}, {3, 3}}, "\"", "a\" x\"", 0},
      {"a b", {{1, 1}, {3, 3}}, "[", "a[] b[]", 1}, {"xab", {{1, 3}}, "{", "x{", 0},
      {"x)", {{1, 1}}, ")", "x)", 0},
  };
  for (const Case& c : cases) {
    Editor e(c.text);
    e.run([&](EditorModel& m, EditorContext& cx) { m.select_ranges(c.selections, cx); });
    e.type(c.typed, true, not_after_x);
    EXPECT_EQ(e.text(), c.expected) << c.text << " + " << c.typed;
    EXPECT_EQ(e.autoclose_count(), c.pairs_open) << c.text << " + " << c.typed;
  }
  // Stepping over the closer of "x)" did not ask.
  EXPECT_EQ(asked, (std::vector<std::string>{"x", "a", "a x", "a", "a b", "x"}));
}

TEST(EditorModel, LimitsJudgeTheResultingText) {
  // The limit is 5 characters, so the x fits as the fifth and the y is refused.
  Editor limited("abcd", 5);
  limited.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  limited.type("x");
  limited.type("y");
  EXPECT_EQ(limited.text(), "abcdx");
  // A refused whole-text replacement leaves the text as it was.
  limited.run([](EditorModel& m, EditorContext& cx) { m.replace_all_text("12345678", 1, cx); });
  EXPECT_EQ(limited.text(), "abcdx");

  // Digits typed one by one never pass 65535.
  Editor port("", std::nullopt, InputFilter::UnsignedShort);
  // The digits are accepted up to 7000. The last 0 would give 70000, so it alone is refused.
  port.type("70000");
  EXPECT_EQ(port.text(), "7000");
  // A minus sign is refused, but a leading plus is accepted and kept in the text.
  port.run([](EditorModel& m, EditorContext& cx) { m.replace_all_text("-1", 1, cx); });
  EXPECT_EQ(port.text(), "7000");
  port.run([](EditorModel& m, EditorContext& cx) { m.replace_all_text("+42", 1, cx); });
  EXPECT_EQ(port.text(), "+42");

  // The closer goes in only where the opener did.
  Editor one("", 1);
  // With room for one character the bracket fits and its closer does not. With a limit of 0 the
  // bracket itself is refused, and no closer may appear without it.
  one.type("(", true);
  EXPECT_EQ(one.text(), "(");
  Editor none("", 0);
  none.type("(", true);
  EXPECT_EQ(none.text(), "");

  Editor word("", std::nullopt, InputFilter::NoWhitespace);
  // An insertion containing white space, here a no-break space, is refused as a whole. If only
  // that character were dropped, the final text would be "ababc".
  word.run([](EditorModel& m, EditorContext& cx) { m.insert_at_selections("a\u00a0b", 25, cx); });
  // Typed singly, just the space is refused and the letters around it go in.
  word.type("ab c");
  EXPECT_EQ(word.text(), "abc");
  // Indenting is white space too: neither filter lets it in.
  word.run([](EditorModel& m, EditorContext& cx) { m.indent_selection_rows(cx); });
  EXPECT_EQ(word.text(), "abc");
  port.run([](EditorModel& m, EditorContext& cx) { m.indent_selection_rows(cx); });
  EXPECT_EQ(port.text(), "+42");
}

TEST(EditorModel, InteractionModes) {
  Editor e("abc");
  // In this mode typing is refused, but the caret still moves.
  e.run([](EditorModel& m, EditorContext&) { m.set_interaction_mode(InteractionMode::Selectable); });
  e.type("x");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  EXPECT_EQ(e.text(), "abc");
  EXPECT_EQ(e.selections(), "0:3");
  // Here the caret is fixed as well: the move to the start leaves it at column 3.
  e.run([](EditorModel& m, EditorContext&) { m.set_interaction_mode(InteractionMode::ReadOnly); });
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_start(false, cx); });
  EXPECT_EQ(e.selections(), "0:3");
}

TEST(EditorModel, UndoGroupingByKindAndTime) {
  kivoui::testing::ManualClock clock;
  Editor e("abc");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  // The stack need not be empty at the start, so the checks below count from this base.
  const std::size_t base = e.undo_entries();
  // Each line break is a step of its own: the second comes only 100 ms after the first, and the
  // count still rises by 2.
  e.run([](EditorModel& m, EditorContext& cx) { m.insert_newline(cx); });
  clock.advance(std::chrono::milliseconds(100));
  e.run([](EditorModel& m, EditorContext& cx) { m.insert_newline(cx); });
  EXPECT_EQ(e.undo_entries(), base + 2);
  clock.advance(std::chrono::milliseconds(100));
  // The first backspace opens a new step, because it is a different kind of edit from the line
  // break.
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  // A gap of 400 ms is short enough for the second backspace to join the first, so together they
  // add one entry.
  clock.advance(std::chrono::milliseconds(400));
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(e.undo_entries(), base + 3);
  // After 500 ms the gap is too long, and the same kind of edit starts a new step.
  clock.advance(std::chrono::milliseconds(500));
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(e.undo_entries(), base + 4);
}

TEST(EditorModel, UndoAndRedoRestoreTextAndCarets) {
  kivoui::testing::ManualClock clock;
  Editor e("echo");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  e.type(" hi");
  // Sets the backspace apart from the letters typed before it, so the first undo brings back only
  // the i.
  clock.advance(std::chrono::seconds(1));
  e.run([](EditorModel& m, EditorContext& cx) { m.backspace(cx); });
  EXPECT_EQ(e.text(), "echo h");
  e.events.clear();
  e.run([](EditorModel& m, EditorContext& cx) { m.undo(cx); });
  EXPECT_EQ(e.text(), "echo hi");
  EXPECT_EQ(e.selections(), "0:7");
  ASSERT_FALSE(e.events.empty());
  EXPECT_EQ(e.events[0].kind, EditorModelEvent::Kind::Edited);
  EXPECT_EQ(e.events[0].event_byte, 1u);
  // Letters typed within the merge window are one step; the space is a step of its own.
  e.run([](EditorModel& m, EditorContext& cx) { m.undo(cx); });
  EXPECT_EQ(e.text(), "echo ");
  e.run([](EditorModel& m, EditorContext& cx) { m.undo(cx); });
  EXPECT_EQ(e.text(), "echo");
  EXPECT_EQ(e.selections(), "0:4");
  e.events.clear();
  // The oldest step is already undone. A further undo must change nothing and send no event.
  e.run([](EditorModel& m, EditorContext& cx) { m.undo(cx); });
  EXPECT_EQ(e.text(), "echo");
  EXPECT_TRUE(e.events.empty());
  // The first redo brings back the space and the second the two letters, the same steps as on the
  // way back.
  e.run([](EditorModel& m, EditorContext& cx) { m.redo(cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.redo(cx); });
  EXPECT_EQ(e.text(), "echo hi");
  EXPECT_EQ(e.selections(), "0:7");
  // A new edit after an undo drops the steps that were undone.
  e.run([](EditorModel& m, EditorContext& cx) { m.undo(cx); });
  e.type("!");
  // Without dropping the undone step, this would bring "hi" back into the text.
  e.run([](EditorModel& m, EditorContext& cx) { m.redo(cx); });
  EXPECT_EQ(e.text(), "echo !");
}

TEST(EditorModel, OverrideTextMovesToTheMainBufferOnTheNextRecordedEdit) {
  Editor e("main");
  e.run([](EditorModel& m, EditorContext& cx) {
    // An edit of this kind puts a second buffer in front of the main one. The body does nothing,
    // so the override starts as a copy of the text and the editor still reads "main".
    EditOptions options;
    options.kind = EditKind::Override;
    m.perform_edit(options, [](EditorModel&, EditorContext&) {}, cx);
  });
  EXPECT_TRUE(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).has_override_pair(); }));
  EXPECT_EQ(e.text(), "main");
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  // An ordinary typed edit is recorded, so it carries the shown text into the main buffer and ends
  // the override.
  e.type("!");
  EXPECT_FALSE(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).has_override_pair(); }));
  EXPECT_EQ(e.text(), "main!");
}

TEST(EditorModel, TabsExpandToTabStopsInDisplayPoints) {
  Editor e("a\tb\n\tcd");
  // The b follows a tab that starts at column 1 and runs to the next stop at 4, so its one
  // character is shown at 4 to 5.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{2, 3}}, cx); });
  EXPECT_EQ(e.selections(), "0:4..0:5");
  // The selection becomes a caret one row down at column 5, the display column of its end. On that
  // row the tab takes columns 0 to 3, so 5 lies between the c and the d.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_down(false, cx); });
  EXPECT_EQ(e.selections(), "1:5");
  e.t.update([&](AppContext& cx) {
    const EditorModel& m = cx.read_model(e.model);
    const Buffer& buffer = m.active_buffer(cx);
    const DisplayMap& map = m.active_display_map(cx);
    // Display column 2 falls inside the tab, which has no buffer position there. The bias chooses
    // the point before the tab or the one after it.
    EXPECT_EQ(map.to_buffer_point(buffer, {0, 2}, kivo::editor::buffer::Bias::Left), (Point{0, 1}));
    EXPECT_EQ(map.to_buffer_point(buffer, {0, 2}, kivo::editor::buffer::Bias::Right), (Point{0, 2}));
    EXPECT_EQ(map.to_display_point(buffer, Point{1, 1}), (DisplayPoint{1, 4}));
    // The tab at the start of the row counts four columns and the two letters one each.
    EXPECT_EQ(map.line_len(buffer, 1), 6u);
    EXPECT_EQ(map.to_buffer_point(buffer, {1, 5}), (Point{1, 2}));
  });
  // A tab size of 0 is refused, as there would be no stops to expand to.
  EXPECT_FALSE(DisplayMap::checked_tab_size(0));
  EXPECT_EQ(DisplayMap::checked_tab_size(8).value(), 8u);
}

TEST(EditorModel, VerticalKeysAndEscapeHandOff) {
  Editor e("one\ntwo\nthree");
  // Only asks what a key should lead to and does not carry it out, so the caret stays put until a
  // separate command moves it.
  const auto down = [&](VerticalNavigationMode mode, bool no_move = false, NavigationKey key = NavigationKey::Down) {
    return e.t.update(
        [&](AppContext& cx) { return vertical_key_outcome(cx.read_model(e.model), cx, key, mode, no_move); });
  };
  const auto escape = [&] { return e.t.update([&](AppContext& cx) { return escape_outcome(cx.read_model(e.model), cx); }); };
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  // The caret is on the last row, so down has nowhere to go and the mode decides: hand the key on,
  // or act on it here.
  EXPECT_EQ(down(VerticalNavigationMode::HandOffAtEdge), KeyOutcome::HandOff);
  EXPECT_EQ(down(VerticalNavigationMode::NeverHandOff), KeyOutcome::Act);
  // The no_move flag turns the down key at the edge into Ignore, but PageDown still acts.
  EXPECT_EQ(down(VerticalNavigationMode::NeverHandOff, true), KeyOutcome::Ignore);
  EXPECT_EQ(down(VerticalNavigationMode::NeverHandOff, true, NavigationKey::PageDown), KeyOutcome::Act);
  // Only the edge in the key's own direction counts: on the last row, up stays with the editor.
  EXPECT_EQ(down(VerticalNavigationMode::HandOffAtEdge, false, NavigationKey::Up), KeyOutcome::Act);
  e.run([](EditorModel& m, EditorContext& cx) { m.move_up(false, cx); });
  // One row higher, the down key has a row to move to and is no longer handed on.
  EXPECT_EQ(down(VerticalNavigationMode::HandOffAtEdge), KeyOutcome::Act);
  EXPECT_EQ(escape(), KeyOutcome::HandOff);
  // A selection is collapsed first; a second Escape goes to the embedding view.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 3}}, cx); });
  EXPECT_EQ(down(VerticalNavigationMode::HandOffAtEdge), KeyOutcome::Act);
  EXPECT_EQ(escape(), KeyOutcome::Act);
  e.run([](EditorModel& m, EditorContext& cx) { m.collapse_selections(cx); });
  EXPECT_EQ(escape(), KeyOutcome::HandOff);
  // In this mode the down key is ignored even where the navigation mode would otherwise hand it
  // off.
  e.run([](EditorModel& m, EditorContext&) { m.set_interaction_mode(InteractionMode::Selectable); });
  EXPECT_EQ(down(VerticalNavigationMode::AlwaysHandOff), KeyOutcome::Ignore);
}

TEST(EditorModel, TextReads) {
  Editor e("  ls -la \n");
  // Both ends are trimmed, the line feed included, and the inner space is kept.
  EXPECT_EQ(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).trimmed_text(cx); }), "ls -la");
  const auto all_selected = [&] {
    return e.t.update([&](AppContext& cx) { return cx.read_model(e.model).is_all_text_selected(cx); });
  };
  // A bare caret does not count as having the text selected.
  EXPECT_FALSE(all_selected());
  e.run([](EditorModel& m, EditorContext& cx) { m.select_all(cx); });
  EXPECT_TRUE(all_selected());
  e.run([](EditorModel& m, EditorContext& cx) { m.replace_all_text("abc", 1, cx); });
  // Covers "ab" of "abc": a selection that starts at 0 but stops short of the end does not count
  // either.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 2}}, cx); });
  EXPECT_FALSE(all_selected());
  // Clearing a read-only editor changes nothing.
  e.run([](EditorModel& m, EditorContext& cx) {
    m.set_interaction_mode(InteractionMode::ReadOnly);
    // The mode change takes effect at once, within the same update.
    m.clear_text(1, cx);
  });
  EXPECT_EQ(e.text(), "abc");
}

TEST(EditorModel, FoldedSelectionsShowAsOneCharacter) {
  Editor e("echo one two");
  std::size_t display_events = 0;
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{5, 8}}, cx); });
  e.events.clear();
  e.run([](EditorModel& m, EditorContext& cx) { m.fold_selected_ranges(cx); });
  // Adds 1 for each matching event, as a bool counts as 0 or 1. Folding must announce itself
  // exactly once.
  for (const auto& event : e.events) display_events += event.kind == EditorModelEvent::Kind::DisplayChanged;
  EXPECT_EQ(display_events, 1u);
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  // Twelve characters with three of them shown as one: 12 - 3 + 1 = 10.
  EXPECT_EQ(e.selections(), "0:10");
  e.type("!");
  EXPECT_EQ(e.selections(), "0:11");
  // The range covers the text including the new "!", so the fold opens and the caret returns to
  // its unfolded column 13.
  e.run([](EditorModel& m, EditorContext& cx) { m.unfold({{{0, 0}, {0, 13}}}, cx); });
  EXPECT_EQ(e.selections(), "0:13");
  // Folding and unfolding change only the display, so the word that was hidden is still in the
  // text.
  EXPECT_EQ(e.text(), "echo one two!");
}

TEST(EditorSnapshot, VerticalAutoscrollKeepsTheCursorInSight) {
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "line\n";
  // The last line feed would add an empty row, and the rows would no longer match the 100 layouts
  // below.
  hundred.pop_back();
  Editor e(hundred);
  const std::vector<RowLayout> rows(100);
  ScrollState scroll;
  AutoscrollRequest request;
  const auto autoscroll = [&](std::uint32_t row, float from) {
    // Each row is five characters long with its line feed, so row * 5 is the start of that row.
    e.run([&](EditorModel& m, EditorContext& cx) { m.select_ranges({{row * 5u, row * 5u}}, cx); });
    scroll.vertical = from;
    request.requested = true;
    return e.t.update([&](AppContext& cx) {
      return autoscroll_vertically(cx.read_model(e.model), cx, scroll, request, 100, 10, 0, rows);
    });
  };
  EXPECT_TRUE(autoscroll(20, 0));
  // The view shows 10 rows. With row 20 below it, the top moves to 14, so rows 14 to 23 are
  // visible and three rows remain under the cursor.
  EXPECT_EQ(scroll.vertical, 14);
  // Row 2 is above a view that starts at 10, and the view goes back to the very top.
  EXPECT_TRUE(autoscroll(2, 10));
  EXPECT_EQ(scroll.vertical, 0);
  // Without a request only the clamp happens.
  scroll.vertical = 500;
  // The flag is not reset here: the call before has used up the request. If it were still set, the
  // view would go to the cursor at row 2.
  EXPECT_FALSE(e.t.update([&](AppContext& cx) {
    return autoscroll_vertically(cx.read_model(e.model), cx, scroll, request, 100, 10, 0, rows);
  }));
  // The last position that still fills the view is 100 - 10 = 90.
  EXPECT_EQ(scroll.vertical, 90);
  // Selections further apart than the view is tall make no correction.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 0}, {250, 250}}, cx); });
  scroll.vertical = 40;
  request.requested = true;
  // Offsets 0 and 250 are rows 0 and 50, which cannot both fit into 10 rows, so the position stays
  // at 40.
  EXPECT_FALSE(e.t.update([&](AppContext& cx) {
    return autoscroll_vertically(cx.read_model(e.model), cx, scroll, request, 100, 10, 0, rows);
  }));
  EXPECT_EQ(scroll.vertical, 40);
}

TEST(EditorModel, DisplayRowsShowFoldsAndTabs) {
  Editor e("a\tb\nfolded\nrow\nlast");
  e.run([](EditorModel& m, EditorContext& cx) {
    // Hides "folded", the line break and "ro". The rest of that row follows the placeholder, so
    // two buffer rows become the single row "…w".
    m.select_ranges({{4, 13}}, cx);
    m.fold_selected_ranges(cx);
  });
  // Asking for more rows than there are returns just the three that exist, and the tab appears as
  // three spaces.
  EXPECT_EQ(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).display_rows(cx, 0, 10); }),
            (std::vector<std::string>{"a   b", "…w", "last"}));
  EXPECT_EQ(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).max_display_point(cx); }),
            (DisplayPoint{2, 4}));
  EXPECT_TRUE(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).display_rows(cx, 5, 9); }).empty());
}

// An offset's display point, read back from the offset, is the one its row gives: with tabs
// before and after folds, a fold of one tab, and a fold ending inside a row.
TEST(EditorModel, OffsetsConvertToTheDisplayPointsOfTheirRows) {
  Editor e("a\tb\nfolded\nrow\nla\tst\tx\n\tyz\tq");
  e.run([](EditorModel& m, EditorContext& cx) {
    m.select_ranges({{4, 13}, {19, 20}, {28, 29}}, cx);
    m.fold_selected_ranges(cx);
  });
  e.t.update([&](AppContext& cx) {
    const EditorModel& m = cx.read_model(e.model);
    const Buffer& buffer = m.active_buffer(cx);
    const DisplayMap& map = m.active_display_map(cx);
    // Includes the offset at the end of the text and those hidden by folds, where the two
    // conversions must agree as well.
    for (std::uint64_t offset = 0; offset <= buffer.len(); ++offset) {
      const auto point = buffer.point_for_offset(offset);
      ASSERT_TRUE(point);
      const auto display = map.offset_to_display_point(buffer, offset);
      ASSERT_TRUE(display);
      EXPECT_EQ(*display, map.to_display_point(buffer, *point)) << offset;
    }
  });
}

TEST(EditorModel, LastDisplayRowForVerticalHandOff) {
  Editor e("one\ntwo\nthree");
  const auto on_last = [&] {
    return e.t.update([&](AppContext& cx) { return cx.read_model(e.model).is_cursor_on_last_display_row(cx); });
  };
  EXPECT_FALSE(on_last());
  e.run([](EditorModel& m, EditorContext& cx) { m.move_to_buffer_end(false, cx); });
  EXPECT_TRUE(on_last());
  e.run([](EditorModel& m, EditorContext& cx) { m.move_up(false, cx); });
  EXPECT_FALSE(on_last());
  // The range lies on the last row but is not empty. Only a bare caret there counts.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{9, 10}}, cx); });
  EXPECT_FALSE(on_last());
}

}  // namespace

namespace {

using kivo::editor::buffer::Operation;
using kivo::editor::buffer::ReplicaId;

// A sharer and a viewer in one application; the relay hands the viewer every batch of the
// sharer's operations shuffled, with some of them twice.
TEST(EditorSharedSession, AViewerFollowsTheSharerThroughAReorderingRelay) {
  kivoui::testing::TestApp t;
  ModelHandle<EditorModel> sharer;
  ModelHandle<EditorModel> viewer;
  ModelHandle<Listener> relay;
  std::vector<EditorModelEvent> sent;
  t.update([&](AppContext& cx) {
    sharer = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create("", 4, std::nullopt, InputFilter::Any, ecx); });
    viewer = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create("", 4, std::nullopt, InputFilter::Any, ecx); });
    relay = cx.add_model<Listener>([&](kivoui::core::ModelContext<Listener>& lcx) {
      lcx.subscribe<EditorModelEvent>(sharer, [](Listener& l, const EditorModelEvent& event, auto&) {
        // Only operations travel between replicas. The other events concern the sharer's own view.
        if (event.kind == EditorModelEvent::Kind::Operations) l.events->push_back(event);
      });
      return Listener{&sent};
    });
  });
  // The viewer needs the sender's identity with each batch, because operations naming another
  // replica are refused.
  const ReplicaId sharer_id = t.update([&](AppContext& cx) {
    return cx.read_model(cx.read_model(sharer).main_pair().buffer).lamport_clock().replica_id;
  });
  // The fixed seed makes a failure at a given step repeatable.
  std::mt19937 random(23);
  std::vector<Operation> in_flight;
  const auto deliver_some = [&](bool all) {
    // Moves what the sharer sent since the last call into the waiting pool, then delivers half or
    // all of it in random order. Operations held back stay in the pool for a later call.
    for (const EditorModelEvent& event : sent) in_flight.insert(in_flight.end(), event.operations->begin(), event.operations->end());
    sent.clear();
    std::shuffle(in_flight.begin(), in_flight.end(), random);
    const std::size_t count = all ? in_flight.size() : in_flight.size() / 2;
    std::vector<Operation> batch(in_flight.begin(), in_flight.begin() + static_cast<std::ptrdiff_t>(count));
    // Repeats the first operation of the batch. The viewer must accept the duplicate without
    // applying it twice.
    if (!batch.empty()) batch.push_back(batch.front());
    in_flight.erase(in_flight.begin(), in_flight.begin() + static_cast<std::ptrdiff_t>(count));
    t.update([&](AppContext& cx) {
      cx.update_model(viewer, [&](EditorModel& m, EditorContext& ecx) {
        // A batch is accepted even when it holds operations that depend on others not yet
        // delivered.
        EXPECT_TRUE(m.apply_remote_operations(batch, sharer_id, ecx));
      });
    });
  };
  const auto text_of = [&](const ModelHandle<EditorModel>& model) {
    return t.update([&](AppContext& cx) { return cx.read_model(model).buffer_text(cx); });
  };
  const std::vector<std::string> words{"echo ", "hello", "\n", "ls -la", " | wc"};
  for (int step = 0; step < 60; ++step) {
    t.update([&](AppContext& cx) {
      cx.update_model(sharer, [&](EditorModel& m, EditorContext& ecx) {
        switch (random() % 5) {
          case 0: m.backspace(ecx); break;
          case 1: m.move_left(random() % 2 == 0, ecx); break;
          case 2: m.undo(ecx); break;
          // Draws 3 and 4 both insert, so the text tends to grow and the other commands find
          // something to work on.
          default: m.insert_at_selections(words[random() % words.size()], 13, ecx);
        }
      });
    });
    // Half of what is in flight arrives now, the rest with the next step.
    deliver_some(step % 3 == 2);
    // After steps 2, 5, 8 and so on the pool is empty and the texts must match. Between them the
    // viewer may lag behind.
    if (step % 3 == 2) {
      ASSERT_EQ(text_of(viewer), text_of(sharer)) << "step " << step;
    }
  }
  deliver_some(true);
  EXPECT_EQ(text_of(viewer), text_of(sharer));
  // Equal text is not enough: no operation may be left waiting for one that it depends on.
  EXPECT_EQ(t.update([&](AppContext& cx) {
              return cx.read_model(cx.read_model(viewer).main_pair().buffer).deferred_count();
            }),
            0u);
}

TEST(EditorSharedSession, ForgedReplicasAndClocksAtTheLimitAreRefused) {
  kivoui::testing::TestApp t;
  ModelHandle<EditorModel> model;
  t.update([&](AppContext& cx) {
    model = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create("abc", 4, std::nullopt, InputFilter::Any, ecx); });
  });
  kivo::editor::buffer::EditOperation edit;
  // The operation names one replica while the batch is applied on behalf of another, which must be
  // refused.
  edit.lamport_timestamp = {ReplicaId("mallory"), 1};
  edit.start_id = edit.end_id = {ReplicaId("0"), 0};
  edit.new_text = "x";
  // Names the right sender, so it gets past the identity check and fails on its clock value alone.
  // A Lamport clock must move beyond each value it has seen, and beyond this one there is no
  // larger number.
  kivo::editor::buffer::EditOperation at_limit = edit;
  at_limit.lamport_timestamp = {ReplicaId("alice"), std::numeric_limits<std::uint64_t>::max()};
  t.update([&](AppContext& cx) {
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
      EXPECT_EQ(m.apply_remote_operations({edit}, ReplicaId("alice"), ecx).error(),
                "operation from alice names another replica");
      EXPECT_EQ(m.apply_remote_operations({at_limit}, ReplicaId("alice"), ecx).error(),
                "operation timestamp is at the limit of the clock");
    });
  });
  // A refused operation must leave the text untouched.
  EXPECT_EQ(t.update([&](AppContext& cx) { return cx.read_model(model).buffer_text(cx); }), "abc");
}

TEST(EditorSharedSession, RemoteOperationsWaitWhileAnOverrideTextIsShown) {
  kivoui::testing::TestApp t;
  ModelHandle<EditorModel> model;
  t.update([&](AppContext& cx) {
    model = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create("ls", 4, std::nullopt, InputFilter::Any, ecx); });
  });
  kivo::editor::buffer::EditOperation edit;
  edit.lamport_timestamp = {ReplicaId("peer"), 1};
  edit.start_id = edit.end_id = {ReplicaId("0"), 0};
  // Both offsets are 2, so the edit replaces nothing and inserts after the "ls".
  edit.end_character_offset = edit.start_character_offset = 2;
  edit.new_text = " -l";
  t.update([&](AppContext& cx) {
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
      EditOptions options;
      options.kind = EditKind::Override;
      m.perform_edit(options, [](EditorModel&, EditorContext&) {}, ecx);
      // Accepted but not yet applied: the operation waits while the override is shown, so the main
      // buffer still reads "ls".
      EXPECT_TRUE(m.apply_remote_operations({edit}, ReplicaId("peer"), ecx));
    });
  });
  const auto main_text = [&] {
    return t.update([&](AppContext& cx) { return cx.read_model(cx.read_model(model).main_pair().buffer).text(); });
  };
  EXPECT_EQ(main_text(), "ls");
  // The next recorded edit carries the override over, then the peer's edit applies.
  t.update([&](AppContext& cx) {
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
      // Typing at the start keeps the local edit apart from the peer's insertion at the end, so
      // the expected text is easy to tell.
      m.move_to_buffer_start(false, ecx);
      m.type_text("s", false, ecx);
    });
  });
  EXPECT_EQ(main_text(), "sls -l");

  // What waits behind an override is bounded per peer: a flood is dropped, other peers' edits stay.
  kivo::editor::buffer::EditOperation flood = edit;
  flood.lamport_timestamp = {ReplicaId("flood"), 1};
  flood.new_text = "!";
  kivo::editor::buffer::EditOperation later = edit;
  // Timestamp 1 of this peer already belongs to the edit applied above, so a further operation
  // needs its own.
  later.lamport_timestamp = {ReplicaId("peer"), 2};
  later.new_text = "a";
  t.update([&](AppContext& cx) {
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
      EditOptions options;
      options.kind = EditKind::Override;
      m.perform_edit(options, [](EditorModel&, EditorContext&) {}, ecx);
      // One operation more than a single replica may have waiting, so the call reports failure.
      const std::vector<Operation> many(Buffer::kMaxDeferredPerReplica + 1, Operation{flood});
      EXPECT_FALSE(m.apply_remote_operations(many, ReplicaId("flood"), ecx));
      // The limit is counted for each replica, so a full queue of one peer does not stop another's
      // operation.
      EXPECT_TRUE(m.apply_remote_operations({later}, ReplicaId("peer"), ecx));
      m.move_to_buffer_start(false, ecx);
      m.type_text("#", false, ecx);
    });
  });
  // The "#" ended the override and let the waiting operation in: the peer's "a" is there and no
  // "!" is.
  EXPECT_EQ(main_text(), "#sls -la");
}

TEST(EditorModel, TabIndentCutsAndProgrammaticInsertions) {
  {
    Editor e("ls\ncd");
    e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 0}, {3, 3}}, cx); });
    e.run([](EditorModel& m, EditorContext& cx) { m.insert_tab_spaces(cx); });
    EXPECT_EQ(e.text(), "    ls\n    cd");
    // The range starts and ends inside the indentation of the two rows. Outdenting works on whole
    // rows, so both lose all four spaces.
    e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{1, 9}}, cx); });
    e.run([](EditorModel& m, EditorContext& cx) { m.outdent_selection_rows(cx); });
    EXPECT_EQ(e.text(), "ls\ncd");
    // Offset 4 lies inside "cd", so a partly covered second row is indented as well.
    e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 4}}, cx); });
    e.run([](EditorModel& m, EditorContext& cx) { m.indent_selection_rows(cx); });
    EXPECT_EQ(e.text(), "    ls\n    cd");
  }
  {
    // A cut with nothing to cut does nothing; two selections are cut joined by a line feed.
    Editor e("ab cd");
    e.run([](EditorModel& m, EditorContext& cx) { m.cut_word_left(cx); });
    e.events.clear();
    e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 2}, {3, 5}}, cx); });
    // With text selected, the command cuts the selections and not the words to their right. The
    // space between them is all that remains.
    e.run([](EditorModel& m, EditorContext& cx) { m.cut_word_right(cx); });
    EXPECT_EQ(e.text(), " ");
    std::vector<std::string> cuts;
    for (const EditorModelEvent& event : e.events) {
      if (event.kind == EditorModelEvent::Kind::Cut) cuts.push_back(event.text);
    }
    // Both pieces arrive in a single event, so a clipboard fed from it gets them together.
    EXPECT_EQ(cuts, (std::vector<std::string>{"ab\ncd"}));
  }
  {
    Editor e("git status");
    e.run([](EditorModel& m, EditorContext& cx) { m.replace_leading_text(3, "jj", cx); });
    EXPECT_EQ(e.text(), "jj status");
    // The ranges come last first, "status" before "jj". Both are replaced correctly, and a caret
    // is left after each x.
    e.run([](EditorModel& m, EditorContext& cx) { m.select_and_insert({{3, 9}, {0, 2}}, "x", 11, cx); });
    EXPECT_EQ(e.text(), "x x");
    // The inserted text is left selected at each caret instead of having the caret behind it.
    e.run([](EditorModel& m, EditorContext& cx) { m.insert_keeping_selected("yz", 0, cx); });
    EXPECT_EQ(e.text(), "xyz xyz");
    EXPECT_EQ(e.selections(), "0:1..0:3 0:5..0:7");
  }
  {
    // The carets stay with the text after the replaced part; one in it or at its end goes
    // behind the new text.
    Editor e("ab\"\"");
    e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 0}, {3, 3}}, cx); });
    // A length of 0 makes this a pure insertion. The caret at 0 is at the end of the empty
    // replaced part, so it moves behind the five new characters, and the one at 3 moves to 8.
    e.run([](EditorModel& m, EditorContext& cx) { m.replace_leading_text(0, "echo ", cx); });
    EXPECT_EQ(e.text(), "echo ab\"\"");
    EXPECT_EQ(e.selections(), "0:5 0:8");
    e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{2, 2}, {6, 9}}, cx); });
    // Five characters become three. The caret at 2 was inside them and goes to 3, and the
    // selection 6 to 9 shifts back by two to 4 to 7.
    e.run([](EditorModel& m, EditorContext& cx) { m.replace_leading_text(5, "ls ", cx); });
    EXPECT_EQ(e.text(), "ls ab\"\"");
    EXPECT_EQ(e.selections(), "0:3 0:4..0:7");
  }
  {
    // Marked text stays on an override until it is committed.
    Editor e("a");
    e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{1, 1}}, cx); });
    e.run([](EditorModel& m, EditorContext& cx) { m.set_marked_text("n", cx); });
    // Replaces the earlier marked text; if it were added after it, the result would be "anni".
    e.run([](EditorModel& m, EditorContext& cx) { m.set_marked_text("ni", cx); });
    EXPECT_EQ(e.text(), "ani");
    EXPECT_EQ(e.t.update([&](AppContext& cx) { return cx.read_model(cx.read_model(e.model).main_pair().buffer).text(); }),
              "a");
    // The committed character takes the place of the marked "ni", and the result moves to the main
    // buffer.
    e.run([](EditorModel& m, EditorContext& cx) { m.commit_ime_text("\u4f60", cx); });
    EXPECT_EQ(e.text(), "a\u4f60");
    EXPECT_FALSE(e.t.update([&](AppContext& cx) { return cx.read_model(e.model).has_override_pair(); }));
  }
}

TEST(EditorModel, FoldsByIndentationUnfoldsAndMovesEndsDown) {
  Editor e("if x\n  a\n\n  b\nfi\nend");
  const auto rows = [&] { return e.t.update([&](AppContext& cx) { return cx.read_model(e.model).display_rows(cx, 0, 10); }); };
  // From inside the block, the block around it folds: up to the row before the next row indented
  // no deeper, blank rows passed over.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{8, 8}}, cx); });
  // The caret is at the end of the row "  a". Rows 1 to 3 vanish behind the row "if x", including
  // the blank one between them.
  e.run([](EditorModel& m, EditorContext& cx) { m.fold_indented_blocks(cx); });
  EXPECT_EQ(rows(), (std::vector<std::string>{"if x\u2026", "fi", "end"}));
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{0, 0}}, cx); });
  // The caret is on the row that carries the placeholder, which is enough to open the fold.
  e.run([](EditorModel& m, EditorContext& cx) { m.unfold_selected_rows(cx); });
  EXPECT_EQ(rows().size(), 6u);
  // A row with nothing indented under it does not fold.
  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{16, 16}}, cx); });
  e.run([](EditorModel& m, EditorContext& cx) { m.fold_indented_blocks(cx); });
  EXPECT_EQ(rows().size(), 6u);

  e.run([](EditorModel& m, EditorContext& cx) { m.select_ranges({{3, 3}}, cx); });
  // Moves only the end of the caret down and leaves its start in place, so it turns into a
  // selection.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_ends_down(1, cx); });
  EXPECT_EQ(e.selections(), "0:3..1:3");
  // Going 40 rows further stops at the last row, 5. Column 3 is kept although the selection passes
  // a blank row.
  e.run([](EditorModel& m, EditorContext& cx) { m.move_ends_down(40, cx); });
  EXPECT_EQ(e.selections(), "0:3..5:3");
}

TEST(EditorModel, PeersStayOnTheMainBufferAcrossAReset) {
  Editor e("ls");
  const kivo::editor::buffer::ReplicaId peer("peer-1");
  const auto peers = [&] {
    return e.t.update([&](AppContext& cx) { return cx.read_model(cx.read_model(e.model).main_pair().buffer).peers(); });
  };
  const auto replica = [&] {
    return e.t.update(
        [&](AppContext& cx) { return cx.read_model(cx.read_model(e.model).main_pair().buffer).lamport_clock().replica_id; });
  };
  // An override text is shown; presence still reaches the main buffer.
  e.run([](EditorModel& m, EditorContext& cx) {
    EditOptions options;
    options.kind = EditKind::Override;
    // The override gets text of its own here, so it differs from the main buffer when the peer is
    // added.
    m.perform_edit(options, [](EditorModel& model, EditorContext& cx) { model.insert_at_selections("x", 13, cx); }, cx);
  });
  e.run([&](EditorModel& m, EditorContext& cx) { m.insert_peer(peer, {"Ada", std::nullopt, 0xff0000, true}, cx); });
  // An update for a peer that was never inserted is dropped and does not create an entry.
  e.run([&](EditorModel& m, EditorContext& cx) {
    m.update_peer_selection_data(kivo::editor::buffer::ReplicaId("nobody"), {"Bob", std::nullopt, 0, false}, cx);
  });
  EXPECT_EQ(peers().size(), 1u);
  EXPECT_EQ(peers().at(peer).display_name, "Ada");

  e.run([](EditorModel& m, EditorContext& cx) {
    // The reset replaces the text, the undo history and the replica id, but the list of peers must
    // carry over.
    m.reset_buffer(kivo::editor::buffer::ReplicaId("fresh"), cx);
  });
  EXPECT_EQ(e.text(), "");
  EXPECT_EQ(replica(), kivo::editor::buffer::ReplicaId("fresh"));
  EXPECT_EQ(peers().size(), 1u);
  // A fresh history holds one entry, not zero.
  EXPECT_EQ(e.undo_entries(), 1u);
  // The editor must still be connected to the new buffer, so typing has to show up in its text.
  e.type("cd");
  EXPECT_EQ(e.text(), "cd");
  e.run([&](EditorModel& m, EditorContext& cx) { m.remove_peer(peer, cx); });
  EXPECT_TRUE(peers().empty());
}

}  // namespace
