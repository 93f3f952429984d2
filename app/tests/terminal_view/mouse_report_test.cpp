// The mouse over a full-screen program that asked for it: what the program hears, in the
// encoding it chose, and that nothing reaches a program that did not ask.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/real_shell.h"
#include "view_session.h"

namespace kivo::terminal::view::testing {
namespace {

using Report = model::escape_sequences::MouseEvent;
using Cell = std::pair<std::size_t, std::size_t>;

Report report(Cell cell, Report::Action action, Report::Button button, model::escape_sequences::KeyModifiers m = {}) {
  Report r;
  r.position = cell;
  r.action = action;
  r.button = button;
  r.modifiers = m;
  return r;
}

TEST(TerminalViewMouse, AFullScreenProgramHearsTheMouseAsItAskedForIt) {
  struct Case {
    const char* modes;  // what the program printed after entering the alternate screen
    Report event;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"\x1b[?1000h\x1b[?1006h", report({1, 2}, Report::Action::Press, Report::Button::Left), "\x1b[<0;3;2M"},
      {"\x1b[?1000h\x1b[?1006h", report({1, 2}, Report::Action::Release, Report::Button::Left, {.ctrl = true}),
       "\x1b[<16;3;2m"},
      {"\x1b[?1000h", report({1, 2}, Report::Action::Press, Report::Button::Left), "\x1b[M #\""},
      {"\x1b[?1002h\x1b[?1005h", report({0, 300}, Report::Action::Press, Report::Button::LeftDrag),
       "\x1b[M@\xc5\x8d!"},
      // The program turned SGR off again: it gets the original bytes.
      {"\x1b[?1000h\x1b[?1006h\x1b[?1006l", report({0, 0}, Report::Action::Press, Report::Button::Right), "\x1b[M\"!!"},
      // A program that asked for no reports hears nothing.
      {"", report({1, 2}, Report::Action::Press, Report::Button::Left), ""},
      {"\x1b[?1000h\x1b[?1000l", report({1, 2}, Report::Action::Press, Report::Button::Left), ""},
  };
  for (const auto& c : cases) {
    ViewSession s;
    s.at_prompt();
    s.running("vim");
    s.feed(std::string("\x1b[?1049h") + c.modes);
    s.written();
    s.dispatch(TerminalAction(action::AltMouseAction{c.event}));
    EXPECT_EQ(s.written(), c.bytes) << c.modes;
  }
}

TEST(TerminalViewMouse, NoReportLeavesTheFullScreen) {
  // Back at the prompt, a report that was on its way is dropped, not typed into the shell.
  ViewSession s;
  s.at_prompt();
  s.running("vim");
  s.feed("\x1b[?1049h\x1b[?1000h\x1b[?1006h\x1b[?1049l");
  s.written();
  s.dispatch(TerminalAction(action::AltMouseAction{report({1, 2}, Report::Action::Press, Report::Button::Left)}));
  EXPECT_EQ(s.written(), "");
}

// A real bash runs a program that takes the mouse in SGR form; a press and a release reach it
// byte for byte.
TEST(TerminalViewMouse, ARealProgramReadsTheClick) {
  const auto bash = test::installed_shell(ShellType::Bash);
  if (!bash) GTEST_SKIP() << "bash is not installed";
  test::TempHome home;
  ViewSession s;
  s.attach_shell(test::spawn_real_shell(*bash, ShellType::Bash, home.path()));
  ASSERT_TRUE(s.wait_for([&] { return !s.screen_text().empty() && s.screen_text() != "\n"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const auto out = home.path() / "report";
  s.key("printf '\\e[?1049h\\e[?1000h\\e[?1006h'; stty raw -echo; head -c 20 > " + out.string() +
        "; stty sane; printf '\\e[?1000l\\e[?1006l\\e[?1049l'\r");
  ASSERT_TRUE(s.wait_for([&] {
    std::lock_guard guard(s.model->lock());
    return s.model->is_alt_screen_active() &&
           (s.model->alt_screen().mode() & model::grid::term_mode::MOUSE_MODES) != 0;
  })) << s.screen_text();
  // `stty raw` runs after the modes are set; give it its moment before the bytes arrive.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s.dispatch(TerminalAction(action::AltMouseAction{report({4, 9}, Report::Action::Press, Report::Button::Left)}));
  s.dispatch(TerminalAction(action::AltMouseAction{report({4, 9}, Report::Action::Release, Report::Button::Left)}));
  const auto read = [&] {
    std::ifstream in(out, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  EXPECT_TRUE(s.wait_for([&] { return read().size() >= 20; }));
  EXPECT_EQ(read(), "\x1b[<0;10;5M\x1b[<0;10;5m");
  s.key("\x04");
}

}  // namespace
}  // namespace kivo::terminal::view::testing
