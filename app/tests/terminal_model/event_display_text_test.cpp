// The display texts of terminal events, which reach the log: data where the table shows it, and
// never what a program put on the clipboard.
#include <gtest/gtest.h>

#include "terminal/model/terminal_model_events.h"

namespace kivo::terminal::model {
namespace {

TEST(TerminalEventText, DataWhereTheTableShowsItAndNoClipboardText) {
  namespace e = terminal_event;
  EXPECT_EQ(display_text(TerminalEvent{e::Title{"vim"}}), "Title(vim)");
  e::AfterBlockCompleted completed;
  completed.block_id = "b1";
  completed.command = "ls";
  completed.output = "x";
  EXPECT_EQ(display_text(TerminalEvent{completed}), "AfterBlockCompleted");
  EXPECT_EQ(display_text(TerminalEvent{e::TmuxInstallFailed{"3", "apt install tmux"}}),
            "TmuxInstallFailed(line: 3, command: apt install tmux)");
  EXPECT_EQ(display_text(TerminalEvent{e::ImageReceived{nullptr, 7, false}}), "ImageReceived(image_id: 7)");
  const std::string shown = display_text(TerminalEvent{e::ClipboardStore{"hunter2-token", false}});
  EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
  EXPECT_EQ(shown, "ClipboardStore(<13 bytes>)");
}

}  // namespace
}  // namespace kivo::terminal::model
