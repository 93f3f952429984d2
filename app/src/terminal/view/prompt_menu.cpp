// The prompt's context menu and the copies of a prompt's parts: the prompt the input shows now,
// or the one a block ran under.
#include <iterator>
#include <mutex>

#include "context_chips/chip_kind.h"
#include "context_chips/prompt_snapshot.h"
#include "terminal/input/chip_prompt.h"
#include "terminal/view/terminal_view.h"

namespace kivo::terminal::view {

using kivoui::core::ViewContext;

namespace {

using Part = action::PromptPart;

// Reads the whole grid as one string and strips trailing spaces and newlines, so a grid with only
// blank cells gives an empty string. prompt_context_menu_items and append_block_prompt_items rely
// on that to leave out the right prompt item when there is nothing to copy.
std::string rows_text(const model::grid::GridHandler& grid) {
  // The end point below subtracts one from both counts, so a grid without rows or columns has to
  // return first.
  if (grid.total_rows() == 0 || grid.columns() == 0) return {};
  std::string text = grid.text_in_rows({0, 0}, {grid.total_rows() - 1, grid.columns() - 1}, {});
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// "/envs/web" gives "web". A path without a slash comes back whole, and one that ends in a slash
// gives an empty string.
std::string after_last_slash(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The directory as prompts show it: the home directory as "~".
std::string shown_directory(const std::optional<std::string>& pwd, const std::optional<std::string>& home) {
  if (!pwd) return {};
  // The prefix must end at a path boundary: with home "/home/ann", "/home/ann/src" becomes "~/src"
  // while "/home/anna" stays as it is. An empty home is ruled out because it would match as a
  // prefix of any path.
  if (home && !home->empty() && pwd->starts_with(*home) &&
      (pwd->size() == home->size() || (*pwd)[home->size()] == '/')) {
    return "~" + pwd->substr(home->size());
  }
  return *pwd;
}

// A custom chip brings its own title. Other kinds take theirs from the chip that to_chip finds,
// and a kind without one falls back to its debug text so that the menu label still names
// something.
std::string chip_title(const ::kivo::settings::ContextChipKind& kind) {
  if (kind.kind == context_chips::ChipKind::Custom) return kind.title;
  if (auto chip = context_chips::to_chip(kind)) return chip->title;
  return context_chips::debug_text(kind);
}

// The entry carries a position and a part rather than the text, so building a menu copies no
// prompt text. A position without a block stands for the input's prompt.
ContextMenuEntry copy_entry(std::string label, action::PromptPosition position, Part part) {
  return {std::move(label), {}, false, TerminalAction(action::ContextMenu{action::menu_item::CopyPrompt{position, part}})};
}

}  // namespace

// Tries three sources in order: the printed grid when the block honours PS1, then the saved chip
// snapshot, then a prompt rebuilt from the block's fields. A snapshot that can't be read falls
// through to the rebuilt form. For a local block with conda "base", virtual environment
// "/envs/web", directory "/home/ann/src", home "/home/ann" and branch "main", that form is "(base)
// (web) ~/src git:(main)".
std::string TerminalView::block_prompt_text(const model::block::Block& block,
                                            const model::session::Sessions& sessions) {
  if (block.header().honor_ps1()) return rows_text(block.prompt_grid().grid());
  if (block.prompt_snapshot) {
    if (auto snapshot = context_chips::PromptSnapshot::from_block_snapshot(*block.prompt_snapshot)) {
      return snapshot->plain_text();
    }
  }
  const auto session = model::session::session_of(block, sessions);
  std::string text;
  if (block.conda_env) text += "(" + *block.conda_env + ") ";
  if (block.virtual_env) text += "(" + after_last_slash(*block.virtual_env) + ") ";
  // Only a remote session's prompt says where it runs.
  if (session && session->is_remote()) text += session->info().user + "@" + session->info().hostname + ":";
  // The home directory recorded on the block wins over the session's. With neither,
  // shown_directory leaves the path unshortened.
  const std::optional<std::string> home =
      block.home_dir ? block.home_dir : session ? session->info().home_dir : std::nullopt;
  text += shown_directory(block.pwd, home);
  if (block.git_branch) text += " git:(" + *block.git_branch + ")";
  return text;
}

// Takes no lock itself; prompt_context_menu_items calls it with the model's lock held.
std::string TerminalView::last_rprompt_text() const {
  const auto& blocks = session_.block_list->blocks();
  if (blocks.empty()) return {};
  return rows_text(blocks.back().rprompt_grid().grid());
}

void TerminalView::append_block_prompt_items(std::vector<ContextMenuEntry>& entries, BlockIndex block) const {
  const auto& blocks = session_.block_list->blocks();
  // Naming the block here makes the positioned copy items refer to that block instead of the
  // input's prompt.
  const action::PromptPosition at{block};
  entries.push_back(ContextMenuEntry{});
  entries.push_back(copy_entry("Copy Prompt", at, {Part::Kind::EntirePrompt}));
  if (!last_rprompt_text().empty()) {
    entries.push_back({"Copy Right Prompt", {}, false, TerminalAction(action::ContextMenu{action::menu_item::CopyRprompt{}})});
  }
  entries.push_back(copy_entry("Copy Working Directory", at, {Part::Kind::Pwd}));
  if (!blocks.empty() && blocks.back().git_branch) entries.push_back(copy_entry("Copy Git Branch", at, {Part::Kind::GitBranch}));
}

// The menu has two shapes. With a chip prompt it offers the whole prompt, one item per chip that
// has a value, and editing; without one it offers the whole prompt, the right prompt if it shows
// text, and editing.
std::vector<ContextMenuEntry> TerminalView::prompt_context_menu_items(const kivoui::core::AppContext& app) const {
  const action::PromptPosition input{};
  std::vector<ContextMenuEntry> entries;
  entries.push_back(copy_entry("Copy Prompt", input, {Part::Kind::EntirePrompt}));
  bool viewer = false;
  bool rprompt = false;
  // The lock covers just these reads, and their results are kept in two locals so the rest of the
  // menu is built without it. Without a model both stay false, which leaves editing enabled and
  // the right prompt out.
  if (session_.model) {
    std::lock_guard guard(session_.model->lock());
    viewer = model::is_active_viewer(session_.model->shared_session_status());
    rprompt = !chip_prompt_ && !last_rprompt_text().empty();
  }
  // Someone else's session keeps the prompt its sharer chose.
  const ContextMenuEntry edit{"Edit Prompt", {}, viewer,
                              TerminalAction(action::InputContextMenuItem{InputContextMenuAction::EditPrompt})};
  if (!chip_prompt_) {
    // The shell draws its own prompt.
    if (rprompt) {
      entries.push_back({"Copy Right Prompt", {}, false, TerminalAction(action::ContextMenu{action::menu_item::CopyRprompt{}})});
    }
    entries.push_back(edit);
    return entries;
  }
  std::vector<ContextMenuEntry> chips;
  if (auto kept = input::chip_prompt_snapshot(app, *chip_prompt_)) {
    if (auto snapshot = context_chips::PromptSnapshot::from_block_snapshot(*kept)) {
      for (const auto& chip : snapshot->chips) {
        // A chip without a value has nothing to copy and gets no item.
        if (!chip.value || chip.value->empty()) continue;
        chips.push_back(copy_entry("Copy " + chip_title(chip.kind), input, {Part::Kind::ContextChip, chip.kind}));
      }
    }
  }
  // The leading blank entry is added only along with chips; otherwise two blank entries would
  // stand next to each other before the edit item.
  if (!chips.empty()) {
    entries.push_back(ContextMenuEntry{});
    std::move(chips.begin(), chips.end(), std::back_inserter(entries));
  }
  entries.push_back(ContextMenuEntry{});
  entries.push_back(edit);
  return entries;
}

void TerminalView::open_prompt_context_menu(kivoui::Vec2 offset_from_prompt, ViewContext& cx) {
  // The offset counts from the prompt's origin in the current frame. If the frame recorded none, a
  // default Vec2 takes its place.
  const kivoui::Vec2 at = frame_->prompt_origin.value_or(kivoui::Vec2{}) + offset_from_prompt;
  open_context_menu(context_menu_source::Prompt{at}, prompt_context_menu_items(cx.app), cx);
}

// Finds the text by one of three routes: a chip of the input's prompt or the whole chip prompt
// comes from the live chip snapshot, and everything else from a block under the model's lock.
// Parts such as the directory or the branch therefore come from the newest block even when the
// input shows chips.
void TerminalView::copy_prompt_part(const action::PromptPosition& position, const Part& part, ViewContext& cx) {
  std::string text;
  const bool input_prompt = !position.block;
  if (input_prompt && part.kind == Part::Kind::ContextChip) {
    // An input chip request stays in this branch even without a chip prompt, so it yields empty
    // text rather than a value from the newest block.
    if (chip_prompt_) {
      if (auto kept = input::chip_prompt_snapshot(cx.app, *chip_prompt_)) {
        if (auto snapshot = context_chips::PromptSnapshot::from_block_snapshot(*kept)) {
          text = snapshot->chip_value(part.chip).value_or("");
        }
      }
    }
  } else if (input_prompt && part.kind == Part::Kind::EntirePrompt && chip_prompt_) {
    if (auto kept = input::chip_prompt_snapshot(cx.app, *chip_prompt_)) {
      if (auto snapshot = context_chips::PromptSnapshot::from_block_snapshot(*kept)) text = snapshot->plain_text();
    }
  } else if (session_.model) {
    std::lock_guard guard(session_.model->lock());
    const auto& blocks = session_.block_list->blocks();
    // The input's prompt is the newest block's: it holds the prompt the shell printed last.
    const std::optional<std::size_t> index =
        position.block ? std::optional<std::size_t>(position.block->value)
                       : (blocks.empty() ? std::nullopt : std::optional<std::size_t>(blocks.size() - 1));
    // The index may come from a menu action and is checked against the current list before it is
    // used.
    if (index && *index < blocks.size()) {
      const auto& block = blocks[*index];
      switch (part.kind) {
        case Part::Kind::EntirePrompt: text = block_prompt_text(block, cx.app.read_model(sessions_)); break;
        case Part::Kind::CondaContext: text = block.conda_env.value_or(""); break;
        case Part::Kind::Pwd: text = block.pwd.value_or(""); break;
        case Part::Kind::GitBranch: text = block.git_branch.value_or(""); break;
        case Part::Kind::VirtualEnv: text = block.virtual_env ? after_last_slash(*block.virtual_env) : ""; break;
        case Part::Kind::ContextChip:
          if (block.prompt_snapshot) {
            if (auto snapshot = context_chips::PromptSnapshot::from_block_snapshot(*block.prompt_snapshot)) {
              text = snapshot->chip_value(part.chip).value_or("");
            }
          }
          break;
      }
    }
  }
  // Reached on every route after the lock is released; a part without a value is written as empty
  // text.
  cx.app.platform().clipboard().write({std::move(text), std::nullopt, std::nullopt});
  // Focus returns to the view only when a menu was open, so a copy made without one leaves the
  // focus alone.
  if (open_context_menu_) {
    close_context_menu(cx);
    cx.focus_self();
  }
}

}  // namespace kivo::terminal::view
