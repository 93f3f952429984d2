// The prompt editor: its lists and drags over painted rectangles laid out by hand, and the
// modal over real settings in a real preference file: what "Save changes" stores, what
// "Cancel" throws away and what a second opening shows.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "../../../ui/tests/test_app.h"
#include "context_chips/prompt.h"
#include "prompt_editor/prompt_editor_modal.h"
#include "settings/session_settings.h"
#include "settings/store.h"
#include "support/settings_store.h"
#include "support/real_shell.h"
#include "user_preferences/json_file.h"
#include "user_preferences/registration.h"

namespace kivo::prompt_editor {
namespace {

using context_chips::chip;
using context_chips::ChipKind;
using kivoui::Rect;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using List = ChipLocation::List;

// Chips 40 wide and 20 high with 10 between them: the used row at y 0, the unused row at y 100.
struct Layout {
  // The transparent comparator lets positions() look up a string_view without first making a
  // string.
  std::map<std::string, Rect, std::less<>> rects;
  // A snapshot of the state at this moment. A drag moves chips between places but not these
  // rectangles, so a test that starts a second drag lays the state out again.
  Layout(const PromptEditorState& s) {
    for (std::size_t i = 0; i < s.used.size(); ++i) rects[chip_position_id({List::Used, i})] = chip_rect(i, 0);
    for (std::size_t i = 0; i < s.unused.size(); ++i) rects[chip_position_id({List::Unused, i})] = chip_rect(i, 100);
    // The row rectangles reach 10 beyond the chips: the used row covers y -10 to 30 and the unused
    // row 90 to 130. The band from 30 to 90 and all below 130 belong to neither.
    rects[std::string(used_chips_position_id)] = Rect{{-10, -10}, {600, 30}};
    rects[std::string(unused_chips_position_id)] = Rect{{-10, 90}, {600, 130}};
  }
  // For example, the third chip of the unused row, i = 2 and y = 100, covers x 100 to 140 and y
  // 100 to 120.
  static Rect chip_rect(std::size_t i, float y) {
    const float x = static_cast<float>(i) * 50;
    return Rect{{x, y}, {x + 40, y + 20}};
  }
  // The returned function points back to this Layout, which must outlive it. An id that was not
  // laid out gives nullopt, the same answer as for something not painted.
  PromptEditorState::Positions positions() const {
    return [this](std::string_view id) -> std::optional<Rect> {
      auto it = rects.find(id);
      return it == rects.end() ? std::nullopt : std::optional(it->second);
    };
  }
};

// Shifts a rectangle and keeps its size, to say where a dragged chip is now compared with where it
// was painted.
Rect moved(Rect r, float dx, float dy) { return Rect{{r.min.x + dx, r.min.y + dy}, {r.max.x + dx, r.max.y + dy}}; }

// Leaves the sample texts out, so that tests compare just which chips a row holds and in what
// order.
std::vector<ContextChipKind> kinds(const std::vector<EditorChip>& chips) {
  std::vector<ContextChipKind> out;
  for (const auto& c : chips) out.push_back(c.kind);
  return out;
}

const ContextChipKind pwd = chip(ChipKind::WorkingDirectory);
const ContextChipKind branch = chip(ChipKind::ShellGitBranch);
const ContextChipKind time24 = chip(ChipKind::Time24);

TEST(PromptEditorState, TheUnusedListOffersWhatTheUsedListLacks) {
  PromptEditorState s;
  s.build_lists({branch, ContextChipKind{ChipKind::Custom, "mine"}, pwd});
  EXPECT_EQ(kinds(s.used), (std::vector<ContextChipKind>{branch, pwd})) << "a custom chip has no definition";
  // Two and not three are taken off, because the custom chip was dropped from the used list and
  // isn't among the offered kinds either.
  ASSERT_EQ(s.unused.size(), offered_kinds().size() - 2);
  EXPECT_EQ(s.unused.front().kind, chip(ChipKind::Username));
  EXPECT_EQ(s.unused.back().kind, chip(ChipKind::AgentModeHint));
  EXPECT_EQ(s.used.front().sample, "my-feature-branch");
  // The first number tells the list, 1 for used and 0 for unused, and the second is the index in
  // it. Layout builds its keys with the same function, so lookups during a drag match.
  EXPECT_EQ(chip_position_id({List::Used, 0}), "chip_1_0");
  EXPECT_EQ(chip_position_id({List::Unused, 12}), "chip_0_12");
  EXPECT_EQ((ChipLocation{List::Unused, 3}).debug_text(), "Unused { index: 3 }");
}

TEST(PromptEditorState, DraggingWithinARowMovesTheChipAsItPassesItsNeighbours) {
  struct Case {
    const char* what;
    std::size_t from;
    float dx;
    std::vector<ContextChipKind> after;
  };
  const auto date = chip(ChipKind::Date);
  // Chips start at x 0, 50, 100 and 150. Moved by 45, the first covers 45 to 85 and its right edge
  // is short of the next one's 90, so it stays; by 55 it reaches 95 and passes. The third moved by
  // -55 starts at 45, left of its neighbour's 50, and goes before it. The second moved by 160
  // starts at 210, beyond the last chip's end at 190, and goes to the end.
  const std::vector<Case> cases{
      {"rightwards, its right edge not yet past the next chip's", 0, 45, {pwd, branch, time24, date}},
      {"rightwards, past the next chip's right edge", 0, 55, {branch, pwd, time24, date}},
      {"leftwards, overlapping the chip before it from its left", 2, -55, {pwd, time24, branch, date}},
      {"past the end of the last chip", 1, 160, {pwd, time24, date, branch}},
      {"not over any chip of its row", 1, 0, {pwd, branch, time24, date}},
  };
  for (const auto& c : cases) {
    // A drag reorders the list at once, before any drop, so each case needs its own state and
    // layout.
    PromptEditorState s;
    s.build_lists({pwd, branch, time24, date});
    const Layout layout(s);
    s.start_drag({List::Used, c.from});
    s.drag({List::Used, c.from}, moved(Layout::chip_rect(c.from, 0), c.dx, 0), layout.positions());
    EXPECT_EQ(kinds(s.used), c.after) << c.what;
  }
}

TEST(PromptEditorState, AChipDraggedIntoTheOtherRowJoinsItAndADropOutsideSendsItBack) {
  PromptEditorState s;
  s.build_lists({pwd, branch});
  const Layout layout(s);
  const Rect first_unused = Layout::chip_rect(0, 100);
  s.start_drag({List::Unused, 0});
  // Over the used row, starting left of its first chip.
  const Rect over_used = moved(first_unused, -5, -100);
  s.drag({List::Unused, 0}, over_used, layout.positions());
  EXPECT_EQ(s.used.front().kind, chip(ChipKind::Username));
  // The drag position follows the chip into the other list. A further drag step has to name this
  // place, not the one where the drag began.
  EXPECT_EQ(s.drag_position, (ChipLocation{List::Used, 0}));
  // The rectangle covers x -5 to 35 and y 0 to 20, which lies within the used row's -10 to 600 and
  // -10 to 30.
  s.drop(over_used, layout.positions());
  EXPECT_EQ(s.used.size(), 3u) << "dropped inside the used row: it stays";
  EXPECT_TRUE(s.dirty);
  EXPECT_EQ(s.choice, PromptChoice::CustomChips);

  // Let go far below both rows: back where the drag began.
  const Layout now(s);
  s.start_drag({List::Used, 1});
  // Username now stands first, so index 1 is the working directory chip. Moved down by 100 it lies
  // over the unused row and leaves the used list before it is let go.
  s.drag({List::Used, 1}, moved(Layout::chip_rect(1, 0), -5, 100), now.positions());
  ASSERT_EQ(s.used.size(), 2u);
  // At y 400 to 420 it is outside both rows, so the chip goes back to index 1 of the used list,
  // between Username and the branch.
  s.drop(Rect{{0, 400}, {40, 420}}, now.positions());
  EXPECT_EQ(kinds(s.used), (std::vector<ContextChipKind>{chip(ChipKind::Username), pwd, branch}));
}

TEST(PromptEditorState, AnEmptiedUsedRowIsFilledAgainByDragging) {
  PromptEditorState s;
  s.build_lists({pwd});
  s.remove_from_used(5);  // clamped to the last chip
  ASSERT_TRUE(s.used.empty());
  // A removed chip goes to the end of the unused list, so index 0 there is still Username, the
  // chip dragged below.
  EXPECT_EQ(s.unused.back().kind, pwd);
  EXPECT_FALSE(s.can_save()) << "a chip prompt without chips cannot be saved";
  const Layout layout(s);
  s.start_drag({List::Unused, 0});
  // Covers x 20 to 60 and y 0 to 20. With no chip left in the used row, the rectangle of the row
  // itself is the one target there to be hit.
  const Rect into_used = moved(Layout::chip_rect(0, 100), 20, -100);
  s.drag({List::Unused, 0}, into_used, layout.positions());
  s.drop(into_used, layout.positions());
  EXPECT_EQ(kinds(s.used), (std::vector<ContextChipKind>{chip(ChipKind::Username)}));
  EXPECT_TRUE(s.can_save());
  // Nothing painted yet: no target, nothing moves.
  PromptEditorState fresh;
  fresh.build_lists({pwd});
  // Answers nullopt for chips and rows alike, and the drag must leave the lists as they were.
  fresh.drag({List::Used, 0}, Rect{{0, 0}, {40, 20}}, [](std::string_view) { return std::nullopt; });
  EXPECT_EQ(kinds(fresh.used), (std::vector<ContextChipKind>{pwd}));
}

TEST(PromptEditorState, EditingActionsSetTheChoiceAndTheSeparatorSwitch) {
  PromptEditorState s;
  s.use_shell_prompt();
  EXPECT_EQ(s.choice, PromptChoice::ShellPrompt);
  EXPECT_FALSE(s.separator_enabled());
  s.use_chip_prompt(true);
  EXPECT_EQ(s.choice, PromptChoice::DefaultChips);
  // Changing one setting of the default prompt makes it a custom one. It also turns same-line on,
  // which is when the separator can be chosen.
  s.toggle_same_line();
  EXPECT_EQ(s.choice, PromptChoice::CustomChips);
  EXPECT_TRUE(s.separator_enabled());
  s.set_separator(PromptSeparator::DollarSign);
  EXPECT_EQ(s.choice, PromptChoice::CustomChips);
  // Puts back the choice, the chips, same-line and the separator together, undoing the two edits
  // above.
  s.restore_default({pwd}, false, PromptSeparator::None);
  EXPECT_EQ(s.choice, PromptChoice::DefaultChips);
  EXPECT_FALSE(s.same_line);
  EXPECT_EQ(s.separator, PromptSeparator::None);
  EXPECT_EQ(kinds(s.used), (std::vector<ContextChipKind>{pwd}));
}

struct ModalFixture {
  test::TempHome home;
  std::filesystem::path file = home.path() / "prefs.json";
  kivoui::testing::TestApp t;
  std::optional<kivoui::core::ViewHandle<PromptEditorModal>> modal;
  kivoui::WindowId window{};
  int closed = 0;
  std::optional<kivoui::core::ModelHandle<int>> listener;

  // The temporary stream is closed at the end of its statement, so the contents are on disk before
  // the preferences object is made. The settings store is installed before the session settings
  // and the prompt, and the modal comes last. The listener captures this, so the fixture must stay
  // at one address.
  explicit ModalFixture(std::string contents) {
    std::ofstream(file) << contents;
    auto preferences = std::make_shared<kivoui_extras::user_preferences::JsonFileUserPreferences>(file);
    t.update([&](AppContext& cx) {
      test_support::install_settings_store(cx, preferences);
      cx.add_singleton_model<settings::SessionSettings>([&](auto&) { return settings::SessionSettings(cx); });
      context_chips::prompt_model(cx);
      PromptEditorModal::register_actions(cx);
      auto [w, view] = cx.add_window<PromptEditorModal>({}, [](ViewContext& vcx) { return PromptEditorModal(vcx); });
      window = w;
      modal = view;
      listener = cx.add_model<int>([&](kivoui::core::ModelContext<int>& mc) {
        // Counts the modal's events without looking at their kind, so Save and Cancel both add
        // one.
        mc.subscribe<PromptEditorModalEvent>(kivoui::core::ModelHandle<PromptEditorModal>::create(cx.ref_counts(), view.id()),
                                             [this](int&, const PromptEditorModalEvent&, auto&) { ++closed; });
        return 0;
      });
    });
  }
  void open() {
    t.update([&](AppContext& cx) {
      cx.update_view(*modal, [](PromptEditorModal& m, ViewContext& mcx) {
        m.open(std::nullopt, PromptEditorOpenSource::InputContextMenu, mcx);
      });
    });
  }
  void act(PromptEditorAction action) {
    t.update([&](AppContext& cx) { cx.dispatch_action(window, modal->id(), action); });
    t.app->run_until_idle();
  }
  const PromptEditorState& state() {
    return t.app->read([&](const AppContext& cx) -> const PromptEditorState& { return cx.read_view(*modal).state(); });
  }
  // Reads the file afresh at each call, which is what lets run_until wait for a write to arrive.
  std::string file_text() const {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST(PromptEditorModal, SaveStoresTheArrangementAndCancelThrowsEditsAway) {
  // The stored value is a string that itself holds JSON, hence the escaped quotes. The two raw
  // literals are joined into one text.
  ModalFixture f(R"({"SavedPrompt": "{\"CustomChipSelection\":{\"chips\":[{\"chip\":\"WorkingDirectory\",\"config\":{}},)"
                 R"({\"chip\":\"ShellGitBranch\",\"config\":{}}],\"same_line_prompt_enabled\":false,\"separator\":\"None\"}}"})");
  f.open();
  EXPECT_EQ(kinds(f.state().used), (std::vector<ContextChipKind>{pwd, branch}));
  EXPECT_EQ(f.state().choice, PromptChoice::CustomChips);
  // There are chips to save, but nothing has been edited since the opening.
  EXPECT_FALSE(f.state().can_save());

  // A cancelled separator change is gone at the next opening.
  f.act(editor_action::ToggleSameLinePrompt{});
  f.act(editor_action::SetKivoPromptSeparator{PromptSeparator::PercentSign});
  f.act(editor_action::Cancel{});
  EXPECT_EQ(f.closed, 1);
  f.open();
  EXPECT_EQ(f.state().separator, PromptSeparator::None);
  EXPECT_FALSE(f.state().same_line);

  // Takes out the working directory, so the saved text must list the branch chip alone.
  f.act(editor_action::RemoveFromUsed{0});
  f.act(editor_action::ToggleSameLinePrompt{});
  f.act(editor_action::SetKivoPromptSeparator{PromptSeparator::DollarSign});
  f.act(editor_action::Save{});
  EXPECT_EQ(f.closed, 2);
  // The file may be written after the action has returned, so the test waits for the new separator
  // before it compares the whole entry.
  f.t.run_until([&] { return f.file_text().find("DollarSign") != std::string::npos; });
  EXPECT_NE(f.file_text().find(R"("SavedPrompt": "{\"CustomChipSelection\":{\"chips\":[{\"chip\":\"ShellGitBranch\",)"
                               R"(\"config\":{}}],\"same_line_prompt_enabled\":true,\"separator\":\"DollarSign\"}}")"),
            std::string::npos)
      << f.file_text();

  // The shell's prompt: PS1 honoured, the chips left as they are.
  f.open();
  f.act(editor_action::UsePS1{});
  f.act(editor_action::Save{});
  f.t.run_until([&] { return f.file_text().find(R"("HonorPS1": "true")") != std::string::npos; });
  EXPECT_NE(f.file_text().find(R"("HonorPS1": "true")"), std::string::npos) << f.file_text();
  // Choosing the shell's prompt keeps the saved arrangement, so the chips are still there for a
  // later return to them.
  EXPECT_NE(f.file_text().find("DollarSign"), std::string::npos);
}

}  // namespace
}  // namespace kivo::prompt_editor
