// The command palette's entries that open a new session with one of the machine's shells: in a
// new window, and, where the palette's target view binds the actions, in a new tab or a split
// pane. Rebuilt whenever the palette's state changes, so they follow the shells and bindings.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kivo::search {

enum class NewSessionKind : std::uint8_t { Window, Tab, Split };
// The split directions, numbered as the pane actions number them.
enum class SplitDirection : std::uint8_t { Down = 0, Right = 1, Up = 2, Left = 3 };

// One available shell; `Shell` is the shell's description, shared with the shell list.
template <class Shell>
struct AvailableShellEntry {
  std::optional<std::string> identity;  // shells without one get no entries
  std::string display_name;
  std::shared_ptr<const Shell> shell;
};

template <class Shell>
struct NewSessionEntry {
  std::string id;
  std::string label;
  NewSessionKind kind = NewSessionKind::Window;
  SplitDirection direction = SplitDirection::Down;  // Split only
  std::string shell_identity;
  std::shared_ptr<const Shell> shell;
};

template <class Shell>
using NewSessionEntries = std::map<std::string, std::shared_ptr<const NewSessionEntry<Shell>>>;

// What the rebuild reads of the palette: the feature flag, whether it has a target view, and
// whether that view's bindings hold "workspace:new_tab" and "pane_group:add_down".
struct NewSessionContext {
  bool shell_selector_enabled = false;
  bool has_target = false;
  bool binds_new_tab = false;
  bool binds_split = false;
};

inline constexpr std::string_view kNewTabAction = "workspace:new_tab";
inline constexpr std::string_view kSplitDownAction = "pane_group:add_down";

// Replaces `entries` with one set per shell; nothing changes while the flag is off or the
// palette has no target.
template <class Shell>
void rebuild_new_session_entries(NewSessionEntries<Shell>& entries, const std::vector<AvailableShellEntry<Shell>>& shells,
                                 const NewSessionContext& context) {
  if (!context.shell_selector_enabled || !context.has_target) return;
  entries.clear();
  const auto insert = [&](const AvailableShellEntry<Shell>& shell, std::string id_prefix, std::string label_prefix,
                          NewSessionKind kind, SplitDirection direction) {
    auto entry = std::make_shared<NewSessionEntry<Shell>>();
    entry->id = id_prefix + *shell.identity;
    entry->label = label_prefix + shell.display_name;
    entry->kind = kind;
    entry->direction = direction;
    entry->shell_identity = *shell.identity;
    entry->shell = shell.shell;
    entries.insert_or_assign(entry->id, std::move(entry));
  };
  struct Split {
    const char* id;
    const char* label;
    SplitDirection direction;
  };
  static constexpr Split splits[] = {{"split_down:", "Split Pane Down: ", SplitDirection::Down},
                                     {"split_right:", "Split Pane Right: ", SplitDirection::Right},
                                     {"split_up:", "Split Pane Up: ", SplitDirection::Up},
                                     {"split_left:", "Split Pane Left: ", SplitDirection::Left}};
  for (const AvailableShellEntry<Shell>& shell : shells) {
    if (!shell.identity) continue;
    insert(shell, "new_window:", "Create New Window: ", NewSessionKind::Window, SplitDirection::Down);
    if (context.binds_new_tab) insert(shell, "new_tab:", "Create New Tab: ", NewSessionKind::Tab, SplitDirection::Down);
    if (context.binds_split) {
      for (const Split& split : splits) insert(shell, split.id, split.label, NewSessionKind::Split, split.direction);
    }
  }
}

}  // namespace kivo::search
