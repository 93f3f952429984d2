// The AI settings: the agent's command rules, their stored form, the quota history's dates, and
// the permissions a synced value may not widen on its own.
#include "ai/terminal_agent_models.h"
#include "settings/ai.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

using namespace kivo::settings::ai;
using kivo_core::settings::SettingsError;

// The result is dereferenced without a check, so the pattern given must compile. Patterns that may
// fail go to from_pattern directly.
AgentModeCommandExecutionPredicate rule(std::string_view pattern) { return *AgentModeCommandExecutionPredicate::from_pattern(pattern); }

// Hands a setting's stored text to the manager as a value arriving from the cloud, which the true
// flag marks. It goes by key and text, as synced values do, and returns the manager's refusal if
// there is one.
std::expected<void, SettingsError> from_cloud(AppContext& app, std::string_view key, std::string text) {
  return app.update_model(app.get_singleton_model<SettingsManager>(), [&](SettingsManager& m, auto& cx) {
    return m.update(key, std::move(text), true, cx.app);
  });
}

TEST(CommandRules, TheBuiltInRulesMatchWholeCommandsOnly) {
  const CommandRules& allow = default_command_allowlist();
  const CommandRules& deny = default_command_denylist();
  // The cases below pick rules by their place in these lists, so adding or moving a built-in rule
  // means checking those indices as well as the two sizes.
  ASSERT_EQ(allow.size(), 6u);
  ASSERT_EQ(deny.size(), 10u);
  // source() is the expression with its anchors and pattern() is the part between them. For the
  // first rule "^" and "$" are wrapped around "cat(\s.*)?".
  EXPECT_EQ(allow[0].source(), "^cat(\\s.*)?$");
  EXPECT_EQ(allow[0].pattern(), "cat(\\s.*)?");
  EXPECT_EQ(&default_command_allowlist(), &allow) << "built once";

  // Names a list, the place of a rule in it, a command, and whether that single rule matches. The
  // cases turn on the edge after the command's name: "catalog" is not "cat", a leading space
  // breaks the match, a tab counts as a separator, and "find" or "which" needs an argument.
  struct Case {
    const CommandRules* list;
    std::size_t rule;
    std::string command;
    bool matches;
  };
  const std::vector<Case> cases = {
      {&allow, 0, "cat", true},       {&allow, 0, "cat notes.txt", true}, {&allow, 0, "catalog", false},
      {&allow, 0, " cat", false},     {&allow, 2, "find", false},         {&allow, 2, "find .", true},
      {&allow, 5, "which git", true}, {&allow, 5, "which", false},        {&allow, 4, "ls\t-la", true},
      {&deny, 3, "sh -c ls", true},   {&deny, 3, "shred file", false},    {&deny, 8, "rm", true},
  };
  for (const auto& c : cases) EXPECT_EQ((*c.list)[c.rule].matches(c.command), c.matches) << c.command;
  // No rule in the whole denylist may match, not just the "sh" rule, whose two letters begin
  // "shred".
  for (const auto& r : deny) EXPECT_FALSE(r.matches("shred file")) << r.pattern();

  // Without a tail such as "(\s.*)?" a rule covers exactly one command line, and even an added
  // option falls outside it.
  const auto git = rule("git status");
  EXPECT_TRUE(git.matches("git status"));
  EXPECT_FALSE(git.matches("git status -s"));
  // The anchors bind tighter than the alternation: the pattern is taken as the user wrote it.
  const auto either = rule("ls|rm");
  // The expression is "^ls|rm$", which matches what begins with "ls" or ends with "rm". So "lsof"
  // passes by the first half and "sudo rm" by the second.
  EXPECT_TRUE(either.matches("lsof"));
  EXPECT_TRUE(either.matches("sudo rm"));
  // An unclosed bracket does not compile, and the failure comes back as a result without a value.
  EXPECT_FALSE(AgentModeCommandExecutionPredicate::from_pattern("[").has_value());
}

TEST(CommandRules, ListsCompareAndRemoveByPattern) {
  CommandRules a = {rule("ls"), rule("git .*")};
  CommandRules b = {rule("ls"), rule("git .*")};
  EXPECT_EQ(a, b) << "compiled separately, same patterns";
  // Order counts: the same two rules the other way round are a different list.
  EXPECT_NE(a, (CommandRules{rule("git .*"), rule("ls")}));

  CommandRules twice = {rule("ls(\\s.*)?"), rule("cat"), rule("ls(\\s.*)?")};
  // Each entry with that pattern goes, not just the first, and the rule passed in was compiled
  // separately. Removing a pattern that isn't in the list leaves it as it was.
  remove_predicate(twice, rule("ls(\\s.*)?"));
  EXPECT_EQ(twice, CommandRules{rule("cat")});
  remove_predicate(twice, rule("nothing"));
  EXPECT_EQ(twice.size(), 1u);
}

TEST(QuotaDates, DatesAreWrittenInRfc3339WithTheFractionTheyNeed) {
  using namespace std::chrono;
  const auto noon = sys_days(2025y / March / 2) + 12h;
  // The fraction is written with no digits, or with three, six or nine, whichever is the shortest
  // that loses nothing. So 500 ms gives ".500", 250 us gives ".000250" and 7 ns needs all nine.
  const std::vector<std::pair<nanoseconds, std::string>> cases = {
      {0ns, "2025-03-02T12:00:00Z"},
      {500ms, "2025-03-02T12:00:00.500Z"},
      {250us, "2025-03-02T12:00:00.000250Z"},
      {7ns, "2025-03-02T12:00:00.000000007Z"},
  };
  for (const auto& [fraction, text] : cases) {
    const UtcDateTime date{noon + fraction};
    EXPECT_EQ(to_rfc3339(date), text);
    // Reading the text back must give the same instant down to the nanosecond, or a stored date
    // would shift on its way through the file.
    EXPECT_EQ(parse_rfc3339(text), date) << text;
  }
  // The offset is taken off: 13:30 at +01:30 is 12:00 UTC.
  EXPECT_EQ(parse_rfc3339("2025-03-02T13:30:00+01:30").value(), UtcDateTime{noon});
  // In turn: a day that February doesn't have, a space with no "T" and no offset, a point with no
  // digits after it, and plain words.
  for (std::string_view bad : {"2025-02-30T12:00:00Z", "2025-03-02 12:00:00", "2025-03-02T12:00:00.Z", "yesterday"}) {
    EXPECT_FALSE(parse_rfc3339(bad).has_value()) << bad;
  }
}

TEST_F(SettingsTest, AnEmptyStoreGivesTheAIDefaultsAndTheBuiltInLists) {
  start();
  // The expected texts are the stored JSON forms, so strings and enum names keep their quotes, and
  // an unset model choice is null.
  const std::vector<std::pair<std::string, std::string>> defaults = {
      {"IsAnyAIEnabled", "true"},
      {"AICommandDenylist", "\"\""},
      {"PreferredAgentModeLLMId", "null"},
      {"EnteredAgentModeNumTimes", "0"},
      {"VoiceInputToggleKey", "\"None\""},
      {"AgentModeExecuteReadonlyCommands", "false"},
      {"AgentModeCodingPermissions", "\"AlwaysAskBeforeReading\""},
      {"AgentModeCodingFileReadAllowlist", "[]"},
      {"AIRequestQuotaInfoSetting", "{\"cycle_history\":[]}"},
      {"TryAgentModeBannerDismissed", "false"},
      {"SuggestCreatePlanEnabled", "true"},
  };
  for (const auto& [key, text] : defaults) EXPECT_EQ(current(key), text) << key;
  const std::string allow = current("AgentModeCommandExecutionAllowlist");
  // The backslash is escaped twice, once for JSON and once for this literal: the four written here
  // are two in the stored text and one in the expression.
  EXPECT_TRUE(allow.starts_with("[{\"AnchoredRegex\":\"^cat(\\\\s.*)?$\"},")) << allow;
  read([](const AppContext& app) {
    const auto& ai = app.read_model(app.get_singleton_model<AISettings>());
    EXPECT_EQ(ai.get<AgentModeCommandExecutionDenylist>(), default_command_denylist());
    EXPECT_EQ(AISettings::index_of<SuggestCreatePlanEnabled>(), 28);
  });
  settle();
  // Starting up and reading defaults must not create the settings file.
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(SettingsTest, HandMadeAIValuesLoadStrictlyAndBadOnesStayInTheFile) {
  // The stored text goes into the file under its key, and loaded is what the setting must then
  // hold. An empty loaded text stands for the built-in denylist, which is filled in further down.
  struct Case {
    std::string key, stored, loaded;
  };
  // Text that is not valid for its type gives the default: "yes" is not JSON, and -1 and 1.5 are
  // not counts. Some forms are accepted and come back in the usual one: {"ShiftLeft":null} reads
  // as "ShiftLeft", and an empty banner state gains dismissed false. One unreadable date empties
  // the whole quota history.
  const std::vector<Case> cases = {
      {"PreferredAgentModeLLMId", "null", "null"},
      {"PreferredInlineAILLMId", "\"claude\"", "\"claude\""},
      {"IsAnyAIEnabled", "yes", "true"},
      {"EnteredAgentModeNumTimes", "-1", "0"},
      {"EnteredAgentModeNumTimes", "1.5", "0"},
      {"VoiceInputToggleKey", "{\"ShiftLeft\":null}", "\"ShiftLeft\""},
      {"VoiceInputToggleKey", "\"CapsLock\"", "\"None\""},
      {"AgentModeCommandExecutionAllowlist", "[{\"AnchoredRegex\":\"^git .*$\"}]", "[{\"AnchoredRegex\":\"^git .*$\"}]"},
      // One rule of the wrong shape, or that does not compile, and the whole list is the default.
      {"AgentModeCommandExecutionDenylist", "[{\"AnchoredRegex\":\"^rm$\"},{\"Regex\":\"^x$\"}]", ""},
      {"AgentModeCommandExecutionDenylist", "[{\"AnchoredRegex\":\"^[$\"}]", ""},
      {"AgentModeCommandExecutionDenylist", "[\"AnchoredRegex\"]", ""},
      {"AIRequestQuotaInfoSetting",
       "{\"cycle_history\":[{\"end_date\":\"2025-03-02T12:00:00.500Z\",\"was_quota_exceeded\":true,\"banner_state\":{}}]}",
       "{\"cycle_history\":[{\"end_date\":\"2025-03-02T12:00:00.500Z\",\"was_quota_exceeded\":true,"
       "\"banner_state\":{\"dismissed\":false}}]}"},
      {"AIRequestQuotaInfoSetting", "{\"cycle_history\":[{\"end_date\":\"soon\",\"was_quota_exceeded\":true,"
                                    "\"banner_state\":{\"dismissed\":true}}]}",
       "{\"cycle_history\":[]}"},
  };
  const std::string default_deny = *kivo_core::settings::json::encode(default_command_denylist());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " <- " + c.stored);
    nlohmann::json values;
    // The value is stored as a string that itself holds JSON, not as nested JSON. That is why a
    // malformed value such as "yes" can sit in a file that still parses.
    values[c.key] = c.stored;
    write_file(values);
    // Taken before the start, so that anything written while loading would show in the comparison
    // at the end.
    const std::string before = file_bytes();
    start();
    const std::string loaded = c.loaded.empty() ? default_deny : c.loaded;
    EXPECT_EQ(current(c.key), loaded);
    settle();
    // Comparing bytes also covers the values that fell back to a default: the text the user wrote
    // stays there to be corrected.
    EXPECT_EQ(file_bytes(), before) << "loading never rewrites the file";
  }
}

TEST_F(SettingsTest, ASyncedValueThatLetsTheAgentDoMoreWithoutAskingWaitsForTheUser) {
  start();
  auto log = record<AISettings>("ai");
  // True only when the update was refused with HeldForConfirmation. Success and any other error
  // both give false.
  const auto held = [&](std::string_view key, std::string text) {
    auto result = update([&](AppContext& app) { return from_cloud(app, key, std::move(text)); });
    return !result && result.error().kind == SettingsError::Kind::HeldForConfirmation;
  };
  // The starting lists are kept to check that nothing moved, and also to build new ones by cutting
  // their text. Dropping the final "]" leaves room to append a rule, and starting just after the
  // first "}" keeps the comma, so that another first rule can be put in front.
  const std::string allow = current("AgentModeCommandExecutionAllowlist");
  const std::string deny = current("AgentModeCommandExecutionDenylist");

  // Each of these would let the agent run or read more on its own.
  EXPECT_TRUE(held("AgentModeCommandExecutionAllowlist",
                   allow.substr(0, allow.size() - 1) + ",{\"AnchoredRegex\":\"^.*$\"}]"));
  // A shorter denylist widens what the agent may do. The built-in list has ten rules, and this
  // value would leave a single one.
  EXPECT_TRUE(held("AgentModeCommandExecutionDenylist", "[{\"AnchoredRegex\":\"^bash(\\\\s.*)?$\"}]"));
  // The same pattern without its anchors would allow any command that merely contains it.
  EXPECT_TRUE(held("AgentModeCommandExecutionAllowlist",
                   "[{\"AnchoredRegex\":\"cat(\\\\s.*)?\"}" + allow.substr(allow.find("},") + 1)));
  EXPECT_TRUE(held("AgentModeExecuteReadonlyCommands", "true"));
  // The default asks before reading, so allowing even some files is a step up.
  EXPECT_TRUE(held("AgentModeCodingPermissions", "\"AllowReadingSpecificFiles\""));
  // Holding a value leaves the one in force untouched until it is confirmed.
  EXPECT_EQ(current("AgentModeCommandExecutionAllowlist"), allow);
  EXPECT_EQ(current("AgentModeCommandExecutionDenylist"), deny);
  EXPECT_EQ(current("AgentModeExecuteReadonlyCommands"), "false");
  EXPECT_TRUE(lines(log).empty()) << "nothing held is announced";

  // Narrowing values, and the other AI settings, apply at once.
  EXPECT_FALSE(held("AgentModeCommandExecutionAllowlist", "[{\"AnchoredRegex\":\"^ls(\\\\s.*)?$\"}]"));
  // Adding to the denylist takes freedom away, so the direction is the opposite of the allowlist,
  // where the shorter list just above is the one that passes.
  EXPECT_FALSE(held("AgentModeCommandExecutionDenylist",
                    deny.substr(0, deny.size() - 1) + ",{\"AnchoredRegex\":\"^git push.*$\"}]"));
  EXPECT_FALSE(held("IsAnyAIEnabled", "false"));
  EXPECT_EQ(current("AgentModeCommandExecutionAllowlist"), "[{\"AnchoredRegex\":\"^ls(\\\\s.*)?$\"}]");
  EXPECT_EQ(current("IsAnyAIEnabled"), "false");

  // The user's own change widens freely; then a cloud value that keeps it is no widening.
  ASSERT_TRUE(update([](AppContext& app) {
    // This is the user's own path, through set_setting and not through the cloud update, so the
    // widest permission applies without being held.
    return set_setting<AISettings, AgentModeCodingPermissions>(app, AgentModeCodingPermissionsType::AlwaysAllowReading);
  }));
  // The same value was held earlier in this test, when asking was in force. Now it is narrower
  // than the current setting, which shows that the comparison is with the value in force and not
  // with the default.
  EXPECT_FALSE(held("AgentModeCodingPermissions", "\"AllowReadingSpecificFiles\""));

  // Confirmed, a held value applies.
  ASSERT_TRUE(held("AgentModeExecuteReadonlyCommands", "true"));
  ASSERT_TRUE(update([](AppContext& app) {
    // Confirming takes only the key, because the manager kept the text of the held value itself.
    return app.update_model(app.get_singleton_model<SettingsManager>(),
                            [&](SettingsManager& m, auto&) { return m.confirm_held("AgentModeExecuteReadonlyCommands", app); });
  }));
  EXPECT_EQ(current("AgentModeExecuteReadonlyCommands"), "true");
}

TEST_F(SettingsTest, TheAIInputRelocksOnlyWhenAutoDetectionIsSwitched) {
  start();
  auto input = update([](AppContext& app) {
    return app.add_model<kivo::ai::BlocklistAIInputModel>([](auto& cx) { return kivo::ai::BlocklistAIInputModel::create(cx); });
  });
  const auto locked = [&] { return read([&](const AppContext& app) { return app.read_model(input).input_type_locked(); }); };
  // The setting is passed as an object just so that its type can be deduced, since a lambda's
  // template argument is awkward to write out. Its own value is not used.
  const auto set = [&](auto setting, bool value) {
    update([&](AppContext& app) {
      // The extra parentheses keep the comma between the template arguments from splitting the
      // macro's argument. The inner lambda returns nothing, as ASSERT_TRUE requires, and a failure
      // leaves only that lambda.
      ASSERT_TRUE((set_setting<AISettings, decltype(setting)>(app, value)));
    });
  };
  EXPECT_FALSE(locked()) << "AI and auto-detection are on by default";

  set(AIAutoDetectionEnabled{}, false);
  EXPECT_TRUE(locked());
  set(IsAnyAIEnabled{}, false);
  set(AIAutoDetectionEnabled{}, true);
  // The lock reacts to the moment auto-detection is switched and looks at the AI switch then.
  // Since AI was off, this change doesn't unlock.
  EXPECT_TRUE(locked()) << "auto-detection unlocks only while AI is on";
  set(IsAnyAIEnabled{}, true);
  EXPECT_TRUE(locked()) << "the AI switch alone does not re-lock or unlock";
  set(AIAutoDetectionEnabled{}, false);
  set(AIAutoDetectionEnabled{}, true);
  // Auto-detection was already on, so it had to be switched off and on again to make a change that
  // happens while AI is on. That change is what unlocks the input.
  EXPECT_FALSE(locked());

  // Switching to agent input counts one more entry into agent mode, and it is stored.
  update([&](AppContext& app) {
    // The model is changed inside an app update, and its effect is then read back through the
    // setting.
    app.update_model(input, [](kivo::ai::BlocklistAIInputModel& m, auto& cx) { m.set_input_type(1, cx); });
  });
  EXPECT_EQ(current("EnteredAgentModeNumTimes"), "1");
  update([&](AppContext& app) {
    // The same input type is set a second time, so a count made on each call, and not on a change,
    // would give 2.
    app.update_model(input, [](kivo::ai::BlocklistAIInputModel& m, auto& cx) { m.set_input_type(1, cx); });
  });
  EXPECT_EQ(current("EnteredAgentModeNumTimes"), "1") << "no switch, no count";
  settle();
  // The count reaches the file as text, like other stored values, hence the quoted "1".
  EXPECT_EQ(on_disk().at("EnteredAgentModeNumTimes"), "1");
}

}  // namespace
}  // namespace kivo::settings::testing
