// The terminal operations that the escape-sequence dispatcher calls while it parses output.
//
// Implemented by TerminalModel (session-level state, forwards grid operations to the alternate
// screen or the block list), BlockList (forwards to the active block's receiving grid) and
// GridHandler (one grid of cells). Every operation has an empty default: an implementer overrides
// what it acts on. Operations are declared in one fixed order; implementers keep it.
//
// Conventions:
// - Lines and columns are zero-based screen positions (the dispatcher has converted the one-based
//   wire values); counts are at least 1 (a missing or zero parameter became 1). The one exception
//   is set_scrolling_region, which receives the one-based values.
// - Printable text arrives in runs: input_ascii() for runs of bytes 0x20..0x7E, input() for every
//   other character. Charset mapping (line drawing) is the grid's job, not the dispatcher's.
// - One virtual call per sequence or per run, never per byte.
// - Threading: called on the thread that runs the processor, with the terminal model's lock held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "model/ansi/control_sequence_parameters.h"
#include "terminal/model/ansi/handler_types.h"
#include "terminal/model/ansi/reply_writer.h"

namespace kivo::terminal::model::ansi {

using Attr = kivo_terminal::model::ansi::Attr;
using Mode = kivo_terminal::model::ansi::Mode;
using PromptMarker = kivo_terminal::model::ansi::PromptMarker;

class Handler {
public:
    virtual ~Handler() = default;

    // --- Terminal operations, in their fixed order ------------------------------------------
    virtual void set_title(std::optional<std::string_view> /*title*/) {}
    virtual void set_cursor_style(std::optional<CursorStyle> /*style*/) {}
    virtual void set_cursor_shape(TerminalCursorShape /*shape*/) {}
    virtual void input(char32_t /*c*/) {}
    // A run of printable ASCII (0x20..0x7E). Equivalent to input() for each byte in order.
    virtual void input_ascii(std::string_view run) {
        for (const char c : run) input(static_cast<char32_t>(static_cast<unsigned char>(c)));
    }
    virtual void goto_point(std::size_t /*line*/, std::size_t /*column*/) {}
    virtual void goto_line(std::size_t /*line*/) {}
    virtual void goto_col(std::size_t /*column*/) {}
    virtual void insert_blank(std::size_t /*count*/) {}
    virtual void move_up(std::size_t /*count*/) {}
    virtual void move_down(std::size_t /*count*/) {}
    // DA: intermediate absent for primary DA and DECID, '>' for secondary DA.
    virtual void identify_terminal(ReplyWriter& /*writer*/, std::optional<char> /*intermediate*/) {}
    virtual void device_status(ReplyWriter& /*writer*/, std::size_t /*code*/) {}
    virtual void move_forward(std::size_t /*count*/) {}
    virtual void move_backward(std::size_t /*count*/) {}
    virtual void move_down_and_cr(std::size_t /*count*/) {}
    virtual void move_up_and_cr(std::size_t /*count*/) {}
    virtual void put_tab(std::size_t /*count*/) {}
    virtual void backspace() {}
    virtual void carriage_return() {}
    virtual void linefeed() {}
    virtual void bell() {}
    virtual void substitute() {}
    virtual void set_horizontal_tabstop() {}
    virtual void scroll_up(std::size_t /*count*/) {}
    virtual void scroll_down(std::size_t /*count*/) {}
    virtual void insert_blank_lines(std::size_t /*count*/) {}
    virtual void delete_lines(std::size_t /*count*/) {}
    virtual void erase_chars(std::size_t /*count*/) {}
    virtual void delete_chars(std::size_t /*count*/) {}
    virtual void move_backward_tabs(std::size_t /*count*/) {}
    virtual void move_forward_tabs(std::size_t /*count*/) {}
    virtual void save_cursor_position() {}
    virtual void restore_cursor_position() {}
    virtual void clear_line(LineClearMode /*mode*/) {}
    virtual void clear_screen(ClearMode /*mode*/) {}
    virtual void clear_tabs(TabulationClearMode /*mode*/) {}
    virtual void reset_state() {}
    virtual void reverse_index() {}
    // SGR: one call per attribute; an empty parameter list arrives as Attr Reset.
    virtual void terminal_attribute(const Attr& /*attr*/) {}
    // The attributes of one SGR sequence in order; equivalent to terminal_attribute() for each.
    virtual void terminal_attributes(std::span<const Attr> attrs) {
        for (const Attr& attr : attrs) terminal_attribute(attr);
    }
    virtual void set_mode(const Mode& /*mode*/) {}
    virtual void unset_mode(const Mode& /*mode*/) {}
    // One-based top (missing/0 became 1) and bottom (absent when missing or 0).
    virtual void set_scrolling_region(std::size_t /*top*/, std::optional<std::size_t> /*bottom*/) {}
    virtual void set_keypad_application_mode() {}
    virtual void unset_keypad_application_mode() {}
    virtual void set_active_charset(CharsetIndex /*index*/) {}
    virtual void configure_charset(CharsetIndex /*index*/, StandardCharset /*charset*/) {}
    virtual void set_color(std::size_t /*index*/, Rgb /*color*/) {}
    // OSC 10/11/12 "?": reply prefix 10, 11 or 12, colour index 256, 257 or 258.
    virtual void dynamic_color_sequence(ReplyWriter& /*writer*/, std::uint8_t /*prefix*/,
                                        std::size_t /*index*/, std::string_view /*terminator*/) {}
    virtual void reset_color(std::size_t /*index*/) {}
    virtual void clipboard_store(ClipboardSelector /*selector*/, std::string_view /*base64*/) {}
    virtual void clipboard_load(ClipboardSelector /*selector*/, std::string_view /*terminator*/) {}
    virtual void decaln() {}
    virtual void push_title() {}
    virtual void pop_title() {}
    virtual void text_area_size_pixels(ReplyWriter& /*writer*/) {}
    virtual void text_area_size_chars(ReplyWriter& /*writer*/) {}
    virtual void prompt_marker(PromptMarker /*marker*/) {}
    virtual void start_in_band_command_output() {}
    virtual void end_in_band_command_output() {}
    virtual void reset_grid() {}
    virtual void start_completions_output(CompletionsCaptureFormat /*format*/) {}
    virtual void end_completions_output() {}
    virtual void push_completion_result(std::string_view /*text*/) {}
    virtual void update_last_completion_result(std::string_view /*description*/) {}
    virtual void start_iterm_image_receiving(const ImageArguments& /*arguments*/) {}
    virtual void receive_iterm_image_chunk(std::string_view /*base64*/) {}
    virtual void end_iterm_image_receiving() {}

    // --- Per-instance steps of the processor ------------------------------------------------
    // After each run of ordinary output (or control-mode segment), with every byte of the run.
    virtual void after_bytes_processed(std::string_view /*bytes*/) {}
    // A synchronized update was replayed and closed. The model overrides this (wake-up, mode
    // unset on both screens, handler event); replays just unset the mode.
    virtual void end_synchronized_update();

    // --- Session-level entries: only TerminalModel acts on them; other handlers drop them ----
    // Shell-integration hooks as the program sent them: hexadecimal JSON (DCS "d", OSC 9278;d)
    // or plain JSON (DCS "f", OSC 9278;f); the text is already UTF-8 (invalid bytes replaced).
    // Decoding is the model's job, so a malformed hook costs the parser nothing.
    virtual void receive_hex_hook(std::string_view /*hex*/) {}
    virtual void receive_plain_hook(std::string_view /*json*/) {}
    // A hook assembled key by key (OSC 9278;k;A name / k;B key;value / k;C).
    virtual void start_pending_hook(std::string_view /*hook_name*/) {}
    virtual void update_pending_hook(std::string_view /*key*/, std::string_view /*value*/) {}
    virtual void end_pending_hook() {}
    // OSC 9280;P: the shell waits for the input buffer to complete.
    virtual void send_completions_prompt() {}
    // A kitty graphics command (the APC payload after "G"); the model answers through writer.
    virtual void kitty_graphics_command(ReplyWriter& /*writer*/, std::string_view /*payload*/) {}
    virtual void handle_tmux_event(TmuxModelEvent /*event*/) {}
    // tmux control mode: the primary pane is known; a byte of another (background) pane.
    virtual void tmux_primary_pane_ready(std::uint32_t /*window*/, std::uint32_t /*pane*/) {}
    virtual void tmux_background_pane_byte(std::uint32_t /*pane*/, std::uint8_t /*byte*/) {}
};

}  // namespace kivo::terminal::model::ansi
