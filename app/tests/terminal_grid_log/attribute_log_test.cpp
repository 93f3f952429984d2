// Attributes the grid cannot show are recorded, and leave the cursor's style as it was.
#include <gtest/gtest.h>

#include <string>

#include "../terminal_grid/grid_fixture.h"

namespace kivo::terminal::model::grid {
namespace {

using K = ansi::Attr::Kind;
using grid::testing::LogCapture;
using grid::testing::make_grid;

TEST(AttributeLog, BlinkAttributesAreReportedAsUnhandledAndChangeNoStyle) {
  GridHandler g = make_grid(3, 10);
  g.terminal_attribute(ansi::Attr{K::Bold, {}});
  // Taken after Bold is set, so the snapshot holds a flag that a mishandled blink attribute could
  // clear.
  const auto before = g.cursor().template_cell;
  LogCapture log({"kivo::terminal::model::grid::grid_handler::ansi_handler"});
  for (K kind : {K::BlinkSlow, K::BlinkFast, K::CancelBlink}) g.terminal_attribute(ansi::Attr{kind, {}});
  // Italic is the control: it is handled, so its flag must be the sole difference from the
  // snapshot, and the log must not mention it. A lost Bold or an extra flag would break the
  // equality below.
  g.terminal_attribute(ansi::Attr{K::Italic, {}});
  EXPECT_EQ(g.cursor().template_cell.flags, before.flags | kivo_terminal::model::grid::flags::ITALIC);
  const std::string text = log.text();
  for (const char* name : {"BlinkSlow", "BlinkFast", "CancelBlink"}) {
    EXPECT_NE(text.find(std::string("debug Term got unhandled attr: ") + name), std::string::npos) << text;
  }
  EXPECT_EQ(text.find("unhandled attr: Italic"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivo::terminal::model::grid
