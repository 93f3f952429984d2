// A block list driven as a shell drives it, and selected as the terminal view selects.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/blocks/selection.h"

namespace selection_test {

using namespace kivo::terminal::model;
using blocks::BlockList;
using blocks::selection::BlockGridKind;
using blocks::selection::SelectionType;
using blocks::selection::Side;
namespace sel = blocks::selection;

inline constexpr const char* kPromptStart = "\x1b]133;A\x07";
inline constexpr const char* kPromptEnd = "\x1b]133;B\x07";
inline constexpr std::uint64_t kColumns = 20;

class MemoryPreferences final : public kivo_core::user_preferences::UserPreferences {
 public:
  std::expected<void, std::error_code> write_value(std::string_view key, std::string_view value) override {
    values_[std::string(key)] = std::string(value);
    return {};
  }
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view key) override {
    auto it = values_.find(std::string(key));
    if (it == values_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
  }
  std::expected<void, std::error_code> remove_value(std::string_view key) override {
    values_.erase(std::string(key));
    return {};
  }

 private:
  std::map<std::string, std::string> values_;
};

// Paddings of whole lines, so every section of a block starts on a line of its own.
inline block::BlockOptions options(bool honor_ps1) {
  return block::BlockOptions{.size = {10, kColumns, 8, 16},
                             .max_scroll_limit = 1000,
                             .paddings = {.padding_top = 1, .command_padding_top = 0, .padding_middle = 1, .padding_bottom = 1},
                             .honor_ps1 = honor_ps1};
}

struct Session {
  explicit Session(bool honor_ps1 = false) : list(options(honor_ps1), events_into(events)) {}
  explicit Session(std::span<const blocks::RestoredItem> restored) : list(restored, options(false), events_into(events)) {}

  static block::BlockEvents events_into(std::vector<TerminalEvent>& events) {
    return block::BlockEvents{.grid = {},
                              .terminal = [&events](TerminalEvent e) { events.push_back(std::move(e)); },
                              .wakeup = [] { return true; },
                              .schedule = [](auto, auto) {}};
  }

  void feed(std::string_view bytes) { processor.advance(list, bytes, replies); }
  void bootstrap() {
    list.command_finished({0, "bootstrap-1"});
    list.set_bootstrap_stage(BootstrapStage::Bootstrapped);
    list.command_finished({0, "first-user-block"});
    prompt();
  }
  void prompt() {
    list.precmd({.pwd = "/home/me"});
    feed(kPromptStart);
    feed("$ ");
    feed(kPromptEnd);
  }
  // Runs `command` printing `output`, and shows the next prompt.
  void run(std::string_view command, std::string_view output, std::string next_id) {
    list.cache_prompt_and_start_active_block();
    feed(command);
    feed("\r\n");
    list.preexec({std::string(command)});
    feed(output);
    list.command_finished({0, std::move(next_id)});
    prompt();
  }

  // The block-list row of a grid row (its middle, as the pointer gives it).
  double row(std::size_t block, BlockGridKind grid, std::uint64_t grid_row) const {
    return sel::to_block_list_point(list, {block, grid, {grid_row, 0}}).row + 0.5;
  }
  void select(SelectionType type, double from, std::uint64_t from_col, Side from_side, double to, std::uint64_t to_col,
              Side to_side) {
    sel::start_selection(list, from, from_col, type, from_side);
    list.selection()->end = {{to, to_col}, to_side};
  }
  std::optional<std::string> text(bool inverted = false) const {
    return sel::selected_text(list, inverted, words, {});
  }
  std::size_t selection_events() const {
    std::size_t n = 0;
    for (const TerminalEvent& e : events) n += std::holds_alternative<terminal_event::TextSelectionChanged>(e) ? 1 : 0;
    return n;
  }

  MemoryPreferences preferences;
  kivo_core::semantic_selection::SemanticSelection words{preferences};
  std::vector<TerminalEvent> events;
  BlockList list;
  ansi::Processor processor;
  ansi::CollectingReplyWriter replies;
};

// Blocks 0 and 1 are the hidden bootstrap blocks; user blocks start at 2.
inline constexpr std::size_t kFirst = 2;

}  // namespace selection_test
