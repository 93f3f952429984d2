#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interned_text/interned_text.h"
#include "settings/settings_registry.h"
#include "shell_command/shell_command.h"

namespace kivo_core {
namespace {

TEST(InternedText, SameTextSameKeyFromAnyThread) {
  std::vector<std::vector<interned_text::Key>> keys(8);
  std::vector<std::thread> threads;
  for (auto& mine : keys) {
    threads.emplace_back([&mine] {
      for (int i = 0; i < 500; ++i) mine.push_back(interned_text::intern("user-" + std::to_string(i)));
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& other : keys) EXPECT_EQ(other, keys[0]);
  EXPECT_EQ(std::set(keys[0].begin(), keys[0].end()).size(), 500u);
  EXPECT_EQ(interned_text::resolve(keys[0][42]), "user-42");
  EXPECT_NE(interned_text::intern(""), 0u);
}

TEST(InternedTextDeathTest, UnknownKeyStopsTheProgram) {
  EXPECT_DEATH(interned_text::resolve(0), "Key out of bounds");
  EXPECT_DEATH(interned_text::resolve(4'000'000'000u), "Key out of bounds");
}

TEST(ShellCommand, RendersPerShellFamily) {
  using shell_command::ShellCommand;
  using shell_command::ShellFamily;
  EXPECT_EQ(ShellCommand::silenced("git status").render(ShellFamily::Cmd), "git status 2> NUL");
  auto piped = ShellCommand::pipe(ShellCommand::plain("A"), ShellCommand::plain("B"));
  EXPECT_EQ(piped.render(ShellFamily::PowerShell), "A 2> $null | B");
  auto both = ShellCommand::both(piped, ShellCommand::pipe(ShellCommand::plain("C"), ShellCommand::plain("D")));
  EXPECT_EQ(both.render(ShellFamily::Posix), "A 2>/dev/null | B && C 2>/dev/null | D");
  EXPECT_EQ(ShellCommand::sequence(ShellCommand::plain("x"), ShellCommand::silenced("y")).render(ShellFamily::Posix),
            "x y 2>/dev/null");
}

TEST(SettingsRegistry, LookupsByStorageKey) {
  struct Context {
    int updates = 0;
  } context;
  settings::SettingsRegistry<Context> registry;
  using settings::SyncToCloud;
  registry.register_setting(
      "FontSize", {SyncToCloud::Mode::Globally, settings::RespectUserSyncSetting::Yes},
      [](Context&) { return true; },
      [](nlohmann::json value, bool, Context& c) -> std::expected<void, std::string> {
        c.updates += value.get<int>();
        return {};
      },
      [](std::string_view a, std::string_view b) -> std::expected<bool, std::string> { return a == b; });
  registry.register_setting("Local", {SyncToCloud::Mode::Never, {}}, nullptr, nullptr, nullptr);

  EXPECT_TRUE(registry.syncs_to_cloud("FontSize"));
  EXPECT_FALSE(registry.syncs_to_cloud("Local"));
  EXPECT_FALSE(registry.syncs_to_cloud("Unknown"));
  EXPECT_TRUE(*registry.is_syncable("FontSize", context));
  ASSERT_TRUE(registry.update("FontSize", 3, false, context).has_value());
  EXPECT_EQ(context.updates, 3);
  EXPECT_TRUE(*registry.equals("FontSize", "13.0", "13.0"));

  EXPECT_EQ(registry.is_syncable("Local", context).error(), "no is_syncable fn registered for storage key Local");
  EXPECT_EQ(registry.update("Gone", 1, true, context).error(), "no update fn registered for storage key Gone");
  EXPECT_EQ(registry.equals("Gone", "", "").error(), "no equals fn registered for storage key Gone");
}

}  // namespace
}  // namespace kivo_core
