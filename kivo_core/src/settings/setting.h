// The setting model: what every setting declares besides its value.
//
// A setting is a type of its own deriving from `Setting<Value>`:
//
//   struct MonospaceFontSize : Setting<float> {
//     static constexpr std::string_view type_name = "MonospaceFontSize";
//     static constexpr std::string_view storage_key = "FontSize";
//     static constexpr SyncToCloud sync = SyncToCloud::never();
//     static float default_value() { return 13.0f; }
//   };
//
// The base gives the common choices (synced globally, respecting the user's sync switch, on all
// platforms); a setting shadows only what differs. Optional hooks a setting may declare:
//   static Value bounded(Value v)            keeps a value (loaded or set) in the range its setters accept
//   static bool is_syncable(const Value& v)  whether the current value may go to the cloud (default true)
//   static Value cloud_form(Value v)          what of the value is synced (default all of it)
//   static bool widens(const Value& current, const Value& incoming)
//                                             true when a value from the cloud grants more than the
//                                             current one; such a value waits for the user to confirm
// Plain data, usable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>

namespace kivo_core::settings {

// Whether a setting follows the user's settings-sync switch (Yes) or syncs regardless (No).
enum class RespectUserSyncSetting : std::uint8_t { Yes = 0, No = 1 };

struct SyncToCloud {
  enum class Mode : std::uint8_t { Globally = 0, PerPlatform = 1, Never = 2 };
  Mode mode = Mode::Never;
  RespectUserSyncSetting respect = RespectUserSyncSetting::Yes;  // meaningless for Never

  static constexpr SyncToCloud globally(RespectUserSyncSetting r = RespectUserSyncSetting::Yes) {
    return {Mode::Globally, r};
  }
  static constexpr SyncToCloud per_platform(RespectUserSyncSetting r = RespectUserSyncSetting::Yes) {
    return {Mode::PerPlatform, r};
  }
  static constexpr SyncToCloud never() { return {Mode::Never, RespectUserSyncSetting::Yes}; }
  // Synced even while the user's settings sync is off.
  static constexpr SyncToCloud always() { return globally(RespectUserSyncSetting::No); }

  constexpr bool syncs() const { return mode != Mode::Never; }
  constexpr bool always_sync() const { return syncs() && respect == RespectUserSyncSetting::No; }
  friend constexpr bool operator==(const SyncToCloud& a, const SyncToCloud& b) {
    return a.mode == b.mode && (a.mode == Mode::Never || a.respect == b.respect);
  }
};

// The platform of a cloud preference; `Global` for one shared by all platforms.
enum class Platform : std::uint8_t { Mac = 0, Linux = 1, Windows = 2, Web = 3, Global = 4 };
constexpr std::array<std::string_view, 5> variant_names(Platform) { return {"Mac", "Linux", "Windows", "Web", "Global"}; }
// The platform this build runs on.
inline constexpr Platform current_platform = Platform::Linux;

// Where a setting applies: a set of platforms. `a | b` is the union of two predicates.
class SupportedPlatforms {
 public:
  static constexpr SupportedPlatforms mac() { return SupportedPlatforms(bit(Platform::Mac)); }
  static constexpr SupportedPlatforms linux_() { return SupportedPlatforms(bit(Platform::Linux)); }
  static constexpr SupportedPlatforms windows() { return SupportedPlatforms(bit(Platform::Windows)); }
  static constexpr SupportedPlatforms web() { return SupportedPlatforms(bit(Platform::Web)); }
  static constexpr SupportedPlatforms desktop() { return mac() | linux_() | windows(); }
  static constexpr SupportedPlatforms all() { return desktop() | web(); }

  constexpr bool includes(Platform platform) const { return (mask_ & bit(platform)) != 0; }
  constexpr bool includes_current() const { return includes(current_platform); }
  friend constexpr SupportedPlatforms operator|(SupportedPlatforms a, SupportedPlatforms b) {
    return SupportedPlatforms(static_cast<std::uint8_t>(a.mask_ | b.mask_));
  }
  friend constexpr bool operator==(SupportedPlatforms, SupportedPlatforms) = default;

 private:
  static constexpr std::uint8_t bit(Platform p) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(p)); }
  constexpr explicit SupportedPlatforms(std::uint8_t mask) : mask_(mask) {}
  std::uint8_t mask_;
};

// Why a group announced a change.
enum class ChangeReason : std::uint8_t { FromCloud = 0, LocalWrite = 1, Cleared = 2 };

// A failed settings operation, with its one display text.
struct SettingsError {
  enum class Kind : std::uint8_t {
    Parse,
    Serialize,
    Store,
    UnknownKey,
    // A value from the cloud that would widen what runs without the user; kept for confirmation.
    HeldForConfirmation,
  };
  Kind kind;
  std::string message;
  std::error_code store_error{};  // set for Store

  const std::string& display() const { return message; }
};

template <class V>
struct Setting {
  using Value = V;
  static constexpr SyncToCloud sync = SyncToCloud::globally();
  static constexpr SupportedPlatforms platforms = SupportedPlatforms::all();
};

}  // namespace kivo_core::settings
