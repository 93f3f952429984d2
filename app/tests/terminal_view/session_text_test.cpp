// The session's text as the terminal view gives it: its blocks and the typed input, or the
// full-screen program's screen.
#include <gtest/gtest.h>

#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using testing::AppContext;
using testing::ViewContext;
using testing::ViewSession;

TEST(TerminalViewSessionText, BlocksAndTheInputElseTheAlternateScreen) {
  ViewSession f;
  f.at_prompt();
  f.running("echo hi");
  f.feed("secret-free output\r\n");
  const auto text = [&] { return f.read_view([](const TerminalView& v, const AppContext& cx) { return v.session_text(cx); }); };
  std::string blocks = text();
  EXPECT_NE(blocks.find("echo hi"), std::string::npos) << blocks;
  EXPECT_LT(blocks.find("echo hi"), blocks.find("secret-free output")) << blocks;

  f.t.update([&](AppContext& cx) {
    const auto input = cx.read_view(*f.view).input();
    cx.update_view(input, [](Input& in, ViewContext& vc) { in.set_buffer_text("git status", vc); });
  });
  const std::string with_input = text();
  EXPECT_EQ(with_input.substr(0, blocks.size()), blocks);
  EXPECT_EQ(with_input.substr(blocks.size()), " git status");

  // A full-screen program: only what its screen shows.
  f.feed("\x1b[?1049h\x1b[H\x1b[2Jtop line\x1b[3;5Hthird");
  const std::string screen = text();
  EXPECT_EQ(screen.find("echo hi"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("git status"), std::string::npos) << screen;
  EXPECT_EQ(screen.rfind("top line\n\n    third", 0), 0u) << screen;
}

}  // namespace
}  // namespace kivo::terminal::view
