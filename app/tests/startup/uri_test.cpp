/*
 * Checks how links from outside become shell commands and app actions. The command tests pass the
 * built text through a real bash and compare the words that come out, so they test the quoting by
 * its effect. The dispatch tests parse a URL, hand it to an app whose global actions only record
 * their names and arguments, and compare the record. The last test covers the desktop entry that
 * registers the URL scheme.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app_services/uri/uri.h"
#include "core/app.h"
#include "core/app_context_impl.h"
#include "platform/test_window.h"

namespace kivo::uri {
namespace {

namespace fs = std::filesystem;

// Runs `script` in a real bash and answers what it printed.
std::string run_bash(const std::string& script) {
  // The process id keeps test processes that run at the same time from overwriting each other's
  // script.
  fs::path file = fs::temp_directory_path() / ("kivo-uri-" + std::to_string(::getpid()) + ".sh");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // bash opens the file.
  std::ofstream(file) << script;
  std::string command = "bash --norc --noprofile " + file.string();
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  std::array<char, 256> buffer;
  for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) out.append(buffer.data(), n);
  ::pclose(pipe);
  // Bash reads a script as it runs it, so the file may go only after pclose has waited for bash to
  // end.
  fs::remove(file);
  return out;
}

// Each argument bash hands to docker, one per line.
std::string docker_arguments(const std::string& command) {
  // A shell function named docker takes the place of the real program, so Docker need not be
  // installed. printf repeats its format for each argument, which makes the word boundaries
  // visible.
  return run_bash("docker() { printf '%s\\n' \"$@\"; }\n" + command + "\n");
}

TEST(DockerLinks, ValuesReachDockerUnchanged) {
  auto plain = docker_subshell("container_id=abc123&shell=bash");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->command, "docker exec -it 'abc123' 'bash'");
  EXPECT_EQ(docker_arguments(plain->command), "exec\n-it\nabc123\nbash\n");

  // The values are percent-decoded before they are quoted: dev%24 becomes dev$, and the $ reaches
  // docker as a plain character because bash does not expand it.
  auto with_user = docker_subshell("container_id=ABCdef0&shell=%2Fbin%2Fzsh&user=dev%24");
  ASSERT_TRUE(with_user);
  EXPECT_EQ(with_user->shell, terminal::ShellType::Zsh);
  EXPECT_EQ(docker_arguments(with_user->command), "exec\n-it\n--user\ndev$\nABCdef0\n/bin/zsh\n");

  struct Case {
    const char* query;
    const char* error;
  } failures[] = {
      {"shell=bash", "no valid container ID parameter found"},
      {"container_id=abcg&shell=bash", "no valid container ID parameter found"},
      {"container_id=ab%27%3Bc&shell=bash", "no valid container ID parameter found"},
      {"container_id=&shell=bash", "no valid container ID parameter found"},
      {"container_id=a&shell=notashell", "no valid shell parameter found"},
      {"container_id=a&shell=C%3A%5Cbin%5Cbash.exe", "no valid shell parameter found"},
      {"container_id=a&shell=bash&user=Dev", "Invalid user parameter found."},
      {"container_id=a&shell=bash&user=1dev", "Invalid user parameter found."},
      {"container_id=a&shell=bash&user=d%27%3Brm", "Invalid user parameter found."},
  };
  for (const auto& c : failures) EXPECT_EQ(docker_subshell(c.query).error(), c.error) << c.query;
  // 64 characters is the longest container ID accepted, the length of a full Docker ID; 65 is
  // refused.
  EXPECT_TRUE(docker_subshell("container_id=" + std::string(64, 'a') + "&shell=fish"));
  EXPECT_FALSE(docker_subshell("container_id=" + std::string(65, 'a') + "&shell=fish"));
}

TEST(FileLinks, AQuotedPathIsOneWordForTheShell) {
  // The second path would run touch, run y and start a new command at the semicolon if its
  // apostrophe ended the quoting early. The third holds a backslash and a double quote, which must
  // come through unchanged.
  for (std::string path : {"/tmp/plain.sh", "/tmp/it's $(touch x) `y` ; z.sh", "/tmp/a b\\c\"d"}) {
    EXPECT_EQ(run_bash("printf '%s\\n' " + quoted_file_command(path) + "\n"), path + "\n") << path;
  }
  // Slashes stay as they are, so the result is still a path, and the percent sign itself is
  // encoded as %25.
  EXPECT_EQ(percent_encode("/tmp/a b&c#d%"), "/tmp/a%20b%26c%23d%25");
}

struct Recorded {
  std::vector<std::pair<std::string, std::string>> actions;  // name, argument as text
};

// An app with a test window system and no window open, whose actions leave a trace in `recorded`
// instead of doing their work.
struct DispatchTest : testing::Test {
  kivoui::core::App app{[] {
    kivoui::core::AppOptions options;
    options.window_system = std::make_unique<kivoui::platform::TestWindowSystem>();
    return options;
  }()};
  Recorded recorded;

  void SetUp() override {
    // The channel must be set before a test asks for its URL scheme.
    kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
    app.update([&](kivoui::core::AppContext& cx) {
      for (const char* name : {actions::open_new, actions::open_docker_subshell, actions::join_shared_session,
                               actions::open_drive_object_new_window, actions::open_new_with_file_notebook}) {
        // `name` is captured by value because the handler runs long after the loop variable is
        // gone.
        cx.add_global_action(name, [this, name](const kivoui::AnyBox&, kivoui::core::AppContext&) {
          recorded.actions.emplace_back(name, "");
        });
      }
      cx.add_global_action<PathArgument>(actions::open_new_from_path, [this](const PathArgument& a, auto&) {
        // The path and the input text are joined into one string, with \"-\" for an absent text:
        // \"/srv|-\" is a path with nothing to type.
        recorded.actions.emplace_back(actions::open_new_from_path, a.path + "|" + a.input_text.value_or("-"));
      });
    });
  }

  std::vector<std::pair<std::string, std::string>> dispatch(const std::string& text) {
    // Cleared on each call, so a case sees only the actions of its own URL.
    recorded.actions.clear();
    auto url = Url::parse(text);
    // EXPECT rather than ASSERT, as ASSERT returns without a value and cannot be used in a
    // function that returns one. A URL that does not parse gives an empty list.
    EXPECT_TRUE(url) << text;
    if (url) app.update([&](kivoui::core::AppContext& cx) { handle_incoming_url(*url, cx); });
    return recorded.actions;
  }
};

TEST_F(DispatchTest, UrlsGiveTheirActions) {
  using Actions = std::vector<std::pair<std::string, std::string>>;
  // The space and the apostrophe make the file case depend on both steps: percent encoding in the
  // URL and shell quoting in the command.
  fs::path script = fs::temp_directory_path() / ("kivo link's " + std::to_string(::getpid()) + ".sh");
  std::ofstream(script) << "echo hi\n";
  std::string scheme(scheme_for(kivo_core::channel::ChannelState::channel()));
  struct Case {
    std::string url;
    Actions expected;
  } cases[] = {
      {scheme + "://home/desktop_redirect", {{actions::open_new, ""}}},
      {scheme + "://action/new_window?path=%2Fsrv%2Fa%20b&path=%2Fignored", {{actions::open_new_from_path, "/srv/a b|-"}}},
      {scheme + "://action/new_tab?path=%2Fsrv", {{actions::open_new_from_path, "/srv|-"}}},  // no window: a new one
      {"file://" + percent_encode(script.string()),
       {{actions::open_new_from_path, script.parent_path().string() + "|" + quoted_file_command(script.string())}}},
      {"file:///notes/README.md", {{actions::open_new_with_file_notebook, ""}}},
      {scheme + "://action/docker/open_subshell?container_id=ab&shell=bash", {{actions::open_docker_subshell, ""}}},
      {scheme + "://action/docker/open_subshell?container_id=ab&shell=nope", {}},
      {scheme + "://action/unknown", {}},
      {scheme + "://action/new_tab", {}},
      {scheme + "://Auth/desktop_redirect", {}},
      {scheme + "://home/elsewhere", {}},
      {"otherscheme://home/desktop_redirect", {}},
      {scheme + "://drive/prompt?id=abc", {{actions::open_drive_object_new_window, ""}}},
      {scheme + "://drive/notebook", {}},
      {scheme + "://team/settings", {{actions::open_new, ""}}},  // no window to take it
  };
  // An empty expected list means that the URL is dropped without any action. Where `path` is given
  // twice, the first one counts.
  for (const auto& c : cases) EXPECT_EQ(dispatch(c.url), c.expected) << c.url;
  fs::remove(script);
}

}  // namespace
}  // namespace kivo::uri

#include "app_services/url_scheme.h"

namespace kivo::app_services {
namespace {

TEST(UrlScheme, TheDesktopEntryKeepsAnOddPathWhole) {
  kivo_core::channel::ChannelState::init(kivo_core::channel::build_config());
  // Inside the quoted Exec value, $ and the double quote get a backslash, and % is doubled because
  // a single one starts a field code. The closing %u stays single, as it is the field code for the
  // URL.
  std::string entry = desktop_entry("/opt/my apps/$kivo\"100%/kivo");
  EXPECT_NE(entry.find("Exec=\"/opt/my apps/\\$kivo\\\"100%%/kivo\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/kivo;\n"), std::string::npos);
}

}  // namespace
}  // namespace kivo::app_services
