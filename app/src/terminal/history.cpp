/*
 * Keeps command history per shell host and works out which of it each session may see. A host's
 * history file is read once, on its first session; commands that arrive meanwhile wait, and are
 * merged when the lines come in. From then on the entries form one list, file entries first and
 * session commands after them, and each session holds a start index and a set of skipped positions
 * into that list. Those positions stay true only while the list grows at its end. A session must
 * pass through init_session before commands are appended or finished for it, else those calls only
 * log a warning.
 */
#include "terminal/history.h"

#include <algorithm>

#include "core/app_context.h"
#include "fatal.h"
#include "log.h"
#include "terminal/model/session/history_file_read.h"

namespace kivo::terminal::history {

namespace {

constexpr std::string_view log_target = "kivo::terminal::history";

// The fields are filled by position, here and in record_executed_command, so a change to their
// order in HistoryEntry must be followed in both places.
HistoryEntry entry_from(const PersistedCommand& p) {
  return HistoryEntry{p.session_id, p.command, p.pwd, p.start_ts, p.completed_ts, p.exit_code, p.git_branch,
                      p.workflow_id, p.workflow_command, false};
}

// Drops anything finer than a millisecond: 1.2349 seconds becomes 1234. set_command_finished
// compares start times in this form.
std::int64_t millis(Timestamp t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

ShellHost host_of(const Session& session) {
  const auto& info = session.info();
  return ShellHost{info.shell.shell_type, info.user, info.hostname};
}

}  // namespace

std::size_t ShellHostHash::operator()(const ShellHost& host) const {
  std::size_t h = std::hash<std::string>()(host.user);
  h ^= std::hash<std::string>()(host.hostname) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  // Mixed in last and by itself, so two hosts that differ only in shell type cannot get the same
  // hash.
  return h ^ static_cast<std::size_t>(host.shell_type);
}

History::History(std::vector<PersistedCommand> persisted, HistoryDeps deps) : deps_(std::move(deps)) {
  log::get(log_target)->debug("Creating new History model with {} persisted commands", persisted.size());
  for (const auto& p : persisted) {
    // Commands stored without a shell host cannot be assigned to a history and are left out.
    if (!p.shell_host) continue;
    // try_emplace keeps the first entry for a command text, so with repeats the order of the input
    // decides whose directory, times and exit code are used.
    persisted_commands_[*p.shell_host].try_emplace(p.command, entry_from(p));
  }
}

void History::init_session(std::shared_ptr<const Session> session) {
  const SessionId id = session->info().session_id;
  // The start index is set only when a session's history has been loaded. A second call during the
  // file read passes this test, but merely adds the id to a set that already has it.
  if (session_start_index_.contains(id)) {
    log::get(log_target)->debug("In init_session but history was already initialized for session {}", debug_text(id));
    return;
  }
  const ShellHost host = host_of(*session);
  log::get(log_target)->debug("Setting shell history for shell {} and session id {}", short_name(host.shell_type),
                              debug_text(id));
  session_shell_hosts_[id] = host;
  auto state = read_states_.find(host);
  if (state == read_states_.end()) {
    // The state is stored before the read is started, so that on_history_file_read finds this
    // session waiting however soon it is called. It also keeps later sessions of the host from
    // starting another read.
    read_states_[host] = InProgress{{}, {id}};
    if (deps_.start_read) {
      deps_.start_read(session, [this, host](std::vector<std::string> lines) { on_history_file_read(host, std::move(lines)); });
    }
    return;
  }
  if (auto* in_progress = std::get_if<InProgress>(&state->second)) {
    // The read for this host is already running; this session is loaded together with the others
    // when it ends.
    in_progress->waiting.insert(id);
    return;
  }
  auto file = history_file_commands_.find(host);
  if (file == history_file_commands_.end()) {
    log::get(log_target)->error("History file commands should exist if history file has been read.");
    return;
  }
  auto own = session_commands_.find(host);
  // A session that starts after the read sees all that exists at this moment. With 100 file
  // entries and 5 commands from other sessions it starts at 105, and what others run later stays
  // out of its view.
  load_session_history({id}, host, file->second.size() + (own == session_commands_.end() ? 0 : own->second.size()));
}

void History::on_history_file_read(const ShellHost& host, std::vector<std::string> lines) {
  // Switches to Done first and takes the old state out whole, so commands appended from now on go
  // to the session list and not to a pending list nobody would read again.
  auto previous = std::exchange(read_states_[host], Done{});
  InProgress taken;
  if (auto* in_progress = std::get_if<InProgress>(&previous)) {
    taken = std::move(*in_progress);
  } else {
    log::get(log_target)->warn(
        "Marking ReadHistoryFileState::Done for session when its previous state was not ReadHistoryFileState::InProgress.");
  }
  auto distinct = dedupe_keep_latest(std::move(lines), [](const std::string& s) { return s; });
  const auto& persisted = persisted_commands_[host];
  std::vector<HistoryEntry> entries;
  entries.reserve(distinct.size());
  for (auto& line : distinct) {
    // A line also found among the persisted commands takes that entry, with its directory, times
    // and exit code. A line found nowhere else carries only its text and no session id, which
    // makes it visible to every session of the host.
    if (auto stored = persisted.find(line); stored != persisted.end()) {
      entries.push_back(stored->second);
    } else {
      HistoryEntry entry;
      entry.command = std::move(line);
      entries.push_back(std::move(entry));
    }
  }
  history_file_commands_[host] = std::move(entries);
  std::size_t pending = 0;
  if (!taken.pending.empty()) {
    auto kept = dedupe_keep_latest(std::move(taken.pending), [](const HistoryEntry& e) { return e.command; });
    pending = kept.size();
    session_commands_[host] = std::move(kept);
  }
  // Pending commands count as earlier history for all the waiting sessions: 100 file entries and 3
  // kept pending ones give a start index of 103, so each of these sessions sees what the others
  // ran during the read.
  load_session_history(taken.waiting, host, history_file_commands_[host].size() + pending);
}

// The order fixes the meaning of every stored position. The pointers lead into the host's two
// vectors and are good only until one of them changes; appending a command may move them all.
std::vector<const HistoryEntry*> History::combined(const ShellHost& host) const {
  std::vector<const HistoryEntry*> all;
  if (auto it = history_file_commands_.find(host); it != history_file_commands_.end()) {
    for (const auto& e : it->second) all.push_back(&e);
  }
  if (auto it = session_commands_.find(host); it != session_commands_.end()) {
    for (const auto& e : it->second) all.push_back(&e);
  }
  return all;
}

void History::load_session_history(const std::set<SessionId>& sessions, const ShellHost& host, std::size_t start_index) {
  log::get(log_target)->debug("Loading command history from start index {}.", start_index);
  for (auto s : sessions) session_start_index_[s] = start_index;
  // Makes sure the host has a list, even an empty one, because commands_for_session refuses a host
  // without it. An existing list is left as it is.
  session_commands_.try_emplace(host);
  for (auto s : sessions) {
    // Must be set before the next call, which returns nothing for a session without skip indices.
    // Being empty, it lets repeats through, and these are sorted out below.
    skip_indices_[s] = {};
    auto visible = commands_for_session(s);
    if (!visible) {
      log::get(log_target)->warn("History commands are empty for session {}", debug_text(s));
    } else {
      // Positions of the visible entries in the combined list, to hide older repeats.
      auto all = combined(host);
      std::unordered_set<std::string> seen;
      std::set<std::size_t> skip;
      // Walks from newest to oldest so that the latest use of a command claims its text: of ls,
      // cd, ls at positions 0 to 2, position 0 is skipped.
      for (std::size_t i = all.size(); i-- > 0;) {
        // Compares addresses, which works because both lists point into the same vectors. Entries
        // this session cannot see must not claim a text, or they would hide the session's own
        // older use of it.
        if (std::find(visible->begin(), visible->end(), all[i]) == visible->end()) continue;
        if (!seen.insert(all[i]->command).second) skip.insert(i);
      }
      skip_indices_[s] = std::move(skip);
    }
    // Sent even if the history could not be loaded, so a listener hears about each session once
    // its turn is over.
    if (deps_.emit) deps_.emit(s);
  }
}

std::optional<std::vector<const HistoryEntry*>> History::commands_for_session(SessionId s) const {
  auto logger = log::get(log_target);
  auto host = session_shell_hosts_.find(s);
  if (host == session_shell_hosts_.end()) {
    logger->warn("ShellHost should be populated in the map for all bootstrapped sessions.");
    return std::nullopt;
  }
  auto start = session_start_index_.find(s);
  if (start == session_start_index_.end()) {
    logger->warn("Session start index for session {} is None.", debug_text(s));
    return std::nullopt;
  }
  auto skip = skip_indices_.find(s);
  if (skip == skip_indices_.end()) {
    logger->warn("Skip indices for session {} are empty.", debug_text(s));
    return std::nullopt;
  }
  if (!history_file_commands_.contains(host->second) || !session_commands_.contains(host->second)) {
    logger->warn("Histfile commands for session {} is None.", debug_text(s));
    return std::nullopt;
  }
  std::vector<const HistoryEntry*> visible;
  auto all = combined(host->second);
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (skip->second.contains(i)) continue;
    const auto* e = all[i];
    // Three ways to be visible: no session id, a position before the start index, or being the
    // session's own. With a start of 105, another session's command at 104 shows and one at 105
    // does not. An entry for a restored block shows only in its own session, wherever it stands.
    // The first test also guards the access to the session id in the last.
    if (!e->session_id || (i < start->second && !e->is_for_restored_block) || *e->session_id == s) visible.push_back(e);
  }
  return visible;
}

void History::append_commands(SessionId s, std::vector<HistoryEntry> batch) {
  auto host_it = session_shell_hosts_.find(s);
  if (host_it == session_shell_hosts_.end()) {
    log::get(log_target)->warn("ShellHost should be populated in the map for all bootstrapped sessions.");
    return;
  }
  const ShellHost host = host_it->second;
  auto state = read_states_.find(host);
  if (state == read_states_.end()) kivo::fatal("ReadHistoryFileState should exist for session.");
  if (auto* in_progress = std::get_if<InProgress>(&state->second)) {
    // Positions are not known until the file is read, so repeats are not looked at here; that
    // happens when the read ends.
    for (auto& e : batch) in_progress->pending.push_back(std::move(e));
    return;
  }
  std::unordered_set<std::string> texts;
  std::vector<std::size_t> duplicates;
  // Runs backwards so that the last use within the batch stays. For ls, an empty command and ls,
  // it collects positions 1 and 0 and keeps 2.
  for (std::size_t j = batch.size(); j-- > 0;) {
    if (batch[j].command.empty() || !texts.insert(batch[j].command).second) duplicates.push_back(j);
  }
  if (!history_file_commands_.contains(host)) {
    log::get(log_target)->warn("history_file_commands should be set if ReadHistoryFileState is Done.");
    return;
  }
  if (!session_commands_.contains(host)) {
    log::get(log_target)->warn("session_commands should be set if ReadHistoryFileState is Done.");
    return;
  }
  auto& skip = skip_indices_[s];
  auto all = combined(host);
  for (std::size_t i = 0; i < all.size(); ++i) {
    // Hides older uses of the new commands for this session alone; other sessions have their own
    // skip sets and go on seeing them.
    if (texts.contains(all[i]->command)) skip.insert(i);
  }
  // Taken before the batch is added: it is the position of the batch's first entry. The pointers
  // in all must not be used after the next line, which may move the entries.
  const std::size_t n = all.size();
  for (auto& e : batch) session_commands_[host].push_back(std::move(e));
  // Repeats and empty commands are stored but skipped, so batch positions map directly to list
  // positions: with 50 entries before, batch position 1 is 51.
  for (auto j : duplicates) skip.insert(n + j);
}

void History::set_command_finished(SessionId s, Timestamp start, std::optional<Timestamp> finish, std::int32_t exit_code) {
  auto host = session_shell_hosts_.find(s);
  if (host == session_shell_hosts_.end()) {
    log::get(log_target)->warn("ShellHost should be populated in the map for all bootstrapped sessions.");
    return;
  }
  auto state = read_states_.find(host->second);
  if (state == read_states_.end()) kivo::fatal("ReadHistoryFileState should exist for session.");
  std::vector<HistoryEntry>* list = nullptr;
  // Looks where append_commands would have put the command: in the pending list during the file
  // read, in the session list after it.
  if (auto* in_progress = std::get_if<InProgress>(&state->second)) {
    list = &in_progress->pending;
  } else if (auto it = session_commands_.find(host->second); it != session_commands_.end()) {
    list = &it->second;
  }
  if (!list) return;
  for (auto it = list->rbegin(); it != list->rend(); ++it) {
    // The newest entry with this start time is taken, and entries without one are passed over. If
    // none matches, nothing changes.
    if (it->start_ts && millis(*it->start_ts) == millis(start)) {
      it->exit_code = exit_code;
      it->completed_ts = finish;
      return;
    }
  }
}

void History::restore_session(std::shared_ptr<const Session> session,
                              const std::vector<std::pair<std::string, std::optional<ShellHost>>>& restored) {
  // Comes first because append_commands needs the session's host and read state. If the file is
  // still being read, the restored commands wait with the other pending ones.
  init_session(session);
  const ShellHost host = host_of(*session);
  const auto& persisted = persisted_commands_[host];
  std::vector<HistoryEntry> entries;
  for (const auto& [command, block_host] : restored) {
    // Blocks from a different shell, user or machine are left out; a block with no recorded host
    // is taken as belonging here.
    if (block_host && !(*block_host == host)) continue;
    HistoryEntry entry;
    entry.session_id = session->info().session_id;
    entry.command = command;
    // Keeps the entry private to this session. Restored commands that waited for the file read end
    // up before the start index of all waiting sessions and would otherwise show in each.
    entry.is_for_restored_block = true;
    // The block brings only its command text, so the rest comes from the persisted command of the
    // same text, if there is one.
    if (auto stored = persisted.find(command); stored != persisted.end()) {
      const auto& p = stored->second;
      entry.pwd = p.pwd;
      entry.start_ts = p.start_ts;
      entry.completed_ts = p.completed_ts;
      entry.workflow_id = p.workflow_id;
      entry.workflow_command = p.workflow_command;
      entry.exit_code = p.exit_code;
      entry.git_branch = p.git_branch;
    }
    entries.push_back(std::move(entry));
  }
  append_commands(session->info().session_id, std::move(entries));
}

void register_history(kivoui::core::AppContext& app, std::vector<PersistedCommand> persisted) {
  app.add_singleton_model<History>([&](kivoui::core::ModelContext<History>& cx) {
    HistoryDeps deps;
    // The lines come back as an update of History; the task's handle is not kept.
    deps.start_read = [cx](std::shared_ptr<const Session> session,
                           std::function<void(std::vector<std::string>)> done) mutable {
      // The first function owns the session for as long as the read takes; the second hands the
      // lines to the callback made in init_session.
      cx.spawn([session = std::move(session)] { return model::session::read_history_file_commands(*session); },
               [done = std::move(done)](History&, std::vector<std::string> lines, auto&) { done(std::move(lines)); });
    };
    deps.emit = [cx](SessionId session) mutable { cx.emit(HistoryEvent{session}); };
    return History(std::move(persisted), std::move(deps));
  });
}

bool should_add_to_history(const model::session::SessionInfo& session, std::string_view command) {
  auto first = command.find_first_not_of(" \t\r\n\v\f");
  if (first == std::string_view::npos) return false;
  // Only a leading space can keep a command out; one that starts with a tab is recorded.
  if (command.front() != ' ') return true;
  const auto& options = session.shell.options;
  // When the shell's options are not known, the command is recorded.
  if (!options) return true;
  if (session.shell.shell_type == ShellType::Bash) {
    for (const auto& option : *options) {
      // The setting's value is searched anywhere in the string, so it is also found in a list with
      // other values. Either of the two values keeps commands with a leading space out of the
      // history.
      if (option.size() >= 12 && option.starts_with("!histcontrol") &&
          (option.find("ignorespace") != std::string::npos || option.find("ignoreboth") != std::string::npos)) {
        return false;
      }
    }
  } else if (session.shell.shell_type == ShellType::Zsh && options->contains("histignorespace")) {
    return false;
  }
  return true;
}

std::optional<HistoryEntry> record_executed_command(const ExecutedCommand& event, const Session& session,
                                                    const std::function<ActiveBlockFacts()>& read_active_block,
                                                    History& history) {
  if (!should_add_to_history(session.info(), event.command)) return std::nullopt;
  // The terminal lock is taken and released inside; History is updated without it.
  const ActiveBlockFacts block = read_active_block();
  // The command has only just started, so finish time and exit code are empty.
  // set_command_finished fills them in later and finds the entry by this start time.
  HistoryEntry entry{event.session_id, event.command, block.pwd, block.start_ts, std::nullopt, std::nullopt,
                     block.git_branch, event.workflow_id, event.workflow_command, false};
  // History gets its own copy; the entry returned to the caller does not receive the later exit
  // code.
  history.append_commands(event.session_id, {entry});
  return entry;
}

}  // namespace kivo::terminal::history
