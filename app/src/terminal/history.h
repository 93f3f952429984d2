// The command history of every shell session, shared per shell host (shell type, user, host).
//
// Sources: commands stored by earlier runs (handed over at creation), the shell's own history
// file (read once per shell host when its first session starts), and commands run in the
// program. A session sees everything recorded for its host before it started plus its own
// commands afterwards; older copies of a repeated command are hidden, not removed, so each
// host's list stays append-only and positions stay valid.
//
// UI thread only. The history-file read runs elsewhere through `HistoryDeps::start_read`; its
// result must come back on the UI thread through the callback it was given.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "terminal/model/block/local_date_time.h"
#include "terminal/model/session/session_info.h"

namespace kivoui::core {
class AppContext;
}

namespace kivo::terminal::history {

using model::session::Session;
using model::session::SessionId;
using Timestamp = std::chrono::system_clock::time_point;

struct ShellHost {
  ShellType shell_type = ShellType::Bash;
  std::string user;
  std::string hostname;
  bool operator==(const ShellHost&) const = default;
};

struct ShellHostHash {
  std::size_t operator()(const ShellHost& host) const;
};

struct HistoryEntry {
  std::optional<SessionId> session_id;
  std::string command;
  std::optional<std::string> pwd;
  std::optional<Timestamp> start_ts;
  std::optional<Timestamp> completed_ts;
  std::optional<std::int32_t> exit_code;
  std::optional<std::string> git_branch;
  std::optional<std::string> workflow_id;
  std::optional<std::string> workflow_command;
  bool is_for_restored_block = false;
};

struct PersistedCommand {
  std::int32_t id = 0;
  std::string command;
  std::optional<std::int32_t> exit_code;
  std::optional<Timestamp> start_ts;
  std::optional<Timestamp> completed_ts;
  std::optional<std::string> pwd;
  std::optional<ShellHost> shell_host;
  std::optional<SessionId> session_id;
  std::optional<std::string> git_branch;
  std::optional<std::string> workflow_id;
  std::optional<std::string> workflow_command;
};

// What History announces: the history of this session is loaded.
struct HistoryEvent {
  SessionId session_id;
};

struct HistoryDeps {
  // Reads the session's history file off the UI thread and calls `done` on the UI thread.
  std::function<void(std::shared_ptr<const Session>, std::function<void(std::vector<std::string>)> done)> start_read;
  // `HistoryEvent`: the history of this session is loaded.
  std::function<void(SessionId)> emit;
};

class History {
 public:
  using Event = HistoryEvent;

  History(std::vector<PersistedCommand> persisted, HistoryDeps deps);

  void init_session(std::shared_ptr<const Session> session);
  // Whether the session was registered (its history may still be loading).
  bool knows_session(SessionId session) const { return session_shell_hosts_.contains(session); }
  void append_commands(SessionId session, std::vector<HistoryEntry> entries);
  // Oldest first; nullopt while unknown or not loaded (callers treat it as empty).
  std::optional<std::vector<const HistoryEntry*>> commands_for_session(SessionId session) const;
  void set_command_finished(SessionId session, Timestamp start, std::optional<Timestamp> finish, std::int32_t exit_code);
  // The commands of blocks restored into a session that just bootstrapped.
  void restore_session(std::shared_ptr<const Session> session,
                       const std::vector<std::pair<std::string, std::optional<ShellHost>>>& restored_commands);

 private:
  struct InProgress {
    std::vector<HistoryEntry> pending;
    std::set<SessionId> waiting;
  };
  struct Done {};
  using ReadState = std::variant<InProgress, Done>;

  void on_history_file_read(const ShellHost& host, std::vector<std::string> lines);
  void load_session_history(const std::set<SessionId>& sessions, const ShellHost& host, std::size_t start_index);
  // The combined list of a host: history-file entries, then the program's.
  std::vector<const HistoryEntry*> combined(const ShellHost& host) const;

  HistoryDeps deps_;
  std::unordered_map<ShellHost, std::unordered_map<std::string, HistoryEntry>, ShellHostHash> persisted_commands_;
  std::unordered_map<ShellHost, std::vector<HistoryEntry>, ShellHostHash> history_file_commands_;
  std::unordered_map<ShellHost, std::vector<HistoryEntry>, ShellHostHash> session_commands_;
  std::map<SessionId, std::set<std::size_t>> skip_indices_;
  std::map<SessionId, std::size_t> session_start_index_;
  std::unordered_map<ShellHost, ReadState, ShellHostHash> read_states_;
  std::map<SessionId, ShellHost> session_shell_hosts_;
};

// Keeps each text's most recent copy, in order: a repeated command shows once, where it ran last.
template <class T, class Text>
std::vector<T> dedupe_keep_latest(std::vector<T> items, Text text) {
  std::unordered_set<std::string> seen;
  std::vector<T> kept;
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (seen.insert(text(*it)).second) kept.push_back(std::move(*it));
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

// The application's History, made from the commands earlier runs stored; a session's history
// file is read on the background executor once its first session of that shell host starts.
void register_history(kivoui::core::AppContext& app, std::vector<PersistedCommand> persisted = {});

// A block's time as History keeps it.
inline Timestamp timestamp_of(const model::block::LocalDateTime& at) {
  return Timestamp(std::chrono::duration_cast<Timestamp::duration>(at.utc.time_since_epoch()));
}

// Facts of the active block, copied under the terminal lock.
struct ActiveBlockFacts {
  std::optional<std::string> pwd;
  std::optional<std::string> git_branch;
  std::optional<Timestamp> start_ts;
};

struct ExecutedCommand {
  std::string command;
  SessionId session_id;
  std::optional<std::string> workflow_id;
  std::optional<std::string> workflow_command;
};

// Whether a command belongs in a session's history (empty commands never; a leading space
// when the shell is set to ignore those).
bool should_add_to_history(const model::session::SessionInfo& session, std::string_view command);

// Records a command the user executed. `read_active_block` takes the terminal lock, copies the
// block's facts and releases it; History is only updated afterwards, so the PTY reader is
// never kept out of the terminal while History works. Returns the entry recorded.
std::optional<HistoryEntry> record_executed_command(const ExecutedCommand& event, const Session& session,
                                                    const std::function<ActiveBlockFacts()>& read_active_block,
                                                    History& history);

}  // namespace kivo::terminal::history
