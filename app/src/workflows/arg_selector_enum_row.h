// The rows of the workflow argument selector's enum list: the enum's name, highlighted while
// hovered or while it is the argument's enum, and on hover a pencil button that opens the enum
// for editing. Clicking the row selects the enum.
//
// The selector keeps one row state per enum, across frames; an enum without one gets no row.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>

#include "core/action.h"
#include "elements/element.h"
#include "elements/hoverable.h"
#include "ui/builder/ui_builder.h"

namespace kivo::workflows {

// A cloud object's id: the server's 22 characters, or the client's own 128-bit value until the
// server has given one. A client id never equals a server id.
struct SyncId {
  struct Server {
    std::array<char, 22> id{};
    friend bool operator==(const Server&, const Server&) = default;
  };
  struct Client {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    friend bool operator==(const Client&, const Client&) = default;
  };
  std::variant<Server, Client> value;
  friend bool operator==(const SyncId&, const SyncId&) = default;
};

struct SyncIdHash {
  std::size_t operator()(const SyncId& id) const;
};

// What the rows dispatch to the selector.
struct WorkflowArgSelectorAction : kivoui::ActionBase<WorkflowArgSelectorAction> {
  enum class Kind : std::uint8_t { SelectEnum, EditEnum };
  WorkflowArgSelectorAction(Kind kind, SyncId id) : kind(kind), id(id) {}
  Kind kind;
  SyncId id;
};

struct EnumRowState {
  std::string name;
  kivoui::elements::MouseStateHandle row;
  kivoui::elements::MouseStateHandle edit_button;
};

using EnumRowStates = std::unordered_map<SyncId, EnumRowState, SyncIdHash>;

// The hoverable row of `id` with the pointing hand, or none without its state.
kivoui::elements::ElementPtr enum_row(const EnumRowStates& states, const kivo_core::ui::builder::UiBuilder& ui,
                                      const std::optional<SyncId>& selected, const SyncId& id);

// The row's content and background for the current mouse states.
kivoui::elements::ElementPtr render_enum_row(const EnumRowState& state, const kivo_core::ui::builder::UiBuilder& ui,
                                             const std::optional<SyncId>& selected, const SyncId& id);

}  // namespace kivo::workflows
