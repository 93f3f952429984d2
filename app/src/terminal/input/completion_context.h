// What the input's completion features know of the session a command is typed into: its shell
// conventions, its command names and aliases. Built on the UI thread, then shared read-only with
// the background tasks that describe and suggest words. Nothing here runs a shell command: the
// names are the ones the shell reported when it started, and a name missing from them is looked
// up along the session's PATH (a file check, never a program).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo::terminal::model::session {
class Session;
}

namespace kivo::terminal::input {

// Executables found along a PATH, by name; shared between the tasks of one input.
class PathLookups {
 public:
  bool is_executable(const std::string& path, const std::string& name);
  void clear();

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, bool> found_;
  std::string path_;
};

struct CompletionSessionContext {
  bool is_powershell = false;
  std::string text = {};
  std::shared_ptr<const model::session::Session> session = {};
  // Workflow aliases by alias text (none until workflows exist in this program).
  std::unordered_map<std::string, std::string> workflow_aliases = {};
  std::shared_ptr<PathLookups> path_lookups = std::make_shared<PathLookups>();

  // The expansion of `word`: a workflow alias first, then the shell's alias.
  std::optional<std::string> alias_expansion(std::string_view word) const;
  // Whether `name` is an alias, function, builtin, keyword or executable of the session.
  bool knows_command(std::string_view name) const;
  // The session's command names starting with `prefix`, in byte order, at most `limit`.
  std::vector<std::string> command_names_starting_with(std::string_view prefix, std::size_t limit) const;
};

}  // namespace kivo::terminal::input
