// The terminal operations that the escape-sequence dispatcher calls while it parses output.
//
// Every operation is declared once, in the lists below; the interfaces, the model's and the block
// list's declarations, the forwarding to a grid-only target and the tests' recording handler are
// generated from them. The operations fall in two groups:
// - grid operations act on what is shown: one grid (GridHandler), or the block list, which
//   forwards them to the active block's receiving grids and reads prompt marks and block hooks;
// - session operations belong to the session as a whole (titles, colour queries, pending hooks,
//   kitty graphics, tmux): only the terminal model acts on them.
// GridOperations declares the first group; Handler adds the second and is what the processor
// drives. The model implements Handler; grids and the block list implement only GridOperations,
// so neither inherits an operation it would have to refuse. Every operation has an empty default
// but the two marked `own`, which fall back on their single forms.
//
// Conventions:
// - Lines and columns are zero-based screen positions, typed VisibleRow and Column so that they
//   cannot be swapped (the dispatcher has converted the one-based wire values); counts are at
//   least 1 (a missing or zero parameter became 1).
// - Printable text arrives in runs: input_ascii() for runs of bytes 0x20..0x7E, input_text() for
//   runs of decoded narrow and wide characters, input() for every other character. Charset
//   mapping (line drawing) is the grid's job, not the dispatcher's.
// - One virtual call per sequence or per run, never per byte.
// - Threading: called on the thread that runs the processor, with the terminal model's lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>

#include "model/ansi/control_sequence_parameters.h"
#include "model/indexing.h"
#include "terminal/model/ansi/handler_types.h"
#include "terminal/model/ansi/reply_writer.h"

// Each entry: X(default, name, (parameters), (arguments)). `empty` operations do nothing by
// default; `own` ones have a default of their own (in handler.cpp). Types are named from the
// enclosing namespace, as the lists expand inside the model's namespaces.
#define KIVO_GRID_OPERATIONS(X)                                                                               \
    X(empty, set_cursor_style, (std::optional<ansi::CursorStyle> style), (style))                             \
    X(empty, set_cursor_shape, (ansi::TerminalCursorShape shape), (shape))                                    \
    X(empty, input, (char32_t c), (c))                                                                        \
    /* A run of printable ASCII (0x20..0x7E); by default input() for each byte in order. */                   \
    X(own, input_ascii, (std::string_view run), (run))                                                        \
    /* A run of decoded text (see TextRun); by default input() for each character in order. */                \
    X(own, input_text, (const ansi::TextRun& run), (run))                                                     \
    X(empty, goto_point, (ansi::VisibleRow line, ansi::Column column), (line, column))                        \
    X(empty, goto_line, (ansi::VisibleRow line), (line))                                                      \
    X(empty, goto_col, (ansi::Column column), (column))                                                       \
    X(empty, insert_blank, (std::size_t count), (count))                                                      \
    X(empty, move_up, (std::size_t count), (count))                                                           \
    X(empty, move_down, (std::size_t count), (count))                                                         \
    /* DA: intermediate absent for primary DA and DECID, '>' for secondary DA. */                             \
    X(empty, identify_terminal, (ansi::ReplyWriter & writer, std::optional<char> intermediate),               \
      (writer, intermediate))                                                                                 \
    X(empty, device_status, (ansi::ReplyWriter & writer, std::size_t code), (writer, code))                   \
    X(empty, move_forward, (std::size_t count), (count))                                                      \
    X(empty, move_backward, (std::size_t count), (count))                                                     \
    X(empty, move_down_and_cr, (std::size_t count), (count))                                                  \
    X(empty, move_up_and_cr, (std::size_t count), (count))                                                    \
    X(empty, put_tab, (std::size_t count), (count))                                                           \
    X(empty, backspace, (), ())                                                                               \
    X(empty, carriage_return, (), ())                                                                         \
    X(empty, linefeed, (), ())                                                                                \
    X(empty, bell, (), ())                                                                                    \
    X(empty, substitute, (), ())                                                                              \
    X(empty, set_horizontal_tabstop, (), ())                                                                  \
    X(empty, scroll_up, (std::size_t count), (count))                                                         \
    X(empty, scroll_down, (std::size_t count), (count))                                                       \
    X(empty, insert_blank_lines, (std::size_t count), (count))                                                \
    X(empty, delete_lines, (std::size_t count), (count))                                                      \
    X(empty, erase_chars, (std::size_t count), (count))                                                       \
    X(empty, delete_chars, (std::size_t count), (count))                                                      \
    X(empty, move_backward_tabs, (std::size_t count), (count))                                                \
    X(empty, move_forward_tabs, (std::size_t count), (count))                                                 \
    X(empty, save_cursor_position, (), ())                                                                    \
    X(empty, restore_cursor_position, (), ())                                                                 \
    X(empty, clear_line, (ansi::LineClearMode mode), (mode))                                                  \
    X(empty, clear_screen, (ansi::ClearMode mode), (mode))                                                    \
    X(empty, clear_tabs, (ansi::TabulationClearMode mode), (mode))                                            \
    X(empty, reset_state, (), ())                                                                             \
    X(empty, reverse_index, (), ())                                                                           \
    /* SGR: one call per attribute; an empty parameter list arrives as Attr Reset. */                         \
    X(empty, terminal_attribute, (const ansi::Attr& attr), (attr))                                            \
    /* The attributes of one SGR sequence in order; by default terminal_attribute() for each. */              \
    X(own, terminal_attributes, (std::span<const ansi::Attr> attrs), (attrs))                                 \
    X(empty, set_mode, (const ansi::Mode& mode), (mode))                                                      \
    X(empty, unset_mode, (const ansi::Mode& mode), (mode))                                                    \
    /* DECSTBM: the region's top and bottom lines, both inside it; bottom absent for the last line. */        \
    X(empty, set_scrolling_region, (ansi::VisibleRow top, std::optional<ansi::VisibleRow> bottom),            \
      (top, bottom))                                                                                          \
    X(empty, set_keypad_application_mode, (), ())                                                             \
    X(empty, unset_keypad_application_mode, (), ())                                                           \
    X(empty, set_active_charset, (ansi::CharsetIndex index), (index))                                         \
    X(empty, configure_charset, (ansi::CharsetIndex index, ansi::StandardCharset charset), (index, charset))  \
    X(empty, set_color, (std::size_t index, ansi::Rgb color), (index, color))                                 \
    X(empty, reset_color, (std::size_t index), (index))                                                       \
    X(empty, clipboard_store, (ansi::ClipboardSelector selector, std::string_view base64), (selector, base64)) \
    X(empty, clipboard_load, (ansi::ClipboardSelector selector, std::string_view terminator),                 \
      (selector, terminator))                                                                                 \
    X(empty, decaln, (), ())                                                                                  \
    X(empty, text_area_size_pixels, (ansi::ReplyWriter & writer), (writer))                                   \
    X(empty, text_area_size_chars, (ansi::ReplyWriter & writer), (writer))                                    \
    X(empty, prompt_marker, (ansi::PromptMarker marker), (marker))                                            \
    X(empty, start_in_band_command_output, (), ())                                                            \
    X(empty, end_in_band_command_output, (), ())                                                              \
    X(empty, reset_grid, (), ())                                                                              \
    X(empty, start_completions_output, (ansi::CompletionsCaptureFormat format), (format))                     \
    X(empty, end_completions_output, (), ())                                                                  \
    X(empty, push_completion_result, (std::string_view text), (text))                                         \
    X(empty, update_last_completion_result, (std::string_view description), (description))                    \
    X(empty, start_iterm_image_receiving, (const ansi::ImageArguments& arguments), (arguments))               \
    X(empty, receive_iterm_image_chunk, (std::string_view base64), (base64))                                  \
    X(empty, end_iterm_image_receiving, (), ())                                                               \
    /* Shell-integration hooks as the program sent them: hexadecimal JSON (DCS "d", OSC 9278;d) or */         \
    /* plain JSON (DCS "f", OSC 9278;f); the text is already UTF-8 (invalid bytes replaced). Decoding */      \
    /* is the receiver's job, so a malformed hook costs the parser nothing. */                                \
    X(empty, receive_hex_hook, (std::string_view hex), (hex))                                                 \
    X(empty, receive_plain_hook, (std::string_view json), (json))

#define KIVO_SESSION_OPERATIONS(X)                                                                            \
    X(empty, set_title, (std::optional<std::string_view> title), (title))                                     \
    X(empty, push_title, (), ())                                                                              \
    X(empty, pop_title, (), ())                                                                               \
    /* OSC 10/11/12 "?": reply prefix 10, 11 or 12, colour index 256, 257 or 258. */                          \
    X(empty, dynamic_color_sequence,                                                                          \
      (ansi::ReplyWriter & writer, std::uint8_t prefix, std::size_t index, std::string_view terminator),      \
      (writer, prefix, index, terminator))                                                                    \
    /* A hook assembled key by key (OSC 9278;k;A name / k;B key;value / k;C). */                              \
    X(empty, start_pending_hook, (std::string_view hook_name), (hook_name))                                   \
    X(empty, update_pending_hook, (std::string_view key, std::string_view value), (key, value))               \
    X(empty, end_pending_hook, (), ())                                                                        \
    /* OSC 9280;P: the shell waits for the input buffer to complete. */                                       \
    X(empty, send_completions_prompt, (), ())                                                                 \
    /* A kitty graphics command (the APC payload after "G"); answered through writer. */                      \
    X(empty, kitty_graphics_command, (ansi::ReplyWriter & writer, std::string_view payload), (writer, payload)) \
    X(empty, handle_tmux_event, (ansi::TmuxModelEvent event), (event))                                        \
    /* tmux control mode: the primary pane is known; a byte of another (background) pane. */                  \
    X(empty, tmux_primary_pane_ready, (std::uint32_t window, std::uint32_t pane), (window, pane))             \
    X(empty, tmux_background_pane_byte, (std::uint32_t pane, std::uint8_t byte), (pane, byte))

// An implementer's declaration of one operation.
#define KIVO_DECLARE_OPERATION_OVERRIDE(default_, name, parameters, arguments) void name parameters override;

namespace kivo::terminal::model::ansi {

using Attr = kivo_terminal::model::ansi::Attr;
using Mode = kivo_terminal::model::ansi::Mode;
using PromptMarker = kivo_terminal::model::ansi::PromptMarker;
using kivo_terminal::model::Column;
using kivo_terminal::model::VisibleRow;

#define KIVO_DECLARE_DEFAULT_empty(name, parameters) \
    virtual void name parameters {}
#define KIVO_DECLARE_DEFAULT_own(name, parameters) virtual void name parameters;
#define KIVO_DECLARE_DEFAULT(default_, name, parameters, arguments) KIVO_DECLARE_DEFAULT_##default_(name, parameters)
// The empty defaults leave their named parameters unused.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// What grids and the block list act on, and the processor's steps around them.
class GridOperations {
public:
    virtual ~GridOperations() = default;

    KIVO_GRID_OPERATIONS(KIVO_DECLARE_DEFAULT)

    // --- Per-instance steps of the processor ------------------------------------------------
    // After each run of ordinary output (or control-mode segment), with every byte of the run.
    virtual void after_bytes_processed(std::string_view bytes) {}
    // A synchronized update was replayed and closed. The model overrides this (wake-up, mode
    // unset on both screens, handler event); grids and replays just unset the mode.
    virtual void end_synchronized_update();
    // The cells the screen shows (lines times columns) and its columns: what bounds a repeat.
    virtual std::size_t visible_cells() { return std::numeric_limits<std::size_t>::max(); }
    virtual std::size_t visible_columns() { return std::numeric_limits<std::size_t>::max(); }
};

// Everything the processor drives: the grid operations and those only the session as a whole
// acts on. The terminal model implements it.
class Handler : public GridOperations {
public:
    KIVO_SESSION_OPERATIONS(KIVO_DECLARE_DEFAULT)
};

#pragma GCC diagnostic pop
#undef KIVO_DECLARE_DEFAULT
#undef KIVO_DECLARE_DEFAULT_own
#undef KIVO_DECLARE_DEFAULT_empty

// A grid or the block list driven alone (replayed blocks, prompt bytes): the grid operations
// reach it, the session operations are dropped.
class GridOnlyHandler final : public Handler {
public:
    explicit GridOnlyHandler(GridOperations& target) : target_(target) {}

#define KIVO_FORWARD_OPERATION(default_, name, parameters, arguments) \
    void name parameters override { target_.name arguments; }
    KIVO_GRID_OPERATIONS(KIVO_FORWARD_OPERATION)
#undef KIVO_FORWARD_OPERATION
    void after_bytes_processed(std::string_view bytes) override { target_.after_bytes_processed(bytes); }
    void end_synchronized_update() override { target_.end_synchronized_update(); }
    std::size_t visible_cells() override { return target_.visible_cells(); }
    std::size_t visible_columns() override { return target_.visible_columns(); }

private:
    GridOperations& target_;
};

}  // namespace kivo::terminal::model::ansi
