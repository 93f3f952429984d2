// The terminal view's context menus: which entries a request gets, opening and closing the menu,
// and drawing it over the view.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "context_chips/chip_kind.h"
#include "elements/stack/stack.h"
#include "features/feature_flag.h"
#include "log.h"
#include "terminal/long_running.h"
#include "terminal/view/link_detection.h"
#include "terminal/view/terminal_view.h"
#include "text/blank.h"
#include "text/utf8.h"
#include "util/markdown_file.h"

namespace kivo::terminal::view {

using kivoui::core::ViewContext;

namespace {

namespace src = action::menu_source;
namespace item = action::menu_item;

// Builds one visitor out of several lambdas. anchor_of ends its list with a generic lambda that
// takes the alternatives not named; the other visits here have none, so a new alternative fails to
// compile until it gets a lambda of its own.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// The record holds label, shortcut, disabled flag and action in that order, whereas the parameters
// take the action second. A disabled entry still appears in the menu.
ContextMenuEntry entry(std::string label, TerminalAction action, std::string shortcut = {}, bool disabled = false) {
  return {std::move(label), std::move(shortcut), disabled, std::move(action)};
}
// An entry with nothing set, so its action is empty. Code that walks the entries has to ask
// is_separator before it dereferences the action, as menu_entries does.
ContextMenuEntry separator() { return {}; }

// Gives the point at which the menu opens, in the view's coordinates. The overflow button and the
// key carry no point, and the text click in rich content carries one relative to its block, so
// these fall to the last lambda; with_context_menu then uses the view's origin.
std::optional<kivoui::Vec2> anchor_of(const action::BlockListContextMenuSource& source) {
  return std::visit(Overloaded{
                        [](const src::RegularBlockRightClick& s) -> std::optional<kivoui::Vec2> {
                          return s.position_in_terminal_view;
                        },
                        [](const src::RegularTextRightClick& s) -> std::optional<kivoui::Vec2> {
                          return s.position_in_terminal_view;
                        },
                        [](const src::RichContentBlockRightClick& s) -> std::optional<kivoui::Vec2> {
                          return s.position_in_terminal_view;
                        },
                        [](const src::OutsideBlockRightClick& s) -> std::optional<kivoui::Vec2> {
                          return s.position_in_terminal_view;
                        },
                        [](const auto&) -> std::optional<kivoui::Vec2> { return std::nullopt; },
                    },
                    source);
}

// The block a source names, if it names one.
std::optional<BlockIndex> clicked_block(const action::BlockListContextMenuSource& source) {
  // An index comes back only for these three sources. open_block_list_context_menu dereferences
  // the result for two of them, so dropping either one here would break it.
  if (const auto* s = std::get_if<src::RegularBlockRightClick>(&source)) return s->block_index;
  if (const auto* s = std::get_if<src::BlockOverflowButton>(&source)) return s->block_index;
  if (const auto* s = std::get_if<src::BlockKeybinding>(&source)) return s->block_index;
  return std::nullopt;
}

}  // namespace

// ---- Entries ----------------------------------------------------------------------------------

std::vector<ContextMenuEntry> pane_menu_items(PaneMaximizeState state, const kivoui::keymap::Keymap& keymap) {
  std::vector<ContextMenuEntry> entries;
  entries.push_back(entry("Split pane right", action::SplitRight{}, keystroke_label(keymap, "pane_group:add_right")));
  entries.push_back(entry("Split pane left", action::SplitLeft{}, keystroke_label(keymap, "pane_group:add_left")));
  entries.push_back(entry("Split pane down", action::SplitDown{}, keystroke_label(keymap, "pane_group:add_down")));
  entries.push_back(entry("Split pane up", action::SplitUp{}, keystroke_label(keymap, "pane_group:add_up")));
  // With NotApplicable the menu ends after the four splits; any other state adds maximizing and
  // closing.
  if (state == PaneMaximizeState::NotApplicable) return entries;
  entries.push_back(entry("Toggle maximize pane", action::ToggleMaximizeActivePane{},
                          keystroke_label(keymap, "pane_group:toggle_maximize_pane")));
  // The desktop's close keystroke (Ctrl+Shift+W by default), as the user has it bound now.
  entries.push_back(entry("Close pane", action::Close{}, keystroke_label(keymap, "pane_group:close_current_session")));
  return entries;
}

// `disabled` touches only the entry that starts sharing; a running share can be stopped whatever
// the caller passes. Any other status, such as that of a reader in someone else's session, gets no
// entry.
std::vector<ContextMenuEntry> session_sharing_menu_items(model::SharedSessionStatus status, bool disabled) {
  using Source = terminal_view_event::ShareSessionSource;
  if (status == model::SharedSessionStatus::NotShared) {
    return {entry("Share session...", action::OpenShareSessionModal{Source::BlocklistContextMenu}, {}, disabled)};
  }
  if (status == model::SharedSessionStatus::ActiveSharer) {
    return {entry("Stop sharing", action::StopSharingCurrentSession{Source::BlocklistContextMenu})};
  }
  return {};
}

namespace {

// The pane entries after a menu's own, a separator between when both have some.
void append_pane_items(std::vector<ContextMenuEntry>& entries, PaneMaximizeState state,
                       const kivoui::keymap::Keymap& keymap) {
  auto pane = pane_menu_items(state, keymap);
  if (pane.empty()) return;
  // Without this test, a menu with no body of its own would begin with a separator.
  if (!entries.empty()) entries.push_back(separator());
  std::move(pane.begin(), pane.end(), std::back_inserter(entries));
}

}  // namespace

// Builds the body first and appends the pane entries last. A highlighted link takes precedence
// over everything, then selected blocks, then selected text. With blocks selected, a click on text
// gets no body, and a click on a block with neither link nor selection gets none either; both then
// show the pane entries alone. An empty result tells the opener not to open a menu.
std::vector<ContextMenuEntry> TerminalView::block_list_context_menu_items(
    const action::BlockListContextMenuSource& source, const kivoui::core::AppContext& app) const {
  std::vector<ContextMenuEntry> entries;
  // A view without a session model or a block list yields no entries, so none of the block list
  // sources can open a menu.
  if (!session_.model || !session_.block_list) return entries;
  const auto& keymap = app.keymap().keymap();
  bool in_range = true;
  const bool block_click = std::holds_alternative<src::RegularBlockRightClick>(source) ||
                           std::holds_alternative<src::RichContentBlockRightClick>(source);
  if (auto link = highlighted_link()) {
    // The link under the pointer wins over any selection; other sources get no body.
    if (block_click) entries = link_menu_body(*link);
  } else {
    // The menu's own body; the pane entries follow it.
    std::lock_guard guard(session_.model->lock());
    const bool text_source = std::holds_alternative<src::RegularTextRightClick>(source) ||
                             std::holds_alternative<src::RichContentTextRightClick>(source);
    if (!selected_blocks_.empty()) {
      if (!text_source) {
        // The selection is kept by the view and the list by the session, so the index is checked
        // under the lock before block_menu_body uses it. With five blocks the valid indices are 0
        // to 4, and a last index of 5 fails.
        in_range = selected_blocks_.back().last.value < session_.block_list->blocks().size();
        if (in_range) entries = block_menu_body(keymap);
      }
    } else if (text_source) {
      // Reached only when no block is selected.
      entries.push_back(entry("Copy", action::ContextMenu{item::CopySelectedText{}}, keystroke_label(keymap, "terminal:copy")));
      entries.push_back(entry("Insert into Input", action::ContextMenu{item::InsertSelectedText{}}));
    }
  }
  // A selection past the list's end gives no menu at all.
  if (!in_range) return {};
  // A menu opened for one block (its button or its key) is about that block alone.
  if (std::holds_alternative<src::BlockOverflowButton>(source) || std::holds_alternative<src::BlockKeybinding>(source)) {
    return entries;
  }
  // The lock was released at the end of the branch above, so the pane state is read and the
  // entries are added without holding it.
  append_pane_items(entries, pane_maximize_state(app), keymap);
  return entries;
}

// A hovered URL wins over a hovered path. Only kind and target are filled in for a URL, which is
// all that link_menu_body reads.
std::optional<HoveredLink> TerminalView::highlighted_link() const {
  if (frame_->hovered_url) {
    HoveredLink link;
    link.kind = HoveredLink::Kind::Url;
    link.target = frame_->hovered_url->url;
    return link;
  }
  // The path hover can exist while it has no link to offer, so both are tested.
  if (frame_->path_hover && frame_->path_hover->link()) return frame_->path_hover->link();
  return std::nullopt;
}

// Uses nothing of the view, only the link. The CopyUrl action serves for paths too: it carries the
// target as text, and only the label differs.
std::vector<ContextMenuEntry> TerminalView::link_menu_body(const HoveredLink& link) {
  if (link.kind == HoveredLink::Kind::Url) return {entry("Copy URL", action::ContextMenu{item::CopyUrl{link.target}})};
  std::vector<ContextMenuEntry> entries;
  entries.push_back(entry("Copy Path", action::ContextMenu{item::CopyUrl{link.target}}));
  entries.push_back(entry("Show containing folder", action::ContextMenu{item::ShowInFileExplorer{link.target}}));
  if (util::is_markdown_file(std::filesystem::path(link.target))) {
    entries.push_back(entry("Open in editor", action::ContextMenu{item::OpenInEditor{link.target}}));
  }
  return entries;
}

// Under the model's lock, with the last selected block in the list.
std::vector<ContextMenuEntry> TerminalView::block_menu_body(const kivoui::keymap::Keymap& keymap) const {
  std::vector<ContextMenuEntry> entries;
  // Entries that concern one block, such as the filter and the bookmark, go by the last block of
  // the last range.
  const BlockIndex last_selected = selected_blocks_.back().last;
  // One range alone is not enough: the range 2 to 4 covers three blocks. Only equal ends mean a
  // single block.
  const bool single = selected_blocks_.size() == 1 && selected_blocks_[0].first == selected_blocks_[0].last;
  const auto& blocks = session_.block_list->blocks();
  // These stay true when several blocks are selected, so their entries are enabled without reading
  // every block's text.
  bool copy_enabled = true;
  bool command_enabled = true;
  bool output_enabled = true;
  if (single) {
    const auto& block = blocks[last_selected.value];
    const auto& output = block.output_grid().grid();
    command_enabled = !kivo::text::is_blank(block.command_text());
    output_enabled = output.total_rows() > 0;
    // The order of the tests matters: total_rows() - 1 and columns() - 1 would wrap around on an
    // empty grid, and the first two conditions keep the text from being read then.
    const bool output_blank =
        !output_enabled || output.columns() == 0 ||
        kivo::text::is_blank(output.text_in_rows({0, 0}, {output.total_rows() - 1, output.columns() - 1}, {}));
    // "Copy" needs a command or some visible output. Output made only of spaces leaves "Copy
    // Output" enabled, since that looks just at the number of rows, but does not enable "Copy"
    // beside a blank command.
    copy_enabled = command_enabled || !output_blank;
  }
  entries.push_back(entry("Copy", action::ContextMenu{item::CopyBlocks{}}, keystroke_label(keymap, "terminal:copy"),
                          !copy_enabled));
  entries.push_back(entry(single ? "Copy Command" : "Copy Commands", action::ContextMenu{item::CopyBlockCommands{}},
                          keystroke_label(keymap, "terminal:copy_commands"), !command_enabled));
  // The block is looked up before `single` is tested, so this line needs the caller's range check
  // for a selection of several blocks too.
  if (const auto& filter = blocks[last_selected.value].filter(); single && filter && filter->enabled) {
    // With a filter on, the filtered rows come right after "Copy" and take the key.
    entries.insert(entries.begin() + 1, entry("Copy Filtered Output", action::ContextMenu{item::CopyBlockFilteredOutput{}},
                                              keystroke_label(keymap, "terminal:copy_outputs")));
    // The order is now Copy, Copy Filtered Output, Copy Output, Copy Command. The positions 1 and
    // 2 count on exactly "Copy" and the command entry having been added before. The plain output
    // shows no shortcut here, because the key's label went to the filtered entry.
    entries.insert(entries.begin() + 2, entry("Copy Output", action::ContextMenu{item::CopyBlockOutputs{}}, {}, !output_enabled));
  } else if (single) {
    entries.push_back(entry("Copy Output", action::ContextMenu{item::CopyBlockOutputs{}},
                            keystroke_label(keymap, "terminal:copy_outputs"), !output_enabled));
  }
  // Sharing from a block needs that one block picked, and creating shared sessions switched on.
  if (kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::CreatingSharedSessions)) {
    // Reads the sharing status without taking the lock, as the caller already holds it. Several
    // selected blocks only disable the entry that starts sharing; they do not remove it.
    for (auto& sharing : session_sharing_menu_items(session_.model->shared_session_status(), !single)) {
      entries.push_back(std::move(sharing));
    }
  }
  // Only a finished block has all it will show.
  const bool finished = blocks[last_selected.value].state() == model::block::BlockState::DoneWithExecution;
  if (single && finished) entries.push_back(entry("Share block...", action::ContextMenu{item::ShareBlock{}}));
  if (single) append_block_prompt_items(entries, last_selected);
  entries.push_back(separator());
  entries.push_back(entry(single ? "Find Within Block" : "Find Within Blocks", action::ContextMenu{item::FindWithinBlock{}},
                          keystroke_label(keymap, "terminal:find")));
  entries.push_back(entry("Toggle Block Filter", action::ToggleBlockFilterOnSelectedOrLastBlock{},
                          keystroke_label(keymap, "terminal:toggle_block_filter_on_selected_or_last_block")));
  // The action carries its block, so with several blocks selected only the last one's bookmark is
  // toggled.
  entries.push_back(entry("Toggle Bookmark", action::BookmarkBlock{last_selected},
                          keystroke_label(keymap, "terminal:bookmark_selected_block")));
  entries.push_back(separator());
  entries.push_back(entry(single ? "Scroll to Top of Block" : "Scroll to Top of Blocks",
                          action::ContextMenu{item::ScrollToTopOfBlock{}},
                          keystroke_label(keymap, "terminal:scroll_to_top_of_selected_block")));
  entries.push_back(entry(single ? "Scroll to Bottom of Block" : "Scroll to Bottom of Blocks",
                          action::ContextMenu{item::ScrollToBottomOfBlock{}},
                          keystroke_label(keymap, "terminal:scroll_to_bottom_of_selected_block")));
  return entries;
}

// Builds the menu of the input editor: the selection or whole-buffer entries, then pasting and the
// prompt, then the pane entries.
std::vector<ContextMenuEntry> TerminalView::input_context_menu_items(const kivoui::core::AppContext& app) const {
  using Item = InputContextMenuAction;
  const auto& keymap = app.keymap().keymap();
  // Two separate restrictions: `reader` disables "Select all" and "Paste", `viewer` disables "Edit
  // Prompt". Without a session model both stay false and nothing is disabled.
  bool reader = false;
  bool viewer = false;
  if (session_.model) {
    // The status is copied out under the lock, which ends with this block; the editor is read
    // afterwards without it.
    std::lock_guard guard(session_.model->lock());
    reader = session_.model->shared_session_status() == model::SharedSessionStatus::ActiveReader;
    viewer = model::is_active_viewer(session_.model->shared_session_status());
  }
  const Input& in = app.read_view(input_);
  const auto selection = app.read_view(in.editor()).selected_text(app);
  std::vector<ContextMenuEntry> entries;
  // Cutting and copying are offered only with a selection, "Select all" only without one and with
  // text in the buffer. An empty buffer therefore gets neither, and the menu starts with "Paste".
  if (selection && !selection->empty()) {
    entries.push_back(entry("Cut", action::InputContextMenuItem{Item::CutSelectedText}));
    entries.push_back(entry("Copy", action::InputContextMenuItem{Item::CopySelectedText}, keystroke_label(keymap, "terminal:copy")));
  } else if (!in.buffer_text().empty()) {
    entries.push_back(entry("Select all", action::InputContextMenuItem{Item::SelectAll},
                            keystroke_label(keymap, "editor_view:select_all"), reader));
  }
  // A reader of someone else's session cannot type into it.
  entries.push_back(entry("Paste", action::InputContextMenuItem{Item::Paste}, keystroke_label(keymap, "terminal:paste"), reader));
  // Also with the shell's own prompt, whose editor is the way back to the chips; someone else's
  // session keeps the prompt its sharer chose.
  entries.push_back(entry("Edit Prompt", action::InputContextMenuItem{Item::EditPrompt}, {}, viewer));
  append_pane_items(entries, pane_maximize_state(app), keymap);
  return entries;
}

std::vector<ContextMenuEntry> TerminalView::alt_screen_context_menu_items(const kivoui::core::AppContext& app) const {
  const auto& keymap = app.keymap().keymap();
  std::vector<ContextMenuEntry> entries;
  // The optional may be empty or hold an empty string; both mean that there is nothing to copy,
  // and the menu then has the pane entries alone.
  if (auto text = selected_text(app); text && !text->empty()) {
    entries.push_back(entry("Copy", action::ContextMenu{item::CopySelectedText{}}, keystroke_label(keymap, "terminal:copy")));
  }
  append_pane_items(entries, pane_maximize_state(app), keymap);
  return entries;
}

// ---- Opening and closing ----------------------------------------------------------------------

void TerminalView::open_block_list_context_menu(const action::BlockListContextMenuSource& source, ViewContext& cx) {
  // Taken before anything below changes the view's state; two of the cases turn an opening request
  // into a closing one.
  const bool is_open = open_context_menu_.has_value();
  // The key works as a toggle: pressed while a menu is open, whichever kind it is, it closes that
  // menu and opens none.
  if (std::holds_alternative<src::BlockKeybinding>(source) && is_open) return close_context_menu(cx);
  if (std::holds_alternative<src::RichContentBlockRightClick>(source) ||
      std::holds_alternative<src::OutsideBlockRightClick>(source)) {
    // The selection has to go before the entries are built, because block_list_context_menu_items
    // would otherwise describe selected blocks that the user did not click.
    if (!selected_blocks_.empty()) set_selected_blocks({}, cx);
  }
  if (std::holds_alternative<src::BlockOverflowButton>(source) ||
      std::holds_alternative<src::RegularBlockRightClick>(source)) {
    // The condition admits just two sources, and clicked_block returns an index for both, so the
    // optional is never empty here.
    const BlockIndex block = *clicked_block(source);
    // A click inside the selection keeps it, so the menu applies to all of it. With blocks 2 to 4
    // selected, a click on 3 opens the menu for several blocks, while a click on 7 goes on to
    // select block 7, or closes a menu that is already open.
    const bool in_selection = std::any_of(selected_blocks_.begin(), selected_blocks_.end(),
                                          [&](const model::BlockRange& r) { return r.contains(block); });
    if (!in_selection) {
      // A right click beside the open menu only closes it.
      if (is_open) return close_context_menu(cx);
      // Must run before the entries are built below, since those depend on the selection and not
      // on the index in the source.
      select_block(block, cx);
    }
  }
  auto entries = block_list_context_menu_items(source, cx.app);
  // An empty menu is no menu.
  if (entries.empty()) return;
  open_context_menu(context_menu_source::Block{source}, std::move(entries), cx);
}

// The position is used as the anchor as it stands, so it has to be in the view's coordinates.
void TerminalView::open_input_context_menu(kivoui::Vec2 position, ViewContext& cx) {
  auto entries = input_context_menu_items(cx.app);
  if (entries.empty()) return;
  open_context_menu(context_menu_source::Input{position}, std::move(entries), cx);
}

void TerminalView::open_alt_screen_context_menu(kivoui::Vec2 position, ViewContext& cx) {
  // Opened even with no entries: the open menu is what takes the focus from the program.
  open_context_menu(context_menu_source::AltScreen{position}, alt_screen_context_menu_items(cx.app), cx);
}

// Does nothing without a selected block. Otherwise it names the last block of the last range, the
// same one that block_menu_body takes for its single-block entries.
void TerminalView::open_block_list_context_menu_via_keybinding(ViewContext& cx) {
  if (selected_blocks_.empty()) return;
  const BlockIndex block = selected_blocks_.back().last;
  open_block_list_context_menu(src::BlockKeybinding{block}, cx);
  // Requests a redraw also when the call above found no entries and returned without opening
  // anything.
  cx.notify();
}

// The shared last step of the openers. It may run while another menu is open: the anchor, entries,
// highlight state, source and open flag are all overwritten, so the old menu needs no closing
// first.
void TerminalView::open_context_menu(ContextMenuSource source, std::vector<ContextMenuEntry> entries, ViewContext& cx) {
  // Has to be worked out before `source` is moved from further down. Only a block list source can
  // lack a point; the other three always carry one.
  context_menu_anchor_ = std::visit(Overloaded{
                                        [](const context_menu_source::Block& b) { return anchor_of(b.source); },
                                        [](const context_menu_source::AltScreen& s) -> std::optional<kivoui::Vec2> {
                                          return s.position;
                                        },
                                        [](const context_menu_source::Input& s) -> std::optional<kivoui::Vec2> {
                                          return s.position;
                                        },
                                        [](const context_menu_source::Prompt& s) -> std::optional<kivoui::Vec2> {
                                          return s.position;
                                        },
                                    },
                                    source);
  context_menu_entries_ = std::move(entries);
  // Clears the row state of the menu before, which would otherwise be applied to entries it was
  // not made for.
  context_menu_state_.reset();
  // The flag behind context_menu_open_ repeats whether this optional is set. The two must change
  // together, here and in close_context_menu, or whoever reads the flag sees a menu that is not
  // there.
  open_context_menu_ = std::move(source);
  *context_menu_open_ = true;
  cx.notify();
}

void TerminalView::close_context_menu(ViewContext& cx) {
  // Closing with no menu open changes nothing and asks for no redraw, so callers need not check
  // first.
  if (!open_context_menu_) return;
  open_context_menu_.reset();
  *context_menu_open_ = false;
  context_menu_entries_.clear();
  context_menu_anchor_.reset();
  context_menu_state_.reset();
  cx.notify();
}

namespace {

// The menu component's entries; choosing one dispatches its action to the view.
std::vector<kivoui::ui_components::MenuEntry> menu_entries(const std::vector<ContextMenuEntry>& entries) {
  // Separators are kept, so the result has the same length and positions as the view's entries.
  // Both the stepping and the drawing build their list here, which keeps the row state meaningful
  // for both.
  std::vector<kivoui::ui_components::MenuEntry> out;
  out.reserve(entries.size());
  for (const auto& e : entries) {
    // Comes first because a separator has no action, and the code below dereferences it.
    if (e.is_separator()) {
      out.emplace_back(kivoui::ui_components::MenuSeparator{});
      continue;
    }
    // The callback owns a copy of the action. It stays valid when close_context_menu clears the
    // view's entries, even if that happens while the drawn menu still exists.
    out.emplace_back(kivoui::ui_components::MenuItem{
        e.label, e.shortcut, e.disabled,
        [chosen = *e.action](kivoui::elements::EventContext& ctx) { ctx.dispatch_typed_action(chosen); }});
  }
  return out;
}

}  // namespace

void TerminalView::step_context_menu(int step, ViewContext& cx) {
  // The component's list is made only for this step and then dropped; the outcome stays in
  // context_menu_state_, which the next drawing reads.
  context_menu_state_.select_step(menu_entries(context_menu_entries_), step);
  cx.notify();
}

// ---- Drawing ----------------------------------------------------------------------------------

kivoui::ui_components::MenuStyle TerminalView::context_menu_style(const grid_renderer::RenderParams& params) {
  kivoui::ui_components::MenuStyle style;
  style.font_family = params.font_family;
  style.font_size = params.font_size;
  // A starting width only: with_context_menu widens it for long labels. The background is not set
  // here either and is added there.
  style.width = 280;
  const kivoui::Color fg = params.theme.foreground;
  style.foreground = fg;
  // This and the colours below are the theme's foreground at different alphas, so they follow the
  // theme without colours of their own.
  style.disabled_foreground = fg.with_alpha(100);
  style.hovered_background = fg.with_alpha(30);
  style.border = fg.with_alpha(40);
  return style;
}

kivoui::elements::ElementPtr TerminalView::with_context_menu(kivoui::elements::ElementPtr content,
                                                             const kivoui::core::AppContext& app) const {
  // An open menu without entries draws nothing but still counts as open, which the opener for the
  // alternate screen allows.
  if (!open_context_menu_ || context_menu_entries_.empty()) return content;
  const grid_renderer::RenderParams params = render_params(app);
  auto style = context_menu_style(params);
  style.background = render_.theme.background.to_color();
  // Wide enough for the longest label beside its shortcut, with two cells between them: the
  // menu's font is the terminal's, so a character is a cell wide.
  for (const auto& e : context_menu_entries_) {
    if (e.is_separator()) continue;
    // Counts code points, not bytes, so a label or shortcut with non-ASCII characters is not taken
    // for longer than it is. A label of 10 characters with a shortcut of 12 needs 24 cells; the
    // two extra cells are left out when there is no shortcut.
    const auto cells = static_cast<float>(kivo::text::code_point_count(e.label) + kivo::text::code_point_count(e.shortcut) +
                                          (e.shortcut.empty() ? 0 : 2));
    // Only ever grows from the starting width. At 12 pixels a cell, 24 cells already take 288 and
    // exceed the 280 of the style, before the padding is added.
    style.width = std::max(style.width, cells * params.cell.width + 4 * style.padding + 2);
  }
  const auto entries = menu_entries(context_menu_entries_);
  // The style must be final by now, because both the menu and the placement below use its width.
  // This method is const and cannot close the menu itself, so the callback sends an action that
  // leads back to the view.
  auto menu = kivoui::ui_components::build_menu(entries, context_menu_state_, style, [](kivoui::elements::EventContext& ctx) {
    ctx.dispatch_typed_action(TerminalAction(action::CloseContextMenu{}));
  });
  kivoui::elements::OffsetPositioning at;
  // Sources without a point open at the view's top left corner.
  kivoui::Vec2 anchor = context_menu_anchor_.value_or(kivoui::Vec2{0, 0});
  // Near the right or bottom edge the menu opens to the left of or above the pointer.
  if (const auto& size = frame_->reported_size) {
    // Until a size has been reported there is no edge to test against, and the menu stays at its
    // anchor.
    const float height = kivoui::ui_components::menu_height(entries, style);
    // Moves the menu left just far enough to end at the edge: in a view 800 wide, a menu of 280
    // anchored at 700 starts at 520. The lower limit of zero keeps the left side in view when the
    // view is narrower than the menu.
    if (anchor.x + style.width > size->x) anchor.x = std::max(0.0f, size->x - style.width);
    // Unlike the horizontal case this flips by the full height, so the menu's bottom meets the
    // pointer: a menu 200 high anchored at 500 in a view of 600 starts at 300. Near the top of a
    // low view the limit of zero applies instead.
    if (anchor.y + height > size->y) anchor.y = std::max(0.0f, anchor.y - height);
  }
  at.x.offset = anchor.x;
  at.y.offset = anchor.y;
  kivoui::elements::Stack stack;
  stack.child(std::move(content));
  stack.overlay_child(std::move(menu), std::move(at));
  return stack.finish();
}

// ---- Debug texts ------------------------------------------------------------------------------

namespace {

// std::to_string prints six decimals, so {12.5, 3} becomes "Vector2F(12.500000, 3.000000)".
std::string point(kivoui::Vec2 v) { return "Vector2F(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }

}  // namespace

// Gives the entry's name. CopyUrl, ShowInFileExplorer and OpenInEditor print nothing of the URL or
// path they carry; only CopyPrompt adds details.
std::string debug_string(const action::BlockContextMenuAction& menu_item) {
  return std::visit(Overloaded{
                        [](const item::InsertSelectedText&) -> std::string { return "InsertSelectedText"; },
                        [](const item::CopySelectedText&) -> std::string { return "CopySelectedText"; },
                        [](const item::CopyUrl&) -> std::string { return "CopyUrl"; },
                        [](const item::CopyBlocks&) -> std::string { return "CopyBlocks"; },
                        [](const item::CopyBlockCommands&) -> std::string { return "CopyBlockCommands"; },
                        [](const item::CopyBlockOutputs&) -> std::string { return "CopyBlockOutputs"; },
                        [](const item::CopyBlockFilteredOutput&) -> std::string { return "CopyBlockFilteredOutput"; },
                        [](const item::FindWithinBlock&) -> std::string { return "FindWithinBlock"; },
                        [](const item::ShareBlock&) -> std::string { return "ShareBlock"; },
                        [](const item::ScrollToBottomOfBlock&) -> std::string { return "ScrollToBottomOfBlock"; },
                        [](const item::ScrollToTopOfBlock&) -> std::string { return "ScrollToTopOfBlock"; },
                        [](const item::CopyPrompt& c) -> std::string {
                          // Indexed by the value of the part's kind, so the names must stay in the
                          // order of that enumeration, with a name for every enumerator.
                          static constexpr const char* parts[] = {"EntirePrompt", "CondaContext", "Pwd",
                                                                  "GitBranch",    "VirtualEnv",   "ContextChip"};
                          // No block in the position means the prompt of the input. A copied
                          // directory from there prints as "CopyPrompt { position: Input, part:
                          // Pwd }".
                          const std::string position =
                              c.position.block ? "Block(" + model::to_string(*c.position.block) + ")" : "Input";
                          std::string part = parts[static_cast<int>(c.part.kind)];
                          // Only this kind has a meaningful chip, so the chip's text is added for
                          // no other.
                          if (c.part.kind == action::PromptPart::Kind::ContextChip) {
                            part += "(" + context_chips::debug_text(c.part.chip) + ")";
                          }
                          return "CopyPrompt { position: " + position + ", part: " + part + " }";
                        },
                        [](const item::CopyRprompt&) -> std::string { return "CopyRprompt"; },
                        [](const item::ShowInFileExplorer&) -> std::string { return "ShowInFileExplorer"; },
                        [](const item::OpenInEditor&) -> std::string { return "OpenInEditor"; },
                    },
                    menu_item);
}

std::string debug_string(const model::escape_sequences::MouseEvent& state) {
  using E = model::escape_sequences::MouseEvent;
  // This table and the next are indexed by the enumerators' values; reordering either enumeration
  // without its table would print wrong names, and an added value would read past the end.
  static constexpr const char* actions[] = {"Pressed", "Released", "Scrolled"};
  static constexpr const char* buttons[] = {"Left", "Right", "Wheel", "LeftDrag", "Move"};
  std::string out = "MouseState { point: ";
  out += state.position ? "Some(Point { row: " + std::to_string(state.position->first) +
                              ", col: " + std::to_string(state.position->second) + " })"
                        : std::string("None");
  out += ", action: ";
  out += actions[static_cast<int>(state.action)];
  // The delta is printed for scrolling alone, as in "action: Scrolled(-2)"; other actions leave it
  // out.
  if (state.action == E::Action::Scroll) out += "(" + std::to_string(state.scroll_delta) + ")";
  const auto& m = state.modifiers;
  out += std::string(", modifiers: { ctrl: ") + (m.ctrl ? "true" : "false") + ", alt: " + (m.alt ? "true" : "false") +
         ", shift: " + (m.shift ? "true" : "false") + " }, button: " + buttons[static_cast<int>(state.button)] + " }";
  return out;
}

// Prints each source with all the fields it carries. TerminalAction::debug nests this text inside
// "BlockListContextMenu(...)".
std::string debug_string(const action::BlockListContextMenuSource& source) {
  const auto index = [](BlockIndex b) { return model::to_string(b); };
  return std::visit(
      Overloaded{
          [&](const src::BlockOverflowButton& s) { return "BlockOverflowButton { block_index: " + index(s.block_index) + " }"; },
          [&](const src::BlockKeybinding& s) { return "BlockKeybinding { block_index: " + index(s.block_index) + " }"; },
          [&](const src::RegularBlockRightClick& s) {
            return "RegularBlockRightClick { block_index: " + index(s.block_index) +
                   ", position_in_terminal_view: " + point(s.position_in_terminal_view) + " }";
          },
          [&](const src::RegularTextRightClick& s) {
            return "RegularTextRightClick { position_in_terminal_view: " + point(s.position_in_terminal_view) + " }";
          },
          [&](const src::RichContentBlockRightClick& s) {
            return "RichContentBlockRightClick { rich_content_view_id: " + std::to_string(s.rich_content_view_id) +
                   ", position_in_terminal_view: " + point(s.position_in_terminal_view) + " }";
          },
          [&](const src::RichContentTextRightClick& s) {
            // This point is relative to the rich block, unlike the others, which are in the view's
            // coordinates; the field name in the text keeps them apart.
            return "RichContentTextRightClick { rich_content_view_id: " + std::to_string(s.rich_content_view_id) +
                   ", position_in_block: " + point(s.position_in_block) + " }";
          },
          [&](const src::OutsideBlockRightClick& s) {
            return "OutsideBlockRightClick { position_in_terminal_view: " + point(s.position_in_terminal_view) + " }";
          },
      },
      source);
}

// Names the action and adds indices, numbers and flags where it has them. The actions for typed
// input, such as UserInputSequence, KeyDown and TypedCharacters, print their name alone, so what
// the user types does not end up in the text.
std::string TerminalAction::debug() const {
  namespace a = action;
  // std::visit needs the same return type from every lambda. Those that return a bare literal
  // therefore declare std::string, while those that build a string have it deduced.
  return std::visit(
      Overloaded{
          [](const a::Scroll& s) { return "Scroll { delta: " + std::to_string(s.delta) + " }"; },
          [](const a::AltScroll& s) { return "AltScroll { delta: " + std::to_string(s.delta) + " }"; },
          [](const a::BlockTextSelect&) -> std::string { return "BlockTextSelect"; },
          [](const a::MiddleClickonGrid&) -> std::string { return "MiddleClickonGrid"; },
          [](const a::MaybeDismissToolTip& m) {
            return std::string("MaybeDismissToolTip { from_keybinding: ") + (m.from_keybinding ? "true" : "false") + " }";
          },
          [](const a::BlockListContextMenu& m) { return "BlockListContextMenu(" + debug_string(m.source) + ")"; },
          [](const a::CloseContextMenu&) -> std::string { return "CloseContextMenu"; },
          [](const a::Paste&) -> std::string { return "Paste"; },
          [](const a::Copy&) -> std::string { return "Copy"; },
          [](const a::CopyOutputs&) -> std::string { return "CopyOutputs"; },
          [](const a::CopyCommands&) -> std::string { return "CopyCommands"; },
          [](const a::ClearBuffer&) -> std::string { return "ClearBuffer"; },
          [](const a::Focus&) -> std::string { return "Focus"; },
          [](const a::FocusInputAndClearSelection&) -> std::string { return "FocusInputAndClearSelection"; },
          [](const a::SelectPriorBlock&) -> std::string { return "SelectPriorBlock"; },
          [](const a::ScrollToBottomOfSelectedBlocks&) -> std::string { return "ScrollToBottomOfSelectedBlocks"; },
          [](const a::ScrollToTopOfSelectedBlocks&) -> std::string { return "ScrollToTopOfSelectedBlocks"; },
          [](const a::SelectNextBlock&) -> std::string { return "SelectNextBlock"; },
          [](const a::Up&) -> std::string { return "Up"; },
          [](const a::OpenBlockListContextMenu&) -> std::string { return "OpenBlockListContextMenu"; },
          [](const a::Down&) -> std::string { return "Down"; },
          [](const a::PageUp&) -> std::string { return "PageUp"; },
          [](const a::PageDown&) -> std::string { return "PageDown"; },
          [](const a::Home&) -> std::string { return "Home"; },
          [](const a::End&) -> std::string { return "End"; },
          [](const a::KeyboardSelectText& k) -> std::string {
            // In the order of the direction's enumerators, whose value is the index.
            static constexpr const char* names[] = {"Left", "Right", "Up", "Down"};
            return std::string("KeyboardSelectText(") + names[static_cast<int>(k.direction)] + ")";
          },
          [](const a::UserInputSequence&) -> std::string { return "UserInputSequence"; },
          [](const a::ControlSequence&) -> std::string { return "ControlSequence"; },
          [](const a::KeyDown&) -> std::string { return "KeyDown"; },
          [](const a::TypedCharacters&) -> std::string { return "TypedCharacters"; },
          [](const a::ContextMenu& m) { return "ContextMenu(" + debug_string(m.item) + ")"; },
          [](const a::CtrlD&) -> std::string { return "CtrlD"; },
          [](const a::CtrlC&) -> std::string { return "CtrlC"; },
          [](const a::ClearSelectionsWhenShellMode&) -> std::string { return "ClearSelectionsWhenShellMode"; },
          [](const a::Close&) -> std::string { return "Close"; },
          [](const a::ToggleMaximizeActivePane&) -> std::string { return "ToggleMaximizeActivePane"; },
          [](const a::SplitRight&) -> std::string { return "SplitRight"; },
          [](const a::SplitLeft&) -> std::string { return "SplitLeft"; },
          [](const a::SplitDown&) -> std::string { return "SplitDown"; },
          [](const a::SplitUp&) -> std::string { return "SplitUp"; },
          [](const a::SelectAllBlocks&) -> std::string { return "SelectAllBlocks"; },
          [](const a::ExpandBlockSelectionAbove&) -> std::string { return "ExpandBlockSelectionAbove"; },
          [](const a::ExpandBlockSelectionBelow&) -> std::string { return "ExpandBlockSelectionBelow"; },
          [](const a::InputKey&) -> std::string { return "InputKey"; },
          [](const a::ScrollTo& s) { return "ScrollTo(" + debug_string(s.update) + ")"; },
          [](const a::ShowFindBar&) -> std::string { return "ShowFindBar"; },
          [](const a::OpenInputContextMenu& m) { return "OpenInputContextMenu { position: " + point(m.position) + " }"; },
          [](const a::AltScreenContextMenu& m) { return "AltScreenContextMenu { position: " + point(m.position) + " }"; },
          [](const a::AltSelect&) -> std::string { return "AltSelect"; },
          [](const a::MaybeClearAltSelect&) -> std::string { return "MaybeClearAltSelect"; },
          [](const a::InputContextMenuItem& m) -> std::string {
            // Must follow the order of InputContextMenuAction, as the item's value is the index.
            static constexpr const char* names[] = {"CutSelectedText", "CopySelectedText", "SelectAll", "Paste", "EditPrompt"};
            return std::string("InputContextMenuItem(") + names[static_cast<int>(m.item)] + ")";
          },
          [](const a::OpenShareSessionModal&) -> std::string { return "OpenShareSessionModal"; },
          [](const a::StopSharingCurrentSession&) -> std::string { return "StopSharingCurrentSession"; },
          [](const a::AltMouseAction& m) { return "AltMouseAction(" + debug_string(m.state) + ")"; },
          [](const a::BlockSelect& b) {
            const auto index = [](BlockIndex i) { return model::to_string(i); };
            // Wrapped in std::string because the lambda's return type is deduced, and all its
            // returns have to agree.
            if (std::holds_alternative<a::block_select::ClearAllBlocks>(b.action)) return std::string("BlockSelect(ClearAllBlocks)");
            if (const auto* d = std::get_if<a::block_select::MouseDown>(&b.action)) {
              return "BlockSelect(MouseDown(" + (d->block ? "Some(" + index(*d->block) + ")" : std::string("None")) + "))";
            }
            // Reached only after the two other kinds have been ruled out. A further kind of
            // selection action would make std::get throw here, so it needs its own test above.
            const auto& u = std::get<a::block_select::MouseUp>(b.action);
            const auto flag = [](bool v) { return v ? "true" : "false"; };
            return "BlockSelect(MouseUp { block_index: " + index(u.block_index) + ", is_ctrl_down: " + flag(u.is_ctrl_down) +
                   ", is_cmd_down: " + flag(u.is_cmd_down) + ", is_shift_down: " + flag(u.is_shift_down) + " })";
          },
          [](const a::ToggleGridSecret& t) {
            // Prints the handle that identifies the secret, not its text.
            return "ToggleGridSecret { handle: " + std::to_string(t.secret.handle) +
                   ", reveal: " + (t.reveal ? "true" : "false") + " }";
          },
          [](const a::CopyGridSecret& c) { return "CopyGridSecret(" + std::to_string(c.secret.handle) + ")"; },
          [](const a::ReinputCommands&) -> std::string { return "ReinputCommands"; },
          [](const a::ReinputCommandsWithSudo&) -> std::string { return "ReinputCommandsWithSudo"; },
          [](const a::ToggleSnackbarInActivePane&) -> std::string { return "ToggleSnackbarInActivePane"; },
          [](const a::ToggleBlockFilterOnSelectedOrLastBlock&) -> std::string {
            return "ToggleBlockFilterOnSelectedOrLastBlock";
          },
          [](const a::TriggerSubshellBootstrap&) -> std::string { return "TriggerSubshellBootstrap"; },
          [](const a::DismissKivoifyBanner& d) -> std::string {
            using Kind = a::KivoifyBannerDismissal::Kind;
            // Lists the kinds without a default, so a compiler that warns about unhandled
            // enumerators can point out a new one; the return after the switch covers values that
            // match none.
            switch (d.dismissal.kind) {
              case Kind::RememberSubshellCommand: return "DismissKivoifyBanner(RememberSubshellCommand)";
              case Kind::RememberSSHHost: return "DismissKivoifyBanner(RememberSSHHost)";
              case Kind::DoNotRememberSubshellCommand: return "DismissKivoifyBanner(DoNotRememberSubshellCommand)";
              case Kind::DoNotRememberSSHHost: return "DismissKivoifyBanner(DoNotRememberSSHHost)";
            }
            return "DismissKivoifyBanner";
          },
          // The command is not printed: it may hold a password.
          [](const a::ShowSubshellBanner&) -> std::string { return "ShowSubshellBanner"; },
          [](const a::NotificationsErrorBanner& b) -> std::string {
            using Kind = a::NotificationsErrorBanner::Kind;
            switch (b.kind) {
              case Kind::SetPermissions: return "NotificationsErrorBanner(SetPermissions)";
              case Kind::Troubleshoot: return "NotificationsErrorBanner(Troubleshoot)";
              case Kind::Close: return "NotificationsErrorBanner(Close)";
            }
            // Reached only by a value outside the three kinds; it also gives every path a return.
            return "NotificationsErrorBanner";
          },
          [](const a::SelectBookmarkUp&) -> std::string { return "SelectBookmarkUp"; },
          [](const a::SelectBookmarkDown&) -> std::string { return "SelectBookmarkDown"; },
          [](const a::BookmarkSelectedBlock&) -> std::string { return "BookmarkSelectedBlock"; },
          [](const a::BookmarkBlock& b) { return "BookmarkBlock(" + model::to_string(b.block_index) + ")"; },
          [](const a::JumpToBookmark& b) { return "JumpToBookmark(" + model::to_string(b.block_index) + ")"; },
          [](const a::ScrollToBottomOfOverhangingBlock& b) {
            return "ScrollToBottomOfOverhangingBlock(" + model::to_string(b.block_index) + ")";
          },
          // The paths name the user's files: only their number is printed.
          [](const a::InsertPaths& i) { return "InsertPaths(" + std::to_string(i.paths.size()) + " paths)"; },
          [](const a::StartFileDropTarget&) -> std::string { return "StartFileDropTarget"; },
          [](const a::StopFileDropTarget&) -> std::string { return "StopFileDropTarget"; },
          [](const a::PromptContextMenu& m) {
            // The offset is measured from the prompt and not from the view, as the printed field
            // name says.
            return "PromptContextMenu { position_offset_from_prompt: " + point(m.position_offset_from_prompt) + " }";
          },
      },
      value);
}

}  // namespace kivo::terminal::view
