// GCC 12 wrongly takes the other alternatives of the notification effect for uninitialized
// where ModelContext::notify is instantiated for this model.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "context_chips/current_prompt.h"

#include <algorithm>
#include <charconv>

#include "core/clock.h"
#include "log.h"
#include "settings/session_settings.h"
#include "text/debug_quote.h"
#include "user_preferences/registration.h"

namespace kivo::context_chips {
namespace {

auto logger() { return log::get("kivo::context_chips::current_prompt"); }

// Each gap on the way leads to the default: no preferences model, no store, no stored text, or
// text that parse_debounce_period rejects. The singleton may only be fetched after the check that
// it exists.
std::chrono::milliseconds stored_debounce_period(const kivoui::core::AppContext& app) {
  if (!app.has_singleton_model<kivoui_extras::user_preferences::UserPreferencesModel>()) return default_debounce_period;
  const auto& store = app.read_model(app.get_singleton_model<kivoui_extras::user_preferences::UserPreferencesModel>()).store;
  if (!store) return default_debounce_period;
  auto stored = store->read_value(debounce_period_key);
  if (!stored || !*stored) return default_debounce_period;
  return parse_debounce_period(**stored).value_or(default_debounce_period);
}

std::string shown(const std::optional<std::vector<std::string>>& values) {
  if (!values) return "None";
  std::string out = "[";
  for (std::size_t i = 0; i < values->size(); ++i) out += (i ? ", " : "") + text::debug_quoted((*values)[i]);
  return "Some(" + out + "])";
}

std::string shown(const std::optional<std::string>& value) {
  return value ? "Some(" + text::debug_quoted(*value) + ")" : "None";
}

// Returns a view into `s`, so the text behind it must outlive the result. Only ASCII blanks are
// removed.
std::string_view trimmed(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// A dirty count belongs to the branch right before it and follows without a space: `git:(main)±3`.
// The order matters; a count placed before its branch is spaced like any other chip.
bool joins_next(ChipKind kind, ChipKind next) {
  return (kind == ChipKind::ShellGitBranch && next == ChipKind::GitDirtyFiles) ||
         (kind == ChipKind::SvnBranch && next == ChipKind::SvnDirtyItems);
}

}  // namespace

// Accepts digits with at most one leading plus: "+250" gives 250 ms. "-5", "250ms", "++5" and the
// empty text give none, because from_chars reads no sign into an unsigned number and has to
// consume the whole text. A number too large for 64 bits gives none as well.
std::optional<std::chrono::milliseconds> parse_debounce_period(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Past what a duration holds the period is as good as endless.
  constexpr auto longest = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
  // Clamping comes before the cast, which would otherwise turn a large unsigned number negative.
  // The clamped period can still overflow when added to a time point; changed() guards against
  // that.
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(ms, longest)));
}

std::string join_chip_texts(const std::vector<std::pair<ContextChipKind, std::optional<std::string>>>& chips) {
  // Chips without text are filtered out first, so that "next" below means the next chip shown.
  // With a branch, an empty Kubernetes chip and a count of 3, the branch and the count become
  // neighbours and join as `git:(main)±3`. The pointers refer to `chips` and live only for this
  // call.
  std::vector<const std::pair<ContextChipKind, std::optional<std::string>>*> shown_chips;
  for (const auto& c : chips) {
    if (c.first.kind != ChipKind::AgentModeHint && c.second) shown_chips.push_back(&c);
  }
  std::string out;
  for (std::size_t i = 0; i < shown_chips.size(); ++i) {
    out += chip_text(shown_chips[i]->first, *shown_chips[i]->second);
    if (i + 1 < shown_chips.size() && !joins_next(shown_chips[i]->first.kind, shown_chips[i + 1]->first.kind)) out += ' ';
  }
  return out;
}

// Puts the current branch, which git marks with a star, first and strips the mark. The lines "
// dev", "* main" and "" become "dev" and "* main", then "* main" and "dev", and finally "main" and
// "dev".
std::vector<std::string> clean_git_branches(std::vector<std::string> lines) {
  std::vector<std::string> out;
  for (auto& line : lines) {
    const std::string_view t = trimmed(line);
    if (!t.empty()) out.emplace_back(t);
  }
  // Runs while the stars are still there, as they are the only sign of the current branch. It has
  // to be the stable form, to keep git's sorting by commit date among the others.
  std::stable_partition(out.begin(), out.end(), [](const std::string& s) { return s.starts_with('*'); });
  for (auto& entry : out) {
    const std::size_t stars = entry.find_first_not_of('*');
    // The trimmed view points into `entry` itself, so a new string is made from it before the
    // assignment overwrites that text.
    entry = std::string(trimmed(std::string_view(entry).substr(stars == std::string::npos ? entry.size() : stars)));
  }
  return out;
}

// Stops the chip's command in two ways: the flag tells the running child to end, and the new
// generation makes start_command's callback drop an outcome that still arrives. The command holds
// its own share of the flag, so letting go of it here is fine.
void CurrentPrompt::ChipState::abort_command() {
  ++command_generation;
  if (command_cancel) command_cancel->store(true);
  command_cancel.reset();
}

void CurrentPrompt::ChipState::abort_tasks() {
  abort_command();
  // Makes a timer callback that carries the old number return without doing anything, in addition
  // to the cancel below.
  ++timer_generation;
  timer.cancel();
}

// Wires the prompt to its three sources of change: the configured chips, the session settings and
// the session's environment. The last two are optional. No chip runs here; values first appear
// when one of these events or set_prompt_context calls for them.
CurrentPrompt CurrentPrompt::create(std::optional<kivoui::core::ModelHandle<Sessions>> sessions, Context& cx) {
  auto& app = cx.app;
  auto prompt_handle = prompt_model(app);
  cx.subscribe<PromptChanged>(prompt_handle,
                              [](CurrentPrompt& prompt, const PromptChanged&, Context& pcx) { prompt.reload_chips(pcx); });
  if (app.has_singleton_model<settings::SessionSettings>()) {
    cx.subscribe<settings::SessionSettingsChangedEvent>(
        app.get_singleton_model<settings::SessionSettings>(),
        [](CurrentPrompt& prompt, const settings::SessionSettingsChangedEvent& event, Context& pcx) {
          prompt.on_settings_changed(event.setting, pcx);
        });
  }
  if (sessions) {
    cx.subscribe<terminal::model::session::SessionsEvent>(
        *sessions, [](CurrentPrompt& prompt, const terminal::model::session::SessionsEvent& event, Context& pcx) {
          // Other session events do not affect chip values. For this one, running commands still
          // carry the old environment, so they are stopped before new ones start.
          if (!std::holds_alternative<terminal::model::session::sessions_event::PromptEnvironmentChanged>(event)) return;
          prompt.abort_all_tasks();
          prompt.update_chip_values(pcx.app.read_model(prompt_model(pcx.app)).configured_chips(), pcx);
        });
  }
  const Prompt& prompt = app.read_model(prompt_handle);
  return CurrentPrompt(stored_debounce_period(app), prompt);
}

// Null for a kind that has no state. The pointer goes into states_, so it must not be kept across
// reload_chips, which clears the map.
const CurrentPrompt::ChipState* CurrentPrompt::state(const ContextChipKind& kind) const {
  const auto it = states_.find(kind);
  return it == states_.end() ? nullptr : &it->second;
}

bool CurrentPrompt::honor_ps1(const kivoui::core::AppContext& app) const {
  return settings::chosen_honor_ps1(app);
}

// Stops timers and commands but leaves the values, so the prompt keeps its text until new results
// come in. Timers run again only once update_chip_values arms them.
void CurrentPrompt::abort_all_tasks() {
  for (auto& [kind, state] : states_) state.abort_tasks();
}

void CurrentPrompt::set_prompt_context(PromptContext context, Context& cx) {
  // Two prompts without a session id belong to the same (unknown) session; only the very first
  // prompt, or a different id on either side, is a new session.
  const bool same_session = context_ && context.session_id == context_->session_id;
  // Has to come before the new context is stored and chips are started: a command begun in the
  // previous directory must not deliver its result for the new one.
  abort_all_tasks();
  context_ = std::move(context);
  // Within one session the old values stay up while new commands run, which avoids chips vanishing
  // at every prompt. In another session they would describe the wrong shell, so they are dropped
  // at once.
  if (!same_session) {
    for (auto& [kind, state] : states_) {
      if (state.value) {
        state.value.reset();
        changed(cx);
      }
    }
  }
  update_chip_values(cx.app.read_model(prompt_model(cx.app)).configured_chips(), cx);
}

// Starts over with fresh states for the configured chips. Local chips have their values again when
// update_chip_values returns, command chips only later. It notifies directly, without waiting for
// the quiet period, as the layout and separator may have changed too.
void CurrentPrompt::reload_chips(Context& cx) {
  states_.clear();
  const Prompt& prompt = cx.app.read_model(prompt_model(cx.app));
  separator_ = prompt.separator;
  update_chip_values(prompt.configured_chips(), cx);
  cx.notify();
}

// `setting` is the index of the changed setting in its group; others are ignored. A changed saved
// prompt updates only the line and separator options here, since the chips themselves are reloaded
// on PromptChanged.
void CurrentPrompt::on_settings_changed(std::uint8_t setting, Context& cx) {
  using settings::SessionSettings;
  const auto& group = cx.app.read_model(cx.app.get_singleton_model<SessionSettings>());
  if (setting == SessionSettings::index_of<settings::SavedPrompt>()) {
    const auto& saved = group.get<settings::SavedPrompt>();
    same_line_prompt_enabled_ = saved.custom ? saved.custom->same_line_prompt_enabled : false;
    separator_ = saved.custom ? saved.custom->separator : PromptSeparator::None;
    changed(cx);
  } else if (setting == SessionSettings::index_of<settings::HonorPS1>()) {
    // Needed in both directions: with PS1 on, no chip may go on working, and with PS1 off,
    // update_chip_values starts everything afresh.
    abort_all_tasks();
    if (group.get<settings::HonorPS1>()) {
      logger()->debug("Using PS1, disabling context chips");
      for (auto& [kind, state] : states_) state.value.reset();
      changed(cx);
    } else {
      logger()->debug("Re-enabling context chips");
      update_chip_values(cx.app.read_model(prompt_model(cx.app)).configured_chips(), cx);
    }
  }
}

// Brings the given chips up to date, creating missing states and keeping the value of existing
// ones. Periodic chips run now and arm their timer, hidden command chips are put off, and the rest
// run once. Does nothing while PS1 is honoured.
void CurrentPrompt::update_chip_values(const std::vector<ContextChipKind>& kinds, Context& cx) {
  if (honor_ps1(cx.app)) {
    logger()->debug("Context chips are not in use, won't run");
    return;
  }
  for (const auto& kind : kinds) {
    auto chip = to_chip(kind);
    if (!chip) {
      logger()->error("Undefined chip: {}", debug_text(kind));
      continue;
    }
    auto [it, added] = states_.try_emplace(kind);
    // Only a new state gets its visibility here, judged without aliases. After that
    // set_typed_command keeps it current, with the session's aliases.
    if (added) it->second.visible = is_relevant_to_command(kind, typed_command_, {});
    if (const auto* periodic = std::get_if<chip_refresh::Periodic>(&chip->refresh)) {
      (void)periodic;
      std::optional<ChipGenerator> override_value;
      if (kind.kind == ChipKind::ShellGitBranch) {
        // The branch the shell reported stands until the timer asks git itself.
        override_value = ChipGenerator(LocalGenerator([](const ChipValueContext& c) { return c.git_branch; }));
      }
      // The on-click command goes along only on this first run. The timer's later runs pass none,
      // so the branch list is fetched when chips are updated and not every 30 seconds.
      run_periodic_chip(kind, override_value, chip->on_click, cx);
      continue;
    }
    if (const auto* watch = std::get_if<chip_refresh::WatchPath>(&chip->refresh)) {
      logger()->debug("Unimplemented: would've watched changes to filepath: {}", watch->path);
    }
    // What a hidden chip's command says is never shown (nor kept in a snapshot) until the typed
    // command asks for the chip; a slow tool's start-up stays off every prompt.
    it->second.deferred = !it->second.visible && std::holds_alternative<ShellCommandGenerator>(chip->value);
    // set_typed_command runs the chip once the typed command makes it visible.
    if (it->second.deferred) continue;
    run_generators(kind, chip->value, chip->on_click, cx);
  }
}

// A local generator finishes here and stores its result, even when that is none, which clears the
// old value. A command is only started, and its outcome arrives later through the callback in
// start_command. Without a context a local chip gets no value and no command starts.
void CurrentPrompt::run_generators(const ContextChipKind& kind, const ChipGenerator& value,
                                   const std::optional<ChipGenerator>& on_click, Context& cx) {
  if (const auto* local = std::get_if<LocalGenerator>(&value)) {
    std::optional<std::string> result;
    if (context_) {
      const ChipValueContext c{context_->working_directory, context_->git_branch, context_->virtual_environment,
                               context_->conda_environment, context_->session ? &context_->session->record : nullptr};
      result = (*local)(c);
    }
    set_chip_value(kind, std::move(result), cx);
  } else if (context_) {
    start_command(kind, std::get<ShellCommandGenerator>(value), false, cx);
  }
  // A chip has a single command slot, and start_command stops whatever occupies it. So a chip must
  // not have both a value command and an on-click command in the same call: ShellGitBranch comes
  // with a local value when it has an on-click list, and with git as its value when it has none.
  if (on_click && context_) {
    if (const auto* command = std::get_if<ShellCommandGenerator>(&*on_click)) start_command(kind, *command, true, cx);
  }
}

// Runs the chip, then arms one timer for the next run, which calls this method again. The chain
// ends when PS1 is honoured, the state is gone or the generation has moved on.
void CurrentPrompt::run_periodic_chip(const ContextChipKind& kind, const std::optional<ChipGenerator>& override_value,
                                      const std::optional<ChipGenerator>& on_click, Context& cx) {
  if (honor_ps1(cx.app)) return;
  auto chip = to_chip(kind);
  if (!chip) {
    logger()->error("Undefined chip: {}", debug_text(kind));
    return;
  }
  const auto* periodic = std::get_if<chip_refresh::Periodic>(&chip->refresh);
  if (!periodic) return;
  run_generators(kind, override_value ? *override_value : chip->value, on_click, cx);

  auto it = states_.find(kind);
  if (it == states_.end()) {
    logger()->warn("Missing state for {}", debug_text(kind));
    return;
  }
  // Keeps one chain per chip. If the chip is run again while a callback with number 1 is
  // outstanding, the state moves to 2 and the old callback returns without arming another timer.
  const std::uint64_t generation = ++it->second.timer_generation;
  it->second.timer = cx.app.foreground().schedule_at(
      kivoui::monotonic_now() + std::chrono::duration_cast<kivoui::Duration>(periodic->interval),
      [weak = cx.app.weak_self(), id = cx.id(), kind, generation] {
        // The timer holds the app weakly and the model by id, since either may be gone by the time
        // it fires.
        auto cell = weak.lock();
        if (!cell) return;
        auto app = cell->borrow_mut();
        if (!app->has_model(id)) return;
        app->update_model(kivoui::core::ModelHandle<CurrentPrompt>::create(app->ref_counts(), id),
                          [&](CurrentPrompt& prompt, Context& pcx) {
                            const auto state = prompt.states_.find(kind);
                            if (state == prompt.states_.end() || state->second.timer_generation != generation) return;
                            prompt.run_periodic_chip(kind, std::nullopt, std::nullopt, pcx);
                          });
        app->update_windows();
      });
}

// Starts the chip's command in the background and stores the outcome on the model. Nothing runs
// for a remote session, an unsupported shell or a missing state. Those checks come before
// abort_command, so a refused start leaves a running command alone.
void CurrentPrompt::start_command(const ContextChipKind& kind, const ShellCommandGenerator& generator, bool on_click,
                                  Context& cx) {
  if (!context_ || !context_->session) return;  // without a session record nothing runs
  const ChipSession& session = *context_->session;
  // A remote session's directory is on another machine: a child here would read a local folder
  // of the same name. Its chips keep no command value.
  if (session.record.remote) return;
  auto text = generator.command_for(session.shell);
  if (!text) {
    logger()->warn("Generator for {} does not support {}", debug_text(kind), debug_text(session.shell));
    return;
  }
  auto it = states_.find(kind);
  if (it == states_.end()) {
    logger()->warn("Tried to run generator for {}, but state was missing", debug_text(kind));
    return;
  }
  ChipState& state = it->second;
  // Must precede the next two lines: it stops the previous command and raises the generation, and
  // the new flag and the captured number belong to the command started now.
  state.abort_command();
  state.command_cancel = std::make_shared<std::atomic<bool>>(false);
  const std::uint64_t generation = state.command_generation;

  ChipCommand command;
  command.text = std::move(*text);
  command.shell = session.shell;
  command.shell_program = session.shell_program;
  command.working_directory = context_->working_directory;
  command.environment = session.environment;
  // The session's own path, when known, wins over a PATH in its environment.
  if (session.path) command.environment["PATH"] = *session.path;
  command.time_limit = limits_.time_limit;
  command.output_cap = limits_.output_cap;
  command.cancelled = state.command_cancel;
  ++commands_started_;
  cx.spawn([command = std::move(command)] { return run_chip_command(command); },
           [kind, generation, on_click](CurrentPrompt& prompt, ChipCommandOutcome outcome, Context& pcx) {
             const auto state = prompt.states_.find(kind);
             // A newer start or an abort makes this outcome stale. A fresh state at 0 starts its
             // first command with 1; an abort and a new start raise it to 3, so an outcome
             // carrying 1 is dropped.
             if (state == prompt.states_.end() || state->second.command_generation != generation) return;
             state->second.command_cancel.reset();
             // Failed and Cancelled are left out of the log: a git command outside a repository
             // fails as a matter of course, and a cancel was asked for.
             if (outcome.status == ChipCommandOutcome::Status::TimedOut ||
                 outcome.status == ChipCommandOutcome::Status::TooMuchOutput ||
                 outcome.status == ChipCommandOutcome::Status::NotStarted) {
               logger()->warn("The command of chip {} gave no value: {}", debug_text(kind),
                              outcome.status == ChipCommandOutcome::Status::TimedOut        ? "it ran out of time"
                              : outcome.status == ChipCommandOutcome::Status::TooMuchOutput ? "its output was too long"
                                                                                            : outcome.message);
             }
             if (on_click) {
               prompt.set_chip_on_click_values(kind, chip_lines_from(outcome).value_or(std::vector<std::string>{}), pcx);
             } else {
               prompt.set_chip_value(kind, chip_value_from(outcome), pcx);
             }
           });
}

// Updates which chips matter to the command being typed and runs those put off until now. With a
// Kubernetes chip, `kubect` shows nothing; the next letter makes it visible and starts its
// command.
void CurrentPrompt::set_typed_command(std::string_view command, Context& cx) {
  typed_command_ = std::string(command);
  if (honor_ps1(cx.app)) return;
  // A named object, because `aliases` refers to it for the whole function when there is no
  // session.
  const std::unordered_map<std::string, std::string> none;
  const auto& aliases = context_ && context_->session ? context_->session->aliases : none;
  bool any = false;
  std::vector<ContextChipKind> shown_now;
  for (auto& [kind, state] : states_) {
    const bool visible = is_relevant_to_command(kind, typed_command_, aliases);
    any = any || visible != state.visible;
    state.visible = visible;
    if (visible && state.deferred) shown_now.push_back(kind);
  }
  for (const auto& kind : shown_now) {
    auto chip = to_chip(kind);
    if (!chip) continue;
    // Cleared before the run, so that the next keystroke does not start the same command again.
    states_[kind].deferred = false;
    run_generators(kind, chip->value, chip->on_click, cx);
  }
  if (any) cx.notify();
}

void CurrentPrompt::set_chip_value(const ContextChipKind& kind, std::optional<std::string> value, Context& cx) {
  logger()->debug("Updating prompt value of {} to {}", debug_text(kind), shown(value));
  auto it = states_.find(kind);
  // An equal value stops here, which keeps the one-second clock chips from asking for a redraw on
  // each tick.
  if (it == states_.end() || it->second.value == value) return;
  it->second.value = std::move(value);
  changed(cx);
}

void CurrentPrompt::set_chip_on_click_values(const ContextChipKind& kind, std::optional<std::vector<std::string>> values,
                                             Context& cx) {
  logger()->debug("Updating prompt on_click value of {} to {}", debug_text(kind), shown(values));
  // Cleaned before the comparison below, because the stored list is already clean; raw lines would
  // look different every time.
  if (kind.kind == ChipKind::ShellGitBranch && values) values = clean_git_branches(std::move(*values));
  auto it = states_.find(kind);
  if (it == states_.end()) return;
  // Every on-click value counts: a new branch shows in the menu even when nothing else changed.
  if (it->second.on_click_values == values) return;
  it->second.on_click_values = std::move(values);
  changed(cx);
}

// Hidden chips and chips without a state go in as none, and join_chip_texts leaves them out.
std::string CurrentPrompt::prompt_text(const Prompt& prompt) const {
  std::vector<std::pair<ContextChipKind, std::optional<std::string>>> chips;
  for (const auto& kind : prompt.chips) {
    const ChipState* s = state(kind);
    chips.emplace_back(kind, s && s->visible ? s->value : std::nullopt);
  }
  return join_chip_texts(chips);
}

// Gathers bursts of changes into one notification. With a period of 100 ms and changes at 0 and 60
// ms, the timer fires at 100, finds the quiet time moved to 160, waits again and notifies then.
void CurrentPrompt::changed(Context& cx) {
  const auto now = kivoui::monotonic_now();
  // The time left before the clock's largest value. Comparing the period with it avoids an
  // overflow in `now + debounce_period_`; a period that does not fit waits until that largest
  // value.
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  quiet_at_ = debounce_period_ < room ? now + debounce_period_ : Clock::time_point::max();
  // One timer is enough, as it reads the moved quiet_at_ when it fires.
  if (timer_ == DebounceTimer::Pending) return;
  timer_ = DebounceTimer::Pending;
  wait_for_quiet(cx);
}

// A timer on the UI thread's heap, so that no worker thread sleeps through the period (the chip
// commands need them): when it fires before the latest quiet time (more changes came), it is
// armed again for that time.
void CurrentPrompt::wait_for_quiet(Context& cx) {
  debounce_ = cx.app.foreground().schedule_at(quiet_at_, [weak = cx.app.weak_self(), id = cx.id()] {
    auto cell = weak.lock();
    if (!cell) return;
    auto app = cell->borrow_mut();
    if (!app->has_model(id)) return;
    app->update_model(kivoui::core::ModelHandle<CurrentPrompt>::create(app->ref_counts(), id),
                      [](CurrentPrompt& prompt, Context& pcx) {
                        if (kivoui::monotonic_now() < prompt.quiet_at_) {
                          prompt.wait_for_quiet(pcx);
                          return;
                        }
                        prompt.settled(pcx);
                      });
    app->update_windows();
  });
}

void CurrentPrompt::settled(Context& cx) {
  // Set back before notifying, so that a change made in response arms a new timer instead of
  // relying on one that has already fired.
  timer_ = DebounceTimer::Idle;
  cx.notify();
}

}  // namespace kivo::context_chips
