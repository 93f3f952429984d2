// Split panes over real bash sessions in real PTYs: sizes, focus moves and closing, read back
// from the shells themselves.
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "app_services/uri/uri.h"
#include "lib/lifecycle.h"
#include "appearance/terminal_font.h"
#include "settings/font.h"
#include "settings/general_settings.h"
#include "settings/declare.h"
#include "settings/session_settings.h"
#include "undo_close/settings.h"
#include "support/real_shell.h"
#include "terminal/grid_renderer/cell_metrics.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"
#include "terminal/input/input.h"
#include "terminal/shell/quote.h"
#include "terminal/view/terminal_action.h"
#include "terminal/view/viewport.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using pane_group::TerminalPane;
using terminal::model::BootstrapStage;
using terminal::model::block::BlockState;

// A fresh HOME and the given shell as the user's shell for the test's lifetime. The login shell
// of the account comes before $SHELL, so the shell is named to the terminal outright.
class ShellHome {
 public:
  explicit ShellHome(terminal::ShellType shell) {
    for (const char* name : {"HOME", "SHELL", "KIVO_SHELL_PATH"}) {
      if (const char* old = std::getenv(name)) {
        saved_.emplace_back(name, old);
      } else {
        unset_.emplace_back(name);
      }
    }
    ::setenv("HOME", home_.path().c_str(), 1);
    if (auto program = test::installed_shell(shell)) {
      ::setenv("SHELL", program->c_str(), 1);
      ::setenv("KIVO_SHELL_PATH", program->c_str(), 1);
    }
  }
  ~ShellHome() {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    for (const auto& name : unset_) ::unsetenv(name.c_str());
  }
  const std::filesystem::path& path() const { return home_.path(); }

 private:
  test::TempHome home_;
  std::vector<std::pair<std::string, std::string>> saved_;
  std::vector<std::string> unset_;
};

struct Shells {
  explicit Shells(terminal::ShellType shell = terminal::ShellType::Bash) : home(shell) {}
  ShellHome home;
  Harness h{true};

  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      if (h.app->run_until_idle() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      h.frame();
    }
    return true;
  }
  const TerminalPane& terminal(const PaneId& id) {
    const auto* p = dynamic_cast<const TerminalPane*>(h.active_group().pane(id)->content.get());
    EXPECT_NE(p, nullptr);
    return *p;
  }
  template <class F>
  auto locked(const PaneId& id, F&& f) {
    return h.app->read([&](const AppContext& cx) {
      const auto& manager = cx.read_model(terminal(id).manager());
      std::lock_guard guard(manager.model().lock());
      return f(manager.block_list());
    });
  }
  bool at_prompt(const PaneId& id) {
    return locked(id, [](const terminal::model::blocks::BlockList& list) {
      return list.bootstrap_stage() == BootstrapStage::PostBootstrapPrecmd &&
             list.blocks().back().state() != BlockState::Executing;
    });
  }
  // What the pane's command input holds.
  std::string input_text(const PaneId& id) {
    return h.app->read([&](const AppContext& cx) { return cx.read_view(cx.read_view(terminal(id).view()).input()).buffer_text(); });
  }
  std::size_t block_count(const PaneId& id) {
    return locked(id, [](const terminal::model::blocks::BlockList& list) { return list.blocks().size(); });
  }
  // The output of the last finished block from index `from` on that ran `command` in that pane.
  std::optional<std::string> output(const PaneId& id, std::string_view command, std::size_t from = 0) {
    return locked(id, [&](const terminal::model::blocks::BlockList& list) -> std::optional<std::string> {
      const auto& blocks = list.blocks();
      for (std::size_t i = blocks.size(); i-- > from;)
        if (blocks[i].command_text() == command && blocks[i].state() == BlockState::DoneWithExecution)
          return blocks[i].full_text(100);
      return std::nullopt;
    });
  }
  // Types the command into the window as a user would, and presses Enter.
  void type(const std::string& command) {
    kivoui::event::TypedCharacters typed{command};
    h.windows->window(h.window)->callbacks.event(typed);
    h.app->run_until_idle();
    h.frame();
    h.key("enter");
  }
  std::optional<std::string> run_in_focused(const std::string& command) {
    PaneId id = h.active_group().focused_pane();
    if (!run_until([&] { return at_prompt(id); })) return std::nullopt;
    // The command runs in the block that is active now, or a later one.
    const std::size_t from = block_count(id) - 1;
    type(command);
    std::optional<std::string> out;
    run_until([&] { return (out = output(id, command, from)).has_value(); });
    return out;
  }
  terminal::local_tty::CellSize cell() {
    return h.app->update([](AppContext& cx) {
      const auto& fonts = cx.read_model(cx.get_singleton_model<settings::font::FontSettings>());
      auto m = terminal::grid_renderer::cell_metrics(cx.font_cache(), appearance::terminal_font_family(cx),
                                                     fonts.get<settings::font::MonospaceFontSize>(),
                                                     fonts.get<settings::font::LineHeightRatio>());
      return terminal::local_tty::CellSize{m.width, m.line_height};
    });
  }
};

bool have_bash() { return test::installed_shell(terminal::ShellType::Bash).has_value(); }

// The same panes over bash and over zsh.
class EachShell : public ::testing::TestWithParam<terminal::ShellType> {
 protected:
  void SetUp() override {
    if (!test::installed_shell(GetParam())) GTEST_SKIP() << terminal::short_name(GetParam()) << " is not installed";
  }
};

TEST_P(EachShell, EachSplitPaneShellSeesItsOwnRectangleAsItsSize) {
  Shells s(GetParam());
  s.h.open();
  ASSERT_TRUE(s.h.key("ctrl-shift-D"));
  ASSERT_TRUE(s.h.key("ctrl-shift-E"));  // the right column splits
  auto leaves = s.h.active_group().tree().leaves();
  ASSERT_EQ(leaves.size(), 3u);
  auto left = *s.h.rect(leaves[0]), upper = *s.h.rect(leaves[1]), lower = *s.h.rect(leaves[2]);
  // The divider stands at half the width; the right column is split at half its height.
  EXPECT_FLOAT_EQ(left.max.x, 399);
  EXPECT_FLOAT_EQ(upper.min.x, 401);
  EXPECT_NEAR(upper.height(), lower.height(), 1.0);
  const auto cell = s.cell();
  for (const PaneId& id : leaves) {
    s.h.dispatch(pane_group::PaneGroupAction(pane_group::PaneGroupAction::Activate{id}));
    ASSERT_EQ(s.h.active_group().focused_pane(), id);
    auto out = s.run_in_focused("stty size");
    ASSERT_TRUE(out) << s.h.pane_name(id);
    auto size = terminal::local_tty::grid_size_for(s.h.rect(id)->size(), cell);
    unsigned rows = 0, cols = 0;
    // The block's text starts with the command line.
    std::string last = out->substr(out->find('\n') + 1);
    ASSERT_EQ(std::sscanf(last.c_str(), "%u %u", &rows, &cols), 2) << *out;
    EXPECT_EQ(cols, size.columns) << *out;
    EXPECT_GT(rows, 0u);
    EXPECT_LE(rows, size.lines) << *out;
  }
}

TEST_P(EachShell, TextTypedAfterNavigatingRightReachesTheLowerRightShell) {
  Shells s(GetParam());
  s.h.open();                 // A
  s.h.key("ctrl-shift-D");    // B right of A
  s.h.key("ctrl-alt-left");
  s.h.key("ctrl-shift-E");    // C under A
  s.h.key("ctrl-alt-right");  // B
  s.h.key("ctrl-shift-E");    // D under B
  s.h.key("ctrl-alt-left");   // C
  auto leaves = s.h.active_group().tree().leaves();  // A, C, B, D
  ASSERT_EQ(leaves.size(), 4u);
  ASSERT_EQ(s.h.active_group().focused_pane(), leaves[1]);
  s.h.key("ctrl-alt-right");
  ASSERT_EQ(s.h.active_group().focused_pane(), leaves[3]);
  auto out = s.run_in_focused("echo IN_D");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("IN_D"), std::string::npos);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FALSE(s.output(leaves[i], "echo IN_D")) << i;
}

// A press on the prompt row of another pane's input, where its editor is not, moves the keys there.
TEST_P(EachShell, APressOnTheInputOfAnotherPaneTakesTheKeysThere) {
  Shells s(GetParam());
  s.h.open();
  ASSERT_TRUE(s.h.key("ctrl-shift-D"));
  const auto leaves = s.h.active_group().tree().leaves();
  ASSERT_EQ(leaves.size(), 2u);
  ASSERT_EQ(s.h.active_group().focused_pane(), leaves[1]);
  for (const PaneId& id : leaves) ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); })) << s.h.pane_name(id);
  const auto left = *s.h.rect(leaves[0]);
  const float input_height = s.h.app->read([&](const AppContext& cx) {
    return cx.read_view(cx.read_view(s.terminal(leaves[0]).view()).input()).height();
  });
  kivoui::event::LeftMouseDown down;
  down.position = {left.min.x + 100, left.max.y - input_height + 3};
  down.click_count = 1;
  s.h.windows->window(s.h.window)->callbacks.event(down);
  s.h.windows->window(s.h.window)->callbacks.event(kivoui::event::LeftMouseUp{down.position, {}});
  s.h.app->run_until_idle();
  EXPECT_EQ(s.h.active_group().focused_pane(), leaves[0]);
  auto out = s.run_in_focused("echo IN_LEFT");
  ASSERT_TRUE(out);
  EXPECT_TRUE(s.output(leaves[0], "echo IN_LEFT"));
  EXPECT_FALSE(s.output(leaves[1], "echo IN_LEFT"));
}

// The shell's own column count, from `stty size` run in that pane.
std::optional<unsigned> columns_of(Shells& s, const PaneId& id) {
  s.h.dispatch(pane_group::PaneGroupAction(pane_group::PaneGroupAction::Activate{id}));
  auto out = s.run_in_focused("stty size");
  if (!out) return std::nullopt;
  unsigned rows = 0, cols = 0;
  std::string last = out->substr(out->find('\n') + 1);
  if (std::sscanf(last.c_str(), "%u %u", &rows, &cols) != 2) return std::nullopt;
  return cols;
}

TEST_P(EachShell, DraggingTheBorderGivesBothShellsTheirNewWidths) {
  Shells s(GetParam());
  s.h.open();
  s.h.key("ctrl-shift-D");
  auto leaves = s.h.active_group().tree().leaves();
  const PaneId left = leaves[0], right = leaves[1];
  auto left_before = columns_of(s, left), right_before = columns_of(s, right);
  ASSERT_TRUE(left_before && right_before);
  const float border = s.h.rect(left)->max.x + 1;
  auto drag = [&](float from, float to) {
    kivoui::event::LeftMouseDown down;
    down.position = {from, 300};
    down.click_count = 1;
    kivoui::event::LeftMouseDragged moved;
    moved.position = {to, 300};
    kivoui::event::LeftMouseUp up;
    up.position = {to, 300};
    for (const kivoui::event::Event& e : std::vector<kivoui::event::Event>{down, moved, up}) {
      s.h.windows->window(s.h.window)->callbacks.event(e);
      s.h.app->run_until_idle();
      s.h.frame();
    }
  };
  drag(border, border + 30);
  const auto& branch = *s.h.active_group().tree().root().branch();
  EXPECT_GT(branch.nodes[0].first, 1.0f);
  EXPECT_NEAR(branch.nodes[0].first + branch.nodes[1].first, 2.0f, 1e-5);
  const auto cell = s.cell();
  auto left_after = columns_of(s, left), right_after = columns_of(s, right);
  ASSERT_TRUE(left_after && right_after);
  // 30 pixels are 30 / cell width columns, give or take the one a cell boundary splits.
  const double moved = 30.0 / cell.width;
  EXPECT_NEAR(static_cast<double>(*left_after) - *left_before, moved, 1.0);
  EXPECT_NEAR(static_cast<double>(*right_before) - *right_after, moved, 1.0);
  EXPECT_EQ(*left_after, terminal::local_tty::grid_size_for(s.h.rect(left)->size(), cell).columns);
  // A drag that would leave the right pane under 50 pixels changes nothing.
  const float flex = branch.nodes[0].first;
  drag(s.h.rect(left)->max.x + 1, 780);
  EXPECT_FLOAT_EQ(s.h.active_group().tree().root().branch()->nodes[0].first, flex);
  EXPECT_EQ(columns_of(s, right), right_after);
}

// Choosing the shell's own prompt while sessions run: the shell of every pane draws it from its
// next prompt on, once, and the built-in prompt chosen again takes it back.
TEST_P(EachShell, ThePromptChoiceReachesTheShellOfEveryRunningPane) {
  Shells s(GetParam());
  {
    const bool bash = GetParam() == terminal::ShellType::Bash;
    std::ofstream rc(s.home.path() / (bash ? ".bashrc" : ".zshrc"));
    rc << (bash ? "PS1='own-ps1-top\\nown-ps1> '\n" : "PROMPT=$'own-ps1-top\\nown-ps1> '\n");
  }
  s.h.open();
  ASSERT_TRUE(s.h.key("ctrl-shift-D"));
  const auto leaves = s.h.active_group().tree().leaves();
  ASSERT_EQ(leaves.size(), 2u);
  // The shell's session known to the pane, as it is long before a user could choose.
  const auto session_known = [&](const PaneId& id) {
    return s.h.app->read([&](const AppContext& cx) {
      const auto& manager = cx.read_model(s.terminal(id).manager());
      return cx.read_model(manager.model_events()).active_session_record(cx.read_model(manager.sessions())) != nullptr;
    });
  };
  for (const PaneId& id : leaves)
    ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id) && session_known(id); })) << s.h.pane_name(id);
  // Whether the pane's newest block takes the shell's prompt, and what the shell drew before the
  // command's place: its own prompt, or nothing for the built-in one.
  const auto prompt = [&](const PaneId& id) {
    return s.locked(id, [](const terminal::model::blocks::BlockList& list) {
      const auto& block = list.blocks().back();
      const auto& grid = block.command_grid().grid();
      std::string text;
      if (grid.total_rows() > 0 && grid.columns() > 0)
        text = grid.text_in_rows({0, 0}, {grid.total_rows() - 1, grid.columns() - 1}, {});
      return std::pair{block.header().honor_ps1(), text};
    });
  };
  const auto choose = [&](bool honor) {
    s.h.app->update([&](AppContext& cx) {
      ASSERT_TRUE((kivo_core::settings::set_setting<settings::SessionSettings, settings::HonorPS1>(cx, honor)));
    });
  };
  const auto settles = [&](bool honor) {
    for (const PaneId& id : leaves) {
      EXPECT_TRUE(s.run_until([&] {
        const auto [honoured, text] = prompt(id);
        return s.at_prompt(id) && honoured == honor && (text.find("own-ps1>") != std::string::npos) == honor;
      })) << s.h.pane_name(id) << " honour " << honor << ": " << prompt(id).second;
    }
    // Once: after the switch the shell does not keep drawing new prompts.
    s.run_until([] { return false; }, std::chrono::milliseconds(1000));
    std::vector<std::size_t> counts;
    for (const PaneId& id : leaves) counts.push_back(s.block_count(id));
    s.run_until([] { return false; }, std::chrono::milliseconds(1500));
    for (std::size_t i = 0; i < leaves.size(); ++i) EXPECT_EQ(s.block_count(leaves[i]), counts[i]) << i;
  };
  // Where the shell's prompt is drawn: in the input, in front of the command, and not in the list.
  const auto input_shows_shell_prompt = [&](const PaneId& id) {
    return s.h.app->read([&](const AppContext& cx) {
      return cx.read_view(cx.read_view(s.terminal(id).view()).input()).shows_shell_prompt();
    });
  };
  const auto active_block_takes_lines = [&](const PaneId& id) {
    return s.locked(id, [](const terminal::model::blocks::BlockList& list) { return list.blocks().back().height_in_lines() > 0; });
  };
  choose(true);
  settles(true);
  for (const PaneId& id : leaves) {
    EXPECT_TRUE(input_shows_shell_prompt(id)) << s.h.pane_name(id);
    EXPECT_FALSE(active_block_takes_lines(id)) << s.h.pane_name(id);
  }
  // The shell drew its own prompt before the command, as the block keeps it.
  auto out = s.run_in_focused("echo with-own-prompt");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("own-ps1> echo with-own-prompt"), std::string::npos) << *out;
  choose(false);
  settles(false);
  for (const PaneId& id : leaves) EXPECT_FALSE(input_shows_shell_prompt(id)) << s.h.pane_name(id);
  out = s.run_in_focused("echo with-built-in-prompt");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("with-built-in-prompt"), std::string::npos);
  EXPECT_EQ(out->find("own-ps1>"), std::string::npos) << *out;
  // The blocks the switch left holding the shell's two-line prompt take no lines, and no block
  // of no lines but the active one is drawn, over the blocks that follow.
  for (const PaneId& id : leaves) {
    const auto size = s.h.rect(id)->size();
    const float line = s.cell().line_height;
    const auto heights = s.locked(id, [&](const terminal::model::blocks::BlockList& list) {
      const terminal::view::ViewportState viewport(list, terminal::view::scroll_position::FollowsBottomOfMostRecentBlock{},
                                                   size, line);
      std::vector<std::pair<std::size_t, double>> drawn;
      for (const auto& item : viewport.visible_items()) {
        const auto* block = std::get_if<terminal::view::visible_item::Block>(&item.kind);
        if (block != nullptr && block->block_index + 1 < list.blocks().size())
          drawn.emplace_back(block->block_index, item.height_lines);
      }
      return drawn;
    });
    for (const auto& [block, height] : heights) EXPECT_GT(height, 0) << s.h.pane_name(id) << " block " << block;
  }
}

INSTANTIATE_TEST_SUITE_P(RealShellPanes, EachShell, ::testing::Values(terminal::ShellType::Bash, terminal::ShellType::Zsh),
                         [](const auto& info) { return std::string(terminal::short_name(info.param)); });

// A session that started with the shell's own prompt: the input's menu leads to the prompt
// editor, and choosing the built-in prompt gives the input its chips.
TEST(RealShellPanes, ASessionStartedWithTheShellsPromptTakesTheChipsWhenTheyAreChosen) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.app->update([](AppContext& cx) {
    ASSERT_TRUE((kivo_core::settings::set_setting<settings::SessionSettings, settings::HonorPS1>(cx, true)));
  });
  s.h.open();
  const PaneId id = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); }));
  const auto chips = [&] {
    return s.h.app->read([&](const AppContext& cx) { return cx.read_view(s.terminal(id).view()).chip_prompt().has_value(); });
  };
  const auto offers_editor = [&] {
    return s.h.app->read([&](const AppContext& cx) {
      for (const auto& entry : cx.read_view(s.terminal(id).view()).input_context_menu_items(cx))
        if (entry.label == "Edit Prompt") return !entry.disabled;
      return false;
    });
  };
  EXPECT_FALSE(chips());
  EXPECT_TRUE(offers_editor());
  s.h.app->update([](AppContext& cx) {
    ASSERT_TRUE((kivo_core::settings::set_setting<settings::SessionSettings, settings::HonorPS1>(cx, false)));
  });
  EXPECT_TRUE(s.run_until([&] { return chips(); }));
  EXPECT_TRUE(offers_editor());
}

// Ctrl-D on an empty input ends that pane's shell, as at a shell's own prompt; with text typed it
// deletes or does nothing, and the shell goes on.
TEST(RealShellPanes, CtrlDOnAnEmptyInputEndsThatPanesShellOnly) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  ASSERT_TRUE(s.h.key("ctrl-shift-D"));
  const auto leaves = s.h.active_group().tree().leaves();
  ASSERT_EQ(leaves.size(), 2u);
  const PaneId right = s.h.active_group().focused_pane();
  for (const PaneId& id : leaves) ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); }));
  kivoui::event::TypedCharacters typed{"echo kept"};
  s.h.windows->window(s.h.window)->callbacks.event(typed);
  s.h.app->run_until_idle();
  s.h.key("ctrl-d");
  s.run_until([] { return false; }, std::chrono::milliseconds(500));
  ASSERT_EQ(s.h.active_group().pane_count(), 2u);
  EXPECT_EQ(s.input_text(right), "echo kept");
  s.h.key("ctrl-a");
  s.h.key("backspace");
  ASSERT_EQ(s.input_text(right), "");
  s.h.key("ctrl-d");
  EXPECT_TRUE(s.run_until([&] { return s.h.active_group().pane_count() == 1; }));
  EXPECT_TRUE(s.h.window_open());
}

TEST(RealShellPanes, AfterClosingANavigatedToPaneTypedCommandsReachALiveShell) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  s.h.key("ctrl-shift-D");
  s.h.key("ctrl-shift-D");  // A | B | C, focused A, B, C
  auto leaves = s.h.active_group().tree().leaves();
  s.h.key("ctrl-shift-{");  // back to B without the history
  ASSERT_EQ(s.h.active_group().focused_pane(), leaves[1]);
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(leaves[1]); }));
  s.h.key("ctrl-shift-W");  // an idle shell closes without asking
  ASSERT_EQ(s.h.active_group().pane_count(), 2u);
  const PaneId focused = s.h.active_group().focused_pane();
  ASSERT_NE(s.h.active_group().pane(focused), nullptr);
  auto out = s.run_in_focused("echo ALIVE");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find("ALIVE"), std::string::npos);
}

// How paths are written for the focused terminal: the Windows way until a session exists, then
// bash's; a window whose focused pane is no terminal has no answer.
TEST(RealShellPanes, ThePathStyleFollowsTheFocusedTerminalsShell) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const auto style = [&] {
    return s.h.app->read([&](const AppContext& cx) { return s.h.workspace().focused_terminal_uses_windows_paths(cx); });
  };
  ASSERT_TRUE(style().has_value());
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(s.h.active_group().focused_pane()); }));
  // The session is recorded from the shell's report, which may come a turn after the prompt.
  EXPECT_TRUE(s.run_until([&] { return style() == std::optional<bool>(false); }));

  Harness fake;
  fake.open();
  EXPECT_EQ(fake.app->read([&](const AppContext& cx) { return fake.workspace().focused_terminal_uses_windows_paths(cx); }),
            std::nullopt);
}

// A new font size reaches a pane that is already open: its grid and its shell get the columns
// of the new cell.
TEST(RealShellPanes, CtrlWithTheWheelGrowsTheFontOfAnOpenPaneAndItsShellGetsFewerColumns) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const PaneId id = s.h.active_group().focused_pane();
  // The focused terminal's input is the one commands are typed into.
  auto input = s.h.app->read([&](const AppContext& cx) { return s.h.workspace().active_input(cx); });
  ASSERT_TRUE(input);
  EXPECT_EQ(input->id(), s.h.app->read([&](const AppContext& cx) { return cx.read_view(s.terminal(id).view()).input().id(); }));
  auto before = columns_of(s, id);
  ASSERT_TRUE(before);
  for (int i = 0; i < 4; ++i) {
    kivoui::event::ScrollWheel wheel;
    wheel.position = {400, 300};
    wheel.delta = {0, 1};
    wheel.modifiers.ctrl = true;
    s.h.windows->window(s.h.window)->callbacks.event(wheel);
    s.h.app->run_until_idle();
    s.h.frame();
  }
  const auto cell = s.cell();
  const float shown = s.h.app->read([&](const AppContext& cx) {
    return cx.read_view(s.terminal(id).view()).render_params(cx).cell.width;
  });
  EXPECT_FLOAT_EQ(shown, cell.width);
  auto after = columns_of(s, id);
  ASSERT_TRUE(after);
  EXPECT_LT(*after, *before);
  EXPECT_EQ(*after, terminal::local_tty::grid_size_for(s.h.rect(id)->size(), cell).columns);
  // The input's prompt (its directory chip) is drawn in the new size too.
  const float size = s.h.app->read([](const AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<settings::font::FontSettings>()).get<settings::font::MonospaceFontSize>();
  });
  const auto scene = s.h.app->update([&](AppContext& cx) { return cx.build_window_frame(s.h.window); });
  std::size_t in_input = 0;
  for (const auto& layer : scene->layers()) {
    for (const auto& glyph : layer.glyphs) {
      if (glyph.position.y < s.h.rect(id)->max.y - 3 * cell.line_height) continue;
      ++in_input;
      EXPECT_FLOAT_EQ(glyph.glyph_key.font_size, size);
    }
  }
  EXPECT_GT(in_input, 0u);
}

// Ctrl+- is a program's ^_ (undo in emacs and readline) while it has the keys; at the prompt it
// makes the font smaller.
TEST(RealShellPanes, CtrlMinusReachesARunningProgramAndShrinksTheFontOnlyAtThePrompt) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  // The terminal's own keys, as the launch registers them.
  s.h.app->update([](AppContext& cx) { terminal::view::register_key_bindings(cx); });
  s.h.open();
  const PaneId id = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); }));
  const auto font_size = [&] {
    return s.h.app->read([](const AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<settings::font::FontSettings>()).get<settings::font::MonospaceFontSize>();
    });
  };
  const float before = font_size();
  const std::string command = "stty raw -echo; head -c1 | od -An -tx1; stty sane";
  const std::size_t from = s.block_count(id) - 1;
  s.type(command);
  const auto program_has_keys = [&] {
    return s.h.app->read([&](const AppContext& cx) {
      return cx.read_view(s.terminal(id).view()).keymap_context(cx).identifiers.contains("LongRunningCommand");
    });
  };
  ASSERT_TRUE(s.run_until(program_has_keys));
  s.h.key("ctrl--");
  std::optional<std::string> out;
  ASSERT_TRUE(s.run_until([&] { return (out = s.output(id, command, from)).has_value(); }));
  EXPECT_NE(out->find("1f"), std::string::npos) << *out;
  EXPECT_FLOAT_EQ(font_size(), before);

  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); }));
  s.h.key("ctrl--");
  EXPECT_FLOAT_EQ(font_size(), before - 1);
}

// A click on a command's desktop notification leads back to its pane: its tab becomes the active
// one and the pane takes the keys, even when the user moved to another pane and tab since.
TEST(RealShellPanes, AClickOnANotificationGoesBackToItsPaneInItsTab) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const PaneId left = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.h.key("ctrl-shift-D"));
  const PaneId right = s.h.active_group().focused_pane();
  ASSERT_NE(left, right);
  ASSERT_TRUE(s.h.key("ctrl-shift-T"));
  ASSERT_EQ(s.h.workspace().active_tab_index(), 1u);
  const auto* pane = dynamic_cast<const TerminalPane*>(s.h.group(0).pane(left)->content.get());
  ASSERT_NE(pane, nullptr);
  const kivoui::EntityId view = pane->view().id();
  auto click = terminal::view::TerminalView::notification_click_handler(s.h.window, view);
  s.h.app->update([&](AppContext& cx) { click(cx); });
  s.h.app->run_until_idle();
  s.h.frame();
  EXPECT_EQ(s.h.workspace().active_tab_index(), 0u);
  EXPECT_EQ(s.h.active_group().focused_pane(), left);
  // The keys go to that terminal.
  const auto chain = s.h.app->read([&](const AppContext& cx) { return cx.responder_chain(s.h.window); });
  EXPECT_NE(std::find(chain.begin(), chain.end(), view), chain.end());

  // Once the pane is gone the click does nothing.
  const auto first_group = s.h.workspace().tabs()[0].pane_group;
  s.h.app->update([&](AppContext& cx) {
    cx.update_view(first_group, [&](PaneGroup& group, ViewContext& gcx) { group.remove_pane(left, gcx); });
  });
  s.h.app->run_until_idle();
  ASSERT_TRUE(s.h.key("ctrl-shift-T"));
  const std::size_t active = s.h.workspace().active_tab_index();
  s.h.app->update([&](AppContext& cx) { click(cx); });
  s.h.app->run_until_idle();
  EXPECT_EQ(s.h.workspace().active_tab_index(), active);
}

// A container link opens a tab in the window and only types the docker command: nothing runs
// until the user presses Enter.
TEST(RealShellPanes, AContainerLinkTypesItsCommandIntoANewTabWithoutRunningIt) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const std::string command = "docker exec -it 'it'\\''s' 'bash'";
  s.h.app->update([&](AppContext& cx) {
    cx.dispatch_global_action(uri::actions::open_docker_subshell,
                              kivoui::AnyBox::make(uri::DockerSubshell{command, terminal::ShellType::Bash}));
  });
  s.h.frame();
  ASSERT_EQ(s.h.workspace().tabs().size(), 2u);
  EXPECT_EQ(s.h.workspace().active_tab_index(), 1u);
  const PaneId id = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); }));
  EXPECT_EQ(s.input_text(id), command);
  EXPECT_FALSE(s.output(id, command));
}

// The debug-info command names this very program as one quoted word and waits for Enter.
TEST(RealShellPanes, DumpDebugInfoTypesTheQuotedProgramPathWithoutRunningIt) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const PaneId id = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); }));
  const std::size_t blocks = s.block_count(id);
  s.h.dispatch(workspace::WorkspaceAction(workspace::WorkspaceAction::DumpDebugInfo{}));
  s.h.frame();
  const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(s.input_text(id), terminal::quote_for_shell(terminal::ShellType::Bash, program) + " --dump-debug-info");
  EXPECT_EQ(s.h.workspace().tabs().size(), 1u);
  EXPECT_EQ(s.block_count(id), blocks);
}

// A file link opens a tab in the file's folder with the file's quoted path typed: the script runs
// only when the user presses Enter, and then as one word, blanks and quotes and all.
TEST(RealShellPanes, AFileLinkTypesTheFilesPathIntoATabInItsFolderAndRunsItOnlyOnEnter) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const std::filesystem::path folder = std::filesystem::path(s.h.state_home) / "it's a folder";
  std::filesystem::create_directories(folder);
  const std::filesystem::path script = folder / "run me.sh";
  const std::filesystem::path marker = folder / "ran";
  // It leaves its mark in the folder it runs in.
  { std::ofstream(script) << "#!/bin/sh\ntouch ran\n"; }
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  const std::string command = uri::quoted_file_command(script.string());
  s.h.app->update([&](AppContext& cx) {
    cx.dispatch_action_on_path(s.h.window, {*cx.root_view_id(s.h.window)}, uri::actions::add_session_at_path,
                               kivoui::AnyBox::make(uri::PathArgument{folder.string(), command}));
  });
  s.h.frame();
  ASSERT_EQ(s.h.workspace().tabs().size(), 2u);
  const PaneId id = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(id); }));
  EXPECT_EQ(s.input_text(id), command);
  EXPECT_FALSE(std::filesystem::exists(marker));
  s.h.key("enter");
  EXPECT_TRUE(s.run_until([&] { return std::filesystem::exists(marker); }));

  // With no window to take it, the new window's tab holds the path the same way.
  std::filesystem::remove(marker);
  const auto before = s.h.app->read([](const AppContext& cx) { return cx.window_ids(); });
  s.h.app->update([&](AppContext& cx) {
    cx.dispatch_global_action(uri::actions::open_new_from_path,
                              kivoui::AnyBox::make(uri::PathArgument{folder.string(), command}));
  });
  const auto after = s.h.app->read([](const AppContext& cx) { return cx.window_ids(); });
  ASSERT_EQ(after.size(), before.size() + 1);
  const kivoui::WindowId opened = *std::ranges::find_if(after, [&](auto id) { return std::ranges::find(before, id) == before.end(); });
  const auto input_text = s.h.app->read([&](const AppContext& cx) {
    auto root = cx.view_handle<root_view::RootView>(opened, *cx.root_view_id(opened));
    auto input = cx.read_view(cx.read_view(*root).workspace()).active_input(cx);
    return input ? cx.read_view(*input).buffer_text() : std::string();
  });
  EXPECT_EQ(input_text, command);
  EXPECT_FALSE(std::filesystem::exists(marker));
  s.h.app->update([&](AppContext& cx) { cx.close_window(opened); });
}

// The terminal menus' pane entries over real sessions: the view knows whether its pane can be
// maximized, and its split and close entries reach the pane group.
TEST(RealShellPanes, TheMenusPaneEntriesFollowAndChangeTheGroup) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  using terminal::view::TerminalView;
  namespace act = terminal::view::action;
  const auto view_of = [&](const PaneId& id) { return s.terminal(id).view(); };
  const auto labels = [&](const PaneId& id) {
    const auto view = view_of(id);
    return s.h.app->read([&](const AppContext& cx) {
      std::vector<std::string> out;
      for (const auto& e : cx.read_view(view).context_menu_entries()) out.push_back(e.is_separator() ? "-" : e.label);
      return out;
    });
  };
  const auto open_menu = [&](const PaneId& id) {
    const auto view = view_of(id);
    s.h.app->update([&](AppContext& cx) {
      cx.dispatch_action(s.h.window, view.id(),
                         terminal::view::TerminalAction(act::BlockListContextMenu{act::menu_source::OutsideBlockRightClick{{5, 5}}}));
    });
    s.h.app->run_until_idle();
    s.h.frame();
  };
  const auto choose = [&](const PaneId& id, const std::string& label) {
    const auto view = view_of(id);
    s.h.app->update([&](AppContext& cx) {
      std::optional<terminal::view::TerminalAction> chosen;
      for (const auto& e : cx.read_view(view).context_menu_entries())
        if (!e.is_separator() && e.label == label) chosen = *e.action;
      ASSERT_TRUE(chosen) << label;
      cx.dispatch_action(s.h.window, view.id(), *chosen);
    });
    s.h.app->run_until_idle();
    s.h.frame();
  };
  const PaneId first = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(first); }));
  // Alone in its tab the pane can only be split.
  open_menu(first);
  EXPECT_EQ(labels(first), (std::vector<std::string>{"Split pane right", "Split pane left", "Split pane down", "Split pane up"}));
  choose(first, "Split pane down");
  ASSERT_EQ(s.h.active_group().pane_count(), 2u);
  const PaneId second = s.h.active_group().focused_pane();
  ASSERT_NE(second, first);
  EXPECT_GT(s.h.rect(second)->min.y, s.h.rect(first)->min.y);
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(second); }));
  open_menu(second);
  EXPECT_EQ(labels(second).size(), 6u);
  choose(second, "Toggle maximize pane");
  EXPECT_EQ(s.h.state(second), pane_group::PaneFocusState::Maximized);
  open_menu(second);
  choose(second, "Toggle maximize pane");
  EXPECT_EQ(s.h.state(second), pane_group::PaneFocusState::Focused);
  // Close pane: an idle shell goes without asking.
  open_menu(second);
  choose(second, "Close pane");
  ASSERT_TRUE(s.run_until([&] { return s.h.active_group().pane_count() == 1; }));
  EXPECT_EQ(s.h.active_group().pane(second), nullptr);
  EXPECT_TRUE(s.run_in_focused("echo STILL"));
}

// The removed pane's session goes with it: its model, its view and their descriptors.
TEST(RealShellPanes, ExitInASplitPaneRemovesOnlyThatPaneAndReleasesItsSession) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  s.h.key("ctrl-shift-D");
  PaneId right = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(right); }));
  const kivoui::EntityId manager = s.terminal(right).manager().id();
  const kivoui::ViewKey view = s.terminal(right).view().key();
  s.type("exit");
  ASSERT_TRUE(s.run_until([&] { return s.h.active_group().pane_count() == 1; }));
  EXPECT_EQ(s.h.active_group().pane(right), nullptr);
  EXPECT_TRUE(s.run_until([&] {
    return s.h.app->read(
        [&](const AppContext& cx) { return !cx.has_model(manager) && !cx.has_view(view.window, view.view); });
  }));
  EXPECT_TRUE(s.run_in_focused("echo STILL"));
}

}  // namespace
}  // namespace kivo::testing

namespace kivo::testing {
namespace {

bool process_gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// The `sleep` processes that the shell started.
std::vector<pid_t> sleeps_of(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  std::vector<pid_t> out;
  for (pid_t child; file >> child;) {
    std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
    std::string name;
    comm >> name;
    if (name == "sleep") out.push_back(child);
  }
  return out;
}

TEST(RealShellPanes, ClosingAPaneThatRunsACommandAsksFirstAndYesEndsTheCommand) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  s.h.key("ctrl-shift-D");
  const PaneId busy = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(busy); }));
  s.type("sleep 1000");
  pid_t shell = *s.h.app->read([&](const AppContext& cx) { return cx.read_model(s.terminal(busy).manager()).shell_pid(); });
  std::vector<pid_t> sleeping;
  ASSERT_TRUE(s.run_until([&] {
    sleeping = sleeps_of(shell);
    return !sleeping.empty() && s.h.app->read([&](const AppContext& cx) {
      return s.terminal(busy).running_processes(cx) == 1;
    });
  }));
  auto dialog = [&]() -> const quit_warning::QuitWarningDialog* {
    const auto& warning = s.h.workspace().close_warning();
    if (!warning) return nullptr;
    return s.h.app->read([&](const AppContext& cx) { return &cx.read_view(*warning); });
  };

  ASSERT_TRUE(s.h.key("ctrl-shift-W"));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->title_text(), "Close pane?");
  EXPECT_EQ(dialog()->body_text(), "You have 1 process running in this pane.");
  EXPECT_EQ(dialog()->button_labels(), (std::vector<std::string>{"Yes, close", "Cancel"}));
  // The dialog has the keys: the pane keys do nothing under it, and the panes under it take no clicks.
  EXPECT_FALSE(s.h.key("ctrl-shift-W"));
  auto other = *s.h.rect(s.h.active_group().tree().leaves().front());
  for (kivoui::Vec2 at : {kivoui::Vec2{(other.min.x + other.max.x) / 2, other.min.y + 10},
                          kivoui::Vec2{(other.min.x + other.max.x) / 2, (other.min.y + other.max.y) / 2}}) {
    kivoui::event::LeftMouseDown down;
    down.position = at;
    down.click_count = 1;
    kivoui::event::LeftMouseUp up;
    up.position = at;
    s.h.windows->window(s.h.window)->callbacks.event(down);
    s.h.windows->window(s.h.window)->callbacks.event(up);
    s.h.app->run_until_idle();
    s.h.frame();
  }
  EXPECT_EQ(s.h.active_group().focused_pane(), busy);
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(s.h.key("escape"));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(s.h.active_group().pane_count(), 2u);
  EXPECT_FALSE(process_gone(sleeping.front()));

  ASSERT_TRUE(s.h.key("ctrl-shift-W"));
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(s.h.key("enter"));  // "Yes, close"
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(s.h.active_group().pane_count(), 1u);
  EXPECT_EQ(s.h.active_group().pane(busy), nullptr);
  EXPECT_TRUE(s.run_until([&] { return process_gone(sleeping.front()) && process_gone(shell); }));
  // The other pane has the keys again.
  EXPECT_TRUE(s.run_in_focused("echo BACK"));
}

TEST(RealShellPanes, ConfirmingTheCloseOfTheLastBusyPaneClosesItsTab) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  s.h.key("ctrl-shift-T");
  ASSERT_EQ(s.h.workspace().tabs().size(), 2u);
  const PaneId busy = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(busy); }));
  s.type("sleep 1000");
  ASSERT_TRUE(s.run_until([&] {
    return s.h.app->read([&](const AppContext& cx) { return s.terminal(busy).running_processes(cx) == 1; });
  }));
  ASSERT_TRUE(s.h.key("ctrl-shift-W"));
  ASSERT_TRUE(s.h.workspace().close_warning());
  ASSERT_TRUE(s.h.key("enter"));
  EXPECT_EQ(s.h.workspace().tabs().size(), 1u);
  EXPECT_TRUE(s.h.window_open());
}

// A closed tab waits for the reopen key with its command still running; once it is let go (here
// by switching undo close off, as its grace period ending does) its shell and command end.
TEST(RealShellPanes, AClosedTabsCommandEndsWhenTheTabIsLetGo) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  s.h.key("ctrl-shift-T");
  const PaneId busy = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(busy); }));
  s.type("sleep 1000");
  const pid_t shell = *s.h.app->read([&](const AppContext& cx) { return cx.read_model(s.terminal(busy).manager()).shell_pid(); });
  std::vector<pid_t> sleeping;
  // The process can start before the shell's report of the command has been read.
  ASSERT_TRUE(s.run_until([&] {
    sleeping = sleeps_of(shell);
    return !sleeping.empty() && s.h.app->read([&](const AppContext& cx) {
      return s.terminal(busy).running_processes(cx) == 1;
    });
  }));
  using A = workspace::WorkspaceAction;
  s.h.dispatch(A(A::CloseTab{1}));
  ASSERT_TRUE(s.h.workspace().close_warning());
  ASSERT_TRUE(s.h.key("enter"));
  ASSERT_EQ(s.h.workspace().tabs().size(), 1u);
  s.run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(process_gone(sleeping.front()));
  s.h.app->update([](AppContext& cx) {
    ASSERT_TRUE((settings::set_setting<undo_close::UndoCloseSettings, undo_close::UndoCloseEnabled>(cx, false)));
  });
  EXPECT_TRUE(s.run_until([&] { return process_gone(sleeping.front()) && process_gone(shell); }));

  // With undo close off a closed tab is let go at once.
  s.h.key("ctrl-shift-T");
  const PaneId second = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(second); }));
  const pid_t second_shell =
      *s.h.app->read([&](const AppContext& cx) { return cx.read_model(s.terminal(second).manager()).shell_pid(); });
  s.h.dispatch(A(A::CloseTab{1}));
  ASSERT_EQ(s.h.workspace().tabs().size(), 1u);
  EXPECT_TRUE(s.run_until([&] { return process_gone(second_shell); }));
}

// Runs `sleep 1000` in the active tab's focused pane; its shell and the sleep, once both are seen.
std::optional<std::pair<pid_t, pid_t>> start_sleep(Shells& s) {
  const PaneId pane = s.h.active_group().focused_pane();
  if (!s.run_until([&] { return s.at_prompt(pane); })) return std::nullopt;
  s.type("sleep 1000");
  const pid_t shell = *s.h.app->read([&](const AppContext& cx) { return cx.read_model(s.terminal(pane).manager()).shell_pid(); });
  std::vector<pid_t> sleeping;
  if (!s.run_until([&] {
        sleeping = sleeps_of(shell);
        return !sleeping.empty() &&
               s.h.app->read([&](const AppContext& cx) { return s.terminal(pane).running_processes(cx) == 1; });
      }))
    return std::nullopt;
  return std::pair{shell, sleeping.front()};
}

// Quitting while each of two tabs runs a command counts both; Cancel leaves both running.
TEST(RealShellPanes, QuittingWhileTwoTabsRunCommandsNamesBothAndCancelKeepsThem) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const auto first = start_sleep(s);
  ASSERT_TRUE(first);
  s.h.key("ctrl-shift-T");
  const auto second = start_sleep(s);
  ASSERT_TRUE(second);
  ASSERT_TRUE(s.h.app->update([](AppContext& cx) { return lifecycle::on_quit_requested(cx, false); }));
  const auto& warning = s.h.workspace().close_warning();
  ASSERT_TRUE(warning);
  const auto [title, body] = s.h.app->read([&](const AppContext& cx) {
    return std::pair{cx.read_view(*warning).title_text(), cx.read_view(*warning).body_text()};
  });
  EXPECT_EQ(title, "Quit Kivo?");
  EXPECT_EQ(body, "You have 2 processes running in 2 tabs.");
  ASSERT_TRUE(s.h.key("escape"));
  EXPECT_FALSE(s.h.workspace().close_warning());
  s.run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(s.h.workspace().tabs().size(), 2u);
  for (pid_t pid : {first->second, second->second}) EXPECT_FALSE(process_gone(pid)) << pid;
}

// With a grace period of three seconds a closed tab's command runs on, and reopening brings the
// tab back at its place with that shell; closed again and left past the period, the shell ends.
TEST(RealShellPanes, AClosedTabComesBackWithItsCommandUntilItsGracePeriodEnds) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.app->update([](AppContext& cx) {
    ASSERT_TRUE((settings::set_setting<undo_close::UndoCloseSettings, undo_close::UndoCloseGracePeriod>(
        cx, settings::Duration::seconds(3))));
  });
  s.h.open();
  s.h.key("ctrl-shift-T");
  const auto busy = start_sleep(s);
  ASSERT_TRUE(busy);
  s.h.key("ctrl-shift-T");
  const kivoui::EntityId group = s.h.workspace().tabs()[1].pane_group.id();
  using A = workspace::WorkspaceAction;
  s.h.dispatch(A(A::CloseTab{1}));
  ASSERT_TRUE(s.h.workspace().close_warning());
  ASSERT_TRUE(s.h.key("enter"));
  ASSERT_EQ(s.h.workspace().tabs().size(), 2u);
  s.run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(process_gone(busy->second));

  s.h.dispatch(A(A::ReopenClosedSession{}));
  ASSERT_EQ(s.h.workspace().tabs().size(), 3u);
  EXPECT_EQ(s.h.workspace().tabs()[1].pane_group.id(), group);
  EXPECT_EQ(s.h.workspace().active_tab_index(), 1u);
  const PaneId pane = s.h.active_group().focused_pane();
  EXPECT_EQ(s.h.app->read([&](const AppContext& cx) { return cx.read_model(s.terminal(pane).manager()).shell_pid(); }),
            busy->first);

  s.h.dispatch(A(A::CloseTab{1}));
  ASSERT_TRUE(s.h.workspace().close_warning());
  ASSERT_TRUE(s.h.key("enter"));
  ASSERT_EQ(s.h.workspace().tabs().size(), 2u);
  EXPECT_TRUE(s.run_until([&] { return process_gone(busy->second) && process_gone(busy->first); },
                          std::chrono::seconds(15)));
  // Nothing is left to reopen.
  s.h.dispatch(A(A::ReopenClosedSession{}));
  EXPECT_EQ(s.h.workspace().tabs().size(), 2u);
}

// A user whose own shell does not run here gets another one, and the tab says which shell really
// runs; "Don't show me again" turns the banner off for good, in new tabs too.
TEST(RealShellPanes, AnUnsupportedDefaultShellIsNamedInABannerUntilTurnedOff) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  ::setenv("SHELL", "/bin/dash", 1);
  ::unsetenv("KIVO_SHELL_PATH");
  s.h.open();
  const PaneId pane = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(pane); }));
  const auto banner = [&] {
    return s.h.app->read([&](const AppContext& cx) { return s.h.active_group().shell_fallback_banner_text(cx); });
  };
  const auto runs =
      s.h.app->read([&](const AppContext& cx) { return cx.read_model(s.terminal(pane).manager()).shell_type(); });
  ASSERT_TRUE(runs);
  EXPECT_EQ(banner(), "Kivo doesn't currently support your default shell, falling back to " +
                          std::string(terminal::short_name(*runs)) + ".");
  s.h.dispatch(pane_group::ShellFallbackBannerAction(pane_group::ShellFallbackBannerAction::Kind::DontShowAgain));
  EXPECT_EQ(banner(), std::nullopt);
  EXPECT_EQ(s.h.app->read([](const AppContext& cx) {
              return cx.read_model(cx.get_singleton_model<terminal::general_settings::GeneralSettings>())
                  .get<terminal::general_settings::UserDefaultShellUnsupportedBannerState>();
            }),
            kivo::settings::DismissibleState::Dismissed);
  s.h.key("ctrl-shift-T");
  EXPECT_EQ(banner(), std::nullopt);
}

// A closed window waits with its shell running: a command that ends while the window is away
// is over when the window comes back; once the window is let go, its shell ends.
TEST(RealShellPanes, AClosedWindowsShellRunsOnUntilTheWindowIsLetGo) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  s.h.app->update([](AppContext& cx) { cx.set_window_closed_callback(root_view::on_window_closed); });
  const kivoui::WindowId second =
      s.h.app->update([](AppContext& cx) { return root_view::open_new_window(cx, std::nullopt); });
  // Held only until the window is let go: a handle keeps its session alive.
  std::optional manager = s.h.app->read([&](const AppContext& cx) {
    auto root = cx.view_handle<root_view::RootView>(second, *cx.root_view_id(second));
    const auto& group = cx.read_view(cx.read_view(cx.read_view(*root).workspace()).tabs().at(0).pane_group);
    return dynamic_cast<const TerminalPane&>(*group.pane(group.focused_pane())->content).manager();
  });
  auto locked = [&](auto&& f) {
    return s.h.app->read([&](const AppContext& cx) {
      const auto& m = cx.read_model(*manager);
      std::lock_guard guard(m.model().lock());
      return f(m.block_list());
    });
  };
  auto blocks = [&] { return locked([](const auto& list) { return list.blocks().size(); }); };
  ASSERT_TRUE(s.run_until([&] {
    return locked([](const auto& list) { return list.bootstrap_stage() == BootstrapStage::PostBootstrapPrecmd; });
  }));
  const pid_t shell = *s.h.app->read([&](const AppContext& cx) { return cx.read_model(*manager).shell_pid(); });
  kivoui::event::TypedCharacters typed{"sleep 0.5; echo done-while-closed"};
  s.h.windows->window(second)->callbacks.event(typed);
  kivoui::event::KeyDown enter;
  enter.keystroke = *kivoui::keymap::Keystroke::parse("enter");
  s.h.windows->window(second)->callbacks.event(enter);
  ASSERT_TRUE(s.run_until([&] { return !sleeps_of(shell).empty(); }));
  const std::size_t before = blocks();
  s.h.app->update([&](AppContext& cx) { cx.close_window(second); });
  // The command ends, and the shell prompts again, while the window is closed.
  ASSERT_TRUE(s.run_until([&] { return sleeps_of(shell).empty() && blocks() > before; }));
  s.run_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_FALSE(process_gone(shell));
  s.h.app->update([](AppContext& cx) { cx.dispatch_global_action("app:undo_close", {}); });
  s.h.app->run_until_idle();
  EXPECT_TRUE(s.h.app->read([&](const AppContext& cx) { return root_view::window_opened(cx, second); }));

  s.h.app->update([&](AppContext& cx) { cx.close_window(second); });
  manager.reset();
  s.h.app->update([](AppContext& cx) {
    ASSERT_TRUE((settings::set_setting<undo_close::UndoCloseSettings, undo_close::UndoCloseEnabled>(cx, false)));
  });
  EXPECT_TRUE(s.run_until([&] { return process_gone(shell); }));
}

}  // namespace
}  // namespace kivo::testing

namespace kivo::testing {
namespace {

// A tab closed while its shell runs a command: the warning names the tab, Escape keeps it, and
// "Yes, close" closes that tab only, though another tab is active.
TEST(RealShellPanes, ClosingATabThatRunsACommandAsksFirst) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const PaneId busy = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(busy); }));
  s.type("sleep 1000");
  ASSERT_TRUE(s.run_until([&] {
    return s.h.app->read([&](const AppContext& cx) { return s.terminal(busy).running_processes(cx) == 1; });
  }));
  s.h.key("ctrl-shift-T");
  ASSERT_EQ(s.h.workspace().tabs().size(), 2u);
  using A = workspace::WorkspaceAction;
  auto dialog = [&]() -> const quit_warning::QuitWarningDialog* {
    const auto& warning = s.h.workspace().close_warning();
    if (!warning) return nullptr;
    return s.h.app->read([&](const AppContext& cx) { return &cx.read_view(*warning); });
  };
  // An idle tab closes unasked; the busy one asks.
  s.h.dispatch(A(A::CloseTabsRight{0}));
  ASSERT_EQ(s.h.workspace().tabs().size(), 1u);
  EXPECT_EQ(dialog(), nullptr);
  s.h.key("ctrl-shift-T");
  s.h.dispatch(A(A::CloseTab{0}));
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->title_text(), "Close tab?");
  EXPECT_EQ(dialog()->body_text(), "You have 1 process running in this tab.");
  ASSERT_TRUE(s.h.key("escape"));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_EQ(s.h.workspace().tabs().size(), 2u);

  s.h.dispatch(A(A::CloseTab{0}));
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(s.h.key("enter"));
  EXPECT_TRUE(s.run_until([&] { return s.h.workspace().tabs().size() == 1u; }));
  EXPECT_TRUE(s.h.window_open());
  EXPECT_EQ(s.h.active_group().pane(busy), nullptr) << "the busy tab is the one closed";
}

TEST(RealShellPanes, ClosingAWindowByItsButtonWhileACommandRunsAsksFirst) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  s.h.open();
  const PaneId busy = s.h.active_group().focused_pane();
  ASSERT_TRUE(s.run_until([&] { return s.at_prompt(busy); }));
  s.type("sleep 1000");
  ASSERT_TRUE(s.run_until([&] {
    return s.h.app->read([&](const AppContext& cx) { return s.terminal(busy).running_processes(cx) == 1; });
  }));
  auto dialog = [&]() -> const quit_warning::QuitWarningDialog* {
    const auto& warning = s.h.workspace().close_warning();
    if (!warning) return nullptr;
    return s.h.app->read([&](const AppContext& cx) { return &cx.read_view(*warning); });
  };
  auto click_close = [&] {
    auto button = s.h.app->read([&](const AppContext& cx) {
      return cx.presenter(s.h.window)->borrow()->position_cache().get("window_controls:close");
    });
    ASSERT_TRUE(button);
    kivoui::Vec2 at{(button->min.x + button->max.x) / 2, (button->min.y + button->max.y) / 2};
    kivoui::event::MouseMoved moved;
    moved.position = at;
    kivoui::event::LeftMouseDown down;
    down.position = at;
    down.click_count = 1;
    kivoui::event::LeftMouseUp up;
    up.position = at;
    for (const kivoui::event::Event& e : {kivoui::event::Event(moved), kivoui::event::Event(down), kivoui::event::Event(up)}) {
      s.h.windows->window(s.h.window)->callbacks.event(e);
      s.h.app->run_until_idle();
      s.h.frame();
    }
  };
  click_close();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(dialog()->title_text(), "Close window?");
  EXPECT_EQ(dialog()->body_text(), "You have 1 process running in this window.");
  ASSERT_TRUE(s.h.key("escape"));
  EXPECT_EQ(dialog(), nullptr);
  EXPECT_TRUE(s.h.window_open());
  EXPECT_EQ(s.h.app->read([&](const AppContext& cx) { return s.terminal(busy).running_processes(cx); }), 1u);

  click_close();
  ASSERT_NE(dialog(), nullptr);
  ASSERT_TRUE(s.h.key("enter"));
  EXPECT_TRUE(s.run_until([&] { return !s.h.window_open(); }));
}

TEST(RealShellPanes, ASplitPaneStartsInTheActiveSessionsDirectory) {
  if (!have_bash()) GTEST_SKIP() << "bash is not installed";
  Shells s;
  auto folder = s.home.path() / "work dir";
  std::filesystem::create_directories(folder);
  s.h.open();
  ASSERT_TRUE(s.run_in_focused("cd '" + folder.string() + "'"));
  const PaneId first = s.h.active_group().focused_pane();
  // The next prompt reports the new directory.
  ASSERT_TRUE(s.run_until([&] {
    return s.h.app->read([&](const AppContext& cx) { return s.terminal(first).current_directory(cx); }) ==
           folder.string();
  }));
  s.h.key("ctrl-shift-D");
  auto out = s.run_in_focused("pwd");
  ASSERT_TRUE(out);
  EXPECT_NE(out->find(folder.string()), std::string::npos) << *out;
}

}  // namespace
}  // namespace kivo::testing
