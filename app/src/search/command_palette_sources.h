// Registering the command palette's data sources with its mixer, in their fixed order.
#pragma once

#include <optional>

#include "search/mixer.h"

namespace kivo::search {

template <class Source>
struct PaletteSources {
  Source launch_configurations;
  Source sessions;
  Source drive_objects;
  Source actions;
  std::optional<Source> second_actions;
};

struct PaletteSwitches {
  bool launch_configurations_available = false;  // a global switch
  bool environment_variables_enabled = false;   // its feature flag
  bool ai_enabled = false;                      // from the AI settings
};

// Resets the mixer, registers the sources and notifies the observers.
template <class Mixer>
void register_command_palette_sources(Mixer& mixer, PaletteSources<typename Mixer::Source> sources,
                                      PaletteSwitches switches) {
  mixer.reset();
  if (switches.launch_configurations_available) {
    mixer.register_source(std::move(sources.launch_configurations), {FilterKind::LaunchConfigurations});
  }
  mixer.register_source(std::move(sources.sessions), {FilterKind::Sessions});
  FilterSet drive = {FilterKind::Notebooks, FilterKind::KivoDrive, FilterKind::Workflows};
  if (switches.environment_variables_enabled) drive.insert(FilterKind::EnvironmentVariables);
  if (switches.ai_enabled) drive.insert(FilterKind::Prompts);
  mixer.register_source(std::move(sources.drive_objects), std::move(drive));
  mixer.register_source(std::move(sources.actions), {FilterKind::Actions});
  if (sources.second_actions) mixer.register_source(std::move(*sources.second_actions), {FilterKind::Actions});
  mixer.notify();
}

}  // namespace kivo::search
