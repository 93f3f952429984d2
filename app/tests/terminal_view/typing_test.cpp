// What the user types into a terminal view: to the shell while the active block runs, to the
// input editor otherwise.
#include <gtest/gtest.h>

#include "features/feature_flag.h"
#include "support/real_shell.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using model::block::BlockState;
using testing::AppContext;
using testing::SharedSessionStatus;
using testing::ViewContext;
using testing::ViewSession;
using Updates = std::vector<InputUpdate>;

constexpr InputUpdate kKey = InputUpdate::AfterKeydownOnTerminal;
constexpr InputUpdate kTyped = InputUpdate::AfterTypedCharacters;
constexpr InputUpdate kWrite = InputUpdate::AfterWriteUserBytesToPty;

TEST(TerminalViewTyping, KeysGoToTheShellOnlyWhileTheActiveBlockRuns) {
  ViewSession f;
  f.at_prompt();
  f.key("l");
  EXPECT_EQ(f.written(), "");
  EXPECT_EQ(f.updates(), Updates{kKey});
  EXPECT_EQ(f.finds, 1);  // an open find searches again

  f.running("cat");
  ASSERT_EQ(f.active().state(), BlockState::Executing);
  f.key("yes\r");
  f.key("\x03");
  EXPECT_EQ(f.written(), "yes\r\x03");
  EXPECT_EQ(f.updates(), (Updates{kWrite, kWrite}));
  EXPECT_TRUE(f.ctrl_c());
  EXPECT_TRUE(f.active().received_input);
  EXPECT_EQ(f.finds, 1);

  // The model may withhold typing from the shell: the keys are the editor's then.
  {
    std::lock_guard guard(f.model->lock());
    f.model->set_withholds_typed_input(true);
  }
  f.key("n");
  EXPECT_EQ(f.written(), "");
  EXPECT_EQ(f.updates(), Updates{kKey});
}

TEST(TerminalViewTyping, KeysReachARealBashThroughThePtyController) {
  const auto bash = test::installed_shell(ShellType::Bash);
  if (!bash) GTEST_SKIP() << "bash is not installed";
  test::TempHome home;
  ViewSession f;
  f.attach_shell(test::spawn_real_shell(*bash, ShellType::Bash, home.path()));
  // The shell's first output starts the active block; its keys are the shell's 50 ms later.
  ASSERT_TRUE(f.wait_for([&] { return !f.screen_text().empty() && f.screen_text() != "\n"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  f.key("echo typed-$((6*7))\r");
  EXPECT_EQ(f.updates(), Updates{kWrite});
  EXPECT_TRUE(f.wait_for([&] { return f.screen_text().find("typed-42") != std::string::npos; })) << f.screen_text();
  std::lock_guard guard(f.model->lock());
  EXPECT_TRUE(f.active().received_input);
}

TEST(TerminalViewTyping, AFreshBlockWaitsFiftyMillisecondsBeforeTakingKeys) {
  ViewSession f;
  f.feed("$ ");  // the shell's first output starts the block
  f.key("a");
  EXPECT_EQ(f.written(), "");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  f.key("a");
  EXPECT_EQ(f.written(), "a");
  EXPECT_TRUE(f.active().long_running());
}

TEST(TerminalViewTyping, TextAtThePromptGoesToTheInputEditor) {
  ViewSession f;
  f.at_prompt();
  f.type("ls -la");
  EXPECT_EQ(f.input_buffer(), "ls -la");
  EXPECT_EQ(f.updates(), (Updates{kKey, kTyped}));
  EXPECT_EQ(f.written(), "");

  // Suppressed editor steps: the text still reaches the editor.
  f.t.update([&](AppContext& cx) {
    cx.update_view(*f.view, [](TerminalView& v, ViewContext&) { v.set_editor_steps_suppressed(true); });
  });
  f.type(" ~");
  EXPECT_EQ(f.input_buffer(), "ls -la ~");
  EXPECT_EQ(f.updates(), Updates{kTyped});
  EXPECT_EQ(f.finds, 1);
}

TEST(TerminalViewTyping, TextWhileACommandRunsIsTypeaheadForTheShell) {
  ViewSession f;
  f.at_prompt();
  f.running("sleep 10");
  f.type("echo é\r");
  EXPECT_EQ(f.written(), "echo é\r");
  EXPECT_EQ(f.input_buffer(), "");
  EXPECT_EQ(f.updates(), Updates{kWrite});
  // The shell will echo it at its next prompt: the list awaits that echo, character by character.
  EXPECT_TRUE(f.list->early_output().expects_echo());
  {
    std::lock_guard guard(f.model->lock());
    for (const char32_t c : std::u32string_view(U"echo é\r\n")) EXPECT_TRUE(f.list->early_output().match_typeahead(c));
  }
  EXPECT_FALSE(f.list->early_output().expects_echo());

  // On the alternate screen the program reads the keys itself: nothing is awaited as echo.
  f.feed("\x1b[?1049h");
  f.type("q");
  EXPECT_EQ(f.written(), "q");
  EXPECT_FALSE(f.list->early_output().expects_echo());
}

TEST(TerminalViewTyping, WithoutASessionOnlyAnExecutorViewerTypesIntoAShell) {
  const bool was = kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions);
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, true);
  struct Case {
    SharedSessionStatus status;
    bool to_sharer;
  };
  for (const Case c : {Case{SharedSessionStatus::ActiveExecutor, true}, Case{SharedSessionStatus::ActiveReader, false},
                       Case{SharedSessionStatus::NotShared, false}}) {
    ViewSession f(c.status);
    f.has_session = false;
    f.running("top");
    f.type("q");
    EXPECT_EQ(f.sent_to_sharer(), c.to_sharer ? "q" : "") << static_cast<int>(c.status);
    EXPECT_EQ(f.input_buffer(), c.to_sharer ? "" : "q") << static_cast<int>(c.status);
    // The sharer's shell is not ours: nothing goes to the local pty.
    EXPECT_EQ(f.written(), "") << static_cast<int>(c.status);
  }
  kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions, was);
}

}  // namespace
}  // namespace kivo::terminal::view
