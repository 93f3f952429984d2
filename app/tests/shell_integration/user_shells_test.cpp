// Real bash, zsh and fish as users have them, driven the way a pane drives them: the pty spawn,
// event loop and processor over the terminal model and its block list, the PTY controller with
// its input-readiness model, and this test playing the UI thread. Each shell runs the same
// commands, once with no start-up files of the user's and once with a user's own (a coloured
// two-line prompt, a right prompt, a prompt command that prints), submitted from the input
// (`execute_command`) or typed key by key into the pty; every command must give one block with
// its own command, output, exit code, directory and times.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "support/pty_taps.h"
#include "support/real_shell.h"
#include "terminal/bootstrap/init_script.h"
#include "terminal/event_listener.h"
#include "terminal/local_tty/processor_sink.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/session/command_executor/in_band_command_executor.h"
#include "terminal/model/terminal_model.h"
#include "terminal/writeable_pty/pane_input.h"

namespace kivo::terminal {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using model::block::Block;
using model::block::BlockState;

enum class StartupFiles { None, Users };
enum class Typing { FromInput, IntoThePty };

// What a user's start-up files print before every prompt.
constexpr std::string_view kPromptCommandText = "~~ before the prompt ~~";
// The first line of the user's prompt.
constexpr std::string_view kPromptMark = "[my-prompt]";

struct StartupFile {
  const char* path;  // below the home folder
  const char* text;
};

// Besides a prompt of their own, each turns on what users' files do and the hooks must run under:
// nounset, functrace (through extdebug) and a DEBUG trap of the user's; zsh's ksh-style arrays,
// word splitting and no-clobber; the vi mode's indicator.
std::vector<StartupFile> users_files(ShellType shell) {
  switch (shell) {
    case ShellType::Bash:
      return {{".bashrc",
               "set -u\nshopt -s extdebug\ntrap ':' DEBUG\n"
               "PS1='\\[\\e[1;32m\\][my-prompt] [$?] \\u@\\h\\[\\e[0m\\]:\\[\\e[34m\\]\\w\\[\\e[0m\\]\\n\\[\\e[35m\\]\\$\\[\\e[0m\\] '\n"
               "PROMPT_COMMAND='echo \"~~ before the prompt ~~\"'\n"}};
    case ShellType::Zsh:
      return {{".zshenv", "export KIVO_TEST_ZSHENV=1\n"},
              {".zshrc",
               "setopt nounset prompt_subst ksh_arrays sh_word_split no_clobber\n"
               "PROMPT=$'%F{green}[my-prompt] %n@%m%f:%F{blue}%~%f\\n%F{magenta}%#%f '\n"
               "RPROMPT='%F{yellow}[%?]%f'\n"
               "precmd() { print -r -- '~~ before the prompt ~~' }\n"}};
    case ShellType::Fish:
      return {{".config/fish/config.fish",
               "fish_vi_key_bindings\n"
               "function fish_prompt\n"
               "    set -l last_status $status\n"
               "    set_color green; echo -n \"[my-prompt] [$last_status] \"(whoami)@(prompt_hostname); set_color normal\n"
               "    echo -n ':'; set_color blue; echo (prompt_pwd); set_color magenta; echo -n '> '; set_color normal\n"
               "end\n"
               "function fish_right_prompt\n"
               "    set_color yellow; echo -n \"[$status]\"; set_color normal\n"
               "end\n"
               "function print_before_prompt --on-event fish_prompt\n"
               "    echo '~~ before the prompt ~~'\n"
               "end\n"}};
    case ShellType::PowerShell: break;
  }
  return {};
}

// One command of the run and what its block must hold.
struct Step {
  std::string command;
  std::string output;  // the whole output, trailing blank lines aside
  int exit_code = 0;
  bool interrupt = false;  // Ctrl+C once it runs
  bool exits = false;      // the shell ends with it
  std::size_t seq_lines = 0;  // the output is 1..n, one number a line
};

std::vector<Step> steps(ShellType shell) {
  const bool fish = shell == ShellType::Fish;
  return {
      {.command = "echo hello", .output = "hello"},
      {.command = "false", .exit_code = 1},
      {.command = "cd work"},
      {.command = fish ? "for i in 1 2 3; echo n$i; end" : "for i in 1 2 3; do echo n$i; done", .output = "n1\nn2\nn3"},
      {.command = fish ? "if true; echo yes\nend" : "if true; then echo yes\nfi", .output = "yes"},
      {.command = "printf 'no newline at end'", .output = "no newline at end"},
      {.command = "seq 1 20000", .seq_lines = 20000},
      {.command = "sleep 2", .exit_code = 130, .interrupt = true},
      // bash says goodbye itself.
      {.command = "echo last; exit", .output = shell == ShellType::Bash ? "last\nexit" : "last", .exits = true},
  };
}

std::string trim_end(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

std::string grid_text(const model::block::BlockGrid& block_grid) {
  const model::grid::GridHandler& grid = block_grid.grid();
  if (!block_grid.started() && grid.cursor_absolute_row() == 0) return {};
  std::string text = grid.text_in_rows({0, 0}, {grid.cursor_absolute_row(), grid.columns() - 1}, {});
  // Rows end in their blanks.
  std::string out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  return trim_end(out);
}

// The command's lines as the block shows them, continuation prompts ("> ", "then> ") and the
// indentation a shell draws before a continuation line aside.
std::string command_lines(const Block& block) {
  static const std::regex continuation("^ *([a-z ]*> )?");
  std::string out;
  std::istringstream lines(block.command_text());
  for (std::string line; std::getline(lines, line);) {
    if (!out.empty()) out += '\n';
    out += std::regex_replace(line, continuation, "", std::regex_constants::format_first_only);
  }
  return trim_end(out);
}

// A process of the shell's session named `name` runs (the shell leads its session).
bool session_runs(pid_t session, std::string_view name) {
  DIR* proc = ::opendir("/proc");
  if (!proc) return false;
  bool found = false;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const std::size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    long ppid = 0, group = 0, sid = 0;
    rest >> state >> ppid >> group >> sid;
    if (sid == session && line.substr(open + 1, close - open - 1) == name) found = true;
  }
  ::closedir(proc);
  return found;
}

// Keeps every byte the shell wrote beside handing it to the real processor.
using test::RawTap;
using test::UiTimers;

class UserShell {
 public:
  UserShell(ShellType shell, StartupFiles files)
      : UserShell(shell, files == StartupFiles::Users ? users_files(shell) : std::vector<StartupFile>{},
                  files == StartupFiles::Users) {}
  UserShell(ShellType shell, const std::vector<StartupFile>& files, bool honor_ps1,
            const local_tty::EnvironmentMap& environment = {})
      : shell_(shell), honor_ps1_(honor_ps1) {
    std::filesystem::create_directory(home_.path() / "work");
    for (const StartupFile& file : files) {
      const auto path = home_.path() / file.path;
      std::filesystem::create_directories(path.parent_path());
      std::ofstream(path) << file.text;
    }
    auto [listener, receivers] = make_event_listener();
    events_ = std::make_unique<sync::Receiver<model::TerminalEvent>>(std::move(receivers.events));
    wakeups_ = std::make_unique<sync::Receiver<Wakeup>>(std::move(receivers.wakeups));
    const model::grid::GridSize size{40, 120, 8, 16};
    auto list = std::make_unique<model::blocks::BlockList>(
        model::block::BlockOptions{.size = size, .max_scroll_limit = 30'000, .honor_ps1 = honor_ps1_},
        model::block::BlockEvents::from_listener(listener, [](model::grid::GridEvent) {}));
    list_ = list.get();
    model_ = std::make_unique<model::TerminalModel>(listener, model::TerminalModelOptions{size, 30'000},
                                                    std::move(list), list_);

    auto pty = test::spawn_real_shell(*test::installed_shell(shell), shell, home_.path(), {40, 120, 960, 640},
                                      honor_ps1_, environment);
    shell_pid_ = pty.pid();
    auto echo_probe = pty.echo_probe();
    auto [tx, rx] = local_tty::pty_message_channel();
    local_tty::ProcessorSinkParts parts{&model_->lock(), model_.get(), [this](auto) { exited_ = true; }, [] {}};
    local_tty::PtyEventLoop loop(std::make_unique<RawTap>(std::move(parts), raw_, std::make_shared<std::mutex>()), std::move(pty), std::move(rx));
    loop_.emplace(tx, local_tty::PtyEventLoop::spawn(std::move(loop)));

    writeable_pty::PtyControllerDeps deps(tx);
    deps.current_session = [this] { return session_; };
    deps.before_user_command = [this](const writeable_pty::CommandExecutionSource& source) {
      std::lock_guard lock(model_->lock());
      writeable_pty::start_user_command_block(*model_, *list_, source);
    };
    deps.start_in_band_output = [this] {
      std::lock_guard lock(model_->lock());
      list_->start_in_band_command_block();
    };
    deps.honor_ps1 = [this] { return honor_ps1_; };
    deps.bootstrap_script = [](ShellType s) { return bootstrap::load_script_asset(s); };
    pane_ = writeable_pty::create_pty_controller(
        std::move(deps), timers_.starter(),
        [this]() -> std::optional<ShellType> {
          if (!session_) return std::nullopt;
          return session_->info().shell.shell_type;
        },
        [echo_probe] { return writeable_pty::line_editor_reads(echo_probe.get()); },
        [this](writeable_pty::ReadinessEvent e) { ready_ = e == writeable_pty::ReadinessEvent::Ready; });
    auto [request_tx, request_rx] = sync::unbounded<writeable_pty::PtyControllerRequest>();
    requests_ = std::make_unique<sync::Receiver<writeable_pty::PtyControllerRequest>>(std::move(request_rx));
    auto [rejected_tx, rejected_rx] = sync::unbounded<std::string>();
    executor_ = std::make_shared<model::session::InBandCommandExecutor>(request_tx, rejected_tx);
    // zsh gets its init snippet typed in, as the terminal manager does.
    if (auto init = test::typed_init(shell); !init.empty()) {
      pane_.controller->write_to_pty(writeable_pty::pty_write::Bytes{init});
    }
  }

  ~UserShell() {
    loop_.reset();
    // For a failing case: KIVO_TEST_RAW_OUTPUT=file keeps what the shell wrote.
    if (const char* dump = std::getenv("KIVO_TEST_RAW_OUTPUT")) std::ofstream(dump, std::ios::binary) << *raw_;
  }

  // Plays the UI thread until `done` holds or the timeout passes.
  bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 20s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (done()) return true;
      while (auto request = requests_->try_recv()) pane_.controller->on_request(std::move(*request));
      if (auto event = events_->recv_for(2ms)) handle(std::move(*event));
      timers_.run_due();
    }
    return done();
  }

  // Runs one step as the case types it; returns when its block is done (or the shell ended).
  // `early`: submitted as soon as the last command finished, while the shell draws its prompt;
  // the controller holds it until the shell is ready. Otherwise once the prompt shows.
  void run(const Step& step, Typing typing, bool early) {
    const int prompts_before = prompts_;
    const int preexecs_before = preexecs_;
    if (typing == Typing::FromInput) {
      if (!early) {
        ASSERT_TRUE(pump_until([&] { return ready_; })) << "the shell never became ready";
      }
      sent_at_.push_back(std::chrono::system_clock::now());
      pane_.controller->execute_command(step.command, shell_);
    } else {
      // A person types once the prompt shows, each key after the last one's echo.
      ASSERT_TRUE(pump_until([&] { return ready_; })) << "the shell never became ready";
      std::string keys = step.command + "\r";
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\n') keys[i] = '\r';
        if (i + 1 == keys.size()) sent_at_.push_back(std::chrono::system_clock::now());
        const std::size_t seen = output_bytes();
        type(std::string(1, keys[i]));
        if (i + 1 < keys.size()) pump_until([&] { return output_bytes() > seen; }, 2s);
      }
    }
    if (step.interrupt) {
      ASSERT_TRUE(pump_until([&] { return preexecs_ > preexecs_before && session_runs(shell_pid_, "sleep"); }))
          << "the command never ran";
      type("\x03");
    }
    if (step.exits) {
      ASSERT_TRUE(pump_until([&] { return exited_.load(); })) << "the shell did not exit";
      return;
    }
    ASSERT_TRUE(pump_until([&] { return prompts_ > prompts_before; })) << "no prompt after " << step.command;
  }

  void type(std::string bytes) { pane_.controller->write_to_pty(writeable_pty::pty_write::Bytes{std::move(bytes)}); }

  bool wait_bootstrapped() {
    return pump_until([&] { return session_ != nullptr && prompts_ >= 1; });
  }

  // The session the shell reported when it bootstrapped.
  const model::session::Session* session() const { return session_.get(); }

  // The user's blocks: every block after the bootstrap, in-band blocks aside.
  template <class F>
  void with_blocks(F&& f) {
    std::lock_guard lock(model_->lock());
    std::vector<const Block*> blocks;
    for (const Block& block : list_->blocks()) {
      // The prompt the shell left when it exited never ran a command.
      if (block.state() == BlockState::BeforeExecution) continue;
      if (block.bootstrap_stage() == model::BootstrapStage::PostBootstrapPrecmd && !block.is_in_band_command()) {
        blocks.push_back(&block);
      }
    }
    f(blocks);
  }

  // What the user sees of the blocks: the header and output of every block that is not hidden
  // (text a shell prints at its start, outside any command, is a header of its own).
  std::string visible_text() {
    std::lock_guard lock(model_->lock());
    std::string text;
    for (const Block& block : list_->blocks()) {
      if (!block.is_hidden()) text += block.command_text() + "\n" + grid_text(block.output_grid()) + "\n";
    }
    return text;
  }

  const std::filesystem::path& home() const { return home_.path(); }
  const std::vector<std::chrono::system_clock::time_point>& sent_at() const { return sent_at_; }

 private:
  std::size_t output_bytes() {
    std::lock_guard lock(model_->lock());
    return raw_->size();
  }

  void handle(model::TerminalEvent event) {
    auto* handler = std::get_if<model::terminal_event::Handler>(&event);
    if (!handler) return;
    namespace he = model::handler_event;
    std::visit(
        [&](auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, he::InitShell>) {
            pane_.controller->on_terminal_event(writeable_pty::controller_event::InitShell{*e.pending_session_info});
          } else if constexpr (std::is_same_v<E, he::Bootstrapped>) {
            session_ = std::make_shared<model::session::Session>(*e.event.session_info, executor_);
            pane_.controller->on_terminal_event(writeable_pty::controller_event::Bootstrapped{e.event.is_subshell});
          } else if constexpr (std::is_same_v<E, he::Precmd>) {
            if (session_) ++prompts_;
            pane_.readiness->on_shell_report(writeable_pty::ShellReport::Precmd);
          } else if constexpr (std::is_same_v<E, he::Preexec>) {
            ++preexecs_;
            ready_ = false;
            pane_.readiness->on_shell_report(writeable_pty::ShellReport::Preexec);
          } else if constexpr (std::is_same_v<E, he::SetMode>) {
            if (e.mode.kind == model::ansi::Mode::Kind::BracketedPaste) {
              pane_.controller->on_terminal_event(writeable_pty::controller_event::BracketedPaste{true});
            }
            pane_.readiness->on_shell_report(writeable_pty::ShellReport::ModeSet);
          } else if constexpr (std::is_same_v<E, he::UnsetMode>) {
            if (e.mode.kind == model::ansi::Mode::Kind::BracketedPaste) {
              pane_.controller->on_terminal_event(writeable_pty::controller_event::BracketedPaste{false});
            }
          } else if constexpr (std::is_same_v<E, he::CommandFinished>) {
            pane_.controller->on_terminal_event(
                writeable_pty::controller_event::CommandFinished{e.command_type == model::CommandType::InBandCommand});
          }
        },
        handler->event);
  }

  ShellType shell_;
  bool honor_ps1_;
  test::TempHome home_;
  std::unique_ptr<sync::Receiver<model::TerminalEvent>> events_;
  std::unique_ptr<sync::Receiver<Wakeup>> wakeups_;
  model::blocks::BlockList* list_ = nullptr;
  std::unique_ptr<model::TerminalModel> model_;
  std::shared_ptr<std::string> raw_ = std::make_shared<std::string>();
  pid_t shell_pid_ = -1;
  std::atomic<bool> exited_ = false;
  UiTimers timers_;
  writeable_pty::PaneInput pane_;
  std::unique_ptr<sync::Receiver<writeable_pty::PtyControllerRequest>> requests_;
  std::shared_ptr<model::session::InBandCommandExecutor> executor_;
  std::shared_ptr<const model::session::Session> session_;
  std::optional<local_tty::PtyEventLoopHandle> loop_;
  int prompts_ = 0;
  int preexecs_ = 0;
  bool ready_ = false;
  std::vector<std::chrono::system_clock::time_point> sent_at_;
};

struct Case {
  ShellType shell;
  StartupFiles files;
  Typing typing;
};

std::string case_name(const testing::TestParamInfo<Case>& info) {
  return std::string(short_name(info.param.shell)) +
         (info.param.files == StartupFiles::Users ? "_UsersFiles" : "_NoFiles") +
         (info.param.typing == Typing::FromInput ? "_FromInput" : "_IntoThePty");
}

class UserShellBlocks : public testing::TestWithParam<Case> {};

TEST_P(UserShellBlocks, EveryCommandIsOneBlockWithItsOwnFields) {
  const Case c = GetParam();
  if (!test::installed_shell(c.shell)) GTEST_SKIP() << short_name(c.shell) << " is not installed";
  UserShell shell(c.shell, c.files);
  ASSERT_TRUE(shell.wait_bootstrapped()) << "the shell never bootstrapped";
  const std::vector<Step> run = steps(c.shell);
  for (std::size_t i = 0; i < run.size(); ++i) {
    shell.run(run[i], c.typing, i % 2 == 1);
    if (testing::Test::HasFatalFailure()) return;
  }

  const std::string home = shell.home().string();
  shell.with_blocks([&](const std::vector<const Block*>& blocks) {
    std::string listing;
    for (const Block* b : blocks) {
      listing += "[" + std::string(model::block::state_name(b->state())) + "] " + b->command_text() + " => " +
                 grid_text(b->output_grid()).substr(0, 200) + "\n";
    }
    ASSERT_EQ(blocks.size(), run.size()) << listing;
    for (std::size_t i = 0; i < run.size(); ++i) {
      const Step& step = run[i];
      const Block& block = *blocks[i];
      SCOPED_TRACE(step.command);
      EXPECT_EQ(command_lines(block), step.command);
      const std::string output = grid_text(block.output_grid());
      if (step.seq_lines > 0) {
        std::string expected;
        for (std::size_t n = 1; n <= step.seq_lines; ++n) expected += std::to_string(n) + "\n";
        EXPECT_TRUE(output == trim_end(expected)) << "the output of seq is not 1.." << step.seq_lines << ": "
                                                  << output.substr(0, 100) << " ... "
                                                  << output.substr(output.size() > 100 ? output.size() - 100 : 0);
      } else if (step.interrupt) {
        EXPECT_TRUE(output.empty() || output == "^C") << output;
      } else {
        EXPECT_EQ(output, step.output);
      }
      EXPECT_EQ(block.pwd, i > 2 ? home + "/work" : home);
      if (step.exits) {
        // fish reports the command's end before it exits; bash and zsh exit while it runs.
        EXPECT_EQ(block.state(), c.shell == ShellType::Fish ? BlockState::DoneWithExecution : BlockState::Executing);
        continue;
      }
      EXPECT_EQ(block.state(), BlockState::DoneWithExecution);
      EXPECT_EQ(block.exit_code(), step.exit_code);
      ASSERT_TRUE(block.start_ts().has_value());
      ASSERT_TRUE(block.completed_ts().has_value());
      // The block starts when the command is submitted, not while it is typed.
      EXPECT_GE(block.start_ts()->utc, std::chrono::time_point_cast<std::chrono::microseconds>(shell.sent_at()[i]));
      const auto duration = block.completed_ts()->utc - block.start_ts()->utc;
      EXPECT_GE(duration.count(), 0);
      EXPECT_LT(duration, step.interrupt ? 10s : 5s);
    }
    // Every block keeps the prompt it ran at: the shell's own where the user's prompt is kept, a
    // preview of it beside the terminal's own prompt otherwise.
    for (const Block* b : blocks) EXPECT_NE(grid_text(b->prompt_grid()), "") << b->command_text();
    if (c.files == StartupFiles::Users) {
      // The user's prompt is the block's prompt, and its lines are nowhere else.
      for (const Block* b : blocks) {
        EXPECT_NE(grid_text(b->prompt_grid()).find(kPromptMark), std::string::npos) << grid_text(b->prompt_grid());
        EXPECT_EQ(grid_text(b->output_grid()).find(kPromptCommandText), std::string::npos);
        EXPECT_EQ(grid_text(b->output_grid()).find(kPromptMark), std::string::npos);
      }
      // The user's prompt reads the exit code of the command before it, not the hooks'.
      const auto prompt_of = [&](std::size_t i) {
        return grid_text(blocks[i]->prompt_grid()) + grid_text(blocks[i]->rprompt_grid());
      };
      EXPECT_NE(prompt_of(1).find("[0]"), std::string::npos) << prompt_of(1);
      EXPECT_NE(prompt_of(2).find("[1]"), std::string::npos) << prompt_of(2);
    }
  });
}

// bash reads what it reads in any terminal: the rc file for an interactive shell, the profile
// (and not the rc file, unless the profile sources it) for a login shell such as an SSH session's.
TEST(BashStartupFiles, RcFileForAnInteractiveShellProfileForALoginShell) {
  if (!test::installed_shell(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  const std::vector<StartupFile> files = {{".bashrc", "READ_FROM=\"$READ_FROM rc\"\n"},
                                          {".bash_profile", "READ_FROM=\"$READ_FROM profile\"\n"}};
  for (const bool login : {false, true}) {
    SCOPED_TRACE(login ? "login" : "interactive");
    local_tty::EnvironmentMap environment;
    if (login) environment["KIVO_LOGIN_SHELL"] = "1";
    UserShell shell(ShellType::Bash, files, false, environment);
    ASSERT_TRUE(shell.wait_bootstrapped());
    shell.run({.command = "echo \"read:$READ_FROM\""}, Typing::FromInput, false);
    if (testing::Test::HasFatalFailure()) return;
    shell.with_blocks([&](const std::vector<const Block*>& blocks) {
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(grid_text(blocks[0]->output_grid()), login ? "read: profile" : "read: rc");
    });
  }
}

// Runs the steps from the input, each at its prompt: every one is a finished block of its own with
// its status and, where `texts`, its command and output.
void run_each_at_its_prompt(UserShell& shell, const std::vector<Step>& run, bool texts = true) {
  for (const Step& step : run) {
    shell.run(step, Typing::FromInput, false);
    if (testing::Test::HasFatalFailure()) return;
  }
  shell.with_blocks([&](const std::vector<const Block*>& blocks) {
    ASSERT_EQ(blocks.size(), run.size());
    for (std::size_t i = 0; i < run.size(); ++i) {
      SCOPED_TRACE(run[i].command);
      if (texts) {
        EXPECT_EQ(command_lines(*blocks[i]), run[i].command);
        EXPECT_EQ(grid_text(blocks[i]->output_grid()), run[i].output);
      }
      EXPECT_EQ(blocks[i]->state(), BlockState::DoneWithExecution);
      EXPECT_EQ(blocks[i]->exit_code(), run[i].exit_code);
    }
  });
}

// An rc file that sets PROMPT_COMMAND, sourced again in the session, or a hook put in front of
// it: every command is still one block with its exit code, and the user's prompt command still
// runs and sees that exit code.
TEST(BashStartupFiles, PromptCommandSetAgainKeepsTheHooks) {
  if (!test::installed_shell(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  const std::vector<StartupFile> files = {{".bashrc", "PS1='$ '\nPROMPT_COMMAND='SEEN=$?'\n"},
                                          {"prepend.sh", "PROMPT_COMMAND=\"FIRST=\\$?; $PROMPT_COMMAND\"\n"}};
  UserShell shell(ShellType::Bash, files, false);
  ASSERT_TRUE(shell.wait_bootstrapped());
  const std::vector<Step> run = {
      {.command = "false", .exit_code = 1},
      {.command = "echo \"seen:$SEEN\"", .output = "seen:1"},
      {.command = "source ~/.bashrc"},
      {.command = "(exit 3); false", .exit_code = 1},
      {.command = "echo \"seen:$SEEN\"", .output = "seen:1"},
      {.command = "source ~/prepend.sh"},
      {.command = "false", .exit_code = 1},
      // As in bash itself: the second assignment sees the first one's status.
      {.command = "echo \"first:$FIRST seen:$SEEN\"", .output = "first:1 seen:0"},
  };
  run_each_at_its_prompt(shell, run);
}

// A command line that runs no simple command of its own (a subshell first, a syntax error) still
// ends as a command with its status.
TEST(BashStartupFiles, ALineWithoutASimpleCommandEndsWithItsStatus) {
  if (!test::installed_shell(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  UserShell shell(ShellType::Bash, {}, false);
  ASSERT_TRUE(shell.wait_bootstrapped());
  const std::vector<Step> run = {{.command = "(exit 3)", .exit_code = 3},
                                 {.command = "echo )", .exit_code = 2},
                                 {.command = "true"}};
  // What such a line printed before it started stays in its header.
  run_each_at_its_prompt(shell, run, false);
}

// Text put in front of the user's prompt in the session (a virtual env's activate script does
// so) is part of the prompt the next blocks keep.
TEST(ShellPrompts, TextPutInFrontOfThePromptIsPartOfIt) {
  for (const ShellType type : {ShellType::Bash, ShellType::Zsh}) {
    const bool bash = type == ShellType::Bash;
    SCOPED_TRACE(short_name(type));
    if (!test::installed_shell(type)) continue;
    UserShell shell(type, {{bash ? ".bashrc" : ".zshrc", bash ? "PS1='me> '\n" : "PROMPT='me> '\n"}}, true);
    ASSERT_TRUE(shell.wait_bootstrapped());
    shell.run({.command = bash ? "PS1=\"(venv) $PS1\"" : "PROMPT=\"(venv) $PROMPT\""}, Typing::FromInput, false);
    shell.run({.command = "true"}, Typing::FromInput, false);
    if (testing::Test::HasFatalFailure()) return;
    shell.with_blocks([&](const std::vector<const Block*>& blocks) {
      ASSERT_EQ(blocks.size(), 2u);
      EXPECT_EQ(grid_text(blocks[0]->prompt_grid()), "me>");
      EXPECT_EQ(grid_text(blocks[1]->prompt_grid()), "(venv) me>");
    });
  }
}

// The typed script is read without the line editor; the editor is back, in the mode the user's
// files chose, once the shell is at its prompt.
TEST(BashLineEditing, TheUsersEditingModeHoldsAfterTheBootstrap) {
  if (!test::installed_shell(ShellType::Bash)) GTEST_SKIP() << "bash is not installed";
  struct EditingCase {
    const char* name;
    std::vector<StartupFile> files;
    const char* mode;
  };
  const std::vector<EditingCase> cases = {
      {"no files", {}, "emacs"},
      {"vi from the inputrc", {{".inputrc", "set editing-mode vi\n"}}, "vi"},
      {"vi from the rc file", {{".bashrc", "set -o vi\n"}}, "vi"},
  };
  for (const EditingCase& c : cases) {
    SCOPED_TRACE(c.name);
    UserShell shell(ShellType::Bash, c.files, false);
    ASSERT_TRUE(shell.wait_bootstrapped());
    ASSERT_TRUE(shell.session());
    const auto& options = shell.session()->info().shell.options;
    EXPECT_EQ(options && options->contains("vi_mode"), std::string_view(c.mode) == "vi");
    shell.run({.command = "case :$SHELLOPTS: in *:emacs:*) echo mode-emacs;; *:vi:*) echo mode-vi;; *) echo mode-none;; esac"},
              Typing::FromInput, false);
    if (testing::Test::HasFatalFailure()) return;
    shell.with_blocks([&](const std::vector<const Block*>& blocks) {
      ASSERT_EQ(blocks.size(), 1u);
      EXPECT_EQ(grid_text(blocks[0]->output_grid()), std::string("mode-") + c.mode);
    });
  }
}

// fish greets as it does in any terminal, once, with the greeting the user configured; the
// bootstrap's private mode is over by then, so fish does not say it is in one.
TEST(FishStartup, TheUsersGreetingIsShownOnce) {
  if (!test::installed_shell(ShellType::Fish)) GTEST_SKIP() << "fish is not installed";
  struct GreetingCase {
    const char* name;
    const char* config;
    const char* greeting;  // empty: no greeting at all
  };
  const std::vector<GreetingCase> cases = {
      {"a greeting text", "set -g fish_greeting 'Hello from my config'\n", "Hello from my config"},
      {"a greeting function", "function fish_greeting\n  echo 'Greeted by a function'\nend\n", "Greeted by a function"},
      {"an empty greeting", "set -g fish_greeting ''\n", ""},
  };
  for (const GreetingCase& c : cases) {
    SCOPED_TRACE(c.name);
    UserShell shell(ShellType::Fish, {{".config/fish/config.fish", c.config}}, false);
    ASSERT_TRUE(shell.wait_bootstrapped());
    shell.run({.command = "echo after-the-start"}, Typing::FromInput, false);
    if (testing::Test::HasFatalFailure()) return;
    const std::string seen = shell.visible_text();
    EXPECT_EQ(seen.find("private mode"), std::string::npos) << seen;
    const std::string greeting = c.greeting;
    if (greeting.empty()) {
      EXPECT_EQ(seen.find("Welcome to fish"), std::string::npos) << seen;
      continue;
    }
    const std::size_t at = seen.find(greeting);
    ASSERT_NE(at, std::string::npos) << seen;
    EXPECT_EQ(seen.find(greeting, at + 1), std::string::npos) << "greeted twice: " << seen;
    EXPECT_LT(at, seen.find("echo after-the-start")) << seen;
  }
}

std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (ShellType shell : {ShellType::Bash, ShellType::Zsh, ShellType::Fish}) {
    for (StartupFiles files : {StartupFiles::None, StartupFiles::Users}) {
      for (Typing typing : {Typing::FromInput, Typing::IntoThePty}) cases.push_back({shell, files, typing});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Shells, UserShellBlocks, testing::ValuesIn(all_cases()), case_name);

}  // namespace
}  // namespace kivo::terminal
