// Feature flags: named switches tested from any thread, as cheap as two byte loads.
//
// Each flag indexes two process-wide tables of one-byte cells: its state (0 off, else on) and
// its override (none, forced off, forced on). The cells are relaxed atomics: a reader sees the old
// or the new value, nothing is notified. Writes happen on the UI thread.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string_view>

namespace kivo_core::features {

enum class FeatureFlag : std::uint8_t {
  Changelog = 0,
  CocoaSentry = 1,
  CrashReporting = 2,
  DebugMode = 3,
  Autoupdate = 4,
  LogExpensiveFramesInSentry = 5,
  WithSandboxTelemetry = 6,
  RecordAppActiveEvents = 7,
  ForceWelcomeScreen = 8,
  WelcomeTips = 9,
  ThinStrokes = 10,
  WelcomeBlock = 11,
  KnowledgeSidebar = 12,
  RuntimeFeatureFlags = 13,
  CloudObjects = 14,
  FetchChannelVersionsFromKivoServer = 15,
  SequentialStorage = 16,
  ConfigurableBlockLimits = 17,
  InBandGeneratorsForSSH = 18,
  CommandCorrectionKey = 19,
  ToggleBootstrapBlock = 20,
  CreatingSharedSessions = 21,
  ViewingSharedSessions = 22,
  SharedSessionRealTimeCollabInput = 23,
  ContextChips = 24,
  Ligatures = 25,
  CommandCorrectionsHistoryRule = 26,
  RecordPtyThroughput = 27,
  FetchGenericStringObjects = 28,
  IntegratedGPU = 29,
  KivoDrivePreferences = 30,
  KivoDrivePreferencesExperiment = 31,
  AgentMode = 32,
  AgentModeAnalytics = 33,
  SqliteWal = 34,
  ClassicCompletions = 35,
  FocusPanesOnHover = 36,
  AIQuotaResetBanner = 37,
  RemoveAutosuggestionDuringTabCompletions = 38,
  VoiceInput = 39,
  NativeWaylandSupport = 40,
  ResizeFix = 41,
  TerminalFullOpacity = 42,
  RichTextMultiselect = 43,
  EnvVars = 44,
  DefaultWaterfallMode = 45,
  CrashRecoveryForceDedicatedGpu = 46,
  CrashRecoveryForceX11 = 47,
  SelectablePrompt = 48,
  SettingsImport = 49,
  RectSelection = 50,
  AlacrittySettingsImport = 51,
  DynamicWorkflowEnums = 52,
  AgentPredict = 53,
  SharedWithMe = 54,
  AgentModeWorkflows = 55,
  AIRules = 56,
  SSHTmuxWrapper = 57,
  LessHorizontalTerminalPadding = 58,
  ShellSelector = 59,
  SharedSessionWriteToLongRunningCommands = 60,
  BlockToolbeltSaveAsWorkflow = 61,
  InlineAI = 62,
  LazySceneBuilding = 63,
  PromptSuggestionsInInput = 64,
  SessionSharingAcls = 65,
  RemoveAltScreenPadding = 66,
  AgentModeDispatch = 67,
  LoadingAnimation = 68,
  FullScreenZenMode = 69,
  GitBash = 70,
  AppIconCustomization = 71,
  MinimalistUI = 72,
  NativeShellCompletions = 73,
  AvatarInTabBar = 74,
  WorkflowAliases = 75,
  SshDragAndDrop = 76,
  AIBlockSummaries = 77,
  CycleNextCommandSuggestion = 78,
  RenderAgentModeOutputMarkdown = 79,
  MultiWorkspace = 80,
  FlatStorage = 81,
  MaximizeFlatStorage = 82,
  ConfigurableCtrlTabBehavior = 83,
  ImeMarkedText = 84,
  PartialNextCommandSuggestions = 85,
  AgentModeDebugging = 86,
  AIGeneratedOnboardingSuggestions = 87,
  ITermImages = 88,
  ValidateAutosuggestions = 89,
  DynamicPromptChip = 90,
  StaticPromptSuggestions = 91,
  ClearAutosuggestionOnEscape = 92,
  DefaultDoraduvavoTheme = 93,
  AutoupdateUIRevamp = 94,
  ZeroStateAgentModePromptSuggestions = 95,
  KittyImages = 96,
  KivoPacks = 97,
  LoginItem = 98,
  GlobalAIAnalyticsBanner = 99,
  GlobalAIAnalyticsCollection = 100,
  AIMemories = 101,
  AgentModeHomepage = 102,
  AgentModePrimaryXML = 103,
  AgentModePrePlanXML = 104,
  SuggestedRules = 105,
  TryAgentModeBanner = 106,
  ForceLogin = 107,
  FullSourceCodeEmbedding = 108,
  UseFullTextSearchIndex = 109,
};

inline constexpr std::size_t feature_flag_count = 110;

using FeatureSet = std::set<FeatureFlag>;

enum class Override : std::uint8_t { none = 0, forced_off = 1, forced_on = 2 };

// The variant name ("Changelog").
std::string_view debug_name(FeatureFlag flag);

bool is_enabled(FeatureFlag flag);
void set_enabled(FeatureFlag flag, bool on);
void set_override(FeatureFlag flag, Override value);

// The flags start-up turns on: the channel's additional flags, the three release-channel flags
// when the channel is one of the five release channels, and the compiled start-up list.
FeatureSet enable_startup_flags();

// Turns every flag of the set on; never turns one off.
void turn_on(const FeatureSet& flags);

// Reads the "SshTmuxWrapperOverride" preference value: "true" forces the wrapper on, "false"
// forces it off, anything else (or nothing) leaves it unset.
void apply_ssh_tmux_wrapper_override(const char* stored_value);

// The platform predicate of a setting or feature: a leaf naming a platform class (kinds 0 to 5)
// or a union (kind 6) of two sub-predicates. Predicates are constants, so nodes link by pointer.
struct SupportedPlatforms {
  std::uint8_t kind = 0;
  const SupportedPlatforms* left = nullptr;
  const SupportedPlatforms* right = nullptr;

  static constexpr std::uint8_t union_kind = 6;
  bool includes_current() const;
};

}  // namespace kivo_core::features
