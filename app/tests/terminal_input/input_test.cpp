// The command input with its editor, under a terminal view over a real bash in a real pseudo
// terminal: keys enter as window events, commands run in the shell.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <thread>

#include "../terminal_manager/manager_session.h"
#include "settings/alias_expansion.h"
#include "settings/input.h"
#include "accessibility/announcements.h"
#include "support/memory_preferences.h"
#include "support/settings_store.h"
#include "terminal/history.h"
#include "terminal/input/input.h"
#include "terminal/input/completer.h"
#include "terminal/input/path_completion.h"
#include "terminal/long_running.h"
#include "terminal/model/session/session_info.h"
#include "terminal/shell/command_line.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::input {
namespace {

using namespace std::chrono_literals;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using kivo::terminal::ShellType;
using local_tty::testing::ManagerSession;
using model::block::BlockState;

#define SKIP_WITHOUT_BASH() \
  if (!ManagerSession::program(ShellType::Bash)) GTEST_SKIP() << "bash is not installed"

struct ContinuationCase {
  std::string_view text;
  bool powershell;
  bool continues;
};

TEST(ContinuesLine, OddBackslashRunsAndPowerShellBackticksContinue) {
  const ContinuationCase cases[] = {
      {"echo a \\", false, true},      {"echo a \\\\", false, false}, {"echo a \\\\\\", false, true},
      {"echo a", false, false},        {"", false, false},            {"\\", false, true},
      {"echo é\\", false, true},       {"echo a `", true, true},      {"echo a`", true, false},
      {"`", true, true},               {"echo a\t`", true, true},     {"echo a \\", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(continues_line(c.text, kivo::text::code_point_count(c.text), c.powershell), c.continues)
        << "'" << c.text << "' powershell " << c.powershell;
  }
  // Only what precedes the caret counts.
  EXPECT_FALSE(continues_line("echo \\ a", 8, false));
  EXPECT_TRUE(continues_line("echo \\ a", 6, false));
}

TEST(LastShellWord, QuotedWordsStayWhole) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"git commit -m \"fix it\"", "\"fix it\""}, {"echo 'a b'", "'a b'"},   {"ls -l", "-l"},
      {"cd my\\ dir", "my\\ dir"},               {"make  ", "make"},        {"", ""},
      {"echo \"a \\\" b\"", "\"a \\\" b\""},     {"printf x\"y z\"", "x\"y z\""},
  };
  for (const auto& [command, word] : cases) EXPECT_EQ(last_shell_word(command), word) << command;
}

struct QuotedCase {
  std::string_view text;
  ShellType shell;
  bool quoted;
};

TEST(EndsQuoted, AnOpenQuoteOrALoneEscapeTakesTheNextCharacterLiterally) {
  const QuotedCase cases[] = {
      {"echo \"", ShellType::Bash, true},          {"echo \"'\" ", ShellType::Bash, false},
      {"echo '", ShellType::Bash, true},           {"echo '\"", ShellType::Bash, true},
      {"echo \\", ShellType::Bash, true},          {"echo \\\\", ShellType::Bash, false},
      {"echo \"a\\\"", ShellType::Bash, true},     {"echo 'a\\", ShellType::Bash, true},
      {"echo 'a\\'", ShellType::Bash, false},      {"echo \"a\nb", ShellType::Bash, true},
      {"", ShellType::Bash, false},                {"echo a`", ShellType::PowerShell, true},
      {"echo a\\", ShellType::PowerShell, false},  {"echo \"a`\"", ShellType::PowerShell, true},
      {"echo 'it''s", ShellType::PowerShell, true}, {"echo 'it''s'", ShellType::PowerShell, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shell::ends_quoted(c.text, c.shell), c.quoted) << c.text << " powershell " << (c.shell == ShellType::PowerShell);
  }
}

TEST(PathCompletion, EntriesDirectoriesHiddenFilesAndEscapes) {
  const auto root = std::filesystem::temp_directory_path() / ("kivo-complete-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "src" / "deep");
  std::filesystem::create_directories(root / "my dir");
  for (const char* file : {"readme.md", "release.txt", ".hidden", "src/main.cpp"}) std::ofstream(root / file) << "x";
  const std::string dir = root.string();
  using Words = std::vector<std::string>;
  const auto words = [](std::string_view word, const std::string& directory, const std::string& home) {
    Words out;
    for (const auto& candidate : path_candidates(word, directory, home)) out.push_back(candidate.word);
    std::sort(out.begin(), out.end());
    return out;
  };
  EXPECT_EQ(words("re", dir, ""), (Words{"readme.md", "release.txt"}));
  EXPECT_EQ(words("rea", dir, ""), Words{"readme.md"});
  EXPECT_EQ(words("sr", dir, ""), Words{"src/"});
  EXPECT_EQ(words("src/ma", dir, ""), Words{"src/main.cpp"});
  EXPECT_EQ(words("my", dir, ""), Words{"my\\ dir/"});
  EXPECT_EQ(words("~/sr", "/", dir), Words{"~/src/"});
  EXPECT_EQ(words(dir + "/src/de", "/", ""), Words{dir + "/src/deep/"});
  EXPECT_EQ(words(".hi", dir, ""), Words{".hidden"});
  EXPECT_EQ(words("", dir, "").size(), 4u) << "all but the hidden file";
  EXPECT_EQ(words("zz", dir, ""), Words{});
  EXPECT_EQ(words("'re", dir, ""), Words{});
  EXPECT_EQ(last_word_start("cd my\\ di"), 3u);
  EXPECT_EQ(last_word_start("echo 'a b"), 5u);
  EXPECT_EQ(last_word_start("ls "), 3u);
  std::filesystem::remove_all(root);
}

// An input of its own in a window, in a registered session that knows two aliases and an
// abbreviation: aliases wait for alias expansion to be switched on (it is off at first), an
// abbreviation expands whatever the setting says.
TEST(Input, ASpaceAfterAnAliasOrAbbreviationCommandWordShowsItsValue) {
  using ::kivo::settings::alias_expansion::AliasExpansionEnabled;
  using ::kivo::settings::alias_expansion::AliasExpansionSettings;
  kivoui::testing::TestApp t;
  model::session::SessionInfo info;
  info.session_id = {1};
  info.aliases = {{"ll", "ls -l"}, {"ls", "ls --color"}};
  info.abbreviations = {{"gco", "git checkout"}};
  std::optional<kivoui::core::ViewHandle<Input>> input;
  t.update([&](AppContext& cx) {
    test_support::install_settings_store(cx, std::make_shared<test_support::MemoryPreferences>());
    cx.add_singleton_model<AliasExpansionSettings>([&](auto&) { return AliasExpansionSettings(cx); });
    cx.register_view_type<kivo::editor::view::EditorView>();
    auto [w, v] = cx.add_window<Input>({}, [](ViewContext& vc) { return Input("Input", vc); });
    input = v;
    auto sessions =
        model::session::add_sessions_model(cx, sync::unbounded<writeable_pty::PtyControllerRequest>().first);
    cx.update_model(sessions,
                    [&](model::session::Sessions& s, auto&) { s.on_bootstrapped(info, std::nullopt, {}, std::nullopt); });
    auto events = cx.add_model<TerminalModelEvents>([](auto&) { return TerminalModelEvents{}; });
    cx.update_model(events, [](TerminalModelEvents& m, TerminalModelEvents::Context& mcx) {
      m.relay(model::terminal_event::BlockStarted{.session_id = 1}, mcx);
    });
    cx.update_view(v, [&](Input& in, ViewContext&) {
      in.set_session(InputSession{.sessions = sessions, .model_events = events});
    });
  });
  const auto type = [&](std::string_view text) {
    t.update([&](AppContext& cx) {
      cx.update_view(*input, [&](Input& in, ViewContext& vc) {
        for (char c : text) in.insert(std::string(1, c), vc);
      });
    });
  };
  const auto text = [&] { return t.app->read([&](const AppContext& cx) { return cx.read_view(*input).buffer_text(); }); };
  type("gco ");
  EXPECT_EQ(text(), "git checkout ");
  type("&& ll ");
  EXPECT_EQ(text(), "git checkout && ll ");
  t.update([&](AppContext& cx) { ASSERT_TRUE((kivo_core::settings::set_setting<AliasExpansionSettings, AliasExpansionEnabled>(cx, true))); });
  // An argument is no command word; an alias that names itself stays.
  type("ll ");
  EXPECT_EQ(text(), "git checkout && ll ll ");
  type("| ll && ls ");
  EXPECT_EQ(text(), "git checkout && ll ll | ls -l && ls ");
  // Enter right after an alias as the first word runs its value; anywhere else the typed text.
  const auto enter_runs = [&](std::string typed) {
    t.update([&](AppContext& cx) { cx.update_view(*input, [&](Input& in, ViewContext& vc) { in.set_buffer_text(typed, vc); }); });
    return t.app->read([&](const AppContext& cx) { return cx.read_view(*input).command_to_execute(cx); });
  };
  EXPECT_EQ(enter_runs("ll"), "ls -l");
  EXPECT_EQ(enter_runs("  ll"), "  ls -l");
  EXPECT_EQ(enter_runs("ll -a"), "ll -a");
  EXPECT_EQ(enter_runs("echo && ll"), "echo && ll");
  EXPECT_EQ(enter_runs("gco"), "gco");
  EXPECT_EQ(enter_runs("ls"), "ls");
  t.update([&](AppContext& cx) { ASSERT_TRUE((kivo_core::settings::set_setting<AliasExpansionSettings, AliasExpansionEnabled>(cx, false))); });
  EXPECT_EQ(enter_runs("ll"), "ll");
}

// A bash session whose window shows its terminal view, focused as a pane focuses it.
struct InputSession {
  ManagerSession s;
  // The manager whose view the window shows; keys go to its input.
  kivoui::core::ModelHandle<local_tty::TerminalManager> shown;

  explicit InputSession(ShellType shell = ShellType::Bash, const std::function<void(AppContext&)>& before_create = {})
      : s(shell, {800, 400}, 14, {}, before_create), shown(*s.manager) {
    s.t.update([](AppContext& cx) { view::register_terminal_view_actions(cx); });
    show(shown);
  }
  void show(const kivoui::core::ModelHandle<local_tty::TerminalManager>& manager) {
    shown = manager;
    const kivoui::EntityId view =
        s.t.app->read([&](const AppContext& cx) { return cx.read_model(shown).view().id(); });
    s.t.update([&](AppContext& cx) {
      cx.update_view(*s.root_pane, [&](local_tty::testing::Pane& pane, ViewContext& vc) {
        pane.content = view;
        vc.notify();
      });
      cx.focus(s.window, view);
    });
    frame();
  }
  // Another pane of the same shell in the window, shown and focused.
  kivoui::core::ModelHandle<local_tty::TerminalManager> open_pane() {
    auto manager = s.t.update([&](AppContext& cx) { return local_tty::TerminalManager::create(cx, s.window, s.options); });
    show(manager);
    return manager;
  }
  void frame() {
    s.t.update([&](AppContext& cx) { cx.build_window_frame(s.window); });
  }
  void send(const kivoui::event::Event& event) {
    s.t.update([&](AppContext& cx) { cx.dispatch_event(s.window, event); });
    s.t.app->run_until_idle();
    frame();
  }
  void key(std::string key, bool shift = false, bool ctrl = false) {
    kivoui::event::KeyDown down;
    down.keystroke.key = std::move(key);
    down.keystroke.shift = shift;
    down.keystroke.ctrl = ctrl;
    send(down);
  }
  void type(std::string text) { send(kivoui::event::TypedCharacters{std::move(text)}); }
  const view::TerminalView& terminal() {
    return s.t.app->read([&](const AppContext& cx) -> const view::TerminalView& {
      return cx.read_view(cx.read_model(shown).view());
    });
  }
  std::string text() {
    const auto& input = terminal().input();
    return s.t.app->read([&](const AppContext& cx) { return cx.read_view(input).buffer_text(); });
  }
  template <class F>
  void update_input(F&& f) {
    const auto input = terminal().input();
    s.t.update([&](AppContext& cx) { cx.update_view(input, [&](Input& in, ViewContext& vc) { f(in, vc); }); });
  }
  template <class F>
  decltype(auto) locked(F&& f) {
    const auto& m = s.t.app->read([&](const AppContext& cx) -> const local_tty::TerminalManager& { return cx.read_model(shown); });
    std::lock_guard guard(m.model().lock());
    return f(m.model(), m.block_list());
  }
  bool bootstrapped() {
    return locked([](auto&, const model::blocks::BlockList& list) {
      return list.bootstrap_stage() == model::BootstrapStage::PostBootstrapPrecmd;
    });
  }
  bool done(std::string_view command) { return times_done(command) > 0; }
  std::size_t times_done(std::string_view command) {
    return locked([&](auto&, const model::blocks::BlockList& list) {
      return static_cast<std::size_t>(std::count_if(list.blocks().begin(), list.blocks().end(), [&](const auto& b) {
        return b.command_text() == command && b.state() == BlockState::DoneWithExecution;
      }));
    });
  }
  std::size_t blocks() {
    return locked([](auto&, const model::blocks::BlockList& list) { return list.blocks().size(); });
  }
  // Types the command and Return, and waits for it to finish.
  bool enter_command(const std::string& command) {
    const std::size_t before = times_done(command);
    type(command);
    key("enter");
    return s.run_until([&] { return times_done(command) > before; });
  }
  // Up from an empty input until the text stops changing: the commands offered, newest first.
  std::vector<std::string> walk_up() {
    update_input([](Input& in, ViewContext& vc) {
      in.set_buffer_text({}, vc);
      vc.focus(in.editor().id());
    });
    std::vector<std::string> seen;
    for (;;) {
      key("up");
      if (text().empty() || (!seen.empty() && seen.back() == text())) break;
      seen.push_back(text());
    }
    key("escape");
    return seen;
  }
};

TEST(Input, ArrowsMoveTheCaretAndSelectionsAreTypedOver) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.type("echo ac");
  v.key("left");
  v.type("b");
  EXPECT_EQ(v.text(), "echo abc");
  // The word "abc" selected from its end, then typed over.
  v.key("end");
  for (int i = 0; i < 3; ++i) v.key("left", true);
  v.type("xyz");
  EXPECT_EQ(v.text(), "echo xyz");
  v.key("home");
  v.type("  ");
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] { return v.done("  echo xyz") || v.done("echo xyz"); }));
  EXPECT_EQ(v.text(), "");
}

// Typed key by key, brackets and quotes get their closing halves, but not where the shell takes
// them literally (inside a quote, after a backslash): the command holds what was typed.
TEST(Input, TypedBracketsCloseExceptWhereTheShellTakesThemLiterally) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const auto type_keys = [&](std::string_view keys) {
    for (char c : keys) v.type(std::string(1, c));
  };
  type_keys("echo (");
  EXPECT_EQ(v.text(), "echo ()");
  type_keys("x");
  v.key("end");
  const std::string rest = " \"'\" '\"' \\( \"(\" \"a\\\"(\"";
  type_keys(rest);
  EXPECT_EQ(v.text(), "echo (x)" + rest);
}

TEST(Input, CtrlUClearsTheCommandAndCopiesIt) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.type("echo abc");
  v.key("u", false, true);
  EXPECT_EQ(v.text(), "");
  EXPECT_EQ(v.s.t.app->update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }), "echo abc");
}

TEST(Input, UpAtTheFirstRowWalksEarlierCommandsAndEscapeRestoresTheText) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo one"));
  ASSERT_TRUE(v.enter_command("echo two"));
  ASSERT_TRUE(v.enter_command("echo two"));
  v.type("draft");
  v.key("up");
  EXPECT_EQ(v.text(), "echo two");
  // A repeated command is one step.
  v.key("up");
  EXPECT_EQ(v.text(), "echo one");
  v.key("up");
  EXPECT_EQ(v.text(), "echo one");
  v.key("down");
  EXPECT_EQ(v.text(), "echo two");
  v.key("down");
  EXPECT_EQ(v.text(), "draft");
  v.key("up");
  v.key("escape");
  EXPECT_EQ(v.text(), "draft");
  // A recalled command runs as it stands.
  v.key("up");
  v.key("up");
  const std::size_t before = v.blocks();
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] { return v.blocks() > before && v.done("echo one") && v.text().empty(); }));
  EXPECT_TRUE(v.s.output_of("echo one", before - 1).value_or("").ends_with("\none"));
}

// ---- History ---------------------------------------------------------------------------------

// Registers the application's History before the pane starts, with a history file of the shell
// in the test's home.
std::function<void(AppContext&)> with_history(std::vector<std::string> history_file = {}) {
  return [history_file = std::move(history_file)](AppContext& cx) {
    if (!history_file.empty()) {
      std::ofstream out(std::filesystem::path(std::getenv("HOME")) / ".bash_history");
      for (const auto& line : history_file) out << line << '\n';
    }
    history::register_history(cx);
  };
}

// The shown pane's session is bootstrapped and, with a History, its history loaded.
bool ready_with_history(InputSession& v) {
  if (!v.bootstrapped()) return false;
  return v.s.t.app->read([&](const AppContext& cx) {
    if (!cx.has_singleton_model<history::History>()) return true;
    const auto record = cx.read_view(cx.read_model(v.shown).view()).active_session(cx);
    return record &&
           cx.read_model(cx.get_singleton_model<history::History>()).commands_for_session(record->info().session_id);
  });
}

// With the application's History and without it (the session's own blocks).
class InputHistorySources : public ::testing::TestWithParam<bool> {
 protected:
  std::function<void(AppContext&)> history() const { return GetParam() ? with_history() : nullptr; }
};
INSTANTIATE_TEST_SUITE_P(WithAndWithoutHistory, InputHistorySources, ::testing::Bool());

TEST_P(InputHistorySources, UpRightAfterEnterRecallsTheCommandJustSentOnce) {
  SKIP_WITHOUT_BASH();
  InputSession v(ShellType::Bash, history());
  ASSERT_TRUE(v.s.run_until([&] { return ready_with_history(v); }));
  ASSERT_TRUE(v.enter_command("echo one"));
  // Before the shell has reported the command, as when a user presses Up at once.
  v.type("sleep 0.3; echo two \\");
  v.key("enter");
  v.type("three");
  v.key("enter");
  v.key("up");
  EXPECT_EQ(v.text(), "sleep 0.3; echo two \\\nthree");
  v.key("escape");
  // Its block shows the shell's echo, continuation prompt and all.
  ASSERT_TRUE(v.s.run_until([&] {
    return v.s.locked([](auto&, const model::blocks::BlockList& list) {
      const auto& b = list.blocks()[list.blocks().size() - 2];
      return b.command_text().starts_with("sleep 0.3") && b.state() == BlockState::DoneWithExecution;
    });
  }));
  // Then too it is recalled as typed, once, after the earlier one (the second Up climbs to its
  // first row).
  v.key("up");
  EXPECT_EQ(v.text(), "sleep 0.3; echo two \\\nthree");
  v.key("up");
  v.key("up");
  EXPECT_EQ(v.text(), "echo one");
}

// A command left open (a quote) and finished at the shell's continuation prompt, by what is typed
// into its block, comes back from Up whole, as the shell ran it, without the prompt.
TEST_P(InputHistorySources, ACommandContinuedAtTheShellsPromptIsRecalledWhole) {
  SKIP_WITHOUT_BASH();
  InputSession v(ShellType::Bash, history());
  ASSERT_TRUE(v.s.run_until([&] { return ready_with_history(v); }));
  v.type("echo \"a");
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] {
    return v.locked([](const auto& model, const model::blocks::BlockList& list) {
      return command_owns_keys(model, list, std::chrono::steady_clock::now());
    });
  }));
  v.type("b\"");
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] {
    return v.locked([](auto&, const model::blocks::BlockList& list) {
      return std::any_of(list.blocks().begin(), list.blocks().end(), [](const auto& b) {
        return b.shell_command() == "echo \"a\nb\"" && b.state() == BlockState::DoneWithExecution;
      });
    });
  }));
  v.key("up");
  EXPECT_EQ(v.text(), "echo \"a\nb\"");
}

TEST(Input, TheLastWordOfEarlierCommandsIsInsertedWithItsQuotes) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo first 'one word'"));
  ASSERT_TRUE(v.enter_command("echo -n \"fix it\""));
  v.type("echo ");
  v.update_input([](Input& in, ViewContext& vc) { in.insert_last_word(vc); });
  EXPECT_EQ(v.text(), "echo \"fix it\"");
  // Pressed again at once: the command before.
  v.update_input([](Input& in, ViewContext& vc) { in.insert_last_word(vc); });
  EXPECT_EQ(v.text(), "echo \"fix it\"'one word'");
  v.type(" ");
  v.update_input([](Input& in, ViewContext& vc) { in.insert_last_word(vc); });
  EXPECT_EQ(v.text(), "echo \"fix it\"'one word' \"fix it\"");
}

TEST(Input, ABurstOfKeysIsDecoratedOnceAndUnknownCommandWordsAreUnderlined) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const auto passes = [&] {
    const auto& input = v.terminal().input();
    return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(input).decoration_passes(); });
  };
  const auto styles = [&] {
    const auto& input = v.terminal().input();
    return v.s.t.app->read([&](const AppContext& cx) {
      const auto& editor = cx.read_view(cx.read_view(input).editor());
      return editor.text_styles();
    });
  };
  const auto coloured = [&](const std::string& text) {
    auto s = styles();
    return s && s->for_text == text && !s->chars.empty() && s->chars[0].syntax_color.has_value();
  };
  // The executables arrive off the UI thread; once they are known `ls` is a command.
  v.type("ls");
  ASSERT_TRUE(v.s.run_until([&] { return coloured("ls"); }));
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text({}, vc); });
  std::this_thread::sleep_for(30ms);
  v.s.t.app->run_until_idle();

  const std::uint64_t before = passes();
  // 300 characters with no pause between them.
  const std::string command = "echo " + std::string(280, 'x') + " | nosuchcmd -v";
  v.update_input([&](Input& in, ViewContext& vc) {
    for (char c : command) in.insert(std::string(1, c), vc);
  });
  ASSERT_TRUE(v.s.run_until([&] { return coloured(command); }));
  std::this_thread::sleep_for(30ms);
  v.s.t.app->run_until_idle();
  EXPECT_EQ(passes(), before + 1);
  const auto s = styles();
  const std::size_t bad = command.find("nosuchcmd");
  EXPECT_FALSE(s->chars[0].error_underline_color.has_value());
  EXPECT_TRUE(s->chars[bad].error_underline_color.has_value());
  EXPECT_FALSE(s->chars[bad].syntax_color.has_value());
  // The option is coloured, the pipe is not.
  EXPECT_TRUE(s->chars[command.find("-v")].syntax_color.has_value());
  EXPECT_FALSE(s->chars[command.find('|')].syntax_color.has_value());
  EXPECT_NE(s->chars[0].syntax_color, s->chars[command.find("-v")].syntax_color);
}

// The input settings' switches: colours and the underline come off and back on from the stored
// result, each on its own; with both off the text is plain.
TEST(Input, TheHighlightingAndUnderliningSettingsSwitchTheirDecorations) {
  SKIP_WITHOUT_BASH();
  using ::kivo::settings::input::ErrorUnderliningEnabled;
  using ::kivo::settings::input::InputSettings;
  using ::kivo::settings::input::SyntaxHighlighting;
  InputSession v(ShellType::Bash, [](AppContext& cx) {
    test_support::install_settings_store(cx, std::make_shared<test_support::MemoryPreferences>());
    cx.add_singleton_model<InputSettings>([&](auto&) { return InputSettings(cx); });
  });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const auto looks = [&] {
    const auto& input = v.terminal().input();
    return v.s.t.app->read([&](const AppContext& cx) {
      const auto& styles = cx.read_view(cx.read_view(input).editor()).text_styles();
      std::string out;
      if (!styles) return out;
      for (const auto& c : styles->chars) out += c.syntax_color ? 'c' : c.error_underline_color ? 'u' : '.';
      return out;
    });
  };
  const auto passes = [&] {
    const auto& input = v.terminal().input();
    return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(input).decoration_passes(); });
  };
  const auto set = [&](auto setting, bool on) {
    v.s.t.update([&](AppContext& cx) {
      ASSERT_TRUE((kivo_core::settings::set_setting<InputSettings, decltype(setting)>(cx, on)));
    });
    v.s.t.app->run_until_idle();
  };
  v.type("ls && nosuchcmd");
  ASSERT_TRUE(v.s.run_until([&] { return looks() == "cc....uuuuuuuuu"; })) << looks();
  const std::uint64_t described = passes();
  set(SyntaxHighlighting{}, false);
  EXPECT_EQ(looks(), "......uuuuuuuuu");
  set(ErrorUnderliningEnabled{}, false);
  EXPECT_EQ(looks(), "...............");
  set(SyntaxHighlighting{}, true);
  EXPECT_EQ(looks(), "cc.............");
  set(ErrorUnderliningEnabled{}, true);
  EXPECT_EQ(looks(), "cc....uuuuuuuuu");
  EXPECT_EQ(passes(), described);
}

TEST(Input, ATextTypedAndTakenBackIsPaintedAgainWithoutANewPass) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const auto& input = v.terminal().input();
  const auto passes = [&] { return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(input).decoration_passes(); }); };
  const auto styles = [&] {
    return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(cx.read_view(input).editor()).text_styles(); });
  };
  const auto settle = [&] {
    std::this_thread::sleep_for(30ms);
    v.s.t.app->run_until_idle();
  };
  v.type("ls");
  ASSERT_TRUE(v.s.run_until([&] {
    auto s = styles();
    return s && s->for_text == "ls" && s->chars[0].syntax_color.has_value();
  }));
  settle();
  const std::uint64_t before = passes();
  // Typed and deleted before the pause is over: the stored result of "ls" serves.
  v.update_input([](Input& in, ViewContext& vc) {
    in.insert("x", vc);
    in.backspace(vc);
  });
  settle();
  EXPECT_EQ(passes(), before);
  v.type("x");
  ASSERT_TRUE(v.s.run_until([&] {
    auto s = styles();
    return s && s->for_text == "lsx" && s->chars[0].error_underline_color.has_value();
  }));
  settle();
  EXPECT_EQ(passes(), before + 1);
  v.key("backspace");
  ASSERT_TRUE(v.s.run_until([&] {
    auto s = styles();
    return s && s->for_text == "ls" && s->chars[0].syntax_color.has_value() && !s->chars[0].error_underline_color;
  }));
  // The stored result was "lsx"'s by then: one more pass.
  settle();
  EXPECT_EQ(passes(), before + 2);
}

TEST(Input, AnEarlierCommandIsOfferedAsGhostTextAndRightTakesIt) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo hello"));
  const auto& input = v.terminal().input();
  const auto ghost = [&] {
    return v.s.t.app->read([&](const AppContext& cx) -> std::string {
      const auto& s = cx.read_view(cx.read_view(input).editor()).autosuggestion();
      return s ? s->text : std::string();
    });
  };
  v.type("echo he");
  ASSERT_TRUE(v.s.run_until([&] { return ghost() == "llo"; }));
  v.key("right");
  EXPECT_EQ(v.text(), "echo hello");
  EXPECT_EQ(ghost(), "");
  // Nothing earlier starts so: no ghost text.
  v.type("x");
  std::this_thread::sleep_for(30ms);
  v.s.t.app->run_until_idle();
  EXPECT_EQ(ghost(), "");
}

TEST(Input, TheWordUnderThePointerIsDescribedForTheTextItWasAskedFor) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const auto& input = v.terminal().input();
  const auto hover = [&] {
    return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(input).hover_description(); });
  };
  v.type("echo -n hi");
  v.update_input([](Input& in, ViewContext& vc) { in.describe_at(6, vc); });
  ASSERT_TRUE(v.s.run_until([&] { return hover().has_value(); }));
  EXPECT_EQ(suggestion_type_label(hover()->suggestion_type), "Option");
  EXPECT_EQ(hover()->span, simple_parser::Span(5, 7));
  // Asked, then typed on before the answer: the answer is dropped.
  v.update_input([](Input& in, ViewContext& vc) {
    in.describe_at(1, vc);
    in.insert("!", vc);
  });
  std::this_thread::sleep_for(30ms);
  v.s.t.app->run_until_idle();
  EXPECT_FALSE(hover().has_value());
  // The inspect key describes the word at the caret and reads it out; the pointer's was silent.
  const auto inspected = [] {
    std::vector<std::string> texts;
    for (const auto& a : kivoui::accessibility::take_announcements()) {
      if (a.content.text.starts_with("Command inspector triggered for ")) texts.push_back(a.content.text);
    }
    return texts;
  };
  EXPECT_TRUE(inspected().empty());
  v.key("backspace");
  v.key("home");
  v.key("i", false, true);
  std::vector<std::string> said;
  ASSERT_TRUE(v.s.run_until([&] {
    for (auto& t : inspected()) said.push_back(std::move(t));
    return !said.empty();
  }));
  EXPECT_TRUE(said.front().starts_with("Command inspector triggered for echo")) << said.front();
}

TEST(Input, UpInsideAMultiLineCommandMovesTheCaretAndOnlyTheFirstRowReachesHistory) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo earlier"));
  v.type("echo a \\");
  v.key("enter");
  v.type("b");
  EXPECT_EQ(v.text(), "echo a \\\nb");
  v.key("up");
  v.type("c");
  // The caret keeps its column on the row above.
  EXPECT_EQ(v.text(), "eccho a \\\nb");
  v.key("backspace");
  v.key("up");
  EXPECT_EQ(v.text(), "echo earlier");
  v.key("down");
  EXPECT_EQ(v.text(), "echo a \\\nb");
}

TEST(Input, VimKOnTheTopRowInNormalModeReachesHistory) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo earlier"));
  const auto input = v.terminal().input();
  v.s.t.update([&](AppContext& cx) {
    cx.update_view(cx.read_view(input).editor(), [](kivo::editor::view::EditorView& e, ViewContext& ecx) {
      e.set_vim_enabled(true, ecx);
    });
  });
  v.type("ls");
  v.key("escape");
  v.type("k");
  EXPECT_EQ(v.text(), "echo earlier");
}

TEST(Input, UpOnAWrappedCommandMovesByVisualRowsThenReachesHistory) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo earlier"));
  std::string command = "echo";
  while (command.size() < 260) command += " abcdefghi";
  v.type(command);
  // Laid out at the window's width, the command takes at least three visual rows.
  v.key("up");
  v.type("Z");
  const std::size_t first = v.text().find('Z');
  ASSERT_NE(first, std::string::npos) << v.text();
  EXPECT_LT(first, command.size() - 20);
  // The same column one visual row further up.
  v.key("backspace");
  v.key("up");
  v.type("Y");
  const std::size_t second = v.text().find('Y');
  ASSERT_NE(second, std::string::npos) << v.text();
  EXPECT_LT(second, first);
  EXPECT_EQ((first - second) % 10, 0u) << first << " " << second;
  v.key("backspace");
  for (int i = 0; i < 4 && v.text() != "echo earlier"; ++i) v.key("up");
  EXPECT_EQ(v.text(), "echo earlier");
  v.key("down");
  EXPECT_EQ(v.text(), command);
}

// Wide characters take two cells: the rows Up moves between are the rows the input shows.
TEST(Input, UpOnAWrappedCommandOfWideCharactersStaysInTheCommand) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo earlier"));
  std::string command = "echo ";
  for (int i = 0; i < 12; ++i) command += "日本語テキスト";
  command += " END";
  v.type(command);
  v.key("up");
  v.type("Z");
  // One visual row up from the end, inside the wide text, not the earlier command.
  const std::size_t z = v.text().find('Z');
  ASSERT_NE(z, std::string::npos) << v.text();
  EXPECT_GT(z, std::string("echo ").size());
  EXPECT_LT(z, command.size() - 20);
  v.key("backspace");
  v.key("down");
  v.type("W");
  EXPECT_EQ(v.text(), command + "W");
}

// Focus reaching the input through its terminal view is announced once, with the help text; the
// editor has the keys.
TEST(Input, FocusReachingTheInputIsAnnouncedAndLandsInTheEditor) {
  SKIP_WITHOUT_BASH();
  kivoui::accessibility::take_announcements();
  InputSession v;
  std::vector<std::string> titles;
  for (const auto& a : kivoui::accessibility::take_announcements()) {
    titles.push_back(a.content.text);
    if (a.content.text == "Command Input.") {
      EXPECT_EQ(a.content.role, 11);
      EXPECT_TRUE(a.content.help && a.content.help->starts_with("Input your shell command, press enter to execute."));
    }
  }
  EXPECT_EQ(std::ranges::count(titles, "Command Input."), 1) << testing::PrintToString(titles);
  const auto editor = v.terminal().input();
  EXPECT_TRUE(v.s.t.app->read([&](const AppContext& cx) {
    return cx.focused_view(v.s.window) == cx.read_view(editor).editor().id();
  }));
}

// A short first visual row on the way keeps the column Down and Up aim for within a visual row.
TEST(Input, UpAndDownOverAWrappedCommandKeepTheirColumnPastAShortRow) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  // "echo " breaks off on a visual row of its own; the a's fill the rows after it.
  const std::string command = "echo " + std::string(300, 'a');
  v.type(command);
  v.key("home", false, true);
  v.key("down");
  for (int i = 0; i < 40; ++i) v.key("right");
  v.key("up");
  v.key("down");
  v.type("Z");
  EXPECT_EQ(v.text().find('Z'), 45u) << v.text();
}

// Up from a line under a wrapped one lands on the wrapped line's last visual row.
TEST(Input, UpFromTheLineUnderAWrappedOneLandsOnItsLastVisualRow) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.type("echo " + std::string(300, 'a') + " \\");
  v.key("enter");
  v.type("b");
  v.key("up");
  v.type("Z");
  const std::size_t z = v.text().find('Z');
  ASSERT_NE(z, std::string::npos) << v.text();
  EXPECT_GT(z, 200u) << v.text();
  EXPECT_LT(z, 306u) << v.text();
}

// Keys handled before the next frame: Up on a command that only now wraps moves within it
// instead of taking an earlier command from history.
TEST(Input, UpTypedBeforeTheNextFrameFollowsTheTextAsItIsNow) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo earlier"));
  v.type("echo");
  std::string more;
  while (more.size() < 300) more += " abcdefghi";
  v.s.t.update([&](AppContext& cx) {
    cx.dispatch_event(v.s.window, kivoui::event::TypedCharacters{more});
    kivoui::event::KeyDown up;
    up.keystroke.key = "up";
    cx.dispatch_event(v.s.window, up);
  });
  v.s.t.app->run_until_idle();
  v.frame();
  EXPECT_EQ(v.text(), "echo" + more);
  v.type("Z");
  const std::size_t z = v.text().find('Z');
  ASSERT_NE(z, std::string::npos) << v.text();
  EXPECT_GT(z, 20u);
  EXPECT_LT(z, more.size() - 20) << v.text();
}

TEST(Input, TabCompletesThePathBeforeTheCaret) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.type("cd /us");
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.text() != "cd /us"; }));
  EXPECT_EQ(v.text(), "cd /usr/");
}

class InputShells : public ::testing::TestWithParam<ShellType> {};

TEST_P(InputShells, ABackslashAtTheEndAddsALineAndTheWholeCommandRuns) {
  if (!ManagerSession::program(GetParam())) GTEST_SKIP() << "the shell is not installed";
  InputSession v(GetParam());
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const std::size_t before = v.blocks();
  v.type("echo a \\");
  v.key("enter");
  EXPECT_EQ(v.text(), "echo a \\\n");
  v.s.t.app->run_until_idle();
  EXPECT_EQ(v.blocks(), before);
  v.type("b");
  v.key("enter");
  // The block shows the shell's echo of both lines (its continuation prompt included).
  std::optional<std::string> out;
  ASSERT_TRUE(v.s.run_until([&] {
    out = v.s.locked([](auto&, const model::blocks::BlockList& list) -> std::optional<std::string> {
      for (const auto& b : list.blocks()) {
        if (b.command_text().starts_with("echo a \\\n") && b.state() == BlockState::DoneWithExecution) {
          return b.full_text(1000);
        }
      }
      return std::nullopt;
    });
    return out.has_value();
  }));
  EXPECT_TRUE(out->ends_with("\na b")) << *out;
  EXPECT_EQ(v.text(), "");
}

TEST_P(InputShells, ATypedCommandRunsInItsBlockWithItsOutputAndExitCode) {
  if (!ManagerSession::program(GetParam())) GTEST_SKIP() << "the shell is not installed";
  InputSession v(GetParam());
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  ASSERT_TRUE(v.enter_command("echo hello"));
  EXPECT_TRUE(v.s.output_of("echo hello").value_or("").ends_with("\nhello"));
  EXPECT_EQ(v.s.locked([](auto&, const model::blocks::BlockList& list) {
    for (const auto& b : list.blocks()) {
      if (b.command_text() == "echo hello") return b.exit_code();
    }
    return -1;
  }),
            0);
  EXPECT_EQ(v.text(), "");
}

// With a slow prompt hook the shell comes back to its line editor long after a command ended,
// and later still when it first runs a command typed ahead. A command typed partly while the
// previous one ran (those keys went to the shell) and finished at the prompt (into the input)
// runs whole, after the one typed ahead.
TEST_P(InputShells, ACommandTypedAcrossTheEndOfTheLastOneRunsWholeBehindTheOneTypedAhead) {
  if (!ManagerSession::program(GetParam())) GTEST_SKIP() << "the shell is not installed";
  InputSession v(GetParam(), [](AppContext&) {
    const std::filesystem::path home = std::getenv("HOME");
    std::ofstream(home / ".bashrc") << "PROMPT_COMMAND='sleep 0.5'\n";
    std::ofstream(home / ".zshrc") << "precmd() { sleep 0.5 }\n";
  });
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  const auto owns_keys = [&] {
    return v.s.locked([](model::TerminalModel& model, const model::blocks::BlockList& list) {
      return command_owns_keys(model, list, std::chrono::steady_clock::now());
    });
  };
  // The commands of the finished blocks, in order.
  const auto ran = [&] {
    return v.s.locked([](auto&, const model::blocks::BlockList& list) {
      std::vector<std::string> commands;
      for (const auto& b : list.blocks()) {
        if (b.state() == BlockState::DoneWithExecution && !b.command_text().empty()) commands.push_back(b.command_text());
      }
      return commands;
    });
  };
  std::vector<std::string> expected;
  for (const std::string round : {"1", "2"}) {
    v.type("sleep 0.3");
    v.key("enter");
    ASSERT_TRUE(v.s.run_until(owns_keys));
    v.type("echo ahead" + round);
    v.key("enter");
    v.type("echo wh");
    ASSERT_TRUE(v.s.run_until([&] { return v.done("sleep 0.3") && !owns_keys(); }));
    v.type("ole" + round);
    v.key("enter");
    expected.insert(expected.end(), {"sleep 0.3", "echo ahead" + round, "echo whole" + round});
    ASSERT_TRUE(v.s.run_until([&] { return ran().size() >= expected.size() && v.done("echo whole" + round); }))
        << ::testing::PrintToString(ran());
  }
  const std::vector<std::string> all = ran();
  EXPECT_EQ(std::vector(all.end() - static_cast<std::ptrdiff_t>(expected.size()), all.end()), expected);
  EXPECT_EQ(v.text(), "");
}

INSTANTIATE_TEST_SUITE_P(BashAndZsh, InputShells, ::testing::Values(ShellType::Bash, ShellType::Zsh));

// Each shell with a prompt hook that sleeps half a second: after every command the shell stays
// away from its line editor that long, so a command entered then waits to be written, and the
// keys typed behind it wait for the command.
class TypedAfterEnter : public ::testing::TestWithParam<ShellType> {
 protected:
  void SetUp() override {
    if (!ManagerSession::program(GetParam())) GTEST_SKIP() << "the shell is not installed";
    v.emplace(GetParam(), [](AppContext&) {
      const std::filesystem::path home = std::getenv("HOME");
      std::ofstream(home / ".bashrc") << "PROMPT_COMMAND='sleep 0.5'\n";
      std::ofstream(home / ".zshrc") << "precmd() { sleep 0.5 }\n";
      std::filesystem::create_directories(home / ".config/fish");
      std::ofstream(home / ".config/fish/config.fish") << "function slow_prompt --on-event fish_prompt; sleep 0.5; end\n";
    });
    ASSERT_TRUE(v->s.run_until([&] { return v->s.bootstrapped(); }));
    // Right after a command the shell sits in its slow hook.
    ASSERT_TRUE(v->enter_command("true"));
  }
  bool owns_keys() {
    return v->s.locked([](model::TerminalModel& model, const model::blocks::BlockList& list) {
      return command_owns_keys(model, list, std::chrono::steady_clock::now());
    });
  }
  // The commands of the finished blocks after the first `skip`, in order.
  std::vector<std::string> ran(std::size_t skip = 0) {
    return v->s.locked([&](auto&, const model::blocks::BlockList& list) {
      std::vector<std::string> commands;
      for (const auto& b : list.blocks()) {
        if (b.state() == BlockState::DoneWithExecution && !b.command_text().empty()) commands.push_back(b.command_text());
      }
      commands.erase(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(std::min(skip, commands.size())));
      return commands;
    });
  }
  std::optional<InputSession> v;
};

// Keys typed right after Enter, before the command was even written, and keys typed once it
// runs are one stream for it: the shell gets them whole, in order, and runs the line they make
// after the command. None of them stays in the input.
TEST_P(TypedAfterEnter, KeysTypedBeforeTheCommandStartsReachItAheadOfLaterKeys) {
  const std::size_t before = ran().size();
  v->type("sleep 0.3");
  v->key("enter");
  v->type("echo sp");
  ASSERT_TRUE(v->s.run_until([&] { return owns_keys(); }));
  v->type("lit");
  v->key("enter");
  ASSERT_TRUE(v->s.run_until([&] { return ran(before).size() >= 2; })) << ::testing::PrintToString(ran(before));
  EXPECT_EQ(ran(before), (std::vector<std::string>{"sleep 0.3", "echo split"}));
  EXPECT_EQ(v->text(), "");
}

// An Enter pressed the moment the command starts to own the keys comes after the keys held for
// it: the shell does not get an empty line first, and the line they make runs.
TEST_P(TypedAfterEnter, EnterAsTheCommandTakesTheKeysComesBehindTheKeysHeldForIt) {
  const std::size_t before = ran().size();
  v->type("sleep 0.3");
  v->key("enter");
  v->type("echo split");
  ASSERT_TRUE(v->s.run_until([&] { return owns_keys(); }));
  v->key("enter");
  ASSERT_TRUE(v->s.run_until([&] { return ran(before).size() >= 2; })) << ::testing::PrintToString(ran(before));
  EXPECT_EQ(ran(before), (std::vector<std::string>{"sleep 0.3", "echo split"}));
  EXPECT_EQ(v->text(), "");
}

// While an Enter waits for the keys the shell held, its line is sent: a Ctrl-C then is for the
// command it runs, not the input's (which would clear that line).
TEST_P(TypedAfterEnter, CtrlCWhileEnterWaitsForTheHeldKeysInterruptsTheirCommand) {
  v->type("sleep 0.3");
  v->key("enter");
  ASSERT_TRUE(v->s.run_until([&] { return owns_keys(); }));
  v->type("sleep 3");
  ASSERT_TRUE(v->s.run_until([&] { return v->done("sleep 0.3") && !owns_keys(); }));
  // The shell is in its slow hook: the Enter waits for the held "sleep 3".
  v->type("0");
  v->key("enter");
  v->key("c", false, true);
  // The shell takes the interrupt for the command, or, when it comes while the shell still starts
  // it (fish's preexec handlers), for its line: either way nothing goes on running, and the held
  // keys without the last one ("sleep 3", what a cleared input left) never run.
  v->s.run_until([&] { return v->done("sleep 30"); }, 5s);
  EXPECT_FALSE(owns_keys());
  EXPECT_FALSE(v->done("sleep 3"));
  EXPECT_EQ(v->text(), "");
}

// The held keys come back in front of what was typed into the input meanwhile, which keeps its
// caret: the keys typed after them land where it was, not at the end.
TEST_P(TypedAfterEnter, TextTypedBeforeTheHeldKeysComeBackKeepsItsCaret) {
  const std::size_t before = ran().size();
  v->type("sleep 0.3");
  v->key("enter");
  ASSERT_TRUE(v->s.run_until([&] { return owns_keys(); }));
  v->type("echo ");
  ASSERT_TRUE(v->s.run_until([&] { return v->done("sleep 0.3") && !owns_keys(); }));
  v->type("whe");
  v->key("left");
  ASSERT_TRUE(v->s.run_until([&] { return v->text().starts_with("echo "); })) << v->text();
  v->type("ol");
  EXPECT_EQ(v->text(), "echo whole");
  v->key("enter");
  ASSERT_TRUE(v->s.run_until([&] { return ran(before).size() >= 2; })) << ::testing::PrintToString(ran(before));
  EXPECT_EQ(ran(before), (std::vector<std::string>{"sleep 0.3", "echo whole"}));
}

// A Ctrl-C typed at once after Enter interrupts the command, however soon it comes.
TEST_P(TypedAfterEnter, CtrlCRightAfterEnterInterruptsTheCommand) {
  v->type("sleep 30");
  v->key("enter");
  v->key("c", false, true);
  EXPECT_TRUE(v->s.run_until([&] { return v->done("sleep 30"); }, 10s));
  EXPECT_EQ(v->text(), "");
}

// An Enter that waits for the keys the shell held runs their line alone: a second line entered
// meanwhile runs after it, not joined to it.
TEST_P(TypedAfterEnter, ASecondEnterWhileTheFirstWaitsRunsItsOwnLine) {
  const std::size_t before = ran().size();
  v->type("sleep 0.3");
  v->key("enter");
  ASSERT_TRUE(v->s.run_until([&] { return owns_keys(); }));
  v->type("echo wh");
  ASSERT_TRUE(v->s.run_until([&] { return v->done("sleep 0.3") && !owns_keys(); }));
  // The shell is in its slow hook: the first Enter waits for the held "echo wh".
  v->type("ole");
  v->key("enter");
  v->type("echo next");
  v->key("enter");
  ASSERT_TRUE(v->s.run_until([&] { return ran(before).size() >= 3; })) << ::testing::PrintToString(ran(before));
  EXPECT_EQ(ran(before), (std::vector<std::string>{"sleep 0.3", "echo whole", "echo next"}));
  EXPECT_EQ(v->text(), "");
}

INSTANTIATE_TEST_SUITE_P(Shells, TypedAfterEnter, ::testing::Values(ShellType::Bash, ShellType::Zsh, ShellType::Fish),
                         [](const auto& info) { return std::string(short_name(info.param)); });

TEST(Input, WhileACommandOwnsTheKeysEnterLeavesTheTextInPlace) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  ASSERT_TRUE(v.s.run_until([&] { return v.s.bootstrapped(); }));
  v.type("echo later");
  v.s.with_manager([](auto& m) { m.execute_command("sleep 100"); });
  ASSERT_TRUE(v.s.run_until([&] {
    return v.s.locked([](model::TerminalModel& model, const model::blocks::BlockList& list) {
      return command_owns_keys(model, list, std::chrono::steady_clock::now());
    });
  }));
  v.key("enter");
  EXPECT_EQ(v.text(), "echo later");
  // Asked directly, the input refuses too: the busy rule, not only the keys' road.
  v.update_input([&](Input& in, ViewContext& vc) {
    EXPECT_FALSE(in.session_accepts_commands(vc.app));
    in.handle_enter(vc);
  });
  v.s.t.app->run_until_idle();
  EXPECT_EQ(v.text(), "echo later");
  v.key("c", false, true);
  ASSERT_TRUE(v.s.run_until([&] { return v.done("sleep 100"); }, 5s));
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] { return v.done("echo later"); }));
  EXPECT_EQ(v.text(), "");
}

// ---- Completion and history menus ----------------------------------------------------------

// A folder of files with names that share starts, removed with the test.
struct CompletionFolder {
  std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("kivo-menus-" + std::to_string(::getpid()));
  CompletionFolder() {
    std::filesystem::create_directories(root / "sub dir");
    for (const char* file : {"uniquefile.txt", "alpha-one", "alpha-two", "sub dir/inner"}) std::ofstream(root / file) << "x";
  }
  ~CompletionFolder() { std::filesystem::remove_all(root); }
};

struct MenuSession : InputSession {
  using InputSession::InputSession;
  CompletionFolder folder;
  // Bootstrapped and standing in the folder, as the prompt reports it.
  bool ready() {
    return s.run_until([&] { return s.bootstrapped(); }) && enter_command("cd '" + folder.root.string() + "'") &&
           s.run_until([&] {
             return s.locked([&](auto&, const model::blocks::BlockList& list) {
               return list.active_block().pwd == folder.root.string();
             });
           });
  }
  const Input& input() {
    const auto handle = terminal().input();
    return s.t.app->read([&](const AppContext& cx) -> const Input& { return cx.read_view(handle); });
  }
  template <class State>
  bool menu_is() {
    return std::holds_alternative<State>(input().suggestions_state());
  }
  std::vector<std::string> items() {
    const auto handle = input().input_suggestions();
    return s.t.app->read([&](const AppContext& cx) {
      std::vector<std::string> texts;
      for (const auto& item : cx.read_view(handle).items()) texts.push_back(item.text);
      return texts;
    });
  }
  std::optional<std::string> selected() {
    const auto handle = input().input_suggestions();
    return s.t.app->read([&](const AppContext& cx) { return cx.read_view(handle).selected_text(); });
  }
};

TEST(InputMenus, TabCompletesASingleResultInPlaceAndASharedPrefixOpensTheMenu) {
  SKIP_WITHOUT_BASH();
  MenuSession v;
  ASSERT_TRUE(v.ready());
  // One file: completed in place with a space after it, no menu.
  v.type("cat uniq");
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.text() != "cat uniq"; }));
  EXPECT_EQ(v.text(), "cat uniquefile.txt ");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  // A program known only from the session's PATH: the first Tab that needs them lists them.
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text("xarg", vc); });
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.text() != "xarg"; }));
  EXPECT_EQ(v.text(), "xargs ");
  // A folder gets its separator and no space.
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text("ls su", vc); });
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.text() != "ls su"; }));
  EXPECT_EQ(v.text(), "ls sub\\ dir/");
  // Two files sharing "alpha-": the shared start is inserted and the menu lists both.
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text("cat al", vc); });
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.menu_is<menu_state::CompletionSuggestions>(); }));
  EXPECT_EQ(v.text(), "cat alpha-");
  EXPECT_EQ(v.items(), (std::vector<std::string>{"alpha-one", "alpha-two"}));
  EXPECT_EQ(v.selected(), "alpha-one");
  // Tab and Down move down, Shift-Tab and Up move up, wrapping at the ends.
  v.key("tab");
  EXPECT_EQ(v.selected(), "alpha-two");
  v.key("tab");
  EXPECT_EQ(v.selected(), "alpha-one");
  v.key("tab", true);
  EXPECT_EQ(v.selected(), "alpha-two");
  v.key("up");
  EXPECT_EQ(v.selected(), "alpha-one");
  v.key("down");
  EXPECT_EQ(v.selected(), "alpha-two");
  // Typing narrows the menu; Enter takes the selected item into the text, with a space.
  v.type("t");
  EXPECT_EQ(v.items(), (std::vector<std::string>{"alpha-two"}));
  v.key("enter");
  EXPECT_EQ(v.text(), "cat alpha-two ");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  EXPECT_FALSE(v.done("cat alpha-two"));
}

TEST(InputMenus, TheMenuClosesWhenTheCaretLeavesTheWordAndEscapeKeepsTheText) {
  SKIP_WITHOUT_BASH();
  MenuSession v;
  ASSERT_TRUE(v.ready());
  v.type("cat alpha-");
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.menu_is<menu_state::CompletionSuggestions>(); }));
  // A typed letter that matches nothing closes it.
  v.type("z");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  v.key("backspace");
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.menu_is<menu_state::CompletionSuggestions>(); }));
  // The caret moved before the word.
  for (int i = 0; i < 7; ++i) v.key("left");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  v.key("end");
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.menu_is<menu_state::CompletionSuggestions>(); }));
  v.key("escape");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  EXPECT_EQ(v.text(), "cat alpha-");
}

TEST(InputMenus, AResultForAnOlderTextIsDropped) {
  SKIP_WITHOUT_BASH();
  MenuSession v;
  ASSERT_TRUE(v.ready());
  v.type("cat al");
  // Keys land before the lookup's result: it answered "cat al", and applied it would insert the
  // shared "alpha-" a second time and open the menu.
  const std::uint64_t before = v.input().completion_results();
  v.update_input([](Input& in, ViewContext& vc) {
    in.request_completions(false, vc);
    in.insert("pha-t", vc);
  });
  ASSERT_TRUE(v.s.run_until([&] { return v.input().completion_results() > before; }));
  EXPECT_EQ(v.text(), "cat alpha-t");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  // A lookup for the text the editor holds applies.
  v.key("tab");
  ASSERT_TRUE(v.s.run_until([&] { return v.text() != "cat alpha-t"; }));
  EXPECT_EQ(v.text(), "cat alpha-two ");
}

TEST(InputMenus, TabOpensNothingWhenBoundElsewhereOnBlankTextOrOverTheWholeText) {
  SKIP_WITHOUT_BASH();
  MenuSession v;
  ASSERT_TRUE(v.ready());
  const auto requests = [&] { return v.input().completion_requests(); };
  const std::uint64_t before = requests();
  v.type("   ");
  v.key("tab");
  EXPECT_EQ(requests(), before);
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text("cat uniq", vc); });
  v.update_input([](Input& in, ViewContext& vc) {
    vc.app.update_view(in.editor(), [](kivo::editor::view::EditorView& e, ViewContext& ecx) { e.select_all(ecx); });
  });
  v.key("tab");
  EXPECT_EQ(requests(), before);
  // The open-completions action moved to another key: Tab stays the editor's, the new key opens.
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text("cat uniq", vc); });
  v.s.t.update([](AppContext& cx) {
    cx.keymap().set_custom_trigger("input:open_completion_suggestions", kivoui::keymap::Trigger::keys("ctrl-t"));
  });
  v.key("tab");
  EXPECT_EQ(requests(), before);
  v.key("t", false, true);
  EXPECT_EQ(requests(), before + 1);
  ASSERT_TRUE(v.s.run_until([&] { return v.text() != "cat uniq"; }));
  EXPECT_EQ(v.text(), "cat uniquefile.txt ");
}

TEST(InputMenus, WithVimOnEscapeClosesTheHistorySearchFirst) {
  SKIP_WITHOUT_BASH();
  MenuSession v;
  ASSERT_TRUE(v.ready());
  ASSERT_TRUE(v.enter_command("echo earlier"));
  const auto editor = v.input().editor();
  v.s.t.update([&](AppContext& cx) {
    cx.update_view(editor, [](kivo::editor::view::EditorView& e, ViewContext& ecx) { e.set_vim_enabled(true, ecx); });
  });
  v.type("draft");
  v.key("r", false, true);
  ASSERT_TRUE(v.menu_is<menu_state::History>());
  v.key("escape");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  EXPECT_EQ(v.text(), "draft");
  // With the menu closed, Escape is vim's again: it leaves insert mode.
  const auto mode = [&] { return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(editor).vim_mode(); }); };
  EXPECT_EQ(mode(), kivo::vim::VimMode::Insert);
  v.key("escape");
  EXPECT_EQ(mode(), kivo::vim::VimMode::Normal);
}

TEST(InputMenus, CtrlRSearchesEarlierCommandsEnterRunsOneAndEscapeRestoresTheText) {
  SKIP_WITHOUT_BASH();
  MenuSession v;
  ASSERT_TRUE(v.ready());
  ASSERT_TRUE(v.enter_command("echo first-command"));
  ASSERT_TRUE(v.enter_command("echo second-command"));
  ASSERT_TRUE(v.enter_command("echo third"));
  // Escape puts back what was typed before the search, after the selection replaced it.
  v.type("draft");
  v.key("r", false, true);
  ASSERT_TRUE(v.menu_is<menu_state::History>());
  for (int i = 0; i < 5; ++i) v.key("backspace");
  v.type("ec cmd");
  EXPECT_EQ(v.items(), (std::vector<std::string>{"echo first-command", "echo second-command"}));
  EXPECT_EQ(v.selected(), "echo second-command");
  v.key("up");
  EXPECT_EQ(v.selected(), "echo first-command");
  EXPECT_EQ(v.text(), "echo first-command");
  // Ctrl-R again moves up as well, wrapping.
  v.key("r", false, true);
  EXPECT_EQ(v.selected(), "echo second-command");
  v.key("escape");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  EXPECT_EQ(v.text(), "draft");

  // Narrowed by typing alone, Enter runs the selected command, not the typed search.
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text({}, vc); });
  v.key("r", false, true);
  EXPECT_EQ(v.selected(), "echo third") << "the newest first";
  v.type("FIRST");
  EXPECT_EQ(v.items(), (std::vector<std::string>{"echo first-command"}));
  const std::size_t before = v.blocks();
  v.key("enter");
  EXPECT_TRUE(v.menu_is<menu_state::Closed>());
  ASSERT_TRUE(v.s.run_until([&] {
    return v.blocks() > before && v.s.output_of("echo first-command").value_or("").ends_with("\nfirst-command") &&
           v.s.locked([](auto&, const model::blocks::BlockList& list) {
             return std::count_if(list.blocks().begin(), list.blocks().end(), [](const auto& b) {
                      return b.command_text() == "echo first-command" && b.state() == BlockState::DoneWithExecution;
                    }) == 2;
           });
  }));
  EXPECT_EQ(v.text(), "");
}

TEST(InputMenus, TheCompleterOffersCommandNamesForTheCommandWordAndPathsElsewhere) {
  CompletionFolder folder;
  model::session::SessionInfo info;
  info.aliases = {{"alpha-alias", "ls"}};
  info.builtins = {"alphabuiltin", "cd"};
  CompletionSessionContext context;
  context.session = std::make_shared<const model::session::Session>(std::move(info), nullptr);
  const auto texts = [&](std::string prefix) {
    const CompletionResults results = complete({prefix, context, folder.root.string(), ""});
    std::vector<std::string> out;
    for (const auto& s : results.suggestions) out.push_back(s.text);
    return out;
  };
  using Texts = std::vector<std::string>;
  EXPECT_EQ(texts("alph"), (Texts{"alpha-alias", "alphabuiltin"}));
  EXPECT_EQ(texts("ls alph"), (Texts{"alpha-one", "alpha-two"}));
  EXPECT_EQ(texts("cd && alph"), (Texts{"alpha-alias", "alphabuiltin"}));
  EXPECT_EQ(texts("./alpha-o"), (Texts{"./alpha-one"}));
  EXPECT_EQ(texts("ls sub\\ dir/"), (Texts{"sub\\ dir/inner"}));
  EXPECT_EQ(texts("ls s"), (Texts{"sub\\ dir/"}));
  EXPECT_EQ(texts("ls 'al"), Texts{});
  EXPECT_EQ(texts("ls zz"), Texts{});
  const CompletionResults spanned = complete({"echo x | ls alpha-", context, folder.root.string(), ""});
  EXPECT_EQ(spanned.replacement, simple_parser::Span(12, 18));

  // Shared starts stop before a lone escaping backslash and inside no character.
  const std::pair<std::vector<std::string_view>, std::string> prefixes[] = {
      {{"alpha-one", "alpha-two"}, "alpha-"}, {{"my\\ dir", "my\\!x"}, "my"}, {{"a\\\\b", "a\\\\c"}, "a\\\\"},
      {{"é1", "è2"}, ""},                     {{"solo"}, "solo"},            {{}, ""},
  };
  for (const auto& [in, expected] : prefixes) EXPECT_EQ(common_completion_prefix(in), expected);
}

TEST(InputMenus, TheFuzzySearchKeepsTheQuerysCharactersInOrder) {
  const std::tuple<std::string_view, std::string_view, bool> cases[] = {
      {"git commit -m fix", "gcm", true}, {"git commit", "GIT", true}, {"git commit", "tig", false},
      {"ls", "", true},                   {"ls", "lss", false},        {"echo é", "é", true},
  };
  for (const auto& [text, query, matches] : cases) EXPECT_EQ(fuzzy_matches(text, query), matches) << text << " " << query;
}

TEST(InputMenus, ARowShowsTheLineBreaksOfACommandOfSeveralLines) {
  EXPECT_EQ(one_line("echo a\necho\tb"), "echo a \u21b5 echo b");
  EXPECT_EQ(one_line("ls"), "ls");
}

// ---- History of the shell host ---------------------------------------------------------------

TEST(InputHistory, UpTheHistoryMenuAndTheLastWordOfferTheShellsHistoryFile) {
  SKIP_WITHOUT_BASH();
  MenuSession v(ShellType::Bash, with_history({"echo alpha", "git status", "echo alpha", "ls -la"}));
  ASSERT_TRUE(v.s.run_until([&] { return ready_with_history(v); }));
  // The newest first; a repeated line once, where it came last.
  EXPECT_EQ(v.walk_up(), (std::vector<std::string>{"ls -la", "echo alpha", "git status"}));
  v.update_input([](Input& in, ViewContext& vc) { in.insert_last_word(vc); });
  EXPECT_EQ(v.text(), "-la");
  v.update_input([](Input& in, ViewContext& vc) { in.set_buffer_text({}, vc); });
  v.key("r", false, true);
  ASSERT_TRUE(v.menu_is<menu_state::History>());
  EXPECT_EQ(v.items(), (std::vector<std::string>{"git status", "echo alpha", "ls -la"}));
  v.key("escape");
  // The session's own commands follow; one run again moves to the end.
  ASSERT_TRUE(v.enter_command("echo beta"));
  ASSERT_TRUE(v.enter_command("echo alpha"));
  EXPECT_EQ(v.walk_up(), (std::vector<std::string>{"echo alpha", "echo beta", "ls -la", "git status"}));
}

TEST(InputHistory, APaneStartedLaterOffersWhatAnEarlierPaneRanButNotTheOtherWayRound) {
  SKIP_WITHOUT_BASH();
  InputSession v(ShellType::Bash, with_history());
  ASSERT_TRUE(v.s.run_until([&] { return ready_with_history(v); }));
  ASSERT_TRUE(v.enter_command("echo from-pane-one"));
  const auto first = v.shown;
  const auto second = v.open_pane();
  ASSERT_TRUE(v.s.run_until([&] { return ready_with_history(v); }));
  EXPECT_EQ(v.walk_up(), (std::vector<std::string>{"echo from-pane-one"}));
  ASSERT_TRUE(v.enter_command("echo from-pane-two"));
  EXPECT_EQ(v.walk_up(), (std::vector<std::string>{"echo from-pane-two", "echo from-pane-one"}));
  // The earlier pane keeps what it had when it started, and its own commands.
  v.show(first);
  EXPECT_EQ(v.walk_up(), (std::vector<std::string>{"echo from-pane-one"}));
}

TEST_P(InputHistorySources, ACommandSentWhileAnotherRunsIsOfferedOnceAfterIt) {
  SKIP_WITHOUT_BASH();
  MenuSession v(ShellType::Bash, history());
  ASSERT_TRUE(v.s.run_until([&] { return ready_with_history(v); }));
  v.type("sleep 0.3");
  v.key("enter");
  // Sent at once while the first runs (before it owns the keys): it runs after it, in a block
  // that has not begun yet.
  bool sent = false;
  ASSERT_TRUE(v.s.run_until([&] {
    const bool running = v.locked([](auto&, const model::blocks::BlockList& list) {
      return list.blocks().back().state() == BlockState::Executing;
    });
    if (running) {
      v.update_input([&](Input& in, ViewContext& vc) {
        in.set_buffer_text("echo typed-ahead", vc);
        in.enter(vc);
      });
      sent = v.text().empty();
    }
    return running;
  }));
  if (!sent) GTEST_SKIP() << "the first command owned the keys before the second could be sent";
  const std::vector<std::string> newest_first{"echo typed-ahead", "sleep 0.3"};
  EXPECT_EQ(v.walk_up(), newest_first);
  ASSERT_TRUE(v.s.run_until([&] { return v.done("sleep 0.3") && v.s.output_of("echo typed-ahead"); }));
  EXPECT_EQ(v.walk_up(), newest_first);
  v.key("r", false, true);
  EXPECT_EQ(v.items(), (std::vector<std::string>{"sleep 0.3", "echo typed-ahead"}));
}

TEST(InputHistory, ASessionHistoryDoesNotKnowTakesNoCommandsUnlessItExecutesForASharer) {
  SKIP_WITHOUT_BASH();
  InputSession v;
  const auto record = [&] {
    return v.s.t.app->read([&](const AppContext& cx) { return cx.read_view(cx.read_model(v.shown).view()).active_session(cx); });
  };
  ASSERT_TRUE(v.s.run_until([&] { return v.bootstrapped() && record(); }));
  // A History that came after the session started has not heard of it.
  v.s.t.update([](AppContext& cx) { history::register_history(cx); });
  const auto accepts = [&] {
    bool out = false;
    v.update_input([&](Input& in, ViewContext& vc) { out = in.session_accepts_commands(vc.app); });
    return out;
  };
  EXPECT_FALSE(accepts());
  v.type("echo held");
  v.key("enter");
  EXPECT_EQ(v.text(), "echo held");
  const auto shared = [&](model::SharedSessionStatus status) {
    model::TerminalModel& m = v.s.read().model();
    std::lock_guard guard(m.lock());
    m.set_shared_session_status(status);
  };
  shared(model::SharedSessionStatus::ActiveExecutor);
  EXPECT_TRUE(accepts());
  shared(model::SharedSessionStatus::NotShared);
  v.s.t.update([session = record()](AppContext& cx) {
    cx.update_model(cx.get_singleton_model<history::History>(), [&](history::History& h, auto&) { h.init_session(session); });
  });
  EXPECT_TRUE(accepts());
  v.key("enter");
  ASSERT_TRUE(v.s.run_until([&] { return v.done("echo held"); }));
  EXPECT_EQ(v.text(), "");
}

}  // namespace
}  // namespace kivo::terminal::input
