// The banner of a shell that could not start or ended while it started.
#include <gtest/gtest.h>

#include "terminal/view/shell_terminated_banner.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using testing::AppContext;
using testing::ViewContext;
using testing::ViewSession;
namespace te = model::terminal_event;
namespace action = shell_terminated_banner_action;

// Tests the banner at three levels. Free functions turn a termination reason into a title, a
// description and buttons. A banner alone in a window then has its actions dispatched through the
// framework, with the test platform recording what was copied and opened. Last, a whole terminal
// view receives Exit events, and what it shows depends on whether its shell was bootstrapped and
// whether a spawn error came first. This helper reduces the buttons to their captions in order, so
// one comparison covers their number, wording and sequence.
std::vector<std::string> labels(const ShellTerminationReason& reason) {
  std::vector<std::string> out;
  for (const auto& button : shell_terminated_buttons(reason)) out.push_back(button.label);
  return out;
}

TEST(ShellTerminatedBanner, SaysWhatHappenedWithItsButtons) {
  const ShellTerminationReason failed = shell_termination::PtySpawnError{"No such file or directory (os error 2)"};
  EXPECT_EQ(shell_terminated_title(failed), "Shell process could not start!");
  EXPECT_EQ(shell_terminated_description(failed), "No such file or directory (os error 2)");
  EXPECT_EQ(labels(failed), (std::vector<std::string>{"Copy error", "File issue", "More info"}));
  // "Copy error" carries exactly the error's text.
  EXPECT_EQ(std::get<action::CopyPtySpawnError>(shell_terminated_buttons(failed)[0].action).text,
            "No such file or directory (os error 2)");
  // Index 2 relies on the caption order checked above, where "More info" comes third. std::get
  // throws if that button carries another kind of action.
  EXPECT_EQ(std::get<action::OpenUrl>(shell_terminated_buttons(failed)[2].action).url, troubleshooting_url);
  EXPECT_TRUE(shell_terminated_buttons(failed)[2].filled);

  const ShellTerminationReason exited = shell_termination::ExitedPrematurely{"zsh"};
  EXPECT_EQ(shell_terminated_title(exited), "Shell process exited prematurely!");
  EXPECT_EQ(shell_terminated_description(exited),
            "Something went wrong while starting zsh and Kivoifying it, causing the process to terminate. Kivoify "
            "script output is displayed here, which may point at a cause.");
  EXPECT_EQ(labels(exited), (std::vector<std::string>{"File issue", "More info"}));
  // An empty shell name is replaced by the word "shell", so the sentence still reads as one.
  EXPECT_TRUE(shell_terminated_description(shell_termination::ExitedPrematurely{""}).starts_with(
      "Something went wrong while starting shell and"));
}

TEST(ShellTerminatedBanner, ItsActionsCopyAndOpenWithoutChangingIt) {
  ViewSession f;
  // The handle exists only once the update has run, so an optional carries it out to the later
  // steps.
  std::optional<kivoui::core::ViewHandle<ShellTerminatedBanner>> banner;
  f.t.update([&](AppContext& cx) {
    banner = cx.add_view<ShellTerminatedBanner>(f.window, [](ViewContext&) {
      return ShellTerminatedBanner(shell_termination::PtySpawnError{"spawn failed"}, kivoui::Color{205, 49, 49, 255});
    });
  });
  // One mouse state is kept per button, and a spawn error has three buttons.
  const auto states = f.t.app->read([&](const AppContext& cx) { return cx.read_view(*banner).button_mouse_states().size(); });
  EXPECT_EQ(states, 3u);
  f.t.update([&](AppContext& cx) {
    // The view's id is the whole responder path, so a true result means the banner itself handled
    // the action.
    EXPECT_TRUE(cx.dispatch_action_any(f.window, {banner->id()}, ShellTerminatedBannerAction(action::CopyPtySpawnError{"spawn failed"})));
    EXPECT_TRUE(cx.dispatch_action_any(f.window, {banner->id()}, ShellTerminatedBannerAction(action::OpenUrl{std::string(new_issue_url)})));
  });
  EXPECT_EQ(f.t.platform->clipboard().read().plain_text, "spawn failed");
  EXPECT_EQ(f.t.platform->opened_urls, std::vector<std::string>{std::string(new_issue_url)});
  // The log's text form of the actions carries neither the link nor the error.
  EXPECT_EQ(ShellTerminatedBannerAction(action::OpenUrl{"https://x.test/?token=t0k"}).debug(), "OpenUrl");
  EXPECT_EQ(ShellTerminatedBannerAction(action::CopyPtySpawnError{"spawn failed"}).debug(), "CopyPtySpawnError");
}

TEST(ShellTerminatedBanner, ShowsOnlyForAShellThatEndsBeforeItsBootstrap) {
  {
    ViewSession f;  // never bootstrapped
    // Without at_prompt() the block list never reaches the Bootstrapped stage, so this exit counts
    // as premature.
    f.relay(te::Exit{});
    f.read_view([](const TerminalView& v, const AppContext& cx) {
      ASSERT_TRUE(v.shell_terminated_banner());
      const auto& reason = cx.read_view(*v.shell_terminated_banner()).reason();
      // No shell is named here, so the reason holds the fallback word.
      EXPECT_EQ(std::get<shell_termination::ExitedPrematurely>(reason).shell, "shell");
      EXPECT_TRUE(v.keeps_pane_after_exit()) << "the pane stays to show why";
      EXPECT_FALSE(v.shell_ended_marker());
    });
    f.relay(te::Exit{});  // once only
  }
  {
    // A shell that could not start has ended: its later exit report adds no second explanation.
    ViewSession f;
    f.with_view([](TerminalView& v, ViewContext& vcx) {
      v.show_shell_terminated_banner(shell_termination::PtySpawnError{"spawn failed"}, vcx);
    });
    f.relay(te::Exit{});
    f.read_view([](const TerminalView& v, const AppContext& cx) {
      ASSERT_TRUE(v.shell_terminated_banner());
      // The reason must still be the spawn error: an ExitedPrematurely here would mean the later
      // exit had replaced the first explanation.
      EXPECT_TRUE(std::holds_alternative<shell_termination::PtySpawnError>(cx.read_view(*v.shell_terminated_banner()).reason()));
      EXPECT_TRUE(v.keeps_pane_after_exit());
    });
  }
  // A bootstrapped shell's `exit` ends the session with one marker after its last block.
  ViewSession f;
  // This sets the Bootstrapped stage, which makes the exits below an ordinary end of session.
  f.at_prompt();
  f.relay(te::Exit{});
  // The repeated exit must not add a second marker; the comparison of the collected ids with a
  // single one checks that.
  f.relay(te::Exit{});
  EXPECT_FALSE(f.read_view([](const TerminalView& v, const AppContext&) { return v.shell_terminated_banner().has_value(); }));
  const auto marker = f.read_view([](const TerminalView& v, const AppContext&) { return v.shell_ended_marker(); });
  ASSERT_TRUE(marker);
  // The items are read straight from the block list, so the model's lock is held for the whole
  // walk.
  std::lock_guard guard(f.model->lock());
  std::vector<std::uint64_t> rich;
  bool last_is_marker = false;
  for (const auto& item : f.list->heights().tree().items()) {
    const auto* content = std::get_if<model::blocks::height_item::RichContent>(&item.kind);
    if (content) rich.push_back(content->id);
    // Overwritten for each item, so after the loop it speaks for the last one only. An item that
    // is not rich content resets it to false, which catches a block placed after the marker.
    last_is_marker = content && content->id == *marker;
  }
  EXPECT_EQ(rich, std::vector<std::uint64_t>{*marker});
  EXPECT_TRUE(last_is_marker);
}

}  // namespace
}  // namespace kivo::terminal::view
