// The AI switches, language-model choices, voice input, the agent's permission lists and the AI
// banners' counters and dismissals.
//
// The agent's permissions (the command allow and deny lists, running read-only commands, reading
// files) never widen from the cloud on their own: a synced value that lets the agent do more
// without asking waits for the user to confirm it (see `widens` below).
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "settings/declare.h"

namespace kivo::settings::ai {

// One command rule of the agent: a regular expression that must match a whole command.
class AgentModeCommandExecutionPredicate {
 public:
  // Anchors the pattern at both ends ("^" pattern "$") without escaping or grouping it.
  static std::expected<AgentModeCommandExecutionPredicate, std::string> from_pattern(std::string_view pattern);
  // A rule as stored: the source is compiled as it stands.
  static std::expected<AgentModeCommandExecutionPredicate, std::string> from_source(std::string source);

  // The full text that was compiled, anchors included: a rule made from pattern "ls" has source
  // "^ls$". Use pattern() when the text is shown to the user or compared.
  const std::string& source() const { return source_; }
  // The pattern the user or the built-in list gave: the source without its anchors. It is the
  // rule's identity for display, equality and removal.
  std::string_view pattern() const;
  bool matches(std::string_view command) const;

  // Compares patterns only; the compiled expressions take no part. A rule made by
  // from_pattern("ls") therefore equals one loaded by from_source("^ls$"), though each holds its
  // own RE2 object.
  friend bool operator==(const AgentModeCommandExecutionPredicate& a, const AgentModeCommandExecutionPredicate& b) {
    return a.pattern() == b.pattern();
  }

 private:
  // Private, so that outside code gets a rule only from the two factories or by copying one. The
  // factories can return an error text in place of a rule, which a constructor could not do
  // without throwing.
  AgentModeCommandExecutionPredicate(std::string source, std::shared_ptr<const re2::RE2> regex)
      : source_(std::move(source)), regex_(std::move(regex)) {}
  std::string source_;
  // RE2 objects cannot be copied, so the shared pointer is what makes a rule copyable;
  // CommandRules and the copies taken of the built-in lists depend on that. The pointee is const,
  // so no clone can change it under another.
  std::shared_ptr<const re2::RE2> regex_;  // shared between clones
};

using CommandRules = std::vector<AgentModeCommandExecutionPredicate>;

// Removes every rule with the pattern of `rule`; the others keep their order.
void remove_predicate(CommandRules& rules, const AgentModeCommandExecutionPredicate& rule);
// "(\s.*)?": nothing, or white space and any arguments.
inline constexpr std::string_view optional_args_regex = R"((\s.*)?)";
// The built-in lists, built once per process; callers get copies.
const CommandRules& default_command_allowlist();
const CommandRules& default_command_denylist();

// None is 0 and the rest count up from it, to ShiftRight at 9. The values serve as positions in
// the name table below, so a new key has to be added at the same place in both.
enum class VoiceInputToggleKey : std::uint8_t {
  None = 0, Fn, AltLeft, AltRight, ControlLeft, ControlRight, SuperLeft, SuperRight, ShiftLeft, ShiftRight,
};
// Entry i names the enumerator of value i: SuperLeft is 6 and entry 6 is "SuperLeft". The unnamed
// parameter only selects the overload for this enum. Reordering one list without the other
// mislabels keys, and an array with too few texts still compiles, leaving empty names at its end.
constexpr std::array<std::string_view, 10> variant_names(VoiceInputToggleKey) {
  return {"None", "Fn", "AltLeft", "AltRight", "ControlLeft", "ControlRight", "SuperLeft", "SuperRight", "ShiftLeft",
          "ShiftRight"};
}

// The numbers do not rank the choices by how much they permit: reading specific files is 2, yet it
// grants less than reading everything, which is 1. Ask coding_permissions_widen instead of
// comparing values with < or >.
enum class AgentModeCodingPermissionsType : std::uint8_t {
  AlwaysAskBeforeReading = 0,
  AlwaysAllowReading = 1,
  AllowReadingSpecificFiles = 2,
};
// Indexed by enumerator value, like the key names above; entry 2 is "AllowReadingSpecificFiles".
constexpr std::array<std::string_view, 3> variant_names(AgentModeCodingPermissionsType) {
  return {"AlwaysAskBeforeReading", "AlwaysAllowReading", "AllowReadingSpecificFiles"};
}

// An instant in UTC, stored as RFC 3339 text ("2025-03-02T12:00:00.500Z").
struct UtcDateTime {
  // Starts at the epoch, 1970-01-01T00:00:00Z, so a default value is a real instant and not a mark
  // for "unset". With a 64-bit nanosecond count the range runs from about 1677 to 2262; dates
  // outside it cannot be held.
  std::chrono::sys_time<std::chrono::nanoseconds> time{};
  friend bool operator==(const UtcDateTime&, const UtcDateTime&) = default;
  // Orders instants by time, earlier first, so end dates can be compared directly without going
  // through their text form.
  friend auto operator<=>(const UtcDateTime&, const UtcDateTime&) = default;
};
std::string to_rfc3339(const UtcDateTime& value);
std::expected<UtcDateTime, std::string> parse_rfc3339(std::string_view text);

// Carries no json_members tuple, unlike the two structs below, because its own Codec
// specialization reads and writes it and accepts more than one stored form.
struct BannerState {
  bool dismissed = false;
  friend bool operator==(const BannerState&, const BannerState&) = default;
};

struct CycleInfo {
  UtcDateTime end_date = {};
  bool was_quota_exceeded = false;
  BannerState banner_state = {};
  friend bool operator==(const CycleInfo&, const CycleInfo&) = default;
  // Pairs each stored member name with its field. The strings are what saved data contains, so a
  // field can be renamed in C++ as long as its string stays the same. A new field needs an entry
  // here as well as a declaration.
  static constexpr auto json_members =
      std::tuple{kivo_core::settings::json::member("end_date", &CycleInfo::end_date),
                 kivo_core::settings::json::member("was_quota_exceeded", &CycleInfo::was_quota_exceeded),
                 kivo_core::settings::json::member("banner_state", &CycleInfo::banner_state)};
};

struct AIRequestQuotaInfo {
  std::vector<CycleInfo> cycle_history = {};  // oldest first
  // Compares the histories element by element and in order, down to the banner flag of each cycle.
  // Dismissing a single banner therefore makes the value differ from the earlier one.
  friend bool operator==(const AIRequestQuotaInfo&, const AIRequestQuotaInfo&) = default;
  static constexpr auto json_members =
      std::tuple{kivo_core::settings::json::member("cycle_history", &AIRequestQuotaInfo::cycle_history)};
};

}  // namespace kivo::settings::ai

namespace kivo_core::settings::json {

// {"AnchoredRegex":"^...$"}: the source compiled as it stands.
template <>
struct Codec<kivo::settings::ai::AgentModeCommandExecutionPredicate> {
  // The specializations interrupt the ai namespace for two reasons: they must be declared in a
  // namespace that encloses the primary template, and before any use that would instantiate it for
  // these types. The settings that hold such values follow further down, so this block has to stay
  // above them.
  static std::expected<std::string, std::string> encode(const kivo::settings::ai::AgentModeCommandExecutionPredicate& v);
  static std::expected<kivo::settings::ai::AgentModeCommandExecutionPredicate, std::string> decode(const Json& j);
};

template <>
struct Codec<kivo::settings::ai::UtcDateTime> {
  static std::expected<std::string, std::string> encode(const kivo::settings::ai::UtcDateTime& v);
  static std::expected<kivo::settings::ai::UtcDateTime, std::string> decode(const Json& j);
};

// {"dismissed":bool}; an absent member reads as false, a one-element array is accepted too.
template <>
struct Codec<kivo::settings::ai::BannerState> {
  static std::expected<std::string, std::string> encode(const kivo::settings::ai::BannerState& v);
  static std::expected<kivo::settings::ai::BannerState, std::string> decode(const Json& j);
};

// A path is a JSON string; one that is not UTF-8 cannot be written.
template <>
struct Codec<std::filesystem::path> {
  static std::expected<std::string, std::string> encode(const std::filesystem::path& v);
  static std::expected<std::filesystem::path, std::string> decode(const Json& j);
};

}  // namespace kivo_core::settings::json

namespace kivo::settings::ai {

// Whether a value from the cloud lets the agent do more without asking than the current one.
bool allowlist_widens(const CommandRules& current, const CommandRules& incoming);
// The direction is the reverse of the allowlist's: here losing a rule gives the agent more room,
// while gaining one only restricts it. Swapping the two functions would let the wrong changes
// through unasked.
bool denylist_widens(const CommandRules& current, const CommandRules& incoming);
bool coding_permissions_widen(AgentModeCodingPermissionsType current, AgentModeCodingPermissionsType incoming);

// Voice input and the codebase context are desktop features; every other AI setting applies everywhere.
inline constexpr SupportedPlatforms desktop_only = SupportedPlatforms::desktop();

// Declares a bool setting whose type name and storage key are both the struct's name, through
// #Name. Renaming such a setting therefore also changes the key its value is saved under. The
// macro has no place for a sync mode, platforms or a `widens` rule, so settings that need one of
// these are written out in full.
#define KIVO_AI_BOOL(Name, Default)                                          \
  struct Name : Setting<bool> {                                              \
    static constexpr std::string_view type_name = #Name, storage_key = #Name; \
    static bool default_value() { return Default; }                          \
  }

struct IsAnyAIEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "IsAnyAIEnabled", storage_key = "IsAnyAIEnabled";
  // Synced even while the user's settings-sync switch is off; that switch governs only settings
  // that do not always sync.
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static bool default_value() { return true; }
};
struct IsActiveAIEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "IsActiveAIEnabled", storage_key = "IsActiveAIEnabled";
  static constexpr SyncToCloud sync = SyncToCloud::always();
  static bool default_value() { return true; }
};
KIVO_AI_BOOL(AIAutoDetectionEnabled, true);
// One plain string, distinct from the agent's compiled deny rules, which are kept in
// AgentModeCommandExecutionDenylist under another key.
struct AICommandDenylist : Setting<std::string> {
  static constexpr std::string_view type_name = "AICommandDenylist", storage_key = "AICommandDenylist";
  static std::string default_value() { return {}; }
};
KIVO_AI_BOOL(IntelligentAutosuggestionsEnabled, true);
KIVO_AI_BOOL(AgentModeQuerySuggestionsEnabled, true);
// nullopt means that no model has been chosen. An empty string is a different value, so clear the
// choice by storing nullopt. The two settings below work the same way.
struct PreferredAgentModeLLMId : Setting<std::optional<std::string>> {
  static constexpr std::string_view type_name = "PreferredAgentModeLLMId", storage_key = "PreferredAgentModeLLMId";
  static std::optional<std::string> default_value() { return std::nullopt; }
};
struct PreferredInlineAILLMId : Setting<std::optional<std::string>> {
  static constexpr std::string_view type_name = "PreferredInlineAILLMId", storage_key = "PreferredInlineAILLMId";
  static std::optional<std::string> default_value() { return std::nullopt; }
};
struct PreferredDispatchPlanningLLMId : Setting<std::optional<std::string>> {
  static constexpr std::string_view type_name = "PreferredDispatchPlanningLLMId",
                                    storage_key = "PreferredDispatchPlanningLLMId";
  static std::optional<std::string> default_value() { return std::nullopt; }
};
struct VoiceInputEnabled : Setting<bool> {
  static constexpr std::string_view type_name = "VoiceInputEnabled", storage_key = "VoiceInputEnabled";
  static constexpr SupportedPlatforms platforms = desktop_only;
  static bool default_value() { return true; }
};
struct EnteredAgentModeNumTimes : Setting<std::uint64_t> {
  static constexpr std::string_view type_name = "EnteredAgentModeNumTimes", storage_key = "EnteredAgentModeNumTimes";
  static std::uint64_t default_value() { return 0; }
};
struct DismissedVoiceInputNewFeaturePopup : Setting<bool> {
  static constexpr std::string_view type_name = "DismissedVoiceInputNewFeaturePopup",
                                    storage_key = "DismissedVoiceInputNewFeaturePopup";
  static constexpr SupportedPlatforms platforms = desktop_only;
  static bool default_value() { return false; }
};
// The struct has the suffix because the enum already uses the plain name. The type name and
// storage key leave it out, so look for the saved value under "VoiceInputToggleKey".
struct VoiceInputToggleKeySetting : Setting<VoiceInputToggleKey> {
  static constexpr std::string_view type_name = "VoiceInputToggleKey", storage_key = "VoiceInputToggleKey";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = desktop_only;
  static VoiceInputToggleKey default_value() { return VoiceInputToggleKey::None; }
};
struct ExplicitlyInteractedWithVoice : Setting<bool> {
  static constexpr std::string_view type_name = "ExplicitlyInteractedWithVoice",
                                    storage_key = "ExplicitlyInteractedWithVoice";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = desktop_only;
  static bool default_value() { return false; }
};
KIVO_AI_BOOL(RenderAgentModeMarkdown, true);
KIVO_AI_BOOL(BlockAISummariesEnabled, true);
struct AgentModeCommandExecutionAllowlist : Setting<CommandRules> {
  static constexpr std::string_view type_name = "AgentModeCommandExecutionAllowlist",
                                    storage_key = "AgentModeCommandExecutionAllowlist";
  // Returns a copy of the built-in list, so editing the setting cannot alter the shared one. The
  // value is the whole list and not a difference from the defaults: a user who adds one rule keeps
  // the built-in rules as part of the same value.
  static CommandRules default_value() { return default_command_allowlist(); }
  static bool widens(const CommandRules& current, const CommandRules& incoming) {
    return allowlist_widens(current, incoming);
  }
};
struct AgentModeCommandExecutionDenylist : Setting<CommandRules> {
  static constexpr std::string_view type_name = "AgentModeCommandExecutionDenylist",
                                    storage_key = "AgentModeCommandExecutionDenylist";
  static CommandRules default_value() { return default_command_denylist(); }
  static bool widens(const CommandRules& current, const CommandRules& incoming) {
    return denylist_widens(current, incoming);
  }
};
struct AgentModeExecuteReadonlyCommands : Setting<bool> {
  static constexpr std::string_view type_name = "AgentModeExecuteReadonlyCommands",
                                    storage_key = "AgentModeExecuteReadonlyCommands";
  static bool default_value() { return false; }
  // True for one of the four combinations only, off to on. A synced value that turns the switch
  // off takes a permission away and so does not count as widening.
  static bool widens(bool current, bool incoming) { return !current && incoming; }
};
struct AgentModeCodingPermissions : Setting<AgentModeCodingPermissionsType> {
  static constexpr std::string_view type_name = "AgentModeCodingPermissions", storage_key = "AgentModeCodingPermissions";
  // Starts from the choice that grants nothing unasked, so both other choices are steps up from
  // the default.
  static AgentModeCodingPermissionsType default_value() { return AgentModeCodingPermissionsType::AlwaysAskBeforeReading; }
  static bool widens(AgentModeCodingPermissionsType current, AgentModeCodingPermissionsType incoming) {
    return coding_permissions_widen(current, incoming);
  }
};
// Declares no `widens` rule, since the list never syncs and no cloud value can arrive to be
// weighed. If the sync mode is ever changed, such a rule is needed too, because each added path
// lets the agent read more.
struct AgentModeCodingFileReadAllowlist : Setting<std::vector<std::filesystem::path>> {
  static constexpr std::string_view type_name = "AgentModeCodingFileReadAllowlist",
                                    storage_key = "AgentModeCodingFileReadAllowlist";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static std::vector<std::filesystem::path> default_value() { return {}; }
};
struct AgentModeCodebaseContext : Setting<bool> {
  static constexpr std::string_view type_name = "AgentModeCodebaseContext", storage_key = "AgentModeCodebaseContext";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = desktop_only;
  static bool default_value() { return true; }
};
// True is the state before the user has acted: the prompt may be shown until this is set to false.
KIVO_AI_BOOL(ShouldShowAgentModeModelExecuteReadonlyCommandsSpeedbump, true);
KIVO_AI_BOOL(ShouldShowAgentModeCodingReadPermissionsNudge, true);
KIVO_AI_BOOL(MemoryEnabled, true);
KIVO_AI_BOOL(RulesEnabled, true);
// Opposite in sense to the two ShouldShow switches above: here false is the starting state and
// true means the banner is gone.
KIVO_AI_BOOL(TryAgentModeBannerDismissed, false);
// The suffix sets the struct apart from its value type, AIRequestQuotaInfo. Unlike the voice key
// setting, the storage key keeps the suffix, so dropping it would leave the saved history behind.
// The default is an empty history, so readers must not assume that a latest cycle exists.
struct AIRequestQuotaInfoSetting : Setting<AIRequestQuotaInfo> {
  static constexpr std::string_view type_name = "AIRequestQuotaInfoSetting", storage_key = "AIRequestQuotaInfoSetting";
  static AIRequestQuotaInfo default_value() { return {}; }
};
KIVO_AI_BOOL(SuggestCreatePlanEnabled, true);

#undef KIVO_AI_BOOL

// A setting declared above belongs to the group only if it is listed here, so a new one needs both
// steps. The group passes its own type to the base, and callers read a member by its type, as in
// get<MemoryEnabled>().
struct AISettings
    : SettingsGroup<AISettings, IsAnyAIEnabled, IsActiveAIEnabled, AIAutoDetectionEnabled, AICommandDenylist,
                    IntelligentAutosuggestionsEnabled, AgentModeQuerySuggestionsEnabled, PreferredAgentModeLLMId,
                    PreferredInlineAILLMId, PreferredDispatchPlanningLLMId, VoiceInputEnabled, EnteredAgentModeNumTimes,
                    DismissedVoiceInputNewFeaturePopup, VoiceInputToggleKeySetting, ExplicitlyInteractedWithVoice,
                    RenderAgentModeMarkdown, BlockAISummariesEnabled, AgentModeCommandExecutionAllowlist,
                    AgentModeCommandExecutionDenylist, AgentModeExecuteReadonlyCommands, AgentModeCodingPermissions,
                    AgentModeCodingFileReadAllowlist, AgentModeCodebaseContext,
                    ShouldShowAgentModeModelExecuteReadonlyCommandsSpeedbump,
                    ShouldShowAgentModeCodingReadPermissionsNudge, MemoryEnabled, RulesEnabled,
                    TryAgentModeBannerDismissed, AIRequestQuotaInfoSetting, SuggestCreatePlanEnabled> {
  static constexpr std::string_view log_target = "kivo::settings::ai";
  using SettingsGroup::SettingsGroup;
};

}  // namespace kivo::settings::ai
