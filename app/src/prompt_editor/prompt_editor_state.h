// What the prompt editor edits before anything is saved: the choice between the shell's own
// prompt and the chip prompt, the used chips in prompt order, the chips still on offer, the
// same-line switch and the separator, and the drag of a chip between or within the two lists.
//
// A drag reads where the chips and their containers were painted in the previous frame through
// a lookup the caller hands in; a rectangle that was not painted yet yields no target. Plain
// value, UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context_chips/chip_kind.h"
#include "context_chips/prompt_separator.h"
#include "core/geometry.h"
#include "elements/draggable.h"
#include "elements/hoverable.h"

namespace kivo::prompt_editor {

using context_chips::ContextChipKind;
using context_chips::PromptSeparator;

enum class PromptChoice : std::uint8_t { ShellPrompt = 0, CustomChips = 1, DefaultChips = 2 };
enum class PromptEditorOpenSource : std::uint8_t { AppearancePage = 0, CommandPalette = 1, InputContextMenu = 2 };

struct ChipLocation {
  enum class List : std::uint8_t { Used = 0, Unused = 1 };
  List list = List::Used;
  std::size_t index = 0;
  friend bool operator==(const ChipLocation&, const ChipLocation&) = default;
  // "Used { index: 2 }"
  std::string debug_text() const;
};

// "chip_1_0" for the first used chip, "chip_0_3" for the fourth unused one.
std::string chip_position_id(ChipLocation location);
inline constexpr std::string_view unused_chips_position_id = "unused_chips";
inline constexpr std::string_view used_chips_position_id = "used_chips_builder";

// The fixed value the editor shows a kind with: "~/Desktop", "my-feature-branch", ...
std::string_view sample_value(const ContextChipKind& kind);

struct EditorChip {
  ContextChipKind kind;
  std::string title;
  std::string sample;
  kivoui::elements::MouseStateHandle body_state;
  kivoui::elements::MouseStateHandle remove_state;
  // Travels with the chip, so a drag goes on after the chip moved to another place.
  kivoui::elements::DraggableState drag_state;
  // None for a kind without a chip definition.
  static std::optional<EditorChip> from_kind(const ContextChipKind& kind);
};

// The kinds the editor offers, in its order; `Custom` is never offered.
const std::vector<ContextChipKind>& offered_kinds();

class PromptEditorState {
 public:
  using Positions = std::function<std::optional<kivoui::Rect>(std::string_view position_id)>;

  // The used chips become `used`; the offered kinds not among them are the unused ones.
  void build_lists(const std::vector<ContextChipKind>& used);
  // Empties both lists and ends any drag; the editor is clean again.
  void close_reset();

  void start_drag(ChipLocation location);
  // `location`: where the dragged chip sits now; `dragged`: where it is drawn now.
  void drag(ChipLocation location, kivoui::Rect dragged, const Positions& positions);
  void drop(kivoui::Rect dragged, const Positions& positions);
  void remove_from_used(std::size_t index);

  void use_shell_prompt();
  // `saved_is_default`: the saved prompt is the built-in default.
  void use_chip_prompt(bool saved_is_default);
  void restore_default(const std::vector<ContextChipKind>& chips, bool same_line, PromptSeparator separator);
  void toggle_same_line();
  void set_separator(PromptSeparator separator);

  // The separator choice applies only to a same-line chip prompt.
  bool separator_enabled() const { return same_line && choice != PromptChoice::ShellPrompt; }
  bool can_save() const { return dirty && !(choice == PromptChoice::CustomChips && used.empty()); }
  std::vector<ContextChipKind> used_kinds() const;

  std::optional<ChipLocation> drag_origin;
  ChipLocation drag_position;
  std::vector<EditorChip> unused;
  std::vector<EditorChip> used;
  bool same_line = false;
  bool dirty = false;
  PromptChoice choice = PromptChoice::DefaultChips;
  PromptSeparator separator = PromptSeparator::None;

 private:
  std::vector<EditorChip>& list(ChipLocation::List which) { return which == ChipLocation::List::Used ? used : unused; }
  std::optional<ChipLocation> drop_target(ChipLocation location, kivoui::Rect dragged, const Positions& positions) const;
  void edited();
};

}  // namespace kivo::prompt_editor
