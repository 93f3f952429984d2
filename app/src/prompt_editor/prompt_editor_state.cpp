/*
 * Holds the chip editor's working copy and moves chips between its used and unused lists as the
 * user drags, without knowing how they are drawn. A drag runs through start_drag, repeated calls
 * to drag and one drop; the lists change at each step, so drop has little left to do but undo a
 * release outside. Rectangles come from a lookup by id, and a missing one is logged and skipped.
 * The editing methods set dirty, which lasts until close_reset.
 */
#include "prompt_editor/prompt_editor_state.h"

#include <algorithm>

#include "log.h"

namespace kivo::prompt_editor {
namespace {

using context_chips::ChipKind;
using kivoui::Rect;

auto logger() { return log::get("kivo::prompt::editor_modal"); }

// Strict comparisons: rectangles that merely touch, such as 0 to 10 and 10 to 20, do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
  return b.min.x < a.max.x && b.min.y < a.max.y && a.min.x < b.max.x && a.min.y < b.max.y;
}

std::string_view container_id(ChipLocation::List list) {
  return list == ChipLocation::List::Used ? used_chips_position_id : unused_chips_position_id;
}

void missing_position(const ChipLocation& location) {
  logger()->warn("Could not find drop target position for location={}", location.debug_text());
}

}  // namespace

std::string ChipLocation::debug_text() const {
  return std::string(list == List::Used ? "Used" : "Unused") + " { index: " + std::to_string(index) + " }";
}

// Used chip 2 becomes "chip_1_2", unused chip 0 "chip_0_0". Painting and hit testing both build
// ids here, so a change of format reaches both.
std::string chip_position_id(ChipLocation location) {
  return "chip_" + std::string(location.list == ChipLocation::List::Used ? "1" : "0") + "_" +
         std::to_string(location.index);
}

std::string_view sample_value(const ContextChipKind& kind) {
  switch (kind.kind) {
    case ChipKind::WorkingDirectory: return "~/Desktop";
    case ChipKind::Username: return "alice";
    case ChipKind::Hostname: return "ubuntu-04";
    case ChipKind::RemoteLogin: return "alice@ubuntu-04";
    case ChipKind::Date: return "July 12, 2023";
    case ChipKind::Time12: return "03:48 pm";
    case ChipKind::Time24: return "15:48";
    case ChipKind::VirtualEnvironment: return "pyenv";
    case ChipKind::CondaEnvironment: return "condaenv";
    case ChipKind::Custom: return "custom chip";
    case ChipKind::ShellGitBranch:
    case ChipKind::SvnBranch: return "my-feature-branch";
    case ChipKind::GitDirtyFiles: return "2";
    case ChipKind::KubernetesContext: return "kube-context";
    case ChipKind::SvnDirtyItems: return "3";
    case ChipKind::AgentModeHint: return "Pair & Dispatch";
  }
  return "";
}

// Empty when the kind has no chip definition; build_lists then leaves that kind out.
std::optional<EditorChip> EditorChip::from_kind(const ContextChipKind& kind) {
  auto definition = context_chips::to_chip(kind);
  if (!definition) return std::nullopt;
  EditorChip chip;
  chip.kind = kind;
  chip.title = definition->title;
  chip.sample = std::string(sample_value(kind));
  return chip;
}

// Custom is not among these, so a custom chip can come from a saved prompt but is never listed as
// unused by build_lists.
const std::vector<ContextChipKind>& offered_kinds() {
  using context_chips::chip;
  static const std::vector<ContextChipKind> kinds{
      chip(ChipKind::WorkingDirectory), chip(ChipKind::Username),        chip(ChipKind::Hostname),
      chip(ChipKind::RemoteLogin),      chip(ChipKind::ShellGitBranch),  chip(ChipKind::GitDirtyFiles),
      chip(ChipKind::Date),             chip(ChipKind::Time12),          chip(ChipKind::Time24),
      chip(ChipKind::VirtualEnvironment), chip(ChipKind::CondaEnvironment), chip(ChipKind::KubernetesContext),
      chip(ChipKind::SvnBranch),        chip(ChipKind::SvnDirtyItems),   chip(ChipKind::AgentModeHint)};
  return kinds;
}

// The used list keeps the given order, and the unused list is what remains of the offered kinds in
// their fixed order. Given just Date, used holds Date and unused the other offered kinds.
void PromptEditorState::build_lists(const std::vector<ContextChipKind>& kinds) {
  std::vector<EditorChip> next_used;
  for (const auto& kind : kinds) {
    if (auto chip = EditorChip::from_kind(kind)) next_used.push_back(std::move(*chip));
  }
  std::vector<EditorChip> next_unused;
  for (const auto& kind : offered_kinds()) {
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) continue;
    if (auto chip = EditorChip::from_kind(kind)) next_unused.push_back(std::move(*chip));
  }
  used = std::move(next_used);
  unused = std::move(next_unused);
}

// Leaves choice, same_line and separator as they are; open overwrites those.
void PromptEditorState::close_reset() {
  used.clear();
  unused.clear();
  drag_origin.reset();
  dirty = false;
}

// The origin stays fixed so that drop can return the chip; the position follows it from list to
// list.
void PromptEditorState::start_drag(ChipLocation location) {
  drag_origin = location;
  drag_position = location;
}

// Finds where the dragged chip should be inserted, or nothing if it should stay. The used list is
// searched first, and the first match wins.
std::optional<ChipLocation> PromptEditorState::drop_target(ChipLocation location, Rect f,
                                                           const Positions& positions) const {
  // The vertical centre selects the row, so a chip lying across two rows matches at most the one
  // under its middle unless the rows touch.
  const float middle = f.min.y + (f.max.y - f.min.y) * 0.5f;
  for (const auto which : {ChipLocation::List::Used, ChipLocation::List::Unused}) {
    const auto& chips = which == ChipLocation::List::Used ? used : unused;
    if (chips.empty()) {
      // No chip to pass in an emptied list: its container is the target, or the list could
      // never be filled again by dragging.
      const auto container = positions(container_id(which));
      if (!container) {
        missing_position({which, 0});
        continue;
      }
      if (middle >= container->min.y && middle <= container->max.y && overlaps(f, *container)) {
        return ChipLocation{which, 0};
      }
      continue;
    }
    for (std::size_t e = 0; e < chips.size(); ++e) {
      const ChipLocation probe{which, e};
      const auto g = positions(chip_position_id(probe));
      if (!g) {
        missing_position(probe);
        continue;
      }
      if (middle < g->min.y || middle > g->max.y) continue;  // another row
      const bool right = f.max.x > g->max.x;
      // Past the end of the row's last chip: after it.
      if (e + 1 == chips.size() && right) return ChipLocation{which, e + 1};
      if (!overlaps(f, *g)) continue;
      // Within one list the chip must pass the neighbour's far edge, or two chips of different
      // widths would keep swapping. Take chip 1 of four and chip 2 at 100 to 150: dragged to 60 to
      // 140 it stays, at 60 to 155 it takes place 2.
      if (which == location.list) {
        const std::size_t b = location.index;
        if (f.min.x < g->min.x) {
          if ((right && e != b) || (!right && e < b)) return probe;
        } else if (right && e > b) {
          return probe;
        }
      } else if (f.min.x < g->min.x || right) {
        return probe;
      }
    }
  }
  return std::nullopt;
}

void PromptEditorState::drag(ChipLocation location, Rect dragged, const Positions& positions) {
  // While a drag runs the model knows where the chip is; the element's own idea may be a frame old.
  const ChipLocation at = drag_origin ? drag_position : location;
  const auto target = drop_target(at, dragged, positions);
  if (!target) return;
  auto& from = list(at.list);
  if (from.empty()) return;
  // The location may come from an older render, so it is clamped to the list. The empty check
  // above keeps size() - 1 from wrapping around.
  const std::size_t index = std::min(at.index, from.size() - 1);
  EditorChip chip = std::move(from[index]);
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
  auto& to = list(target->list);
  // The erase may have shortened the target list. With three chips and chip 0 aimed at place 3,
  // two remain and k becomes 2, the end.
  const std::size_t k = std::min(target->index, to.size());
  to.insert(to.begin() + static_cast<std::ptrdiff_t>(k), std::move(chip));
  // Stores the place actually used; the next drag step looks for the chip there.
  if (drag_origin) drag_position = ChipLocation{target->list, k};
}

void PromptEditorState::drop(Rect dragged, const Positions& positions) {
  if (drag_origin) {
    // Tests the list the chip sits in now, not the one it came from. A chip from unused 3 now at
    // used 0 and let go outside the used row returns to unused 3. Without a recorded rectangle it
    // stays where it is.
    const auto container = positions(container_id(drag_position.list));
    if (!container) {
      missing_position(drag_position);
    } else if (!overlaps(dragged, *container)) {
      // Let go outside the list it sits in: back where the drag started.
      auto& from = list(drag_position.list);
      if (!from.empty()) {
        const std::size_t index = std::min(drag_position.index, from.size() - 1);
        EditorChip chip = std::move(from[index]);
        from.erase(from.begin() + static_cast<std::ptrdiff_t>(index));
        auto& to = list(drag_origin->list);
        to.insert(to.begin() + static_cast<std::ptrdiff_t>(std::min(drag_origin->index, to.size())), std::move(chip));
      }
    }
  }
  drag_origin.reset();
  edited();
  choice = PromptChoice::CustomChips;
}

// The chip goes to the end of the unused list, not to its place in the offered order. With no used
// chips nothing changes, not even dirty.
void PromptEditorState::remove_from_used(std::size_t index) {
  if (used.empty()) return;
  const std::size_t at = std::min(index, used.size() - 1);
  unused.push_back(std::move(used[at]));
  used.erase(used.begin() + static_cast<std::ptrdiff_t>(at));
  edited();
  choice = PromptChoice::CustomChips;
}

void PromptEditorState::use_shell_prompt() {
  edited();
  choice = PromptChoice::ShellPrompt;
}

void PromptEditorState::use_chip_prompt(bool saved_is_default) {
  edited();
  choice = saved_is_default ? PromptChoice::DefaultChips : PromptChoice::CustomChips;
}

void PromptEditorState::restore_default(const std::vector<ContextChipKind>& chips, bool default_same_line,
                                        PromptSeparator default_separator) {
  edited();
  // With this choice save asks for the default prompt instead of storing the chips listed here.
  choice = PromptChoice::DefaultChips;
  same_line = default_same_line;
  separator = default_separator;
  build_lists(chips);
}

void PromptEditorState::toggle_same_line() {
  edited();
  choice = PromptChoice::CustomChips;
  same_line = !same_line;
}

void PromptEditorState::set_separator(PromptSeparator s) {
  edited();
  separator = s;
}

// The order is kept, since it becomes the order of the saved prompt.
std::vector<ContextChipKind> PromptEditorState::used_kinds() const {
  std::vector<ContextChipKind> kinds;
  kinds.reserve(used.size());
  for (const auto& chip : used) kinds.push_back(chip.kind);
  return kinds;
}

void PromptEditorState::edited() { dirty = true; }

}  // namespace kivo::prompt_editor
