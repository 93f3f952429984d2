// Setting groups: singleton models that hold the current values of related settings, load them
// from the store when they are created, write changes through and announce them.
//
// Declaring a group:
//
//   struct FontSettings : SettingsGroup<FontSettings, MonospaceFontName, MonospaceFontSize, ...> {
//     static constexpr std::string_view log_target = "kivo::settings::font";
//     using SettingsGroup::SettingsGroup;
//   };
//   register_group<FontSettings>(app);  // adds the singleton, then registers each setting in order
//
// The position of a setting in the list is its index in the group's `Event`. Values are read with
// `group.get<S>()`; `set`, `toggle` and `clear` run inside an update of the group (the context
// they take is the group's model context) and emit `Event{index, reason}` when the value or the
// stored text changed (clear always emits).
//
// Storage protocol of one setting, against the `SettingsStore` singleton:
// - load: the stored text parsed strictly as the value, kept within the setting's bounds; an
//   absent text gives the default; a text that does not parse gives the default and an error
//   line, and stays stored until the setting is next changed. Load never writes.
// - set: the value's JSON text is written when it differs from the stored text. The disk write
//   happens off the UI thread; if it fails, the setting follows what the store holds again (an
//   event with the LocalWrite reason when that changes its value) and the failure is reported.
//
// Everything here is a template over the application context (`App`), which needs:
// add_singleton_model, get_singleton_model, update_model, read_model, and a model context with
// `app`, `emit` and `subscribe`. UI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "fatal.h"
#include "log.h"
#include "settings/json_codec.h"
#include "settings/manager.h"
#include "settings/setting.h"
#include "settings/store.h"

namespace kivo_core::settings {

inline constexpr const char* storage_log_target = "kivo_core::settings";

// The singleton through which groups reach the store.
struct SettingsStoreModel {
  std::shared_ptr<SettingsStore> store;
};

template <class App>
SettingsStore& store_of(App& app) {
  return *app.read_model(app.template get_singleton_model<SettingsStoreModel>()).store;
}

// A group's change event: the setting's index in the group and why it changed.
template <class Group>
struct GroupEvent {
  std::uint8_t setting = 0;
  ChangeReason reason = ChangeReason::LocalWrite;
  template <class S>
  bool is() const {
    return setting == Group::template index_of<S>();
  }
};

template <class T>
using ValueOf = typename T::Value;

namespace detail {

template <class S>
ValueOf<S> bounded(ValueOf<S> value) {
  if constexpr (requires { S::bounded(std::move(value)); }) {
    return S::bounded(std::move(value));
  } else {
    return value;
  }
}

template <class V>
std::string debug_form(const V& value) {
  auto text = json::encode(value);
  return text ? *text : std::string("<unprintable>");
}

template <class S>
ValueOf<S> load(SettingsStore& store) {
  auto log = kivo::log::get(storage_log_target);
  auto stored = store.stored_text(S::storage_key);
  // A store that cannot be read has logged that itself; the default serves.
  if (stored && *stored) {
    auto parsed = json::read<ValueOf<S>>(**stored);
    if (parsed) {
      ValueOf<S> value = bounded<S>(std::move(*parsed));
      log->debug("Loaded {} from user defaults; value: {}", S::type_name, debug_form(value));
      return value;
    }
    log->error("Failed to parse stored value for setting {}: {}", S::storage_key, parsed.error());
  }
  ValueOf<S> value = S::default_value();
  log->debug("Initializing {} to default value: {}", S::type_name, debug_form(value));
  return value;
}

template <class V>
std::expected<bool, SettingsError> equals_as(std::string_view first, std::string_view second) {
  auto a = json::read<V>(first);
  if (!a) return std::unexpected(SettingsError{SettingsError::Kind::Parse, a.error()});
  auto b = json::read<V>(second);
  if (!b) return std::unexpected(SettingsError{SettingsError::Kind::Parse, b.error()});
  return *a == *b;
}

template <class S, class... List>
constexpr std::size_t index_in() {
  constexpr bool matches[] = {std::is_same_v<S, List>...};
  for (std::size_t i = 0; i < sizeof...(List); ++i) {
    if (matches[i]) return i;
  }
  return sizeof...(List);
}

}  // namespace detail

template <class Derived, class... S>
class SettingsGroup {
  static_assert(sizeof...(S) > 0 && sizeof...(S) < 256, "a group holds 1 to 255 settings");

 public:
  using Event = GroupEvent<Derived>;

  // Every setting at its default, for a group made without a store.
  SettingsGroup() : values_{ValueOf<S>(S::default_value())...} {}

  // Loads every setting, in order.
  template <class App>
  explicit SettingsGroup(App& app) : values_{detail::load<S>(store_of(app))...} {}

  template <class T>
  static constexpr std::uint8_t index_of() {
    constexpr std::size_t index = detail::index_in<T, S...>();
    static_assert(index < sizeof...(S), "the setting is not in this group");
    return static_cast<std::uint8_t>(index);
  }

  template <class T>
  const ValueOf<T>& get() const {
    return std::get<index_of<T>()>(values_);
  }

  // Writes the value's text when it differs from what is stored; replaces the value and emits
  // when either changed. Fails only when the value cannot be written as JSON text.
  template <class T, class Cx>
  std::expected<void, SettingsError> set(ValueOf<T> value, Cx& cx, bool from_cloud = false) {
    auto changed = persist<T>(value, cx.app);
    if (!changed) return std::unexpected(changed.error());
    ValueOf<T> next = detail::bounded<T>(std::move(value));
    auto& current = std::get<index_of<T>()>(values_);
    if (*changed || next != current) {
      current = std::move(next);
      cx.emit(Event{index_of<T>(), from_cloud ? ChangeReason::FromCloud : ChangeReason::LocalWrite});
    }
    return {};
  }

  // Two-valued settings: flips the value; gives the new one.
  template <class T, class Cx>
  std::expected<bool, SettingsError> toggle(Cx& cx) {
    static_assert(std::is_same_v<ValueOf<T>, bool>, "only a bool setting toggles");
    const bool old = get<T>();
    kivo::log::get(storage_log_target)->debug("Toggling value of {} from {} to {}", T::type_name, old, !old);
    if (auto set_ok = set<T>(!old, cx); !set_ok) return std::unexpected(set_ok.error());
    return !old;
  }

  // Removes the stored text and goes back to the default; always emits.
  template <class T, class Cx>
  std::expected<void, SettingsError> clear(Cx& cx) {
    kivo::log::get(storage_log_target)
        ->debug("Clearing setting {} with storage_key {} from preferences", T::type_name, T::storage_key);
    store_of(cx.app).remove(T::storage_key);
    std::get<index_of<T>()>(values_) = T::default_value();
    cx.emit(Event{index_of<T>(), ChangeReason::Cleared});
    return {};
  }

  // After a failed write: takes what the store holds (or the default), emitting when that differs.
  template <class T, class Cx>
  void follow_stored(const std::optional<std::string>& stored, Cx& cx) {
    ValueOf<T> value = T::default_value();
    if (stored) {
      if (auto parsed = json::read<ValueOf<T>>(*stored)) value = detail::bounded<T>(std::move(*parsed));
    }
    auto& current = std::get<index_of<T>()>(values_);
    if (value != current) {
      current = std::move(value);
      cx.emit(Event{index_of<T>(), ChangeReason::LocalWrite});
    }
  }

  template <class T>
  bool is_syncable() const {
    if constexpr (requires(const ValueOf<T>& v) { T::is_syncable(v); }) {
      return T::is_syncable(get<T>());
    } else {
      return true;
    }
  }

  // Files every setting with the settings manager, in order; `group` is the group's handle.
  template <class App, class Handle>
  static void register_settings(App& app, const Handle& group) {
    (register_setting<S>(app, group), ...);
  }
  // Files only `T...`: for a group that also holds copies of settings another group files.
  template <class... T, class App, class Handle>
  static void register_only(App& app, const Handle& group) {
    (register_setting<T>(app, group), ...);
  }

 private:
  // True when the text was written (it differed from the stored text).
  template <class T, class App>
  static std::expected<bool, SettingsError> persist(const ValueOf<T>& value, App& app) {
    auto text = json::encode(value);
    if (!text) {
      return std::unexpected(SettingsError{SettingsError::Kind::Serialize, "Failed to write " +
                                                                               std::string(T::storage_key) +
                                                                               " to storage: " + text.error()});
    }
    SettingsStore& store = store_of(app);
    auto stored = store.stored_text(T::storage_key);
    if (!stored) {
      return std::unexpected(SettingsError{SettingsError::Kind::Store, stored.error().message(), stored.error()});
    }
    if (*stored && **stored == *text) return false;
    kivo::log::get(storage_log_target)
        ->debug("Writing new value of {} to storage; key: {}; value: {}", T::type_name, T::storage_key,
                json::quote(*text).value_or(*text));
    store.write(T::storage_key, std::move(*text));
    return true;
  }

  template <class T, class App, class Handle>
  static void register_setting(App& app, const Handle& group) {
    using Manager = manager::SettingsManager<App>;
    auto manager_handle = app.template get_singleton_model<Manager>();
    app.update_model(manager_handle, [&](Manager& registry, auto& cx) {
      cx.template subscribe<Event>(group, [](Manager&, const Event&, auto& mcx) {
        mcx.emit(manager::SettingsManagerEvent{std::string(T::storage_key), T::sync});
      });
      auto default_text = json::encode(ValueOf<T>(T::default_value()));
      if (!default_text) kivo::fatal("default should serialize");
      registry.file(T::storage_key, operations<T, App>(group),
                    manager::SettingMetadata{T::platforms, std::move(*default_text), T::sync});
    });
  }

  template <class T, class App, class Handle>
  static typename manager::SettingsManager<App>::Operations operations(const Handle& group) {
    typename manager::SettingsManager<App>::Operations ops;
    ops.update = [group](std::string text, bool from_cloud, App& app) -> std::expected<void, SettingsError> {
      auto value = json::read<ValueOf<T>>(text);
      if (!value) {
        return std::unexpected(SettingsError{SettingsError::Kind::Parse, "Failed to parse updated value for setting " +
                                                                             std::string(T::storage_key) + ": " +
                                                                             value.error() + ". Not updating"});
      }
      if constexpr (requires(const ValueOf<T>& v) { T::widens(v, v); }) {
        if (from_cloud && T::widens(app.read_model(group).template get<T>(), *value)) {
          return std::unexpected(SettingsError{SettingsError::Kind::HeldForConfirmation,
                                               "The synced value of " + std::string(T::storage_key) +
                                                   " allows more than the current one; waiting for the user to confirm"});
        }
      }
      return app.update_model(group, [&](Derived& g, auto& cx) { return g.template set<T>(std::move(*value), cx, from_cloud); });
    };
    ops.cloud_value = [group](App& app) -> std::expected<std::string, SettingsError> {
      const ValueOf<T>& current = app.read_model(group).template get<T>();
      std::expected<std::string, std::string> text;
      if constexpr (requires(ValueOf<T> v) { T::cloud_form(std::move(v)); }) {
        text = json::encode(T::cloud_form(current));
      } else {
        text = json::encode(current);
      }
      if (!text) return std::unexpected(SettingsError{SettingsError::Kind::Serialize, text.error()});
      return std::move(*text);
    };
    if constexpr (T::sync.syncs()) {
      ops.clear = [group](App& app) {
        return app.update_model(group, [](Derived& g, auto& cx) {
          kivo::log::get(Derived::log_target)->debug("Clearing cloud synced setting from local storage: {}", T::storage_key);
          return g.template clear<T>(cx);
        });
      };
    } else {
      // Local-only settings survive sign-out.
      ops.clear = [](App&) -> std::expected<void, SettingsError> { return {}; };
    }
    ops.equals = &detail::equals_as<ValueOf<T>>;
    ops.is_syncable = [group](App& app) { return app.read_model(group).template is_syncable<T>(); };
    ops.follow_stored = [group](const std::optional<std::string>& stored, App& app) {
      app.update_model(group, [&](Derived& g, auto& cx) { g.template follow_stored<T>(stored, cx); });
    };
    return ops;
  }

  std::tuple<ValueOf<S>...> values_;
};

// Adds group `G` as a singleton (loading its values) and registers its settings; gives its handle.
template <class G, class App>
auto register_group(App& app) {
  auto group = app.template add_singleton_model<G>([](auto& cx) { return G(cx.app); });
  G::register_settings(app, group);
  return group;
}

// One update of group `G` that sets `S` (reason LocalWrite unless `from_cloud`).
template <class G, class S, class App>
std::expected<void, SettingsError> set_setting(App& app, ValueOf<S> value, bool from_cloud = false) {
  auto group = app.template get_singleton_model<G>();
  return app.update_model(group, [&](G& g, auto& cx) { return g.template set<S>(std::move(value), cx, from_cloud); });
}

}  // namespace kivo_core::settings
