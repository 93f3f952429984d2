// Pane identity: a pane's kind and the entity id of its pane view, unique in the application.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/ids.h"

namespace kivo::pane_group {

enum class PaneType : std::uint8_t {
  Terminal = 0,
  Notebook = 1,
  File = 2,
  Code = 3,
  CodeDiff = 4,
  EnvVarCollection = 5,
  Workflow = 6,
  Settings = 7,
  AIFact = 8,
};

// "Environment Variable Collection", "Code Diff", ...: the name a user reads.
std::string_view display_name(PaneType type);

// Ordered by kind first, so the smallest id of a group with a terminal is a terminal pane.
struct PaneId {
  PaneType pane_type = PaneType::Terminal;
  kivoui::EntityId pane_view_id;

  friend auto operator<=>(const PaneId&, const PaneId&) = default;
  friend bool operator==(const PaneId&, const PaneId&) = default;

  // "Pane Terminal (17)".
  std::string to_string() const;
  // Where the pane's rectangle is saved when it is painted: "Pane " and the text form.
  std::string position_id() const { return "Pane " + to_string(); }
};

// Where a pane is: the entity id of its pane group and its id in it.
struct PaneViewLocator {
  kivoui::EntityId pane_group_id;
  PaneId pane_id;
  friend bool operator==(const PaneViewLocator&, const PaneViewLocator&) = default;
};

struct PaneIdHash {
  std::size_t operator()(const PaneId& id) const {
    return std::hash<std::uint64_t>()(id.pane_view_id.value) ^ static_cast<std::size_t>(id.pane_type);
  }
};

}  // namespace kivo::pane_group
