/*
 * Checks which word a double click selects and how pointer gestures change the selections of a
 * buffer. The word search first runs on bare buffers; after that an EditorModel inside a test app
 * is changed through update_model and read back through read_model. A gesture is begun, moved and
 * ended, and until it ends the buffer holds a pending selection next to its plain list. Selections
 * are stored as anchors, so the tests turn them back into offsets and compare short strings.
 */
#include "editor/view/model/word_selection.h"
#include "support/memory_preferences.h"

#include <gtest/gtest.h>

#include <map>

#include "../../../ui/tests/test_app.h"
#include "core/app_context.h"
#include "editor/view/model/editor_model.h"
#include "semantic_selection/semantic_selection.h"

namespace kivo::editor {
namespace {

using kivo_core::semantic_selection::SemanticSelection;

using kivo::test_support::MemoryPreferences;

// The text the double click at `offset` selects.
struct Case {
  std::string text;
  // Counted in characters and not in bytes, so \xc3\xa9 is one step.
  std::uint64_t offset;
  bool smart;
  std::string selected;
};

TEST(WordSelection, TheWordWidenedToASmartMatchHoldingThePoint) {
  const Case cases[] = {
      {"foo bar", 5, false, "bar"},
      {"foo bar", 5, true, "bar"},
      {"foo bar", 3, true, "foo"},  // at a word's end, the word before
      // Smart selection on: punctuation separates words, the match of the token widens them.
      {"see https://x.io/a ok", 6, true, "https://x.io/a"},
      {"mail ab.cd@ex.com now", 7, true, "ab.cd@ex.com"},
      {"cd /usr/lo_cal/bin", 8, true, "/usr/lo_cal/bin"},
      // Off: the allowlist keeps "-./~\" inside words, the rest of the punctuation separates.
      {"cd /usr/lo_cal/bin", 8, false, "/usr/lo_cal/bin"},
      {"see https://x.io/a ok", 6, false, "https"},
      {"a caf\xc3\xa9-au-lait b", 4, false, "caf\xc3\xa9-au-lait"},
      {"", 0, true, ""},
  };
  MemoryPreferences preferences;
  for (const Case& c : cases) {
    SemanticSelection semantic(preferences);
    // Toggles only on a difference, since the preferences are shared by all cases and the setting
    // of the case before may still be in force.
    if (semantic.smart_select_enabled() != c.smart) semantic.toggle_smart_select(preferences);
    buffer::Buffer buffer(buffer::ReplicaId::random(), c.text);
    const buffer::CharRange range = word_selection_range(buffer, c.offset, semantic);
    EXPECT_EQ(buffer.text_in_range(range.start, range.end), c.selected) << c.text << " @" << c.offset;
  }
}

// Points are a row and a display column, which differ from character offsets as soon as a row
// holds a tab.
TEST(WordSelection, TheEditorSelectsTheWordAtADisplayPoint) {
  kivoui::testing::TestApp t;
  MemoryPreferences preferences;
  SemanticSelection semantic(preferences);
  kivoui::core::ModelHandle<EditorModel> model;
  t.update([&](kivoui::core::AppContext& cx) {
    model = cx.add_model<EditorModel>([](EditorContext& ecx) {
      return EditorModel::create("ls\n\tgit log --oneline", 4, std::nullopt, InputFilter::Any, ecx);
    });
    // The tab in front of git takes up several display columns, so column 5 falls inside git.
    // Counted in characters, index 5 of that row would be the l of log.
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.select_word_at({1, 5}, semantic, ecx); });
    // Writes each selection in its own brackets, so the comparison also shows that there is just
    // one.
    const auto selected = [&] {
      const buffer::Buffer& b = cx.read_model(model).active_buffer(cx);
      std::string out;
      for (const buffer::Selection& s : b.selections()) {
        out += "[" + b.text_in_range(*b.offset_for_anchor(s.start), *b.offset_for_anchor(s.end)) + "]";
      }
      return out;
    };
    EXPECT_EQ(selected(), "[git]");
    // A point past the last row stands for the end of the text.
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.select_word_at({9, 0}, semantic, ecx); });
    // The end of the text touches oneline, so the word before the point is taken, as at offset 3
    // of "foo bar".
    EXPECT_EQ(selected(), "[oneline]");
  });
}

}  // namespace
}  // namespace kivo::editor

namespace kivo::editor {
namespace {

TEST(PointerSelection, ExtendingMovesTheFirstSelectionsHeadAndDropsTheOthers) {
  kivoui::testing::TestApp t;
  kivoui::core::ModelHandle<EditorModel> model;
  t.update([&](kivoui::core::AppContext& cx) {
    model = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create("0123456789", 4, std::nullopt, InputFilter::Any, ecx); });
    // Sets up both selections again on each call, so the three results don't depend on one
    // another.
    const auto extend_from_two_selections = [&](std::uint32_t column) {
      cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
        // Given out of order on purpose: the first selection is the first in the text, 2..4, and
        // not the first in this list.
        m.select_ranges({{8, 9}, {2, 4}}, ecx);
        m.extend_selection_to({0, column}, ecx);
      });
      const buffer::Buffer& b = cx.read_model(model).active_buffer(cx);
      EXPECT_EQ(b.selections().size(), 1u);
      const buffer::Selection& s = b.selections().front();
      return std::to_string(*b.offset_for_anchor(s.start)) + ".." + std::to_string(*b.offset_for_anchor(s.end)) +
             (s.reversed ? " reversed" : "");
    };
    // The fixed end is 2. Column 6 moves the head to 2..6, column 0 puts the head before the fixed
    // end and so reverses the selection, and column 40 is held to the end of the text at 10.
    EXPECT_EQ(extend_from_two_selections(6), "2..6");
    EXPECT_EQ(extend_from_two_selections(0), "0..2 reversed");
    EXPECT_EQ(extend_from_two_selections(40), "2..10");
  });
}

// A press, a drag and a release, with and without adding to the three selections there are.
TEST(PointerSelection, AGestureHoldsItsSelectionPendingUntilItEnds) {
  kivoui::testing::TestApp t;
  kivoui::core::ModelHandle<EditorModel> model;
  t.update([&](kivoui::core::AppContext& cx) {
    model = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create("0123456789", 4, std::nullopt, InputFilter::Any, ecx); });
    // Writes offsets as "2..6r ", where r marks a selection whose head is at its start.
    const auto ranges = [&](const std::vector<buffer::Selection>& selections) {
      const buffer::Buffer& b = cx.read_model(model).active_buffer(cx);
      std::string out;
      for (const buffer::Selection& s : selections) {
        out += std::to_string(*b.offset_for_anchor(s.start)) + ".." + std::to_string(*b.offset_for_anchor(s.end)) +
               (s.reversed ? "r " : " ");
      }
      return out;
    };
    const auto list = [&] { return ranges(cx.read_model(model).active_buffer(cx).selections()); };
    // Gives the pending selection, then the origin it grows from, then whether it replaces the
    // list or adds to it.
    const auto pending = [&]() -> std::string {
      const auto& p = cx.read_model(model).active_buffer(cx).pending_selection();
      if (!p) return "none";
      return ranges({p->selection}) + ranges({p->origin}) + (p->replaces ? "replaces" : "adds");
    };
    // Puts back the same three selections, so that each gesture starts from a known list.
    const auto three = [&] {
      cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.select_ranges({{0, 1}, {3, 4}, {8, 9}}, ecx); });
    };

    three();
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.begin_selection({0, 6}, true, false, ecx); });
    // A replacing gesture shows in the list from the press on, before it has ended.
    EXPECT_EQ(list(), "6..6 ");
    EXPECT_EQ(pending(), "6..6 6..6 replaces");
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.update_pending_selection({0, 2}, ecx); });
    // The origin stays at 6..6 while the head moves to 2, before it, hence the reversed 2..6.
    EXPECT_EQ(list(), "2..6r ");
    EXPECT_EQ(pending(), "2..6r 6..6 replaces");
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.end_pending_selection(ecx); });
    EXPECT_EQ(list(), "2..6r ");
    EXPECT_EQ(pending(), "none");

    // Adding: the others stay as they are while the caret is pending, and it shows last.
    three();
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.begin_selection({0, 6}, true, true, ecx); });
    // With the last flag set, the pressed caret stays out of the list until the gesture ends.
    EXPECT_EQ(list(), "0..1 3..4 8..9 ");
    EXPECT_EQ(pending(), "6..6 6..6 adds");
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.update_pending_selection({0, 7}, ecx); });
    EXPECT_EQ(list(), "0..1 3..4 8..9 ");
    // Three listed selections and the pending one make four points, although the list still holds
    // three.
    EXPECT_EQ(cx.read_model(model).selection_display_points(cx).size(), 4u);
    // Dragged over the selection at 8..9, it merges with it when the pointer goes up.
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.update_pending_selection({0, 9}, ecx); });
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.end_pending_selection(ecx); });
    // The pending 6..9 covers 8..9, so the two become one; 0..1 and 3..4 lie apart and stay.
    EXPECT_EQ(list(), "0..1 3..4 6..9 ");
    EXPECT_EQ(pending(), "none");

    // A press below the last row stands for the end of the text; ending twice changes nothing.
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.begin_selection({5, 0}, true, false, ecx); });
    // Replaces the three selections with a caret at 10, the length of the text.
    EXPECT_EQ(list(), "10..10 ");
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.end_pending_selection(ecx); });
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.end_pending_selection(ecx); });
    EXPECT_EQ(list(), "10..10 ");

    // Any plain list ends the gesture; a double click starts one by words; undo keeps none.
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.begin_selection({0, 4}, true, false, ecx); });
    // Extending sets a plain list of selections, which is what drops the pending one.
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.extend_selection_to({0, 5}, ecx); });
    EXPECT_EQ(pending(), "none");
  });
}

TEST(PointerSelection, ADoubleClickStartsAGestureByWords) {
  kivoui::testing::TestApp t;
  MemoryPreferences preferences;
  SemanticSelection semantic(preferences);
  kivoui::core::ModelHandle<EditorModel> model;
  t.update([&](kivoui::core::AppContext& cx) {
    model = cx.add_model<EditorModel>(
        [](EditorContext& ecx) { return EditorModel::create("foo bar", 4, std::nullopt, InputFilter::Any, ecx); });
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
      // Two carets are set first, to show that the double click replaces both.
      m.select_ranges({{0, 0}, {2, 2}}, ecx);
      m.select_word_at({0, 5}, semantic, ecx);
    });
    const buffer::Buffer& b = cx.read_model(model).active_buffer(cx);
    // The size and the pending selection are asserted first, as the checks below read through
    // them.
    ASSERT_EQ(b.selections().size(), 1u);
    ASSERT_TRUE(b.pending_selection());
    EXPECT_EQ(b.pending_selection()->mode, buffer::SelectionMode::Words);
    EXPECT_TRUE(b.pending_selection()->replaces);
    EXPECT_EQ(b.pending_selection()->selection, b.selections().front());
    // bar covers offsets 4 to 7, with the end not included.
    EXPECT_EQ(*b.offset_for_anchor(b.selections().front().start), 4u);
    EXPECT_EQ(*b.offset_for_anchor(b.selections().front().end), 7u);
    // Undo entries keep the selections, never the gesture.
    cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
      // A gesture is open when x is typed, and another is begun before the first undo. Going back,
      // forward and back again must bring back neither.
      m.type_text("x", false, ecx);
      m.select_word_at({0, 1}, semantic, ecx);
      m.undo(ecx);
      m.redo(ecx);
      m.undo(ecx);
    });
    EXPECT_FALSE(cx.read_model(model).active_buffer(cx).pending_selection());
  });
}

}  // namespace
}  // namespace kivo::editor
