// A Handler that records every call as text, merging printed characters into one "text" entry
// so that a stream split anywhere records the same calls.
#pragma once

#include <string>
#include <vector>

#include <fmt/format.h>

#include "terminal/model/ansi/handler.h"

namespace kivo::terminal::model::ansi::testing {

class RecordingHandler : public Handler {
public:
    std::vector<std::string> calls;

    void input(char32_t c) override { append_text(c); }
    void input_ascii(std::string_view run) override {
        for (const char c : run) append_text(static_cast<unsigned char>(c));
    }
    void set_title(std::optional<std::string_view> t) override { rec("set_title({})", t ? *t : "none"); }
    void set_cursor_style(std::optional<CursorStyle> s) override {
        if (!s) return rec("set_cursor_style(default)");
        rec("set_cursor_style({},{})", static_cast<int>(s->shape), s->blinking);
    }
    void set_cursor_shape(TerminalCursorShape s) override { rec("set_cursor_shape({})", static_cast<int>(s)); }
    void goto_point(std::size_t l, std::size_t c) override { rec("goto({},{})", l, c); }
    void goto_line(std::size_t l) override { rec("goto_line({})", l); }
    void goto_col(std::size_t c) override { rec("goto_col({})", c); }
    void insert_blank(std::size_t n) override { rec("insert_blank({})", n); }
    void move_up(std::size_t n) override { rec("move_up({})", n); }
    void move_down(std::size_t n) override { rec("move_down({})", n); }
    void identify_terminal(ReplyWriter&, std::optional<char> i) override {
        rec("identify_terminal({})", i ? std::string(1, *i) : "none");
    }
    void device_status(ReplyWriter&, std::size_t code) override { rec("device_status({})", code); }
    void move_forward(std::size_t n) override { rec("move_forward({})", n); }
    void move_backward(std::size_t n) override { rec("move_backward({})", n); }
    void move_down_and_cr(std::size_t n) override { rec("move_down_and_cr({})", n); }
    void move_up_and_cr(std::size_t n) override { rec("move_up_and_cr({})", n); }
    void put_tab(std::size_t n) override { rec("put_tab({})", n); }
    void backspace() override { rec("backspace"); }
    void carriage_return() override { rec("carriage_return"); }
    void linefeed() override { rec("linefeed"); }
    void bell() override { rec("bell"); }
    void substitute() override { rec("substitute"); }
    void set_horizontal_tabstop() override { rec("set_horizontal_tabstop"); }
    void scroll_up(std::size_t n) override { rec("scroll_up({})", n); }
    void scroll_down(std::size_t n) override { rec("scroll_down({})", n); }
    void insert_blank_lines(std::size_t n) override { rec("insert_blank_lines({})", n); }
    void delete_lines(std::size_t n) override { rec("delete_lines({})", n); }
    void erase_chars(std::size_t n) override { rec("erase_chars({})", n); }
    void delete_chars(std::size_t n) override { rec("delete_chars({})", n); }
    void move_backward_tabs(std::size_t n) override { rec("move_backward_tabs({})", n); }
    void move_forward_tabs(std::size_t n) override { rec("move_forward_tabs({})", n); }
    void save_cursor_position() override { rec("save_cursor_position"); }
    void restore_cursor_position() override { rec("restore_cursor_position"); }
    void clear_line(LineClearMode m) override { rec("clear_line({})", static_cast<int>(m)); }
    void clear_screen(ClearMode m) override { rec("clear_screen({})", static_cast<int>(m)); }
    void clear_tabs(TabulationClearMode m) override { rec("clear_tabs({})", static_cast<int>(m)); }
    void reset_state() override { rec("reset_state"); }
    void reverse_index() override { rec("reverse_index"); }
    void terminal_attribute(const Attr& a) override {
        static constexpr const char* kNames[] = {
            "Reset", "Bold", "Dim", "Italic", "Underline", "DoubleUnderline", "BlinkSlow", "BlinkFast", "Reverse",
            "Hidden", "Strike", "CancelBold", "CancelBoldDim", "CancelItalic", "CancelUnderline", "CancelBlink",
            "CancelReverse", "CancelHidden", "CancelStrike", "Foreground", "Background"};
        const char* name = kNames[static_cast<int>(a.kind)];
        if (a.kind != Attr::Kind::Foreground && a.kind != Attr::Kind::Background) return rec("sgr({})", name);
        using Tag = kivo_terminal::model::grid::Color::Tag;
        switch (a.color.tag) {
            case Tag::Named: return rec("sgr({},named {})", name, a.color.b0);
            case Tag::Indexed: return rec("sgr({},indexed {})", name, a.color.b0);
            case Tag::Rgb: return rec("sgr({},rgb {},{},{})", name, a.color.b0, a.color.b1, a.color.b2);
        }
    }
    void set_mode(const Mode& m) override { rec("set_mode({})", kivo_terminal::model::ansi::to_string(m)); }
    void unset_mode(const Mode& m) override { rec("unset_mode({})", kivo_terminal::model::ansi::to_string(m)); }
    void set_scrolling_region(std::size_t top, std::optional<std::size_t> bottom) override {
        rec("set_scrolling_region({},{})", top, bottom ? std::to_string(*bottom) : "none");
    }
    void set_keypad_application_mode() override { rec("set_keypad_application_mode"); }
    void unset_keypad_application_mode() override { rec("unset_keypad_application_mode"); }
    void set_active_charset(CharsetIndex i) override { rec("set_active_charset({})", static_cast<int>(i)); }
    void configure_charset(CharsetIndex i, StandardCharset c) override {
        rec("configure_charset({},{})", static_cast<int>(i), static_cast<int>(c));
    }
    void set_color(std::size_t i, Rgb c) override { rec("set_color({},{:02x}{:02x}{:02x})", i, c.r, c.g, c.b); }
    void dynamic_color_sequence(ReplyWriter&, std::uint8_t prefix, std::size_t i, std::string_view t) override {
        rec("dynamic_color_sequence({},{},{})", prefix, i, t == "\x07" ? "BEL" : "ST");
    }
    void reset_color(std::size_t i) override { rec("reset_color({})", i); }
    void clipboard_store(ClipboardSelector s, std::string_view b) override { rec("clipboard_store({},{})", s, b); }
    void clipboard_load(ClipboardSelector s, std::string_view t) override {
        rec("clipboard_load({},{})", s, t == "\x07" ? "BEL" : "ST");
    }
    void decaln() override { rec("decaln"); }
    void push_title() override { rec("push_title"); }
    void pop_title() override { rec("pop_title"); }
    void text_area_size_pixels(ReplyWriter&) override { rec("text_area_size_pixels"); }
    void text_area_size_chars(ReplyWriter&) override { rec("text_area_size_chars"); }
    void prompt_marker(PromptMarker m) override { rec("prompt_marker({})", static_cast<int>(m)); }
    void start_in_band_command_output() override { rec("start_in_band_command_output"); }
    void end_in_band_command_output() override { rec("end_in_band_command_output"); }
    void reset_grid() override { rec("reset_grid"); }
    void start_completions_output(CompletionsCaptureFormat f) override {
        rec("start_completions_output({})", static_cast<int>(f));
    }
    void end_completions_output() override { rec("end_completions_output"); }
    void push_completion_result(std::string_view t) override { rec("push_completion_result({})", t); }
    void update_last_completion_result(std::string_view t) override { rec("update_last_completion_result({})", t); }
    void start_iterm_image_receiving(const ImageArguments& a) override {
        rec("start_iterm_image({},{}:{},{}:{},{})", a.name, static_cast<int>(a.width.kind), a.width.value,
            static_cast<int>(a.height.kind), a.height.value, a.inline_display);
    }
    void receive_iterm_image_chunk(std::string_view b) override { rec("iterm_image_chunk({})", b); }
    void end_iterm_image_receiving() override { rec("end_iterm_image"); }
    void receive_hex_hook(std::string_view h) override { rec("hex_hook({})", h); }
    void receive_plain_hook(std::string_view j) override { rec("plain_hook({})", j); }
    void start_pending_hook(std::string_view n) override { rec("start_pending_hook({})", n); }
    void update_pending_hook(std::string_view k, std::string_view v) override { rec("update_pending_hook({},{})", k, v); }
    void end_pending_hook() override { rec("end_pending_hook"); }
    void send_completions_prompt() override { rec("send_completions_prompt"); }
    void kitty_graphics_command(ReplyWriter&, std::string_view p) override { rec("kitty({})", p); }
    void handle_tmux_event(TmuxModelEvent e) override { rec("tmux_event({})", static_cast<int>(e)); }
    void end_synchronized_update() override {
        rec("end_synchronized_update");
        Handler::end_synchronized_update();
    }
    void after_bytes_processed(std::string_view bytes) override { processed_bytes.append(bytes); }

    std::string processed_bytes;

private:
    template <class... A>
    void rec(fmt::format_string<A...> f, A&&... a) {
        calls.push_back(fmt::format(f, std::forward<A>(a)...));
    }
    void append_text(char32_t c) {
        if (calls.empty() || !calls.back().starts_with("text:")) calls.emplace_back("text:");
        std::string& s = calls.back();
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else {
            s += fmt::format("<U+{:04X}>", static_cast<std::uint32_t>(c));
        }
    }
};

}  // namespace kivo::terminal::model::ansi::testing
