// GCC 12 wrongly takes the other alternatives of the notification effect for uninitialized
// where ModelContext::notify is instantiated for this model.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "context_chips/current_prompt.h"

#include <algorithm>
#include <charconv>
#include <thread>

#include "log.h"
#include "user_preferences/registration.h"
#include "settings/session_settings.h"
#include "util/debug_form.h"

namespace kivo::context_chips {
namespace {

auto logger() { return log::get("kivo::context_chips::current_prompt"); }

std::chrono::milliseconds stored_debounce_period(const kivoui::core::AppContext& app) {
  const auto& store = app.read_model(app.get_singleton_model<kivoui_extras::user_preferences::UserPreferencesModel>()).store;
  if (!store) return default_debounce_period;
  auto stored = store->read_value(debounce_period_key);
  if (!stored || !*stored) return default_debounce_period;
  return parse_debounce_period(**stored).value_or(default_debounce_period);
}

std::string shown(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
  return out + "]";
}

}  // namespace

std::optional<std::chrono::milliseconds> parse_debounce_period(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t ms = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Past what a duration holds the period is as good as endless.
  constexpr auto longest = static_cast<std::uint64_t>(std::chrono::milliseconds::max().count());
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(std::min(ms, longest)));
}

CurrentPrompt CurrentPrompt::create(kivoui::core::ModelHandle<Sessions> sessions, Context& cx) {
  auto& app = cx.app;
  cx.subscribe<PromptChanged>(app.get_singleton_model<Prompt>(),
                              [](CurrentPrompt& prompt, const PromptChanged&, Context& pcx) { prompt.changed(pcx); });
  cx.subscribe<settings::SessionSettingsChangedEvent>(
      app.get_singleton_model<settings::SessionSettings>(),
      [](CurrentPrompt& prompt, const settings::SessionSettingsChangedEvent&, Context& pcx) { prompt.changed(pcx); });
  cx.subscribe<terminal::model::session::SessionsEvent>(
      sessions, [](CurrentPrompt& prompt, const terminal::model::session::SessionsEvent&, Context& pcx) {
        prompt.changed(pcx);
      });
  const Prompt& prompt = app.read_model(app.get_singleton_model<Prompt>());
  return CurrentPrompt(std::move(sessions), stored_debounce_period(app), prompt);
}

void CurrentPrompt::set_chip_value(const std::string& chip, std::optional<std::string> value, Context& cx) {
  auto [it, added] = values_.try_emplace(chip);
  if (!added && it->second == value) return;
  logger()->debug("Updating prompt value of {} to {}", chip,
                  util::debug_form::optional(value, [](const std::string& v) { return v; }));
  it->second = std::move(value);
  changed(cx);
}

void CurrentPrompt::set_chip_on_click_values(const std::string& chip, std::vector<std::string> values, Context& cx) {
  auto [it, added] = on_click_values_.try_emplace(chip);
  if (!added && it->second == values) return;
  logger()->debug("Updating prompt on_click value of {} to {}", chip, shown(values));
  it->second = std::move(values);
  changed(cx);
}

void CurrentPrompt::changed(Context& cx) {
  const auto now = std::chrono::steady_clock::now();
  const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
  quiet_at_ = debounce_period_ < room ? now + debounce_period_ : Clock::time_point::max();
  if (timer_ == DebounceTimer::Pending) return;
  timer_ = DebounceTimer::Pending;
  wait_for_quiet(cx);
}

// One sleeping task at a time, each for a second at most so that no worker thread is held for
// long: when it wakes before the latest quiet time (more changes came), it sleeps again.
void CurrentPrompt::wait_for_quiet(Context& cx) {
  const auto until = std::min(quiet_at_, Clock::now() + std::chrono::seconds(1));
  cx.spawn(
      [until] {
        std::this_thread::sleep_until(until);
        return 0;
      },
      [](CurrentPrompt& prompt, int, Context& pcx) {
        if (Clock::now() < prompt.quiet_at_) {
          prompt.wait_for_quiet(pcx);
          return;
        }
        prompt.settled(pcx);
      });
}

void CurrentPrompt::settled(Context& cx) {
  timer_ = DebounceTimer::Idle;
  cx.notify();
}

}  // namespace kivo::context_chips
