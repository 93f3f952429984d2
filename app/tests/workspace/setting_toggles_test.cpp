// The workspace's one-setting commands beyond the font and reporting ones: the developer switches,
// the screen reader's verbosity, the same-line prompt and the simulated offline switch.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../../../ui/tests/captured_log.h"
#include "channel/state.h"
#include "context_chips/prompt.h"
#include "settings/accessibility.h"
#include "settings/debug.h"
#include "settings/input.h"
#include "settings/session_settings.h"
#include "workspace/network_status.h"
#include "workspace_harness.h"

namespace kivo::testing {
namespace {

using A = workspace::WorkspaceAction;
using settings::debug::DebugSettings;

// The text the preference store holds for a key, once every queued write is on disk.
std::string stored(const Harness& h, std::string_view key) {
  // The store handle is returned by value, so the flush below runs after the read of the app has
  // ended.
  const auto store = h.app->read([](const AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<kivo_core::settings::SettingsStoreModel>()).store;
  });
  store->flush();
  std::ifstream in(h.preferences);
  // With exceptions turned off, a missing or malformed file parses to a discarded value. That is
  // not an object, so the next check turns it into an empty result instead of a throw.
  const auto all = nlohmann::json::parse(in, nullptr, false);
  if (!all.is_object() || !all.contains(key)) return "";
  // A JSON string comes back without its outer quotes and anything else as its JSON text, so a
  // boolean true reads as "true".
  return all[std::string(key)].is_string() ? all[std::string(key)].get<std::string>() : all[std::string(key)].dump();
}

// Counts a model's events of type `E`, with the last one.
template <class M, class E>
struct Events {
  int count = 0;
  std::optional<E> last;
  // The handle keeps the subscribing model for as long as this object lives. The callback captures
  // `this`, so an Events must stay at its address: copying or moving one would leave the callback
  // writing to the old object.
  std::optional<kivoui::core::ModelHandle<int>> listener;
  Events(Harness& h, const kivoui::core::ModelHandle<M>& model) {
    listener = h.app->update([&](AppContext& cx) {
      return cx.add_model<int>([&](kivoui::core::ModelContext<int>& mc) {
        mc.subscribe<E>(model, [this](int&, const E& e, auto&) {
          ++count;
          last = e;
        });
        // The model's int carries no information; it exists because a subscription needs a model
        // to own it. The tally is kept in the struct.
        return 0;
      });
    });
  }
};

TEST(WorkspaceToggles, DeveloperSwitchesFlipStoreAndAnnounceTheirSetting) {
  namespace debug = settings::debug;
  Harness h;
  h.open();
  const auto group = h.app->read([](const AppContext& cx) { return cx.get_singleton_model<DebugSettings>(); });
  Events<DebugSettings, DebugSettings::Event> events(h, group);
  struct Case {
    A action;
    // The number the event must carry in its `setting` field for this switch.
    std::uint8_t index;
    std::string key;
    std::function<bool(const DebugSettings&)> get;
  };
  const std::vector<Case> cases = {
      {A(A::ToggleRecordingMode{}), 3, "RecordingModeEnabled", [](const auto& g) { return g.template get<debug::RecordingModeEnabled>(); }},
      {A(A::ToggleShowMemoryStats{}), 4, "ShowMemoryStats", [](const auto& g) { return g.template get<debug::ShowMemoryStats>(); }},
      {A(A::ToggleInBandGenerators{}), 1, "AreInBandGeneratorsForAllSessionsEnabled",
       [](const auto& g) { return g.template get<debug::AreInBandGeneratorsForAllSessionsEnabled>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Reads the model afresh on each call, so the same lambda serves before and after a dispatch.
    const auto value = [&] { return h.app->read([&](const AppContext& cx) { return c.get(cx.read_model(group)); }); };
    const bool before = value();
    // One listener serves all the cases and its count keeps growing, so each case compares with
    // the count at its start. The second case starts at 2 and expects 3, then 4.
    const int seen = events.count;
    h.dispatch(c.action);
    EXPECT_EQ(value(), !before);
    EXPECT_EQ(stored(h, c.key), before ? "false" : "true");
    // Stops the test here if no event came, because the next lines dereference `last`.
    ASSERT_EQ(events.count, seen + 1);
    EXPECT_EQ(events.last->setting, c.index);
    EXPECT_EQ(events.last->reason, kivo_core::settings::ChangeReason::LocalWrite);
    // Twice is back where it was, with an event each time.
    h.dispatch(c.action);
    EXPECT_EQ(value(), before);
    EXPECT_EQ(events.count, seen + 2);
  }
}

// Each switch is dispatched twice: the first must flip both the model and the stored text, the
// second must bring the model back. The starting value is read rather than assumed, so the test
// does not depend on the defaults.
TEST(WorkspaceToggles, TheInputSwitchesFlipAndStoreTheirSetting) {
  namespace input = settings::input;
  Harness h;
  h.open();
  struct Case {
    A action;
    std::string key;
    std::function<bool(const input::InputSettings&)> get;
  };
  const std::vector<Case> cases = {
      {A(A::ToggleErrorUnderlining{}), "ErrorUnderliningEnabled",
       [](const auto& g) { return g.template get<input::ErrorUnderliningEnabled>(); }},
      {A(A::ToggleSyntaxHighlighting{}), "SyntaxHighlighting",
       [](const auto& g) { return g.template get<input::SyntaxHighlighting>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto value = [&] {
      return h.app->read([&](const AppContext& cx) { return c.get(cx.read_model(cx.get_singleton_model<input::InputSettings>())); });
    };
    const bool before = value();
    h.dispatch(c.action);
    EXPECT_EQ(value(), !before);
    EXPECT_EQ(stored(h, c.key), before ? "false" : "true");
    h.dispatch(c.action);
    EXPECT_EQ(value(), before);
  }
}

TEST(WorkspaceToggles, VerbosityIsStoredByNameAndTheSameLinePromptKeepsThePs1Choice) {
  namespace a11y = settings::accessibility;
  Harness h;
  h.open();
  h.dispatch(A(A::SetA11yVerbosityLevel{a11y::AccessibilityVerbosity::Concise}));
  EXPECT_EQ(h.app->read([](const AppContext& cx) {
              return cx.read_model(cx.get_singleton_model<a11y::AccessibilitySettings>()).get<a11y::AccessibilityVerbosityState>();
            }),
            a11y::AccessibilityVerbosity::Concise);
  // stored() strips one layer of JSON quoting, so the quotes left here belong to the value itself:
  // the file holds a JSON string whose content is the quoted name.
  EXPECT_EQ(stored(h, "AccessibilityVerbosity"), "\"CONCISE\"");

  // The shell's own prompt is honoured; flipping the chip prompt's line must not undo that.
  h.app->update([](AppContext& cx) {
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's argument. A failure here returns from the lambda, not from the test.
    ASSERT_TRUE((kivo_core::settings::set_setting<settings::SessionSettings, settings::HonorPS1>(cx, true)));
  });
  const auto same_line = [&] {
    return h.app->read([](const AppContext& cx) {
      return cx.read_model(cx.get_singleton_model<context_chips::Prompt>()).same_line_prompt_enabled;
    });
  };
  // Asks for the prompt model through a mutable context before same_line() looks up the singleton
  // through a const one.
  h.app->update([](AppContext& cx) { context_chips::prompt_model(cx); });
  const bool before = same_line();
  h.dispatch(A(A::ToggleKivoSameLinePrompt{}));
  EXPECT_EQ(same_line(), !before);
  const auto saved = h.app->read([](const AppContext& cx) {
    const auto& group = cx.read_model(cx.get_singleton_model<settings::SessionSettings>());
    // The pair holds copies, so both settings can be checked after the read has ended.
    return std::pair{group.get<settings::SavedPrompt>(), group.get<settings::HonorPS1>()};
  });
  // Must hold before the next line looks inside `custom`.
  ASSERT_TRUE(saved.first.custom);
  EXPECT_EQ(saved.first.custom->same_line_prompt_enabled, !before);
  EXPECT_TRUE(saved.second);
  h.dispatch(A(A::ToggleKivoSameLinePrompt{}));
  EXPECT_EQ(same_line(), before);
}

TEST(WorkspaceToggles, TheSimulatedOfflineSwitchFlipsTheNetworkStateFromTheWindowOrTheApp) {
  kivoui::testing::captured_log();
  Harness h;
  h.open();
  const auto status = h.app->update([](AppContext& cx) { return workspace::NetworkStatus::get(cx); });
  Events<workspace::NetworkStatus, workspace::NetworkStatusChanged> events(h, status);
  // Looks at the keymap context's identifiers rather than the model, so it shows that the change
  // reaches what key bindings are matched against.
  const auto online = [&] {
    return h.app->read([&](const AppContext& cx) { return h.workspace().keymap_context(cx).identifiers.contains("IsOnline"); });
  };
  EXPECT_TRUE(online());
  h.dispatch(A(A::ToggleDebugNetworkStatus{}));
  // The module named in the message tells the two routes apart: the window's action logs from
  // `view`, the named command below from `global_actions`.
  EXPECT_TRUE(kivoui::testing::logged("kivo::workspace::view: Manually toggled network status to be not reachable"));
  ASSERT_EQ(events.count, 1);
  EXPECT_TRUE(events.last->offline);
  EXPECT_FALSE(online());
  h.app->update([](AppContext& cx) { cx.dispatch_global_action("workspace:toggle_debug_network_status", {}); });
  h.app->run_until_idle();
  EXPECT_TRUE(kivoui::testing::logged("kivo::workspace::global_actions: Manually toggled network status to be reachable"));
  ASSERT_EQ(events.count, 2);
  EXPECT_FALSE(events.last->offline);
  EXPECT_TRUE(online());
}

// A release build has no simulated offline switch: neither the window's action nor the named
// command changes the network state.
TEST(WorkspaceToggles, ReleaseChannelsHaveNoSimulatedOfflineSwitch) {
  using kivo_core::channel::Channel;
  using kivo_core::channel::ChannelConfig;
  using kivo_core::channel::ChannelState;
  // The channel is shared by the whole process, so it is noted here and put back after the loop.
  const Channel before = ChannelState::channel();
  for (Channel release : {Channel::Stable, Channel::Preview}) {
    ChannelConfig config;
    config.channel = release;
    // Set before the harness is built, so the app starts and opens its window under the release
    // channel.
    ChannelState::init(config);
    Harness h;
    h.open();
    const auto status = h.app->update([](AppContext& cx) { return workspace::NetworkStatus::get(cx); });
    Events<workspace::NetworkStatus, workspace::NetworkStatusChanged> events(h, status);
    h.dispatch(A(A::ToggleDebugNetworkStatus{}));
    h.app->update([](AppContext& cx) { cx.dispatch_global_action("workspace:toggle_debug_network_status", {}); });
    h.app->run_until_idle();
    // The count matters as well as the final state: if both routes worked, two flips would cancel
    // out and the network would still read as online.
    EXPECT_EQ(events.count, 0);
    EXPECT_TRUE(h.app->read([](const AppContext& cx) { return workspace::NetworkStatus::online(cx); }));
  }
  // Without this, later tests in the same process would run under Preview, the loop's last
  // channel.
  ChannelConfig restored;
  restored.channel = before;
  ChannelState::init(restored);
}

}  // namespace
}  // namespace kivo::testing
