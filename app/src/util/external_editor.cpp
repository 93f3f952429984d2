/*
 * Opens a file in the chosen editor or hands the path to the caller's fallback.
 * `open_in_external_editor` checks the file, then whether the editor is installed, then builds the
 * argument vector and starts it. `program_of` decides which editors can be launched, and both
 * detection and the argument vector rest on it. The detector and launcher parameters replace the
 * PATH lookup and the process start when given.
 */
#include "util/external_editor.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <unordered_map>

#include <fmt/format.h>

#include "log.h"

extern char** environ;

namespace kivo::util {
namespace {

// Indexed by the enum's value, so the order must match `ExternalEditor`. The size is also the
// limit for valid setting bytes: 22 is the last editor, 23 yields none.
constexpr std::array<std::string_view, 23> kNames = {
    "VSCode",   "VSCodeInsiders", "PyCharm", "PyCharmCE", "IntelliJ", "IntelliJCE",    "CLion",  "CLionCE",
    "RustRoverPreview", "RustRover", "Sublime", "Atom", "WebStorm", "PhpStorm", "RubyMine", "Zed",
    "GoLand",   "Rider",          "DataSpell", "DataGrip", "AndroidStudio", "Cursor", "Windsurf",
};

// The program of each editor that has a launch here.
std::optional<std::string_view> program_of(ExternalEditor editor) {
  switch (editor) {
    case ExternalEditor::VSCode: return "code";
    case ExternalEditor::Cursor: return "cursor";
    case ExternalEditor::Windsurf: return "windsurf";
    default: return std::nullopt;
  }
}

bool on_path(std::string_view program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string_view rest(path);
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // An empty entry, as in "/usr/bin::/opt", is skipped rather than read as the current
    // directory.
    if (dir.empty()) continue;
    const std::string candidate = fmt::format("{}/{}", dir, program);
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

// Looked up once per editor, on first use.
bool installed(ExternalEditor editor) {
  static std::mutex lock;
  static std::unordered_map<ExternalEditor, bool> found;
  // Held during the PATH search too, so each editor is searched for once. A negative answer is
  // kept as well: an editor installed later is not noticed until the program restarts.
  std::lock_guard guard(lock);
  auto it = found.find(editor);
  if (it == found.end()) {
    const auto program = program_of(editor);
    it = found.emplace(editor, program && on_path(*program)).first;
  }
  return it->second;
}

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv) {
  // These pointers refer to the strings in `argv`, which must be non-empty and outlive the spawn
  // call. The list ends with a null pointer, as the call requires.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  // `posix_spawnp` returns the error number instead of setting `errno`.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // Nothing waits for the editor; reap it when it ends so it leaves no zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace

std::string_view display_name(ExternalEditor editor) { return kNames[static_cast<std::size_t>(editor)]; }

std::optional<ExternalEditor> external_editor_from_byte(std::uint8_t value) {
  if (value >= kNames.size()) return std::nullopt;
  return static_cast<ExternalEditor>(value);
}

std::optional<std::vector<std::string>> editor_launch(ExternalEditor editor, const std::string& path,
                                                      const std::optional<EditorPosition>& position) {
  const auto program = program_of(editor);
  if (!program) return std::nullopt;
  std::string target = path;
  if (position) {
    target += fmt::format(":{}", position->line);
    if (position->column) target += fmt::format(":{}", *position->column);
  }
  return std::vector<std::string>{std::string(*program), "--goto", std::move(target)};
}

void open_in_external_editor(std::optional<ExternalEditor> editor, const std::string& path,
                             const std::optional<EditorPosition>& position,
                             const std::function<void(const std::string&)>& fallback, const EditorDetector& detected,
                             const ProgramLauncher& launch) {
  std::error_code error;
  // With the error code passed, a failed check does not throw but counts as no regular file, so
  // the path goes to the fallback.
  if (!editor || !std::filesystem::is_regular_file(path, error)) {
    fallback(path);
    return;
  }
  const bool is_installed = detected ? detected(*editor) : installed(*editor);
  const auto argv = is_installed ? editor_launch(*editor, path, position) : std::nullopt;
  if (!argv) {
    fallback(path);
    return;
  }
  const auto started = launch ? launch(*argv) : spawn_detached(*argv);
  if (!started) {
    log::get("kivo::util::file::external_editor::windows")
        ->error("Error launching {}: {}", display_name(*editor), started.error());
  }
}

}  // namespace kivo::util
