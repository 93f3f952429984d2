// The tmux executor's command lines and the controller's send-keys wrapping against a real
// `tmux -CC` on a private socket.
#include <unistd.h>

#include <regex>

#include <gtest/gtest.h>

#include "recording_sink.h"
#include "terminal/model/session/command_executor/tmux_executor.h"
#include "terminal/model/tmux/commands.h"
#include "terminal/writeable_pty/pty_controller.h"
#include "util/windows_util.h"

namespace kivo::terminal {
namespace {

using local_tty::testing::RunningShell;

TEST(TmuxControlMode, BackgroundWindowCommandAndSendKeysRoundTrip) {
  if (!util::is_executable_file("/usr/bin/tmux")) GTEST_SKIP() << "no tmux";
  const std::string socket = "kivo-test-" + std::to_string(::getpid());
  auto base = local_tty::process_environment();
  base.erase("TMUX");
  auto server = RunningShell::start("/usr/bin/tmux",
                                  {"-L", socket, "-f", "/dev/null", "-CC", "new-session", "-x", "80", "-y", "24",
                                   "/usr/bin/bash --norc --noprofile"},
                                  {}, std::nullopt, base);
  ASSERT_TRUE(server.recorded->wait_for_text("%session-changed")) << server.recorded->text();

  // The controller talks to the same event loop, as in a pane in control mode.
  writeable_pty::PtyControllerDeps deps(server.loop->sender());
  writeable_pty::PtyController controller(std::move(deps));
  controller.on_terminal_event(writeable_pty::controller_event::StartTmuxControlMode{});
  controller.write_to_pty(writeable_pty::pty_write::Bytes{std::string("echo typed-$((2+3))\r")});

  // Ask tmux for the active pane the way the terminal model does.
  controller.on_terminal_event(writeable_pty::controller_event::RunTmuxCommand{
      model::tmux::to_control_mode_line(model::tmux::GetPrimaryWindowPane{})});
  ASSERT_TRUE(server.recorded->wait_for_text("primary window pane: @")) << server.recorded->text();
  std::smatch match;
  auto text = server.recorded->text();
  ASSERT_TRUE(std::regex_search(text, match, std::regex("primary window pane: @\\d+ %(\\d+)")));
  controller.on_terminal_event(writeable_pty::controller_event::TmuxControlModeReady{
      static_cast<std::uint32_t>(std::stoul(match[1]))});
  EXPECT_TRUE(server.recorded->wait_for_text("typed-5")) << "buffered input is sent wrapped for the pane\n"
                                                       << server.recorded->text();

  // The executor's background window frames the output with its id.
  auto [requests_tx, requests_rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
  model::session::TmuxCommandExecutor executor(requests_tx);
  auto request = executor.execute_command("echo gen-'out'put", {ShellType::Bash, {}, {}, {}}, "/tmp",
                                          model::session::EnvironmentVariables{{"KIVO_X", "1"}, {"bad-name", "2"}});
  auto line = requests_rx.try_recv();
  ASSERT_TRUE(line);
  auto& tmux_line = std::get<writeable_pty::request::TmuxCommand>(*line).line;
  EXPECT_EQ(tmux_line.find("bad-name"), std::string::npos) << "names that are not words are not exported";
  controller.on_request(std::move(*line));
  // tmux shows the window's CR LF in octal.
  EXPECT_TRUE(server.recorded->wait_for_text("|||gen-output\\015\\012|||0$$$")) << server.recorded->text();

  controller.on_terminal_event(writeable_pty::controller_event::RunTmuxCommand{"kill-server\n"});
  EXPECT_TRUE(server.recorded->wait_for_exit());
}

}  // namespace
}  // namespace kivo::terminal
