// The live prompt of one terminal session: the context of its last prompt (working directory,
// what the shell reported, which session), one state per configured chip with its value and
// on-click values, the periodic refreshes, and the notification of its observers at most once
// per debounce period, after a burst of changes.
//
// Local chips are computed at once on the UI thread; shell-command chips run in the background
// as children of the session's shell (chip_command.h), one command in flight per chip, and a
// result that comes back after its chip was recomputed or dropped is discarded.
//
// UI thread only. Needs the `Prompt`, `SessionSettings` and user-preferences singletons.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context_chips/chip_command.h"
#include "context_chips/chip_kind.h"
#include "context_chips/prompt.h"
#include "core/app_context.h"
#include "core/executor.h"
#include "terminal/model/session/sessions.h"

namespace kivo::context_chips {

inline constexpr std::string_view debounce_period_key = "PromptDebouncePeriod";
inline constexpr std::chrono::milliseconds default_debounce_period{50};

// A stored debounce period: whole milliseconds in decimal, an optional leading "+", at most
// 64 bits. Anything else is no period.
std::optional<std::chrono::milliseconds> parse_debounce_period(std::string_view text);

// The session a prompt belongs to, as its chips need it.
struct ChipSession {
  ShellType shell = ShellType::Bash;
  std::optional<std::string> shell_program;  // the flavour's usual name when absent
  ChipSessionRecord record;
  std::optional<std::string> path;  // the session's PATH, when known
  std::map<std::string, std::string> environment;
  std::unordered_map<std::string, std::string> aliases;
};

struct PromptContext {
  std::optional<std::uint64_t> session_id;
  std::optional<std::string> working_directory;
  std::optional<std::string> git_branch;
  std::optional<std::string> virtual_environment;  // the last "/" component of the reported path
  std::optional<std::string> conda_environment;
  // The session's record; none when the session is unknown.
  std::optional<ChipSession> session;
};

// The limits every chip command runs under.
struct ChipCommandLimits {
  std::chrono::milliseconds time_limit{5000};
  std::size_t output_cap = 256 * 1024;
};

class CurrentPrompt {
 public:
  using Sessions = terminal::model::session::Sessions;
  using Context = kivoui::core::ModelContext<CurrentPrompt>;
  using Clock = std::chrono::steady_clock;
  enum class DebounceTimer : std::uint8_t { Idle, Pending };

  struct ChipState {
    std::optional<std::string> value;
    std::optional<std::vector<std::string>> on_click_values;
    bool visible = true;
    // A hidden command chip is computed once it shows: its command waits until then.
    bool deferred = false;
    // Tasks of this chip: a result carries the generation it was started in.
    std::uint64_t command_generation = 0;
    std::uint64_t timer_generation = 0;
    std::shared_ptr<std::atomic<bool>> command_cancel;
    kivoui::core::TimerHandle timer;
    void abort_command();
    void abort_tasks();
    ChipState() = default;
    ChipState(ChipState&&) noexcept = default;
    ChipState& operator=(ChipState&&) noexcept = default;
    ~ChipState() { abort_tasks(); }
  };
  using ChipStates = std::unordered_map<ContextChipKind, ChipState, ContextChipKindHash>;

  // `sessions`, when given, is listened to for changes of a session's environment.
  static CurrentPrompt create(std::optional<kivoui::core::ModelHandle<Sessions>> sessions, Context& cx);

  std::chrono::milliseconds debounce_period() const { return debounce_period_; }
  DebounceTimer debounce_timer() const { return timer_; }
  bool same_line_prompt_enabled() const { return same_line_prompt_enabled_; }
  PromptSeparator separator() const { return separator_; }
  const std::optional<PromptContext>& context() const { return context_; }
  const ChipStates& chip_states() const { return states_; }
  const ChipState* state(const ContextChipKind& kind) const;
  // Commands started (for tests and the log); none run while PS1 is honoured.
  std::uint64_t commands_started() const { return commands_started_; }
  void set_command_limits(ChipCommandLimits limits) { limits_ = limits; }

  // A new prompt: aborts every chip task, clears the values when the session changed, and
  // computes the configured chips.
  void set_prompt_context(PromptContext context, Context& cx);
  // Computes `kinds` (the configured chips) for the current context.
  void update_chip_values(const std::vector<ContextChipKind>& kinds, Context& cx);
  // Drops every chip state and computes the configured chips afresh.
  void reload_chips(Context& cx);
  // The typed command decides which chips show; observers hear of it.
  void set_typed_command(std::string_view command, Context& cx);

  // A changed value is logged and notified, an equal one is not.
  void set_chip_value(const ContextChipKind& kind, std::optional<std::string> value, Context& cx);
  void set_chip_on_click_values(const ContextChipKind& kind, std::optional<std::vector<std::string>> values,
                                Context& cx);

  // The text of the live prompt: the configured chips with values, "git:(main)±3" kept together.
  std::string prompt_text(const Prompt& prompt) const;

 private:
  CurrentPrompt(std::chrono::milliseconds period, const Prompt& prompt)
      : debounce_period_(period),
        same_line_prompt_enabled_(prompt.same_line_prompt_enabled),
        separator_(prompt.separator) {}
  bool honor_ps1(const kivoui::core::AppContext& app) const;
  void abort_all_tasks();
  void run_generators(const ContextChipKind& kind, const ChipGenerator& value,
                      const std::optional<ChipGenerator>& on_click, Context& cx);
  void run_periodic_chip(const ContextChipKind& kind, const std::optional<ChipGenerator>& override_value,
                         const std::optional<ChipGenerator>& on_click, Context& cx);
  void start_command(const ContextChipKind& kind, const ShellCommandGenerator& generator, bool on_click, Context& cx);
  void on_settings_changed(std::uint8_t setting, Context& cx);
  // (Re)starts the quiet period; observers hear once it passes without another change.
  void changed(Context& cx);
  void wait_for_quiet(Context& cx);
  void settled(Context& cx);

  std::chrono::milliseconds debounce_period_;
  DebounceTimer timer_ = DebounceTimer::Idle;
  Clock::time_point quiet_at_{};
  kivoui::core::TimerHandle debounce_;
  std::optional<PromptContext> context_;
  ChipStates states_;
  std::string typed_command_;
  bool same_line_prompt_enabled_ = false;
  PromptSeparator separator_ = PromptSeparator::None;
  ChipCommandLimits limits_;
  std::uint64_t commands_started_ = 0;
};

// The prompt's plain text from chips in order: values only, the agent hint left out, one space
// between chips except inside "git:(main)±3" and "svn:(trunk)±1".
std::string join_chip_texts(const std::vector<std::pair<ContextChipKind, std::optional<std::string>>>& chips);

// Git's branch list as the branch menu offers it: trimmed, blank lines dropped, the current
// ("*") branch first, its marker removed.
std::vector<std::string> clean_git_branches(std::vector<std::string> lines);

}  // namespace kivo::context_chips
