// Application-wide switches and small pieces of remembered interface state: the quit warning,
// session restore, the link tooltip, the new-tab screens, welcome-tip progress and which
// onboarding blocks and banners were shown or dismissed.
#pragma once

#include <compare>
#include <set>

#include "settings/declare.h"
#include "settings/dismissible_state.h"

namespace kivo::terminal::general_settings {

using kivo::settings::DismissibleState;
using kivo::settings::Setting;
using kivo::settings::SettingsGroup;
using kivo::settings::SupportedPlatforms;
using kivo::settings::SyncToCloud;

enum class WelcomeTipHint : std::uint8_t { CreateBlock = 0, BlockSelect = 1, BlockAction = 2 };
// Names follow the enumerator values, so CreateBlock must stay at position 0.
constexpr std::array<std::string_view, 3> variant_names(WelcomeTipHint) { return {"CreateBlock", "BlockSelect", "BlockAction"}; }

// Only the first value is written out; the rest count up from it, ending with Workflows at 10.
// WelcomeTipFeature keeps these numbers in its inner field.
enum class WelcomeTipAction : std::uint8_t {
  CommandPalette = 0, SplitPane, ThemePicker, HistorySearch, CommandSearch, AiCommandSearch,
  SaveNewLaunchConfig, KivoAI, OpenKivoDrive, Changelog, Workflows,
};
// Eleven names in the order of the enumerators; an action added to the enum needs its name at the
// same position here.
constexpr std::array<std::string_view, 11> variant_names(WelcomeTipAction) {
  return {"CommandPalette", "SplitPane",   "ThemePicker",  "HistorySearch", "CommandSearch", "AiCommandSearch",
          "SaveNewLaunchConfig", "KivoAI", "OpenKivoDrive", "Changelog",    "Workflows"};
}

// A welcome-tip feature the user has used: a hint or an action. Stored as {"Hint":"CreateBlock"}.
struct WelcomeTipFeature {
  // Tells which enum the inner number belongs to: inner 1 is BlockSelect for a Hint but SplitPane
  // for an Action.
  enum class Kind : std::uint8_t { Hint = 0, Action = 1 };
  Kind kind = Kind::Hint;
  // Has no meaning without kind and is not checked against it. Building values through hint() and
  // action() keeps the two in step.
  std::uint8_t inner = 0;  // a WelcomeTipHint or a WelcomeTipAction

  static WelcomeTipFeature hint(WelcomeTipHint h) { return {Kind::Hint, static_cast<std::uint8_t>(h)}; }
  static WelcomeTipFeature action(WelcomeTipAction a) { return {Kind::Action, static_cast<std::uint8_t>(a)}; }
  // std::set needs this order. Kind is compared first, so hints sort before actions:
  // hint(BlockAction) is {0, 2} and comes before action(CommandPalette), {1, 0}. Equality covers
  // both fields, so using a tip twice leaves one entry in the set.
  friend auto operator<=>(const WelcomeTipFeature&, const WelcomeTipFeature&) = default;
};

struct ShowWarningBeforeQuitting : Setting<bool> {
  static constexpr std::string_view type_name = "ShowWarningBeforeQuitting", storage_key = "ShowWarningBeforeQuitting";
  // Limited to desktop platforms, as is RestoreSession; QuitOnLastWindowClosed and the login item
  // settings are narrower and cover the Mac only.
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return true; }
};
struct QuitOnLastWindowClosed : Setting<bool> {
  static constexpr std::string_view type_name = "QuitOnLastWindowClosed", storage_key = "QuitOnLastWindowClosed";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::mac();
  static bool default_value() { return false; }
};
// Read through restores_session, which answers true when the group is not registered; keep that
// answer and this default the same.
struct RestoreSession : Setting<bool> {
  static constexpr std::string_view type_name = "RestoreSession", storage_key = "RestoreSession";
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::desktop();
  static bool default_value() { return true; }
};
// The wish to start at login, on by default. AppAddedAsLoginItem is a separate flag that starts
// out false, and both stay out of the cloud.
struct LoginItem : Setting<bool> {
  static constexpr std::string_view type_name = "LoginItem", storage_key = "LoginItem";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::mac();
  static bool default_value() { return true; }
};
struct AppAddedAsLoginItem : Setting<bool> {
  static constexpr std::string_view type_name = "AppAddedAsLoginItem", storage_key = "AppAddedAsLoginItem";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::mac();
  static bool default_value() { return false; }
};
struct LinkTooltip : Setting<bool> {
  static constexpr std::string_view type_name = "LinkTooltip", storage_key = "LinkTooltip";
  static bool default_value() { return true; }
};
struct ShowShortcuts : Setting<bool> {
  // The storage key drops the first word of the type name.
  static constexpr std::string_view type_name = "ShowShortcuts", storage_key = "Shortcuts";
  static bool default_value() { return true; }
};
struct AgentModeHomepage : Setting<bool> {
  static constexpr std::string_view type_name = "AgentModeHomepage", storage_key = "AgentModeHomepage";
  static bool default_value() { return true; }
};
// A set, so each feature counts once whatever the number of uses. record_welcome_tips replaces the
// stored set as a whole, so callers pass all features used so far, not just the new one.
struct WelcomeTipsFeaturesUsed : Setting<std::set<WelcomeTipFeature>> {
  static constexpr std::string_view type_name = "WelcomeTipsFeaturesUsed", storage_key = "WelcomeTipsFeaturesUsed";
  static std::set<WelcomeTipFeature> default_value() { return {}; }
};
// Set to true by record_welcome_tips when the caller says so; it is not derived from the size of
// the set.
struct WelcomeTipsCompleted : Setting<bool> {
  static constexpr std::string_view type_name = "WelcomeTipsCompleted", storage_key = "WelcomeTipsCompleted";
  static bool default_value() { return false; }
};
struct AgentModeOnboardingBlockShown : Setting<bool> {
  static constexpr std::string_view type_name = "AgentModeOnboardingBlockShown", storage_key = "AgentModeOnboardingBlockShown";
  static bool default_value() { return false; }
};
// Checked before the remaining count, so once it is true the banner is not offered even if
// showings are left.
struct InputAutodetectionBannerDismissed : Setting<bool> {
  static constexpr std::string_view type_name = "InputAutodetectionBannerDismissed",
                                    storage_key = "InputAutodetectionBannerDismissed";
  static bool default_value() { return false; }
};
// Starts at 3 and is lowered by showings and by commands run while the banner shows; below 1 the
// banner is no longer offered. It is not synced, though the dismissed flag above sets no such
// rule.
struct InputAutodetectionBannerRemainingCount : Setting<std::int8_t> {
  static constexpr std::string_view type_name = "InputAutodetectionBannerRemainingCount",
                                    storage_key = "InputAutodetectionBannerRemainingCount";
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static std::int8_t default_value() { return 3; }
};
struct TelemetryBannerDismissed : Setting<bool> {
  static constexpr std::string_view type_name = "TelemetryBannerDismissed", storage_key = "TelemetryBannerDismissed";
  static bool default_value() { return false; }
};
// Uses the three-state type, unlike the bool flags of the other banners in this group, so test it
// against an enumerator.
struct UserDefaultShellUnsupportedBannerState : Setting<DismissibleState> {
  static constexpr std::string_view type_name = "UserDefaultShellUnsupportedBannerState",
                                    storage_key = "UserDefaultShellUnsupportedBannerState";
  static DismissibleState default_value() { return DismissibleState::NotDismissed; }
};
struct DidNonAnonymousUserLogIn : Setting<bool> {
  static constexpr std::string_view type_name = "DidNonAnonymousUserLogIn", storage_key = "DidNonAnonymousUserLogIn";
  // Kept out of the cloud, so a login seen in one installation is not carried to another by sync.
  static constexpr SyncToCloud sync = SyncToCloud::never();
  static bool default_value() { return false; }
};

// The settings take part in the group through this list; get and set in the functions below name
// them by type.
struct GeneralSettings
    : SettingsGroup<GeneralSettings, ShowWarningBeforeQuitting, QuitOnLastWindowClosed, RestoreSession, LoginItem,
                    AppAddedAsLoginItem, LinkTooltip, ShowShortcuts, AgentModeHomepage, WelcomeTipsFeaturesUsed,
                    WelcomeTipsCompleted, AgentModeOnboardingBlockShown, InputAutodetectionBannerDismissed,
                    InputAutodetectionBannerRemainingCount, TelemetryBannerDismissed,
                    UserDefaultShellUnsupportedBannerState, DidNonAnonymousUserLogIn> {
  static constexpr std::string_view log_target = "kivo::terminal::general_settings";
  using SettingsGroup::SettingsGroup;
};

// Whether windows, tabs and panes are saved and come back at the next start (on when the
// settings are not registered, as by default).
bool restores_session(const kivoui::core::AppContext& app);

// The input-autodetection banner: whether the input shows it now, taking one showing off the
// count unless `only_look`; and one executed command while it shows. Failures are reported.
bool offer_input_autodetection_banner(kivoui::core::AppContext& app, bool only_look);
// Takes one off the count even when the banner has been dismissed, and does nothing once the count
// has reached zero.
void command_ran_while_input_autodetection_banner_shown(kivoui::core::AppContext& app);

// The welcome tips record the features used so far and, when done, that they are completed, in
// one update. Failures are reported; the second step runs after a failed first.
void record_welcome_tips(kivoui::core::AppContext& app, std::set<WelcomeTipFeature> used, bool completed);

}  // namespace kivo::terminal::general_settings

namespace kivo_core::settings::json {

// The specialization has to be visible wherever a set of these features is encoded or decoded,
// which is why it sits in the header beside the type.
template <>
struct Codec<kivo::terminal::general_settings::WelcomeTipFeature> {
  using Feature = kivo::terminal::general_settings::WelcomeTipFeature;
  // Wraps the inner name in an object keyed by the kind: action(SplitPane) becomes
  // {"Action":"SplitPane"}.
  static std::expected<std::string, std::string> encode(const Feature& f) {
    using namespace kivo::terminal::general_settings;
    // The kind picks the enum for the cast; the same number through the wrong codec would give
    // another tip's name.
    auto inner = f.kind == Feature::Kind::Hint ? Codec<WelcomeTipHint>::encode(static_cast<WelcomeTipHint>(f.inner))
                                               : Codec<WelcomeTipAction>::encode(static_cast<WelcomeTipAction>(f.inner));
    // Passes a failed inner encoding on, since dereferencing it for the text below would be
    // invalid.
    if (!inner) return inner;
    return std::string(f.kind == Feature::Kind::Hint ? "{\"Hint\":" : "{\"Action\":") + *inner + "}";
  }
  // Reverses encode: the outer name selects the enum, the data is decoded as that enum, and the
  // factories restore the matching kind.
  static std::expected<Feature, std::string> decode(const Json& j) {
    using namespace kivo::terminal::general_settings;
    auto variant = data_variant_of(j);
    // Input that does not have the shape of a variant with data ends here with that helper's
    // error.
    if (!variant) return std::unexpected(variant.error());
    if (variant->name == "Hint") {
      auto hint = Codec<WelcomeTipHint>::decode(*variant->data);
      // An unknown hint name fails the decode rather than falling back to CreateBlock, the value a
      // default feature holds.
      if (!hint) return std::unexpected(hint.error());
      return Feature::hint(*hint);
    }
    if (variant->name == "Action") {
      auto action = Codec<WelcomeTipAction>::decode(*variant->data);
      if (!action) return std::unexpected(action.error());
      return Feature::action(*action);
    }
    // The comparison is exact, so "hint" in lower case is refused here too.
    return std::unexpected("unknown variant `" + variant->name + "`, expected `Hint` or `Action`");
  }
};

}  // namespace kivo_core::settings::json
