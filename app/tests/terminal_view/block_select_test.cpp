// Picking whole blocks with the mouse: a click, a Ctrl-click that toggles one block, a
// Shift-click that extends the last range, and the clicks that must leave the selection alone.
#include "view_session.h"

namespace kivo::terminal::view::testing {
namespace {

namespace bs = action::block_select;
using Ranges = std::vector<model::BlockRange>;

struct Blocks : ViewSession {
  std::vector<std::size_t> blocks;
  explicit Blocks(int count) {
    at_prompt();
    for (int i = 0; i < count; ++i) {
      std::lock_guard guard(model->lock());
      list->cache_prompt_and_start_active_block();
      processor.advance(*model, "echo " + std::to_string(i) + "\r\n", replies);
      list->preexec({"echo " + std::to_string(i)});
      processor.advance(*model, std::to_string(i) + "\r\n", replies);
      list->command_finished({0, "next"});
      list->precmd({.pwd = "/home/me"});
      processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
      blocks.push_back(list->blocks().size() - 2);
    }
  }
  void click(std::size_t block, bool ctrl = false, bool shift = false) {
    dispatch(TerminalAction(action::BlockSelect{bs::MouseDown{BlockIndex{block}}}));
    dispatch(TerminalAction(action::BlockSelect{bs::MouseUp{BlockIndex{block}, ctrl, false, shift}}));
  }
  Ranges selected() {
    return read_view([](const TerminalView& v, const AppContext&) { return v.selected_blocks(); });
  }
  static model::BlockRange r(std::size_t a, std::size_t b) { return {BlockIndex{a}, BlockIndex{b}}; }
};

TEST(TerminalViewBlockSelect, ClicksPickReplaceAndExtend) {
  Blocks s(4);
  const auto& b = s.blocks;
  s.click(b[1]);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[1], b[1])}));
  s.click(b[2]);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[2], b[2])}));
  // Shift runs from the start of the last range to the clicked block, either way.
  s.click(b[0], false, true);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[2], b[0])}));
  s.click(b[3], false, true);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[2], b[3])}));
  // Shift with nothing selected picks the one block.
  s.dispatch(TerminalAction(action::BlockSelect{bs::ClearAllBlocks{}}));
  EXPECT_TRUE(s.selected().empty());
  s.click(b[1], false, true);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[1], b[1])}));
}

TEST(TerminalViewBlockSelect, CtrlClicksToggleOneBlock) {
  Blocks s(5);
  const auto& b = s.blocks;
  // The middle of three splits the range in two.
  s.click(b[0]);
  s.click(b[2], false, true);
  s.click(b[1], true);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[2], b[2]), Blocks::r(b[0], b[0])}));
  // Beside a selected block it joins it; the joined range is the last one.
  s.click(b[3], true);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[0], b[0]), Blocks::r(b[2], b[3])}));
  // With no selected neighbour it stands alone.
  s.dispatch(TerminalAction(action::BlockSelect{bs::ClearAllBlocks{}}));
  s.click(b[0], true);
  s.click(b[4], true);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[0], b[0]), Blocks::r(b[4], b[4])}));
  // Toggled again, it goes.
  s.click(b[4], true);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[0], b[0])}));
}

TEST(TerminalViewBlockSelect, ClicksThatAreNotAboutOneBlockChangeNothing) {
  Blocks s(3);
  const auto& b = s.blocks;
  s.click(b[0]);
  // Pressed on one block, released on another.
  s.dispatch(TerminalAction(action::BlockSelect{bs::MouseDown{BlockIndex{b[1]}}}));
  s.dispatch(TerminalAction(action::BlockSelect{bs::MouseUp{BlockIndex{b[2]}}}));
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[0], b[0])}));
  // A drag over text lets go of the blocks, and its release picks none.
  s.dispatch(TerminalAction(action::BlockSelect{bs::MouseDown{BlockIndex{b[1]}}}));
  double row = 0;
  {
    std::lock_guard guard(s.model->lock());
    row = s.list->heights().block_top(b[1]);
  }
  s.dispatch(TerminalAction(action::BlockTextSelect{SelectText(SelectText::Phase::Begin, row, 0, Side::Left)}));
  s.dispatch(TerminalAction(action::BlockTextSelect{SelectText(SelectText::Phase::Update, row, 3, Side::Right)}));
  EXPECT_TRUE(s.selected().empty());
  s.dispatch(TerminalAction(action::BlockSelect{bs::MouseUp{BlockIndex{b[1]}}}));
  EXPECT_TRUE(s.selected().empty());
  // The next click's press starts an empty selection; its release picks the block again.
  s.dispatch(TerminalAction(action::BlockTextSelect{SelectText(SelectText::Phase::Begin, row, 0, Side::Left)}));
  s.click(b[0]);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[0], b[0])}));
  // A click while a menu is open only closes the menu.
  s.dispatch(TerminalAction(action::AltScreenContextMenu{{5, 5}}));
  s.click(b[2]);
  EXPECT_EQ(s.selected(), (Ranges{Blocks::r(b[0], b[0])}));
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
  // A press beside every block clears the selection.
  s.dispatch(TerminalAction(action::BlockSelect{bs::MouseDown{}}));
  EXPECT_TRUE(s.selected().empty());
}

// Bytes the user sends the running program, and Escape, let go of the picked blocks; the arrow
// keys move them instead.
TEST(TerminalViewBlockSelect, KeysForTheProgramLetGoOfPickedBlocks) {
  const std::vector<std::pair<const char*, TerminalAction>> cases = {
      {"escape", TerminalAction(action::MaybeDismissToolTip{true})},
      {"a control sequence", TerminalAction(action::ControlSequence{"\x1b[3~"})},
      {"a wheel step on a full screen", TerminalAction(action::AltScroll{1})},
  };
  for (const auto& [name, key] : cases) {
    Blocks s(2);
    s.running("python3");
    s.click(s.blocks[0]);
    s.dispatch(TerminalAction(action::Up{}));
    EXPECT_FALSE(s.selected().empty()) << name;
    s.dispatch(key);
    EXPECT_TRUE(s.selected().empty()) << name;
  }
}

// The selected commands come back into the input, top to bottom, blank ones skipped; none runs.
TEST(TerminalViewBlockSelect, ReinputPutsTheSelectedCommandsInTheInput) {
  Blocks s(3);
  const auto& b = s.blocks;
  {
    std::lock_guard guard(s.model->lock());
    s.list->cache_prompt_and_start_active_block();
    s.processor.advance(*s.model, "  \r\n", s.replies);
    s.list->preexec({"  "});
    s.list->command_finished({0, "next"});
    s.list->precmd({.pwd = "/home/me"});
    s.processor.advance(*s.model, "\x1b]133;A\x07$ \x1b]133;B\x07", s.replies);
  }
  const std::size_t blank = b[2] + 1;
  s.type("typed before");
  s.click(b[2]);
  s.click(b[0], false, true);
  s.written();
  s.dispatch(TerminalAction(action::ReinputCommands{}));
  EXPECT_EQ(s.input_buffer(), "echo 0\necho 1\necho 2");
  EXPECT_TRUE(s.selected().empty());
  s.click(b[1]);
  s.click(blank, true);
  s.dispatch(TerminalAction(action::ReinputCommandsWithSudo{}));
  EXPECT_EQ(s.input_buffer(), "sudo echo 1");
  EXPECT_EQ(s.written(), "");
  // Nothing selected: the input keeps its text.
  s.dispatch(TerminalAction(action::ReinputCommands{}));
  EXPECT_EQ(s.input_buffer(), "sudo echo 1");
}

TEST(TerminalViewBlockSelect, TheStickyHeaderTogglesPerPane) {
  Blocks s(1);
  EXPECT_TRUE(s.read_view([](const TerminalView& v, const AppContext&) { return v.show_snackbar(); }));
  s.dispatch(TerminalAction(action::ToggleSnackbarInActivePane{}));
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.show_snackbar(); }));
  s.dispatch(TerminalAction(action::ToggleSnackbarInActivePane{}));
  EXPECT_TRUE(s.read_view([](const TerminalView& v, const AppContext&) { return v.show_snackbar(); }));
}

}  // namespace
}  // namespace kivo::terminal::view::testing
