/*
 * Answers whether a flag is on from two parallel tables, one holding plain states and one holding
 * overrides that win over them. Start-up works in two steps: `enable_startup_flags` only gathers a
 * set, and `turn_on` then writes it into the state table. Overrides travel a separate path and are
 * not touched by either step, so they can be applied before or after. The tables and the name list
 * share the enum value as their index, which ties all three to the enum's numbering.
 */
#include "feature_flag.h"

#include <atomic>
#include <cstring>

#include "channel/state.h"

namespace kivo_core::features {
namespace {

// Zeroed cells mean that each flag begins off and, as `Override::none` is 0, without an override.
std::array<std::atomic<std::uint8_t>, feature_flag_count> state_cells{};
std::array<std::atomic<std::uint8_t>, feature_flag_count> override_cells{};

// Position is meaning here: entry n must name the flag whose enum value is n. An entry put in the
// wrong place still compiles but shifts the names after it, and too few entries leave empty names
// at the end.
constexpr std::array<std::string_view, feature_flag_count> names = {
    "Changelog",
    "CocoaSentry",
    "CrashReporting",
    "DebugMode",
    "Autoupdate",
    "LogExpensiveFramesInSentry",
    "WithSandboxTelemetry",
    "RecordAppActiveEvents",
    "ForceWelcomeScreen",
    "WelcomeTips",
    "ThinStrokes",
    "WelcomeBlock",
    "KnowledgeSidebar",
    "RuntimeFeatureFlags",
    "CloudObjects",
    "FetchChannelVersionsFromKivoServer",
    "SequentialStorage",
    "ConfigurableBlockLimits",
    "InBandGeneratorsForSSH",
    "CommandCorrectionKey",
    "ToggleBootstrapBlock",
    "CreatingSharedSessions",
    "ViewingSharedSessions",
    "SharedSessionRealTimeCollabInput",
    "ContextChips",
    "Ligatures",
    "CommandCorrectionsHistoryRule",
    "RecordPtyThroughput",
    "FetchGenericStringObjects",
    "IntegratedGPU",
    "KivoDrivePreferences",
    "KivoDrivePreferencesExperiment",
    "AgentMode",
    "AgentModeAnalytics",
    "SqliteWal",
    "ClassicCompletions",
    "FocusPanesOnHover",
    "AIQuotaResetBanner",
    "RemoveAutosuggestionDuringTabCompletions",
    "VoiceInput",
    "NativeWaylandSupport",
    "ResizeFix",
    "TerminalFullOpacity",
    "RichTextMultiselect",
    "EnvVars",
    "DefaultWaterfallMode",
    "CrashRecoveryForceDedicatedGpu",
    "CrashRecoveryForceX11",
    "SelectablePrompt",
    "SettingsImport",
    "RectSelection",
    "AlacrittySettingsImport",
    "DynamicWorkflowEnums",
    "AgentPredict",
    "SharedWithMe",
    "AgentModeWorkflows",
    "AIRules",
    "SSHTmuxWrapper",
    "LessHorizontalTerminalPadding",
    "ShellSelector",
    "SharedSessionWriteToLongRunningCommands",
    "BlockToolbeltSaveAsWorkflow",
    "InlineAI",
    "LazySceneBuilding",
    "PromptSuggestionsInInput",
    "SessionSharingAcls",
    "RemoveAltScreenPadding",
    "AgentModeDispatch",
    "LoadingAnimation",
    "FullScreenZenMode",
    "GitBash",
    "AppIconCustomization",
    "MinimalistUI",
    "NativeShellCompletions",
    "AvatarInTabBar",
    "WorkflowAliases",
    "SshDragAndDrop",
    "AIBlockSummaries",
    "CycleNextCommandSuggestion",
    "RenderAgentModeOutputMarkdown",
    "MultiWorkspace",
    "FlatStorage",
    "MaximizeFlatStorage",
    "ConfigurableCtrlTabBehavior",
    "ImeMarkedText",
    "PartialNextCommandSuggestions",
    "AgentModeDebugging",
    "AIGeneratedOnboardingSuggestions",
    "ITermImages",
    "ValidateAutosuggestions",
    "DynamicPromptChip",
    "StaticPromptSuggestions",
    "ClearAutosuggestionOnEscape",
    "DefaultDoraduvavoTheme",
    "AutoupdateUIRevamp",
    "ZeroStateAgentModePromptSuggestions",
    "KittyImages",
    "KivoPacks",
    "LoginItem",
    "GlobalAIAnalyticsBanner",
    "GlobalAIAnalyticsCollection",
    "AIMemories",
    "AgentModeHomepage",
    "AgentModePrimaryXML",
    "AgentModePrePlanXML",
    "SuggestedRules",
    "TryAgentModeBanner",
    "ForceLogin",
    "FullSourceCodeEmbedding",
    "UseFullTextSearchIndex",
};

// Order does not matter, since these end up in a set. They are added whatever the channel is,
// unlike `Autoupdate` and `Changelog`, which need a release channel or the channel's additional
// features.
constexpr FeatureFlag startup_flags[] = {
    FeatureFlag::CrashReporting,
    FeatureFlag::FocusPanesOnHover,
    FeatureFlag::AIQuotaResetBanner,
    FeatureFlag::KivoDrivePreferences,
    FeatureFlag::Ligatures,
    FeatureFlag::ViewingSharedSessions,
    FeatureFlag::AgentMode,
    FeatureFlag::SqliteWal,
    FeatureFlag::VoiceInput,
    FeatureFlag::SharedSessionRealTimeCollabInput,
    FeatureFlag::NativeWaylandSupport,
    FeatureFlag::TerminalFullOpacity,
    FeatureFlag::EnvVars,
    FeatureFlag::DefaultWaterfallMode,
    FeatureFlag::CrashRecoveryForceDedicatedGpu,
    FeatureFlag::CrashRecoveryForceX11,
    FeatureFlag::SettingsImport,
    FeatureFlag::RectSelection,
    FeatureFlag::DynamicWorkflowEnums,
    FeatureFlag::SharedWithMe,
    FeatureFlag::AgentModeWorkflows,
    FeatureFlag::AIRules,
    FeatureFlag::LessHorizontalTerminalPadding,
    FeatureFlag::ShellSelector,
    FeatureFlag::BlockToolbeltSaveAsWorkflow,
    FeatureFlag::InlineAI,
    FeatureFlag::PromptSuggestionsInInput,
    FeatureFlag::SessionSharingAcls,
    FeatureFlag::FullScreenZenMode,
    FeatureFlag::GitBash,
    FeatureFlag::MinimalistUI,
    FeatureFlag::AppIconCustomization,
    FeatureFlag::RemoveAltScreenPadding,
    FeatureFlag::AvatarInTabBar,
    FeatureFlag::WorkflowAliases,
    FeatureFlag::RenderAgentModeOutputMarkdown,
    FeatureFlag::ConfigurableCtrlTabBehavior,
    FeatureFlag::DynamicPromptChip,
    FeatureFlag::StaticPromptSuggestions,
    FeatureFlag::AutoupdateUIRevamp,
    FeatureFlag::ZeroStateAgentModePromptSuggestions,
    FeatureFlag::AgentModeDispatch,
    FeatureFlag::LoadingAnimation,
    FeatureFlag::KivoPacks,
    FeatureFlag::LoginItem,
    FeatureFlag::GlobalAIAnalyticsBanner,
    FeatureFlag::DefaultDoraduvavoTheme,
    FeatureFlag::AgentModePrimaryXML,
    FeatureFlag::AgentModePrePlanXML,
    FeatureFlag::SuggestedRules,
    FeatureFlag::TryAgentModeBanner,
    FeatureFlag::CommandCorrectionKey,
};

// There is no range check, so the flag must be a declared enumerator: 109 is the last valid index
// and 110 would lie past the end of each table.
std::size_t index(FeatureFlag flag) { return static_cast<std::size_t>(flag); }

}  // namespace

std::string_view debug_name(FeatureFlag flag) { return names[index(flag)]; }

bool is_enabled(FeatureFlag flag) {
  // The override is consulted first, so a flag whose state is 0 still reads as on under
  // `forced_on`. Relaxed loads are enough because a flag's cells guard no other data; a caller
  // must not take a flag being on as proof that other memory written earlier is visible.
  switch (static_cast<Override>(override_cells[index(flag)].load(std::memory_order_relaxed))) {
    case Override::forced_off: return false;
    case Override::forced_on: return true;
    case Override::none: break;
  }
  return state_cells[index(flag)].load(std::memory_order_relaxed) != 0;
}

// Writes the state only. While the flag is forced on or off this has no visible effect, but the
// value is kept and shows once the override returns to `none`.
void set_enabled(FeatureFlag flag, bool on) {
  state_cells[index(flag)].store(on ? 1 : 0, std::memory_order_relaxed);
}

// Passing `none` lifts the override and uncovers the stored state.
void set_override(FeatureFlag flag, Override value) {
  override_cells[index(flag)].store(static_cast<std::uint8_t>(value), std::memory_order_relaxed);
}

// Computes the set without changing any flag; the result has to go through `turn_on` to take
// effect.
FeatureSet enable_startup_flags() {
  // Held by value, so the inserts below leave the channel's own set as it was.
  FeatureSet flags = channel::ChannelState::additional_features();
  if (channel::is_release_channel(channel::ChannelState::channel())) {
    // `CrashReporting` is in the start-up list too; the set keeps one copy.
    flags.insert({FeatureFlag::Autoupdate, FeatureFlag::Changelog, FeatureFlag::CrashReporting});
  }
  flags.insert(std::begin(startup_flags), std::end(startup_flags));
  return flags;
}

void turn_on(const FeatureSet& flags) {
  for (auto flag : flags) set_enabled(flag, true);
}

// The match is exact and case-sensitive, so "True" or " true" counts as neither value. A null or
// unknown value returns without writing, which keeps an override set earlier instead of resetting
// it to `none`.
void apply_ssh_tmux_wrapper_override(const char* stored_value) {
  if (stored_value == nullptr) return;
  if (std::strcmp(stored_value, "true") == 0) {
    set_override(FeatureFlag::SSHTmuxWrapper, Override::forced_on);
  } else if (std::strcmp(stored_value, "false") == 0) {
    set_override(FeatureFlag::SSHTmuxWrapper, Override::forced_off);
  }
}

// Walks the tree of predicates depth first and stops at the first match. A union of kinds 2 and 3
// is true through its right side, while a union of 2 and 4 is false. A missing child counts as no
// match, so a union with no children is false. The links must not form a cycle, or the recursion
// would not end.
bool SupportedPlatforms::includes_current() const {
  if (kind == union_kind) {
    return (left && left->includes_current()) || (right && right->includes_current());
  }
  // This Linux build answers for all platforms (0), desktop platforms (1) and Linux (3); the
  // classes of the other platforms do not match.
  return kind == 0 || kind == 1 || kind == 3;
}

}  // namespace kivo_core::features
