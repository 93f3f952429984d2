// The live prompt of one terminal session: its chip values and on-click values, and the
// notification of its observers at most once per debounce period, after a burst of changes.
//
// UI thread only. Built by the terminal manager for each session with the handle of the
// session's `Sessions` model; needs the `Prompt`, `SessionSettings` and `Preferences`
// singletons.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context_chips/prompt.h"
#include "core/app_context.h"
#include "terminal/model/session/sessions.h"

namespace kivo::context_chips {

inline constexpr std::string_view debounce_period_key = "PromptDebouncePeriod";
inline constexpr std::chrono::milliseconds default_debounce_period{50};

// A stored debounce period: whole milliseconds in decimal, an optional leading "+", at most
// 64 bits. Anything else is no period.
std::optional<std::chrono::milliseconds> parse_debounce_period(std::string_view text);

class CurrentPrompt {
 public:
  using Sessions = terminal::model::session::Sessions;
  using Context = kivoui::core::ModelContext<CurrentPrompt>;
  using Clock = std::chrono::steady_clock;
  enum class DebounceTimer : std::uint8_t { Idle, Pending };

  static CurrentPrompt create(kivoui::core::ModelHandle<Sessions> sessions, Context& cx);

  std::chrono::milliseconds debounce_period() const { return debounce_period_; }
  DebounceTimer debounce_timer() const { return timer_; }
  bool same_line_prompt_enabled() const { return same_line_prompt_enabled_; }
  PromptSeparator separator() const { return separator_; }
  const kivoui::core::ModelHandle<Sessions>& sessions() const { return sessions_; }

  // Chip values by chip name; a changed value is logged and notified, an equal one is not.
  const std::unordered_map<std::string, std::optional<std::string>>& chip_values() const { return values_; }
  const std::unordered_map<std::string, std::vector<std::string>>& chip_on_click_values() const {
    return on_click_values_;
  }
  void set_chip_value(const std::string& chip, std::optional<std::string> value, Context& cx);
  void set_chip_on_click_values(const std::string& chip, std::vector<std::string> values, Context& cx);

 private:
  CurrentPrompt(kivoui::core::ModelHandle<Sessions> sessions, std::chrono::milliseconds period, const Prompt& prompt)
      : sessions_(std::move(sessions)),
        debounce_period_(period),
        same_line_prompt_enabled_(prompt.same_line_prompt_enabled),
        separator_(prompt.separator) {}
  // (Re)starts the quiet period; observers hear once it passes without another change.
  void changed(Context& cx);
  void wait_for_quiet(Context& cx);
  // Observers hear of the changes now.
  void settled(Context& cx);

  kivoui::core::ModelHandle<Sessions> sessions_;
  std::chrono::milliseconds debounce_period_;
  DebounceTimer timer_ = DebounceTimer::Idle;
  Clock::time_point quiet_at_{};
  std::unordered_map<std::string, std::optional<std::string>> values_;
  std::unordered_map<std::string, std::vector<std::string>> on_click_values_;
  bool same_line_prompt_enabled_ = false;
  PromptSeparator separator_ = PromptSeparator::None;
};

}  // namespace kivo::context_chips
