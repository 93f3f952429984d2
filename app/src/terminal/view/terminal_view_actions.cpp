// The terminal view's answers to its typed actions: keys to programs, block selection, copying
// blocks and scrolling to them, and what a screen reader is told about each.
// GCC 12 wrongly takes the other alternatives of the view's event for uninitialized where the
// event is moved into its effect.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <algorithm>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "log.h"
#include "prompt_editor/prompt_editor_modal.h"
#include "settings/input_mode.h"
#include "terminal/long_running.h"
#include "terminal/model/blocks/selection.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/view/find_highlights.h"
#include "terminal/view/terminal_view.h"
#include "text/blank.h"

namespace kivo::terminal::view {

using kivoui::core::ViewContext;

namespace {

// `std::visit` needs one callable that accepts each alternative of a variant. This struct inherits
// from a set of lambdas and exposes their call operators together, so overload resolution picks
// the handler by the alternative's type. The visits built on it here have no generic lambda, so an
// action type added without a handler stops the build instead of being dropped at run time.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Lets `Overloaded{...}` deduce its bases from the lambdas passed in, whose closure types have no
// names to write out.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Blocks below this height are hidden: they take no room and no selection.
constexpr double hidden_height = std::numeric_limits<double>::epsilon();

// Both tests count: a block can carry the hidden flag, or have no height without it. Selection,
// bookmarks and copying skip such blocks through this check. It reads live block state, so the
// callers hold the model's lock.
bool shown(const model::block::Block& block) { return !block.is_hidden() && block.height_in_lines() >= hidden_height; }

// Searches from index 0, the oldest block. The result is empty for an empty list and for one whose
// blocks are all hidden, and callers must handle that.
std::optional<std::size_t> first_shown(const model::blocks::BlockList& list) {
  const auto& blocks = list.blocks();
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (shown(blocks[i])) return i;
  return std::nullopt;
}

// Searches from the newest block back to the oldest.
std::optional<std::size_t> last_shown(const model::blocks::BlockList& list) {
  const auto& blocks = list.blocks();
  // The test comes before the decrement, so the unsigned counter stops at 0 instead of wrapping.
  // Three blocks are visited as 2, 1, 0, and an empty list skips the loop.
  for (std::size_t i = blocks.size(); i-- > 0;)
    if (shown(blocks[i])) return i;
  return std::nullopt;
}

// The next shown block from `from` in direction `step` (+1 newer, -1 older).
std::optional<std::size_t> next_shown(const model::blocks::BlockList& list, std::size_t from, int step) {
  const auto& blocks = list.blocks();
  // The index moves before the block is tested, so `from` itself is not an answer even when it is
  // shown. From 5 with step -1, and with block 4 hidden, the result is 3.
  for (std::size_t i = from;;) {
    if (step < 0) {
      // Nothing is older than block 0, and decrementing the unsigned index there would wrap it to
      // a huge value.
      if (i == 0) return std::nullopt;
      --i;
    } else {
      // Written as `i + 1` rather than `size() - 1`, which would wrap for an empty list.
      if (i + 1 >= blocks.size()) return std::nullopt;
      ++i;
    }
    if (shown(blocks[i])) return i;
  }
}

// The list row where block `index` starts, and its height, in lines: where the element paints it,
// banners and gaps included.
std::pair<double, double> block_extent(const model::blocks::BlockList& list, std::size_t index) {
  const auto& blocks = list.blocks();
  // An index past the end gives the row just after the last block and no height, so no block is
  // read that is not there.
  if (index >= blocks.size()) return {list.heights().block_top(blocks.size()), 0.0};
  return {list.heights().block_top(index), blocks[index].height_in_lines()};
}

// A block filter hides rows from the screen, and from a copy only when `filtered` asks so.
std::string grid_text(const model::grid::GridHandler& grid, bool filtered = false) {
  // An empty grid has no last cell: the subtractions below need at least one row and one column.
  if (grid.total_rows() == 0 || grid.columns() == 0) return {};
  model::grid::GridHandler::TextOptions options;
  options.all_rows = !filtered;
  // Both corners are inclusive, hence the minus one on rows and columns: a grid of 3 rows by 80
  // columns is read from {0, 0} to {2, 79}.
  return grid.text_in_rows({0, 0}, {grid.total_rows() - 1, grid.columns() - 1}, options);
}

}  // namespace

// ---- Dispatch ---------------------------------------------------------------------------------

void TerminalView::handle_action(const TerminalAction& terminal_action, ViewContext& cx) {
  namespace a = action;
  // No model lock is held across the dispatch. The lambdas and the methods they call take it where
  // they need it and release it before they change the selection, the focus or the clipboard.
  std::visit(
      Overloaded{
          [&](const a::Scroll& s) { update_scroll_position(scroll_update::AfterScrollEvent{s.delta}, cx); },
          [&](const a::AltScroll& s) { handle_alt_scroll(s.delta, cx); },
          [&](const a::BlockTextSelect& s) { select_text(s.step, cx); },
          [&](const a::MiddleClickonGrid&) { paste(true, cx); },
          [&](const a::MaybeDismissToolTip& m) {
            // The key closes what floats over the view first; only then does it reach the program.
            if (open_context_menu_) return close_context_menu(cx);
            // An action that did not come from a keybinding may close the menu above, but goes no
            // further: it neither drops the picked blocks nor sends an Escape.
            if (!m.from_keybinding) return;
            // Escape also lets go of the picked blocks.
            if (!selected_blocks_.empty()) set_selected_blocks({}, cx);
            // Clearing the picked blocks does not use up the key. The same press goes on as an
            // Escape byte.
            on_key_down("\x1b", cx);
          },
          [&](const a::BlockListContextMenu& m) { open_block_list_context_menu(m.source, cx); },
          [&](const a::CloseContextMenu&) { close_context_menu(cx); },
          [&](const a::Paste& p) { paste(p.from_selection, cx); },
          [&](const a::Copy&) { copy_selection_or_blocks(cx); },
          [&](const a::CopyOutputs&) {
            // Copies the rows a block filter leaves visible, unlike the context menu's output
            // item, which copies all rows. With no block picked the action does nothing at all,
            // and an open menu stays open.
            if (!selected_blocks_.empty()) copy_selected_blocks(BlockCopyKind::FilteredOutput, cx);
          },
          [&](const a::CopyCommands&) {
            if (!selected_blocks_.empty()) copy_selected_blocks(BlockCopyKind::Command, cx);
          },
          [&](const a::ClearBuffer&) { clear_buffer(cx); },
          [&](const a::Focus&) { cx.focus_self(); },
          [&](const a::FocusInputAndClearSelection&) {
            // The text selection lives in the block list, behind the model's lock. The guard's
            // scope ends before the focus changes, so the lock is not held while the view is being
            // focused.
            if (session_.model) {
              std::lock_guard guard(session_.model->lock());
              session_.block_list->selection().reset();
            }
            cx.focus_self();
            cx.notify();
          },
          [&](const a::SelectPriorBlock&) { select_previous_block(false, cx); },
          [&](const a::ScrollToBottomOfSelectedBlocks&) { scroll_to_selected_blocks(false, cx); },
          [&](const a::ScrollToTopOfSelectedBlocks&) { scroll_to_selected_blocks(true, cx); },
          [&](const a::SelectNextBlock&) { select_next_block(true, false, cx); },
          [&](const a::Up&) { open_context_menu_ ? step_context_menu(-1, cx) : key_up(cx); },
          [&](const a::OpenBlockListContextMenu&) { open_block_list_context_menu_via_keybinding(cx); },
          [&](const a::Down&) { open_context_menu_ ? step_context_menu(1, cx) : key_down(cx); },
          [&](const a::PageUp&) { key_paging("\x1b[5~", scroll_update::AfterPageUp{}, cx); },
          [&](const a::PageDown&) { key_paging("\x1b[6~", scroll_update::AfterPageDown{}, cx); },
          [&](const a::Home&) {
            // `H` is just the last byte of the key. `write_user_input_sequence` puts the prefix in
            // front, so the program receives ESC [ H, or ESC O H in application cursor mode. With
            // no program at the keys, Home scrolls the list instead.
            if (program_owns_keys()) return write_user_input_sequence("H", cx);
            update_scroll_position(scroll_update::AfterHome{}, cx);
          },
          [&](const a::End&) {
            // The same split as for Home, with `F` as the final byte.
            if (program_owns_keys()) return write_user_input_sequence("F", cx);
            update_scroll_position(scroll_update::AfterEnd{}, cx);
          },
          [&](const a::KeyboardSelectText& k) { keyboard_select_text(k.direction, cx); },
          [&](const a::UserInputSequence& u) { write_user_input_sequence(u.bytes, cx); },
          [&](const a::ControlSequence& c) {
            // At the prompt Backspace is the input's.
            if (c.bytes == "\x7f" && !program_owns_keys()) return on_input_key(InputKeyKind::Backspace, cx);
            // Reached by the other control sequences, and by Backspace while a program owns the
            // keys.
            handle_control_sequence(c.bytes, cx);
          },
          [&](const a::KeyDown& k) { on_key_down(k.bytes, cx); },
          [&](const a::TypedCharacters& t) { on_typed_characters(t.text, cx); },
          [&](const a::ContextMenu& m) { handle_context_menu_item(m.item, cx); },
          [&](const a::CtrlD&) { handle_ctrl_d(cx); },
          [&](const a::CtrlC&) { handle_ctrl_c(cx); },
          [&](const a::ClearSelectionsWhenShellMode&) { clear_selections_and_focus_input(cx); },
          [&](const a::Close&) {
            close_context_menu(cx);
            cx.emit(TerminalViewEvent{terminal_view_event::CloseRequested{}});
          },
          [&](const a::ToggleMaximizeActivePane&) { request_pane_action(terminal_view_event::PaneActionKind::ToggleMaximize, cx); },
          [&](const a::SplitRight&) { request_pane_action(terminal_view_event::PaneActionKind::SplitRight, cx); },
          [&](const a::SplitLeft&) { request_pane_action(terminal_view_event::PaneActionKind::SplitLeft, cx); },
          [&](const a::SplitDown&) { request_pane_action(terminal_view_event::PaneActionKind::SplitDown, cx); },
          [&](const a::SplitUp&) { request_pane_action(terminal_view_event::PaneActionKind::SplitUp, cx); },
          [&](const a::SelectAllBlocks&) { select_all_blocks(cx); },
          [&](const a::ExpandBlockSelectionAbove&) { select_previous_block(true, cx); },
          [&](const a::ExpandBlockSelectionBelow&) { select_next_block(false, true, cx); },
          [&](const a::InputKey& k) { on_input_key(k.key, cx); },
          [&](const a::ScrollTo& s) { update_scroll_position(s.update, cx); },
          [&](const a::ShowFindBar&) { show_find_bar(cx); },
          [&](const a::OpenInputContextMenu& m) { open_input_context_menu(m.position, cx); },
          [&](const a::AltScreenContextMenu& m) { open_alt_screen_context_menu(m.position, cx); },
          [&](const a::AltSelect& s) { select_alt_text(s, cx); },
          [&](const a::MaybeClearAltSelect&) {
            // With nothing selected on the alternate screen this returns before `notify`, so a
            // click there does not cause a needless repaint.
            if (!session_.model) return;
            std::lock_guard guard(session_.model->lock());
            if (!session_.model->alt_screen_selection()) return;
            session_.model->set_alt_screen_selection(std::nullopt);
            cx.notify();
          },
          [&](const a::InputContextMenuItem& m) { handle_input_context_menu_item(m.item, cx); },
          [&](const a::OpenShareSessionModal& m) { open_share_session_modal(m.source, cx); },
          [&](const a::StopSharingCurrentSession&) {
            close_context_menu(cx);
            request_pane_action(terminal_view_event::PaneActionKind::StopSharing, cx);
          },
          [&](const a::AltMouseAction& m) { report_mouse(m.state, cx); },
          [&](const a::PromptContextMenu& m) { open_prompt_context_menu(m.position_offset_from_prompt, cx); },
          [&](const a::BlockSelect& b) { handle_block_select(b.action, b.focus_after, cx); },
          [&](const a::ToggleGridSecret& t) { t.reveal ? reveal_secret(t.secret, cx) : obfuscate_secret(t.secret, cx); },
          [&](const a::CopyGridSecret& c) { copy_grid_secret(c.secret, cx); },
          [&](const a::ReinputCommands&) { reinput_commands(false, cx); },
          [&](const a::ReinputCommandsWithSudo&) { reinput_commands(true, cx); },
          [&](const a::ToggleSnackbarInActivePane&) {
            show_snackbar_ = !show_snackbar_;
            cx.notify();
          },
          [&](const a::ToggleBlockFilterOnSelectedOrLastBlock&) {
            // Also the block menu's entry: the menu goes before the filter editor opens.
            close_context_menu(cx);
            toggle_block_filter_on_selected_or_last_block(cx);
          },
          [&](const a::TriggerSubshellBootstrap&) { trigger_subshell_bootstrap(std::nullopt, cx); },
          [&](const a::DismissKivoifyBanner& d) { dismiss_kivoify_banner(d.dismissal, cx); },
          [&](const a::ShowSubshellBanner& s) { show_subshell_banner(s.command, cx); },
          [&](const a::NotificationsErrorBanner& b) { on_notifications_error_banner(b.kind, cx); },
          [&](const a::SelectBookmarkUp&) { select_bookmark(true, cx); },
          [&](const a::SelectBookmarkDown&) { select_bookmark(false, cx); },
          [&](const a::BookmarkSelectedBlock&) {
            // The newest range is at the back of `selected_blocks_`, and its `last` is the end
            // that moves when the selection grows. That block counts as the current one here, as
            // it does for keyboard steps, sharing and announcements.
            if (!selected_blocks_.empty()) toggle_block_bookmark(selected_blocks_.back().last, cx);
          },
          [&](const a::BookmarkBlock& b) {
            close_context_menu(cx);
            toggle_block_bookmark(b.block_index, cx);
          },
          [&](const a::ScrollToBottomOfOverhangingBlock& b) { scroll_to_block_bottom(b.block_index.value, cx); },
          [&](const a::JumpToBookmark& b) {
            // The order matters: `scroll_to_selected_blocks` works from `selected_blocks_`, so the
            // bookmarked block has to be picked before the scroll.
            select_block(b.block_index, cx);
            cx.focus_self();
            scroll_to_selected_blocks(true, cx);
          },
          [&](const a::InsertPaths& i) { insert_paths(i.paths, cx); },
          [&](const a::StartFileDropTarget&) {
            // Only a remote session's drop is an upload worth marking; a local one is typed.
            const auto record = active_session(cx.app);
            // Once the mark is on, repeats of this action during the same drag return here and
            // cause no further repaints. Without a session record the pane is not marked either.
            if (file_drop_target_ || !record || !record->is_remote()) return;
            file_drop_target_ = true;
            cx.notify();
          },
          [&](const a::StopFileDropTarget&) {
            // `exchange` clears the mark and reports whether it was set, so a stop without a start
            // does not repaint.
            if (!std::exchange(file_drop_target_, false)) return;
            cx.notify();
          },
      },
      terminal_action.value);
}

// ---- Mouse reports ----------------------------------------------------------------------------

void TerminalView::report_mouse(const model::escape_sequences::MouseEvent& state, ViewContext& cx) {
  if (!session_.model) return;
  namespace esc = model::escape_sequences;
  namespace tm = model::grid::term_mode;
  // Filled in under the lock and written to the program after the lock is released, so the write
  // does not hold up the model.
  std::optional<std::string> bytes;
  {
    std::lock_guard guard(session_.model->lock());
    // The program may have let go of the mouse since the element looked.
    if (!session_.model->is_alt_screen_active()) return;
    const std::uint32_t modes = session_.model->alt_screen().mode();
    // None of the mouse mode bits is set: the program has not asked for mouse reports, and bytes
    // sent anyway would reach it as typed input.
    if ((modes & tm::MOUSE_MODES) == 0) return;
    // A program may have several encodings switched on at once. SGR wins because it writes
    // coordinates as decimal numbers without a size limit, then UTF-8. The plain form, which packs
    // a coordinate into a single byte, is the fallback.
    const auto encoding = (modes & tm::SGR_MOUSE) != 0    ? esc::MouseEncoding::Sgr
                          : (modes & tm::UTF8_MOUSE) != 0 ? esc::MouseEncoding::Utf8
                                                          : esc::MouseEncoding::Normal;
    bytes = esc::mouse_report(state, encoding);
  }
  // There may be no report for this event in the chosen encoding; then nothing is written.
  if (bytes && !bytes->empty()) write_user_bytes_to_pty(*bytes, cx);
}

// Computed at each call, because a position that follows the newest block stores no row of its
// own: the row comes from the frame's geometry.
double TerminalView::scroll_offset_from_top() const { return scroll_top(scroll_position_, frame_->geometry); }

// ---- Keys -------------------------------------------------------------------------------------

bool TerminalView::program_owns_keys() const {
  // Without a session no program can own the keys, so they stay with the view. The method takes
  // the model's lock itself and must not be called by code that already holds it.
  if (!session_.model || !session_.block_list) return false;
  std::lock_guard guard(session_.model->lock());
  // A full-screen program owns the keys outright. For a command in the block list the decision
  // also gets the current time, so an answer should be used at once and not kept.
  return session_.model->is_alt_screen_active() ||
         command_owns_keys(*session_.model, *session_.block_list, std::chrono::steady_clock::now());
}

void TerminalView::write_user_input_sequence(std::string_view final_byte, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  // Copied out of the grid so that the lock can be released before the bytes are written.
  bool cursor_keys_mode = false;
  {
    std::lock_guard guard(session_.model->lock());
    const bool alt = session_.model->is_alt_screen_active();
    // Checked again here even when the caller asked `program_owns_keys` first: the lock was
    // released in between and the command may have ended. Arrow bytes sent to an idle prompt are
    // dropped this way too.
    if (!alt && !command_owns_keys(*session_.model, *session_.block_list, std::chrono::steady_clock::now())) return;
    // The cursor key mode belongs to the grid the program is writing to: the alternate screen, or
    // the grid of the block that receives output now. Reading the other one would give a mode set
    // by a different program.
    const auto& grid = alt ? session_.model->alt_screen() : session_.block_list->receiving_grid();
    cursor_keys_mode = (grid.mode() & model::grid::term_mode::APP_CURSOR) != 0;
  }
  // The Up arrow arrives with `A` as its final byte: the program gets ESC [ A normally and ESC O A
  // in application cursor mode. A program that set that mode expects the second form.
  write_user_bytes_to_pty(std::string(cursor_keys_mode ? "\x1bO" : "\x1b[") + std::string(final_byte), cx);
}

void TerminalView::key_up(ViewContext& cx) {
  // Picked blocks come before the program: while there are some, the arrow moves the pick and no
  // bytes are sent.
  if (!selected_blocks_.empty()) return select_previous_block(false, cx);
  write_user_input_sequence("A", cx);
}

void TerminalView::key_down(ViewContext& cx) {
  // `leave_to_input` is false, so pressing Down at the newest block keeps it picked. The separate
  // action for selecting the next block passes true and can hand the keys back to the input.
  if (!selected_blocks_.empty()) return select_next_block(false, false, cx);
  write_user_input_sequence("B", cx);
}

void TerminalView::key_paging(std::string_view bytes, const ScrollPositionUpdate& update, ViewContext& cx) {
  // These bytes go out as they are: Page Up and Page Down have no second form in application
  // cursor mode, so `write_user_input_sequence` is not needed.
  if (program_owns_keys()) return write_user_bytes_to_pty(bytes, cx);
  update_scroll_position(update, cx);
}

// ---- Block selection --------------------------------------------------------------------------

void TerminalView::set_selected_blocks(std::vector<model::BlockRange> ranges, ViewContext& cx) {
  // The block selection is replaced as a whole here, and the other methods change it through this
  // call. The field is set first because the find rerun on the next line reads it to choose its
  // scope. Callers release the model's lock before they come here, as the find and the listeners
  // run from this method.
  selected_blocks_ = std::move(ranges);
  rerun_find_in_selected_blocks(cx);
  if (session_.rerun_find) session_.rerun_find();
  cx.emit(TerminalViewEvent{terminal_view_event::BlockSelectionChanged{}});
  cx.notify();
}

void TerminalView::select_block(BlockIndex block, ViewContext& cx) {
  if (session_.model && session_.block_list) {
    // Picking a single block ends the text selection. Paths that grow or toggle a selection go to
    // `set_selected_blocks` directly and leave the text selection as it is.
    std::lock_guard guard(session_.model->lock());
    session_.block_list->selection().reset();
  }
  // One block is a range whose two ends are equal. Later steps move `last` and keep `first` as the
  // anchor.
  set_selected_blocks({{block, block}}, cx);
}

void TerminalView::reinput_commands(bool with_sudo, ViewContext& cx) {
  if (selected_blocks_.empty() || !session_.model || !session_.block_list) return;
  // Read before the lock is taken, since it comes from the application settings and not from the
  // terminal model.
  const bool newest_on_top = newest_first(cx.app);
  std::vector<std::string> commands;
  {
    std::lock_guard guard(session_.model->lock());
    // Sorted on a copy: `selected_blocks_` keeps the order in which ranges were made, and other
    // methods rely on its last entry being the newest one.
    auto ranges = selected_blocks_;
    std::sort(ranges.begin(), ranges.end(), [](const model::BlockRange& x, const model::BlockRange& y) {
      // Compared by the lower end, because a range that was extended towards older blocks has
      // `first` greater than `last`.
      return std::min(x.first, x.last) < std::min(y.first, y.last);
    });
    // Reversing the ranges here and walking each one downwards below gives the commands newest
    // first, the order they have on screen in this mode.
    if (newest_on_top) std::reverse(ranges.begin(), ranges.end());
    const auto& blocks = session_.block_list->blocks();
    for (const auto& range : ranges) {
      std::size_t low = std::min(range.first, range.last).value;
      std::size_t high = std::max(range.first, range.last).value;
      // Both ends are included. A range with first 7 and last 4 gives low 4 and high 7, so the
      // steps 0 to 3 visit 4, 5, 6, 7, or 7, 6, 5, 4 when the newest is on top.
      for (std::size_t step = 0; step <= high - low; ++step) {
        const std::size_t i = newest_on_top ? high - step : low + step;
        // A range is a pair of indices and may span hidden blocks or reach past the end of the
        // list; both are passed over.
        if (i >= blocks.size() || !shown(blocks[i])) continue;
        std::string command = blocks[i].command_text();
        // A block without a command adds nothing. Otherwise it would leave an empty line in the
        // input, or a bare `sudo`.
        if (kivo::text::is_blank(command)) continue;
        commands.push_back(with_sudo ? "sudo " + command : std::move(command));
      }
    }
  }
  std::string text;
  for (const auto& command : commands) {
    if (!text.empty()) text += '\n';
    text += command;
  }
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  // The check for `npos` comes first because `substr` throws when its start lies past the end of
  // the string. Only the outer whitespace goes; line breaks between commands stay.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  // Only placed in the input: the user reads them before anything runs.
  cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.set_buffer_text(std::move(text), icx); });
  // Done last, because the picked blocks were the source of the commands. The keys then go to the
  // input, where the text now is.
  clear_selections_and_focus_input(cx);
}

void TerminalView::handle_block_select(const action::BlockSelectAction& select, bool focus_after, ViewContext& cx) {
  namespace bs = action::block_select;
  // A click while a menu is open only closes it.
  if (open_context_menu_) {
    close_context_menu(cx);
    cx.focus_self();
    return;
  }
  if (std::holds_alternative<bs::ClearAllBlocks>(select)) {
    // The check for an empty selection avoids a change event and a new find when nothing changes.
    if (!selected_blocks_.empty()) set_selected_blocks({}, cx);
  } else if (const auto* down = std::get_if<bs::MouseDown>(&select)) {
    if (down->block) {
      // The selection changes on the release, over the same block.
      mouse_down_block_ = down->block;
    } else {
      // A press outside the blocks clears the pick at once and does not wait for the release.
      if (!selected_blocks_.empty()) set_selected_blocks({}, cx);
      cx.focus_self();
      cx.notify();
    }
  } else if (const auto* up = std::get_if<bs::MouseUp>(&select); up && session_.model) {
    // Takes the remembered block and forgets it in one step, so one press can match at most one
    // release.
    const auto pressed = std::exchange(mouse_down_block_, std::nullopt);
    const BlockIndex b = up->block_index;
    bool dragged_text = false;
    std::optional<std::size_t> before;
    std::optional<std::size_t> after;
    // The release has to be over the block that was pressed. A drag that starts on one block and
    // ends on another leaves the block selection as it was.
    if (pressed && *pressed == b) {
      std::lock_guard guard(session_.model->lock());
      // A release that ends a text drag (or a word or line pick) leaves the blocks alone.
      if (const auto& text = session_.block_list->selection()) dragged_text = !model::blocks::selection::selects_nothing(*text);
      // The nearest shown neighbours are looked up while the lock is held, because `toggle` below
      // runs after its release and needs them without touching the list.
      before = next_shown(*session_.block_list, b.value, -1);
      after = next_shown(*session_.block_list, b.value, +1);
    }
    if (pressed && *pressed == b && !dragged_text) {
      if (up->is_ctrl_down) {
        // Works on a copy of the ranges and hands the result to `set_selected_blocks`, so find and
        // the listeners learn of the change.
        model::SelectedBlockRanges ranges(selected_blocks_);
        ranges.toggle(b, after.transform([](std::size_t i) { return BlockIndex{i}; }),
                      before.transform([](std::size_t i) { return BlockIndex{i}; }));
        set_selected_blocks(ranges.ranges(), cx);
      } else if (up->is_shift_down && !selected_blocks_.empty()) {
        // The newest range's `first` is the anchor and the clicked block becomes `last`; other
        // ranges are dropped. With the newest range at 5 to 8, a Shift-click on 3 gives first 5
        // and last 3, which covers 3, 4 and 5.
        set_selected_blocks({{selected_blocks_.back().first, b}}, cx);
      } else {
        select_block(b, cx);
      }
    }
  }
  // Applies whether or not the selection changed, but not to a click that closed a menu, which
  // returned earlier.
  if (focus_after) cx.focus_self();
}

void TerminalView::select_previous_block(bool extend, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  std::optional<std::size_t> target;
  {
    std::lock_guard guard(session_.model->lock());
    // With nothing picked the walk starts at the newest shown block. Otherwise it goes one shown
    // block older than the moving end of the newest range.
    target = selected_blocks_.empty() ? last_shown(*session_.block_list)
                                      : next_shown(*session_.block_list, selected_blocks_.back().last.value, -1);
  }
  // No older block is shown: the selection and the scroll position stay where they are.
  if (!target) return;
  if (extend && !selected_blocks_.empty()) {
    auto ranges = selected_blocks_;
    // Only the moving end changes, and earlier ranges stay. A range of 6 to 6 becomes 6 to 5, then
    // 6 to 4. A range whose first is 4 and last is 7 shrinks to 4 to 6 instead.
    ranges.back().last = {*target};
    set_selected_blocks(std::move(ranges), cx);
  } else {
    select_block({*target}, cx);
  }
  cx.focus_self();
  // Comes after the selection change, since the scroll target is computed from the picked blocks.
  // The top of the oldest picked block is brought to the top of the view.
  scroll_to_selected_blocks(true, cx);
}

bool TerminalView::newest_first(const kivoui::core::AppContext& app) {
  using settings::input_mode::InputModeSettings;
  // The singleton is looked for before it is read. Without the settings the answer is false, which
  // means the newest block is at the bottom.
  return app.has_singleton_model<InputModeSettings>() &&
         app.read_model(app.get_singleton_model<InputModeSettings>()).get<settings::input_mode::InputModeState>() ==
             settings::input_mode::InputMode::PinnedToTop;
}

void TerminalView::toggle_block_bookmark(BlockIndex block, ViewContext& cx) {
  // `erase` returns how many entries it removed. Zero means the block had no bookmark, so one is
  // added with a fresh mouse state. The map is ordered by block index, which `select_bookmark`
  // depends on.
  if (!block_bookmarks_.erase(block.value)) block_bookmarks_.emplace(block.value, kivoui::elements::MouseStateHandle{});
  cx.notify();
}

void TerminalView::select_bookmark(bool up, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  // Up on screen is towards older blocks, unless the newest is shown first.
  const bool older = up != newest_first(cx.app);
  std::optional<std::size_t> target;
  {
    std::lock_guard guard(session_.model->lock());
    const auto& blocks = session_.block_list->blocks();
    // A bookmark holds an index, not a block. One whose block is hidden or past the end of the
    // list is skipped, and the search goes on to the following one.
    const auto candidate = [&](std::size_t i) { return i < blocks.size() && shown(blocks[i]); };
    if (older) {
      // Without a picked block the nearest one is the newest bookmark.
      const std::size_t from = selected_blocks_.empty() ? blocks.size() : selected_blocks_.back().last.value;
      // `lower_bound` finds the first bookmark at or after `from`, and the decrement before the
      // test steps to one strictly older. With bookmarks at 2, 5 and 9 and block 5 picked, the
      // search lands on 2. With nothing picked it starts from the end and tries 9 first. When no
      // older bookmark exists the loop does not run.
      for (auto it = block_bookmarks_.lower_bound(from); it != block_bookmarks_.begin();) {
        if (candidate((--it)->first)) {
          target = it->first;
          break;
        }
      }
    } else if (!selected_blocks_.empty()) {
      // `upper_bound` skips the picked block itself: from 5, with bookmarks at 2, 5 and 9, it
      // gives 9. This direction needs a picked block to start from; without one the method changes
      // nothing.
      for (auto it = block_bookmarks_.upper_bound(selected_blocks_.back().last.value); it != block_bookmarks_.end(); ++it) {
        if (candidate(it->first)) {
          target = it->first;
          break;
        }
      }
    }
  }
  if (!target) return;
  select_block({*target}, cx);
  cx.focus_self();
  scroll_to_selected_blocks(true, cx);
}

void TerminalView::select_next_block(bool leave_to_input, bool extend, ViewContext& cx) {
  // Unlike `select_previous_block`, this needs a picked block: with none there is nothing newer to
  // go to.
  if (!session_.model || !session_.block_list || selected_blocks_.empty()) return;
  std::optional<std::size_t> target;
  // Before the first layout nothing is on screen to scroll to.
  const bool laid_out = frame_->geometry.viewport_lines > 0;
  // Starting as visible before the first layout lets the code below skip the scroll step, for
  // which there is no geometry yet.
  bool end_visible = !laid_out;
  bool long_running = false;
  {
    std::lock_guard guard(session_.model->lock());
    const auto& list = *session_.block_list;
    // The neighbour, the position of the newest block and the owner of the keys are read under one
    // lock, so the decisions below rest on the same state of the list.
    target = next_shown(list, selected_blocks_.back().last.value, +1);
    if (const auto newest = last_shown(list); newest && laid_out) {
      const auto [start, height] = block_extent(list, *newest);
      // The bottom row of the newest shown block is tested against the rows on screen. For a start
      // of 100 and a height of 20 the edge in question is at 120.
      end_visible = edge_visible(start + height, BlockEdge::Bottom, scroll_top(scroll_position_, frame_->geometry),
                                 frame_->geometry.viewport_lines);
    }
    long_running = command_owns_keys(*session_.model, list, std::chrono::steady_clock::now());
  }
  if (!target) {
    // At the newest block: first its end comes into view; then, unless a program owns the keys,
    // the selection ends and the input takes them again.
    if (!end_visible) {
      // Following the bottom also keeps up with output that still arrives. The pick is unchanged,
      // so another press finds the end in view and can move on to the input.
      scroll_position_ = scroll_position::FollowsBottomOfMostRecentBlock{};
    } else if (leave_to_input && !extend && !long_running) {
      // An extending step stops at the newest block and does not give up the selection the user is
      // building.
      clear_selections_and_focus_input(cx);
    }
    cx.notify();
    return;
  }
  if (extend) {
    // The newest range grows; earlier ones go.
    set_selected_blocks({{selected_blocks_.back().first, BlockIndex{*target}}}, cx);
  } else {
    select_block({*target}, cx);
  }
  // The view moves only when the block's top is out of sight, while a step to an older block goes
  // to the top of the selection each time.
  scroll_to_top_of_block_if_not_visible(*target, cx);
}

void TerminalView::scroll_to_top_of_block_if_not_visible(std::size_t index, ViewContext& cx) {
  // With no lines in the viewport there has been no layout, and a row could not be judged visible
  // or not.
  if (!session_.model || !session_.block_list || frame_->geometry.viewport_lines <= 0) return;
  double start = 0;
  {
    std::lock_guard guard(session_.model->lock());
    // Only the start row is needed. It is copied out so that the scroll position is worked out
    // after the lock is released.
    start = block_extent(*session_.block_list, index).first;
  }
  if (edge_visible(start, BlockEdge::Top, scroll_top(scroll_position_, frame_->geometry), frame_->geometry.viewport_lines)) {
    return;
  }
  // The clamp keeps the view inside the list. With a start of 90 and a largest scroll top of 80
  // the view stops at 80, and the block begins ten lines below its top edge. `std::clamp` needs an
  // upper limit that is not below 0.
  scroll_position_ = scroll_position::FixedAtPosition{ScrollTop{std::clamp(start, 0.0, frame_->geometry.max_scroll_top())}};
  cx.notify();
}

void TerminalView::select_all_blocks(ViewContext& cx) {
  std::optional<std::size_t> first;
  std::optional<std::size_t> last;
  if (session_.model && session_.block_list) {
    std::lock_guard guard(session_.model->lock());
    first = first_shown(*session_.block_list);
    last = last_shown(*session_.block_list);
  }
  // One range runs from the oldest shown block to the newest. Hidden blocks between them fall
  // inside it by index and are left out when the text is read. If no block is shown, the earlier
  // selection stays.
  if (first && last) set_selected_blocks({{{*first}, {*last}}}, cx);
  cx.focus_self();
  cx.notify();
}

void TerminalView::clear_selections_and_focus_input(ViewContext& cx) {
  // Comes before the lock is taken, because `set_selected_blocks` runs find and informs listeners.
  if (!selected_blocks_.empty()) set_selected_blocks({}, cx);
  if (session_.model) {
    std::lock_guard guard(session_.model->lock());
    session_.block_list->selection().reset();
  }
  // Straight to the editor: a detour through this view would blur it and drop the drag the
  // press on it has just begun.
  cx.focus(cx.app.read_view(input_).editor().id());
  cx.notify();
}

void TerminalView::rerun_find_in_selected_blocks(ViewContext& cx) {
  // Every block selection change comes through here, so the cheap checks go first: without an open
  // bar and a find model there is no search to update.
  if (!find_bar_open_ || !find_bar_ || !find_model_) return;
  // A search of the whole list does not depend on which blocks are picked, so it is left alone.
  if (cx.app.read_view(*find_bar_).find_in_block() != find::FindInBlockState::On) return;
  // Starts from the current options so that the query and its switches carry over; the block scope
  // is the part that changes.
  find::FindOptions options = cx.app.read_model(*find_model_).current_options();
  if (selected_blocks_.empty()) {
    options.blocks.reset();
  } else {
    options.blocks = find_block_scope(selected_blocks_, find::FindInBlockState::On);
  }
  // No block selected any more: the bar's option goes off and the whole list is searched.
  cx.app.update_view(*find_bar_, [&](find::Find& bar, ViewContext& fcx) {
    if (!options.blocks) bar.set_find_in_block(find::FindInBlockState::Off);
    fcx.notify();
  });
  // Runs after the bar has been updated, so its switch already agrees with the scope when the new
  // results come in.
  run_find(options, cx);
}

void TerminalView::open_block_filter_editor(std::size_t block_index, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  // Stays empty when the block has no filter or a disabled one; the editor is then opened without
  // an active query.
  std::optional<BlockFilterQuery> active;
  {
    std::lock_guard guard(session_.model->lock());
    const auto& blocks = session_.block_list->blocks();
    if (block_index >= blocks.size()) return;
    if (const auto& filter = blocks[block_index].filter(); filter && filter->enabled) {
      // The block keeps a wider number than the editor's 16 bits. Capping it first matters because
      // a plain cast would wrap: 70000 would become 4464, while the cap gives 65535.
      const auto context_lines = static_cast<std::uint16_t>(std::min<std::uint64_t>(filter->context_lines, 65535));
      active = BlockFilterQuery{filter->query, context_lines, filter->is_regex, filter->is_case_sensitive,
                                filter->inverted, true};
    }
  }
  // Set before the editor opens, because `on_block_filter_event` drops query updates that arrive
  // while no block is recorded here.
  filter_editor_block_ = block_index;
  cx.app.update_view(block_filter_editor_,
                     [&](BlockFilterEditor& editor, ViewContext& ecx) { editor.open(std::nullopt, active, ecx); });
  cx.focus(block_filter_editor_.id());
  cx.notify();
}

void TerminalView::close_block_filter_editor(ViewContext& cx) {
  // Has to come before the query is cleared. Clearing raises an update with an empty query, and
  // with the block still recorded that update would overwrite its filter.
  filter_editor_block_.reset();
  cx.app.update_view(block_filter_editor_, [](BlockFilterEditor& editor, ViewContext& ecx) { editor.clear_query(ecx); });
  cx.notify();
}

void TerminalView::on_block_filter_event(const BlockFilterEditorEvent& event, ViewContext& cx) {
  if (std::holds_alternative<block_filter_editor_event::Closed>(event)) {
    // A close reported when no editor is open must not pull the focus to the input.
    if (!filter_editor_block_) return;
    close_block_filter_editor(cx);
    cx.focus(cx.app.read_view(input_).editor().id());
    return;
  }
  // The query emptied by a close arrives after the editor closed: the block keeps its filter.
  if (!filter_editor_block_) return;
  const BlockFilterQuery& filter = std::get<block_filter_editor_event::FilterUpdated>(event).filter;
  // The fields are filled by position, and the order differs from `BlockFilterQuery`: here the
  // context line count comes fourth, there it comes second.
  set_block_filter(*filter_editor_block_,
                   {filter.query, filter.is_regex, filter.is_case_sensitive, filter.context_lines, filter.is_inverted,
                    filter.is_active},
                   cx);
}

void TerminalView::toggle_block_filter_on_selected_or_last_block(ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  // The block is chosen and its filter copied under the lock; changing the filter and opening the
  // editor happen afterwards, as those methods take the lock themselves.
  std::optional<std::size_t> target;
  std::optional<model::block::BlockFilterSettings> filter;
  {
    std::lock_guard guard(session_.model->lock());
    const auto& blocks = session_.block_list->blocks();
    if (!selected_blocks_.empty()) {
      target = selected_blocks_.back().last.value;
    } else {
      // Looks for the newest block with a height. The limit 0x1p-52 is the same number as
      // `hidden_height`, the epsilon of `double`.
      for (std::size_t i = blocks.size(); i-- > 0;) {
        if (blocks[i].height_in_lines() >= 0x1p-52) {
          target = i;
          break;
        }
      }
    }
    if (!target) {
      log::get("kivo::terminal::view")->info("No block found to toggle block filter on");
      return;
    }
    // The target may come from the selection, which holds bare indices, so it is checked against
    // the list before the block is read.
    if (*target >= blocks.size()) {
      log::get("kivo::terminal::view")->warn("No block found at given block index when toggling filter");
      return;
    }
    filter = blocks[*target].filter();
  }
  // A block without a filter has nothing to switch: the editor opens so that the user can enter
  // one.
  if (!filter) return open_block_filter_editor(*target, cx);
  filter->enabled = !filter->enabled;
  // Read before the settings are moved from on the next line.
  const bool enabled = filter->enabled;
  // Has to come before the editor opens: `open_block_filter_editor` takes over the query only from
  // a filter that is already enabled on the block.
  set_block_filter(*target, std::move(*filter), cx);
  if (enabled) return open_block_filter_editor(*target, cx);
  // Switching the filter off keeps its query on the block, so the next toggle brings it back. The
  // editor is emptied and the focus returns to the input.
  close_block_filter_editor(cx);
  cx.focus(cx.app.read_view(input_).editor().id());
}

void TerminalView::set_block_filter(std::size_t block_index, model::block::BlockFilterSettings filter, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  {
    // The lock covers just the change to the block. The find update below runs without it.
    std::lock_guard guard(session_.model->lock());
    session_.block_list->set_block_filter(block_index, std::move(filter));
  }
  // A filter hides rows that may hold matches, or brings them back, so an active find has to sort
  // out which of its matches can be seen.
  if (find_model_ && cx.app.read_model(*find_model_).is_active()) {
    log::get("kivo::terminal::view")->info("Updating matches for filtered block.");
    using settings::input_mode::InputModeSettings;
    // Without the settings the mode falls back to the newest block at the bottom, in line with
    // what `newest_first` answers in that case.
    const auto mode = cx.app.has_singleton_model<InputModeSettings>()
                          ? cx.app.read_model(cx.app.get_singleton_model<InputModeSettings>()).get<settings::input_mode::InputModeState>()
                          : settings::input_mode::InputMode::PinnedToBottom;
    cx.app.update_model(*find_model_, [&](find::TerminalFindModel& m, kivoui::core::ModelContext<find::TerminalFindModel>& mcx) {
      // An event goes out only if the update produced one, so listeners are not told of a change
      // that did not happen.
      if (const auto event = m.update_hidden_matches(block_index, mode)) mcx.emit(*event);
    });
    if (find_bar_) cx.app.notify_view(window_, find_bar_->id());
  }
  cx.notify();
}

// ---- Copying and scrolling to blocks ----------------------------------------------------------

std::string TerminalView::selected_blocks_text(BlockCopyKind kind, std::string_view separator) const {
  if (!session_.model || !session_.block_list) return {};
  // A copy is sorted, as the order of `selected_blocks_` itself carries meaning. The text comes
  // out oldest block first, whichever way the list is displayed.
  auto ranges = selected_blocks_;
  std::stable_sort(ranges.begin(), ranges.end(), [](const model::BlockRange& x, const model::BlockRange& y) {
    return std::min(x.first, x.last) < std::min(y.first, y.last);
  });
  // Held until the method returns, so it also covers the reads made by the worker threads below.
  std::lock_guard guard(session_.model->lock());
  const auto& blocks = session_.block_list->blocks();
  std::vector<std::size_t> order;
  for (const auto& range : ranges) {
    const std::size_t low = std::min(range.first, range.last).value;
    const std::size_t high = std::max(range.first, range.last).value;
    // Both ends belong to the range, and the second condition cuts it off at the end of the list
    // if the selection reaches further.
    for (std::size_t i = low; i <= high && i < blocks.size(); ++i)
      if (shown(blocks[i])) order.push_back(i);
  }
  // One slot per block, sized in advance: the threads write to different elements and the vector
  // does not reallocate under them. The slots also keep the order, whichever thread finishes
  // first.
  std::vector<std::string> parts(order.size());
  // Handles the half-open span from `from` up to but not including `to`, so neighbouring chunks
  // can share a boundary without reading a block twice.
  const auto text_of = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) {
      const auto& block = blocks[order[k]];
      switch (kind) {
        case BlockCopyKind::Command: parts[k] = block.command_text(); break;
        case BlockCopyKind::Output: parts[k] = grid_text(block.output_grid().grid()); break;
        case BlockCopyKind::FilteredOutput: parts[k] = grid_text(block.output_grid().grid(), true); break;
        case BlockCopyKind::Both: parts[k] = block.command_text() + "\n" + grid_text(block.output_grid().grid()); break;
      }
    }
  };
  // Each block's grids are read by one thread only, under the model's lock: a long selection
  // is read on a few threads at once.
  constexpr std::size_t per_thread = 128;
  // Rounds up to one thread per 128 blocks, with a limit of 4: 128 blocks give 1, 129 give 2, 300
  // give 3 and 1000 give 4. With no blocks the result is 0, which takes the single-thread path and
  // reads nothing.
  const std::size_t threads = std::min<std::size_t>(4, (order.size() + per_thread - 1) / per_thread);
  if (threads <= 1) {
    text_of(0, order.size());
  } else {
    // A `jthread` joins in its destructor. When this scope ends the workers are done, so `parts`
    // is complete before it is joined into one text and before the lock goes.
    std::vector<std::jthread> workers;
    // Also rounded up, so that no block is left over: 129 blocks on 2 threads give a chunk of 65,
    // with 0 to 64 read here and 65 to 128 by the worker.
    const std::size_t chunk = (order.size() + threads - 1) / threads;
    // Starts at 1 because the calling thread reads the first chunk itself.
    for (std::size_t t = 1; t < threads; ++t) {
      workers.emplace_back(text_of, t * chunk, std::min(order.size(), (t + 1) * chunk));
    }
    text_of(0, std::min(order.size(), chunk));
  }
  std::string text;
  bool any = false;
  for (auto& part : parts) {
    // Blank parts are dropped together with their separator, so a block without output leaves no
    // empty line in the copy.
    if (kivo::text::is_blank(part)) continue;
    if (any) text += separator;
    text += part;
    any = true;
  }
  return text;
}

void TerminalView::copy_text(std::string text, ViewContext& cx) {
  // Nothing to copy leaves what the user had on the clipboard.
  if (!text.empty()) cx.app.platform().clipboard().write({std::move(text), std::nullopt, std::nullopt});
}

void TerminalView::copy_selected_blocks(BlockCopyKind kind, ViewContext& cx) {
  std::string text = selected_blocks_text(kind, "\n");
  // Logs the size and the number of ranges, not the text, which may hold anything the user had on
  // screen.
  log::get("kivo::terminal::view")->debug("Copying {} bytes of {} selected block ranges", text.size(), selected_blocks_.size());
  copy_text(std::move(text), cx);
  // The menu closes even when there was nothing to put on the clipboard.
  close_context_menu(cx);
}

void TerminalView::scroll_to_selected_blocks(bool top, ViewContext& cx) {
  if (!session_.model || !session_.block_list || selected_blocks_.empty()) return;
  double target = 0;
  {
    std::lock_guard guard(session_.model->lock());
    // The starting values are the reverse of a real range, so the first block seen replaces both.
    // The check for an empty selection above is what keeps them from being used as indices.
    std::size_t low = std::numeric_limits<std::size_t>::max();
    std::size_t high = 0;
    for (const auto& r : selected_blocks_) {
      // Both ends are compared because either may be the lower one, and ranges can lie in any
      // order in the list.
      low = std::min({low, r.first.value, r.last.value});
      high = std::max({high, r.first.value, r.last.value});
    }
    if (top) {
      target = block_extent(*session_.block_list, low).first;
    } else {
      const auto [start, height] = block_extent(*session_.block_list, high);
      target = start + height - frame_->geometry.viewport_lines;
    }
  }
  // A short block near the start can give a negative row, and the top of a block near the end may
  // lie below the last scroll position. Both are pulled back into range.
  target = std::clamp(target, 0.0, frame_->geometry.max_scroll_top());
  // A fixed position ends any following of the newest block, so new output does not carry the view
  // away.
  scroll_position_ = scroll_position::FixedAtPosition{ScrollTop{target}};
  cx.notify();
}

void TerminalView::scroll_to_block_bottom(std::size_t index, ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  bool newest = false;
  double target = 0;
  {
    std::lock_guard guard(session_.model->lock());
    const auto& blocks = session_.block_list->blocks();
    if (index >= blocks.size()) return;
    // Judged by position in the list, so a hidden last block counts as the newest one here.
    newest = index + 1 == blocks.size();
    const auto [start, height] = block_extent(*session_.block_list, index);
    target = start + height - frame_->geometry.viewport_lines;
  }
  // The newest block keeps growing: the view follows its bottom from now on.
  if (newest) {
    scroll_position_ = scroll_position::FollowsBottomOfMostRecentBlock{};
  } else {
    scroll_position_ = scroll_position::FixedAtPosition{ScrollTop{std::clamp(target, 0.0, frame_->geometry.max_scroll_top())}};
  }
  cx.notify();
}

void TerminalView::clear_buffer(ViewContext& cx) {
  if (!session_.model || !session_.block_list) return;
  // The picks go while their blocks still exist: kept indices would later point at other blocks or
  // past the end.
  if (!selected_blocks_.empty()) set_selected_blocks({}, cx);
  close_context_menu(cx);
  {
    std::lock_guard guard(session_.model->lock());
    if (session_.model->is_alt_screen_active()) {
      // A full-screen program has no blocks: its screen and what it scrolled away are erased.
      session_.model->alt_screen().clear_screen(model::ansi::ClearMode::All);
      // Clearing the visible screen leaves the saved lines in place, so they need a call of their
      // own.
      session_.model->alt_screen().clear_screen(model::ansi::ClearMode::Saved);
    } else {
      session_.block_list->reset_and_clear();
      // The indices name the blocks that come next: no bookmark carries over to them.
      block_bookmarks_.clear();
    }
  }
  // An open find keeps its query and finds again in what comes next.
  if (find_model_ && cx.app.read_model(*find_model_).is_active()) {
    cx.app.update_model(*find_model_, [](find::TerminalFindModel& m, kivoui::core::ModelContext<find::TerminalFindModel>& mcx) {
      mcx.emit(m.reset_after_clear());
    });
    if (find_bar_) cx.app.notify_view(window_, find_bar_->id());
  }
  // Runs after the blocks are gone and the lock is released, so the search sees the emptied list.
  if (session_.rerun_find) session_.rerun_find();
  cx.emit(TerminalViewEvent{terminal_view_event::BufferCleared{}});
  // A fixed row may lie beyond what is left of the list. Following the bottom is set first, and
  // the update for a cleared list then starts from it.
  scroll_position_ = scroll_position::FollowsBottomOfMostRecentBlock{};
  update_scroll_position(scroll_update::AfterClear{}, cx);
  cx.notify();
}

// ---- Context menu items -----------------------------------------------------------------------

void TerminalView::handle_context_menu_item(const action::BlockContextMenuAction& item, ViewContext& cx) {
  namespace m = action::menu_item;
  // Items that work on blocks use the current selection and carry no block of their own; what they
  // act on is therefore what is picked at the moment of the click.
  std::visit(Overloaded{
                 [&](const m::InsertSelectedText&) {
                   if (auto text = selected_text(cx.app); text && !text->empty()) {
                     cx.app.update_view(input_, [&](Input& in, ViewContext& icx) { in.insert(*text, icx); });
                   }
                   // The text stays selected in the block; the keys go on to edit what came in.
                   cx.focus(cx.app.read_view(input_).editor().id());
                 },
                 [&](const m::CopySelectedText&) { copy_selection(cx); },
                 [&](const m::CopyUrl& u) { copy_text(u.url, cx); },
                 [&](const m::CopyBlocks&) { copy_selected_blocks(BlockCopyKind::Both, cx); },
                 [&](const m::CopyBlockCommands&) { copy_selected_blocks(BlockCopyKind::Command, cx); },
                 [&](const m::CopyBlockOutputs&) { copy_selected_blocks(BlockCopyKind::Output, cx); },
                 [&](const m::CopyBlockFilteredOutput&) { copy_selected_blocks(BlockCopyKind::FilteredOutput, cx); },
                 // The bar opens scoped to the selected blocks.
                 [&](const m::FindWithinBlock&) { show_find_bar(cx); },
                 [&](const m::ShareBlock&) {
                   close_context_menu(cx);
                   if (!selected_blocks_.empty()) {
                     // A single block is shared even when several are picked: the moving end of
                     // the newest range.
                     cx.emit(TerminalViewEvent{terminal_view_event::ShareBlockRequested{selected_blocks_.back().last.value}});
                   }
                 },
                 [&](const m::ScrollToBottomOfBlock&) { scroll_to_selected_blocks(false, cx); },
                 [&](const m::ScrollToTopOfBlock&) { scroll_to_selected_blocks(true, cx); },
                 [&](const m::CopyPrompt& p) { copy_prompt_part(p.position, p.part, cx); },
                 [&](const m::CopyRprompt&) {
                   // The text is read from the model under the lock, and the clipboard is written
                   // after its release.
                   std::string text;
                   if (session_.model) {
                     std::lock_guard guard(session_.model->lock());
                     text = last_rprompt_text();
                   }
                   if (!text.empty()) cx.app.platform().clipboard().write({std::move(text), std::nullopt, std::nullopt});
                 },
                 [&](const m::ShowInFileExplorer& s) { cx.app.platform().open_directory_of(s.path); },
                 [&](const m::OpenInEditor& o) { cx.app.platform().open_path(o.path); },
             },
             item);
  // Closes the menu whichever item was chosen. Some items have already done so by this point,
  // because the methods they use are also reached by keys.
  close_context_menu(cx);
}

void TerminalView::request_pane_action(terminal_view_event::PaneActionKind kind, ViewContext& cx) {
  // The view does not split or resize anything itself: it closes its menu and emits an event that
  // names the wanted change.
  close_context_menu(cx);
  cx.emit(TerminalViewEvent{terminal_view_event::PaneAction{kind}});
}

void TerminalView::handle_input_context_menu_item(InputContextMenuAction item, ViewContext& cx) {
  const auto editor = cx.app.read_view(input_).editor();
  switch (item) {
    case InputContextMenuAction::CutSelectedText:
      // The editor's cut puts the selected text on the clipboard itself, and only when there is one.
      cx.app.update_view(editor, [](Input::EditorView& e, ViewContext& ecx) {
        e.handle_action(editor::view::EditorViewAction(editor::view::EditorViewAction::Kind::Cut), ecx);
      });
      break;
    case InputContextMenuAction::CopySelectedText:
      // With nothing selected in the input the clipboard keeps what it had.
      if (auto text = cx.app.read_view(editor).selected_text(cx.app); text && !text->empty()) copy_text(*text, cx);
      break;
    case InputContextMenuAction::SelectAll:
      cx.app.update_view(editor, [](Input::EditorView& e, ViewContext& ecx) { e.select_all(ecx); });
      break;
    case InputContextMenuAction::Paste:
      cx.app.update_view(editor, [](Input::EditorView& e, ViewContext& ecx) {
        e.handle_action(editor::view::EditorViewAction(editor::view::EditorViewAction::Kind::Paste), ecx);
      });
      break;
    case InputContextMenuAction::EditPrompt:
      // This item closes the menu before the prompt editor is asked for, then returns, so the
      // shared close at the end does not run after the other editor has opened.
      close_context_menu(cx);
      // The workspace owns the editor.
      cx.dispatch_action(prompt_editor::OpenPromptEditor(prompt_editor::PromptEditorOpenSource::InputContextMenu));
      return;
  }
  // The input's menu closes without taking the focus back from the input.
  close_context_menu(cx);
}


// ---- Screen-reader announcements ----------------------------------------------------------------

namespace {

using kivoui::accessibility::AccessibilityContent;

// True when `V` is exactly one of the listed types. It lets one `if constexpr` branch below serve
// a group of actions.
template <class V, class... Ts>
constexpr bool one_of = (std::is_same_v<V, Ts> || ...);

// Exit codes of a command the user ended (Ctrl+C, a closed pipe, a closed console) count as success.
bool succeeded(std::int32_t exit_code) {
  // Shells report a command killed by a signal as 128 plus the signal number: 130 is SIGINT and
  // 141 is SIGPIPE. The negative number is the Windows status 0xC000013A for a Ctrl+C exit, read
  // as a signed 32-bit value.
  return exit_code == 0 || exit_code == 130 || exit_code == 141 || exit_code == -1073741510;
}

// "Press <key> to ...": only the keys the user has bound; the sentence goes without a binding.
std::string press_to(const kivoui::keymap::Keymap& keymap, std::string_view action, std::string_view what) {
  const std::string key = keystroke_label(keymap, action);
  // The empty string tells the callers to leave the sentence out, so they test for it before
  // adding a space.
  return key.empty() ? std::string() : "Press " + key + " " + std::string(what);
}

}  // namespace

std::optional<AccessibilityContent> TerminalView::block_accessibility_content(BlockIndex index,
                                                                              const kivoui::core::AppContext& app) const {
  if (!session_.model || !session_.block_list) return std::nullopt;
  std::string text;
  {
    // The lock covers reading the block and building its sentence; the key bindings are looked up
    // afterwards.
    std::lock_guard guard(session_.model->lock());
    const auto& blocks = session_.block_list->blocks();
    // A selection can name a block that has since gone; then nothing is announced.
    if (index.value >= blocks.size()) return std::nullopt;
    const auto& block = blocks[index.value];
    using model::block::BlockState;
    std::string status;
    switch (block.state()) {
      case BlockState::Static: status = "background"; break;
      case BlockState::DoneWithNoExecution: status = "succeeded"; break;
      case BlockState::DoneWithExecution:
        // The code is spoken only for a failure: exit code 1 gives "failed, status code 1", while
        // 130 is read out as "succeeded".
        status = succeeded(block.exit_code()) ? "succeeded" : "failed, status code " + std::to_string(block.exit_code());
        break;
      default: status = "in progress"; break;
    }
    // For block 3 with the command `ls` and exit code 0 this reads "Block 3: ls, succeeded."
    text = "Block " + std::to_string(index.value) + ": " + block.command_text() + ", " + status + ".";
  }
  const auto& keymap = app.keymap().keymap();
  std::string help = press_to(keymap, "terminal:copy", "to read and copy both command and output.");
  if (std::string outputs = press_to(keymap, "terminal:copy_outputs", "to read and copy output only."); !outputs.empty()) {
    // The space is added only after an earlier sentence, so the help does not start with a blank
    // when copying has no key bound.
    help += (help.empty() ? "" : " ") + outputs;
  }
  return AccessibilityContent(text, help.empty() ? std::nullopt : std::optional(help), 10);
}

std::optional<AccessibilityContent> TerminalView::accessibility_content_for_action(
    const TerminalAction& terminal_action, const kivoui::core::AppContext& app) const {
  namespace a = action;
  // Describes the moving end of the newest range as it is at the time of the call. To speak of the
  // block an action picked, the content must therefore be asked for after that action has run.
  const auto selected = [&]() -> std::optional<AccessibilityContent> {
    if (selected_blocks_.empty()) return std::nullopt;
    return block_accessibility_content(selected_blocks_.back().last, app);
  };
  const auto selected_count = [&] {
    std::size_t n = 0;
    // Both ends are included and may come in either order: first 7 and last 4 count as 7 - 4 + 1,
    // which is 4 blocks.
    for (const auto& range : selected_blocks_) n += std::max(range.first, range.last).value - std::min(range.first, range.last).value + 1;
    return n;
  };
  // One text per selected block: the ranges in the order they were made, each walked from the
  // block shown highest, hidden blocks left out.
  const auto copied = [&](bool outputs_only) {
    std::vector<std::string> texts;
    if (!session_.model || !session_.block_list) return texts;
    const bool ascending = newest_first(app);
    std::lock_guard guard(session_.model->lock());
    const auto& blocks = session_.block_list->blocks();
    for (const auto& range : selected_blocks_) {
      const std::size_t low = std::min(range.first, range.last).value;
      const std::size_t high = std::min(std::max(range.first, range.last).value, blocks.size() - 1);
      for (std::size_t k = 0; low + k <= high; ++k) {
        const std::size_t i = ascending ? low + k : high - k;
        if (!shown(blocks[i])) continue;
        const std::string output = grid_text(blocks[i].output_grid().grid());
        texts.push_back(outputs_only ? "Block " + std::to_string(i) + ".\nOutput: " + output
                                     : "Block " + std::to_string(i) + ": " + blocks[i].command_text() + ". Output: " + output);
      }
    }
    return texts;
  };
  const auto copy_announcement = [&](bool outputs_only) -> std::optional<AccessibilityContent> {
    // A copy of selected text is not about blocks.
    if (selected_blocks_.empty()) return std::nullopt;
    const auto texts = copied(outputs_only);
    // The number spoken is the number of texts gathered, so hidden blocks inside the ranges are
    // not counted.
    std::string text = "Copied " + std::to_string(texts.size()) + (outputs_only ? " block outputs.\n" : " blocks.\n");
    for (std::size_t i = 0; i < texts.size(); ++i) text += (i ? "\n" : "") + texts[i];
    while (text.ends_with('\n')) text.pop_back();
    return AccessibilityContent(text, std::nullopt, 10);
  };
  const auto& keymap = app.keymap().keymap();
  // The lambda is compiled once per action type, and `if constexpr` drops the branches that do not
  // apply. That is why a branch can read a member such as `step` or `bytes` that other actions do
  // not have.
  return std::visit(
      [&]<class V>(const V& value) -> std::optional<AccessibilityContent> {
        if constexpr (one_of<V, a::BlockSelect, a::SelectPriorBlock, a::SelectNextBlock, a::Up, a::Down,
                             a::SelectBookmarkUp, a::SelectBookmarkDown, a::JumpToBookmark>) {
          // With no block picked this gives nothing, so Up and Down stay silent when they are
          // passed on to a program.
          return selected();
        } else if constexpr (std::is_same_v<V, a::BlockTextSelect>) {
          // Once, when the drag ends: reading a long selection on every pointer move would hold
          // up the frames.
          if (value.step.phase != SelectText::Phase::End) return std::nullopt;
          auto text = selected_text(app);
          // A click without a drag also ends in this phase; its empty selection is not announced.
          if (!text || text->empty()) return std::nullopt;
          return AccessibilityContent(*text, std::nullopt, 10);
        } else if constexpr (std::is_same_v<V, a::Copy>) {
          return copy_announcement(false);
        } else if constexpr (std::is_same_v<V, a::CopyOutputs>) {
          return copy_announcement(true);
        } else if constexpr (std::is_same_v<V, a::FocusInputAndClearSelection>) {
          std::string help = "Input your shell command, press enter to execute.";
          for (const std::string& sentence :
               {press_to(keymap, "terminal:select_previous_block", "to navigate to output of previously executed commands."),
                press_to(keymap, "terminal:focus_input", "to re-focus command input.")}) {
            // A sentence whose key is not bound is empty and is left out, together with the space
            // before it.
            if (!sentence.empty()) help += " " + sentence;
          }
          return AccessibilityContent("Command Input.", help, 11);
        } else if constexpr (one_of<V, a::BookmarkSelectedBlock, a::BookmarkBlock>) {
          return AccessibilityContent("Toggle Bookmark block", std::nullopt, 10);
        } else if constexpr (std::is_same_v<V, a::ScrollToBottomOfSelectedBlocks>) {
          return AccessibilityContent("Scrolled to bottom of selected block", std::nullopt, 10);
        } else if constexpr (std::is_same_v<V, a::ScrollToTopOfSelectedBlocks>) {
          return AccessibilityContent("Scrolled to top of selected block", std::nullopt, 10);
        } else if constexpr (std::is_same_v<V, a::KeyDown>) {
          // Only control keys arrive here: typed characters come as `TypedCharacters`, whose
          // announcement never holds the text (a password typed with echo off stays unspoken).
          return AccessibilityContent(value.bytes == "\x1b" ? "Command Input." : value.bytes, std::nullopt, 11);
        } else if constexpr (std::is_same_v<V, a::SelectAllBlocks>) {
          return AccessibilityContent("Selected all " + std::to_string(selected_count()) + " blocks.", std::nullopt, 10);
        } else if constexpr (one_of<V, a::ExpandBlockSelectionAbove, a::ExpandBlockSelectionBelow>) {
          auto block = selected();
          if (!block) return std::nullopt;
          // Puts the size of the selection before the description of the block just reached, such
          // as "Selected 3 blocks." followed by "Block 4: ls, succeeded." The help and the role
          // are those of the single block.
          return AccessibilityContent("Selected " + std::to_string(selected_count()) + " blocks.\n" + block->text,
                                      block->help, block->role);
        } else if constexpr (one_of<V, a::MiddleClickonGrid, a::BlockListContextMenu, a::CloseContextMenu, a::Paste,
                                    a::CopyCommands, a::ReinputCommands, a::ReinputCommandsWithSudo, a::ClearBuffer,
                                    a::Focus, a::ShowFindBar, a::OpenBlockListContextMenu, a::PageUp, a::PageDown,
                                    a::Home, a::End, a::KeyboardSelectText, a::UserInputSequence, a::ControlSequence,
                                    a::TypedCharacters, a::ContextMenu, a::CtrlD, a::CtrlC,
                                    a::ClearSelectionsWhenShellMode, a::Close, a::SplitRight, a::SplitLeft,
                                    a::SplitDown, a::SplitUp, a::ToggleGridSecret, a::CopyGridSecret,
                                    a::TriggerSubshellBootstrap, a::DismissKivoifyBanner, a::ShowSubshellBanner,
                                    a::StopSharingCurrentSession, a::ToggleBlockFilterOnSelectedOrLastBlock>) {
          // The action's own name; its debug text never holds typed text or a URL.
          return AccessibilityContent(terminal_action.debug() + ".", std::nullopt, 14);
        } else {
          // Actions not named above are not announced. Among them are scrolling and mouse reports,
          // which arrive in quick succession and would drown out the rest.
          return std::nullopt;
        }
      },
      terminal_action.value);
}

}  // namespace kivo::terminal::view
