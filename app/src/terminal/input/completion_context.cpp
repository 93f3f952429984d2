/*
 * Answers which names a session knows, both for single words and for prefixes. Lookups go from
 * what is already in memory (workflow aliases, then the shell's reported names) to the costlier
 * sources: a remote shell's own listing, or file checks along a local PATH. Those file checks go
 * through `PathLookups`, whose cache is guarded by a mutex because several background tasks may
 * share one instance. A context without a session still serves its workflow aliases, but it knows
 * no command.
 */
#include "terminal/input/completion_context.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include <unistd.h>

#include "terminal/model/session/session_info.h"
#include "terminal/model/session/session_tasks.h"

namespace kivo::terminal::input {

bool PathLookups::is_executable(const std::string& path, const std::string& name) {
  std::lock_guard guard(mutex_);
  // Answers hold for one PATH value, so a different PATH drops them all before the lookup.
  if (path != path_) {
    found_.clear();
    path_ = path;
  }
  if (auto cached = found_.find(name); cached != found_.end()) return cached->second;
  bool found = false;
  for (std::size_t start = 0; start <= path.size() && !found;) {
    // A missing colon gives npos, which `min` turns into the end of the string. For
    // "/bin:/usr/bin" the folders are 0-4 and 5-13; `start` then becomes 14, past the size of 13,
    // and the loop ends.
    const std::size_t end = std::min(path.find(':', start), path.size());
    // An empty entry, as in "/bin::/sbin", is skipped and does not stand for the current folder.
    if (end > start) found = ::access((path.substr(start, end - start) + "/" + name).c_str(), X_OK) == 0;
    start = end + 1;
  }
  // Misses are kept too, so a program installed later stays unknown until `clear` runs or the PATH
  // changes.
  found_.emplace(name, found);
  return found;
}

void PathLookups::clear() {
  std::lock_guard guard(mutex_);
  found_.clear();
}

std::optional<std::string> CompletionSessionContext::alias_expansion(std::string_view word) const {
  const std::string name(word);
  if (auto alias = workflow_aliases.find(name); alias != workflow_aliases.end()) return alias->second;
  if (!session) return std::nullopt;
  const auto& aliases = session->info().aliases;
  if (auto alias = aliases.find(name); alias != aliases.end()) return alias->second;
  return std::nullopt;
}

bool CompletionSessionContext::knows_command(std::string_view word) const {
  if (!session || word.empty()) return false;
  const auto& info = session->info();
  const std::string name(word);
  if (workflow_aliases.contains(name) || info.aliases.contains(name) || info.function_names.contains(name) ||
      info.builtins.contains(name) || std::find(info.keywords.begin(), info.keywords.end(), name) != info.keywords.end()) {
    return true;
  }
  // A remote shell's commands are known only from its own listing, taken once over the connection
  // (off the UI thread: every caller runs as a task). A local one's PATH is looked at below.
  if (session->is_remote()) model::session::ensure_executable_names_loaded(session);
  if (const auto external = session->external_commands(); external && external->contains(name)) return true;
  // Only a local shell's PATH names folders of this machine.
  if (session->is_remote() || name.find('/') != std::string::npos) return false;
  const char* own = std::getenv("PATH");
  return path_lookups->is_executable(info.path.value_or(own ? own : ""), name);
}

std::vector<std::string> CompletionSessionContext::command_names_starting_with(std::string_view prefix,
                                                                              std::size_t limit) const {
  std::vector<std::string_view> names;
  const auto take = [&](std::string_view name) {
    if (name.starts_with(prefix)) names.push_back(name);
  };
  // Declared outside the `if` because `names` holds views into this set: the listing has to live
  // until the strings are copied at the return.
  std::shared_ptr<const std::unordered_set<std::string>> external;
  for (const auto& [alias, _] : workflow_aliases) take(alias);
  if (session) {
    const auto& info = session->info();
    for (const auto& [alias, _] : info.aliases) take(alias);
    for (const auto& name : info.function_names) take(name);
    for (const auto& name : info.builtins) take(name);
    for (const auto& name : info.keywords) take(name);
    external = session->external_commands();
    if (external) {
      for (const auto& name : *external) take(name);
    }
  }
  std::sort(names.begin(), names.end());
  // `unique` drops neighbours only, so it relies on the sort above. Cutting to `limit` comes last,
  // so a name that is both alias and builtin takes one place.
  names.erase(std::unique(names.begin(), names.end()), names.end());
  if (names.size() > limit) names.resize(limit);
  return {names.begin(), names.end()};
}

}  // namespace kivo::terminal::input
