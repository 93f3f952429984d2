// The session settings group, as far as its listeners know it yet: a singleton model whose
// change event names the setting that changed by its kind.
#pragma once

#include <cstdint>

namespace kivo::settings {

struct SessionSettingsChangedEvent {
  std::uint32_t kind = 0;
};

struct SessionSettings {
  using ChangedEvent = SessionSettingsChangedEvent;
};

}  // namespace kivo::settings
