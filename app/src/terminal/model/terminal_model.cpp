#include "terminal/model/terminal_model.h"

#include <algorithm>

#include <fmt/format.h>

#include "features/feature_flag.h"
#include "log.h"
#include "settings/safe_mode_settings.h"
#include "terminal/model/block/block.h"
#include "terminal/model/ansi/utf8_text.h"
#include "terminal/shell/listings.h"
#include "terminal/shell/shell_type.h"
#include "text/utf8.h"
#include "util/escaped_bytes.h"

namespace kivo::terminal::model {
namespace {

spdlog::logger& logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::terminal_model");
    return *instance;
}

spdlog::logger& session_logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::session");
    return *instance;
}

spdlog::logger& in_band_logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::session::command_executor::in_band_command_executor");
    return *instance;
}

spdlog::logger& ansi_logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::ansi");
    return *instance;
}

bool is_swap_screen(const ansi::Mode& mode) {
    return mode.kind == ansi::Mode::Kind::SwapScreen;
}

using kivo::text::append_utf8;

}  // namespace

std::expected<std::string, InBandOutputDecodeError> decode_in_band_output(std::string_view captured) {
    namespace e = in_band_decode_error;
    const std::size_t semicolon = captured.find(';');
    if (semicolon == std::string_view::npos || captured.find(';', semicolon + 1) != std::string_view::npos) {
        return std::unexpected(e::MissingLength{});
    }
    std::string_view length_text = captured.substr(0, semicolon);
    const std::string_view payload = captured.substr(semicolon + 1);
    if (length_text.starts_with('+')) length_text.remove_prefix(1);
    if (length_text.empty()) return std::unexpected(e::CorruptedLength{NumberError::Empty});
    std::uint64_t length = 0;
    for (const char c : length_text) {
        if (c < '0' || c > '9') return std::unexpected(e::CorruptedLength{NumberError::InvalidDigit});
        if (length > (UINT64_MAX - 9) / 10) return std::unexpected(e::CorruptedLength{NumberError::TooLarge});
        length = length * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (length != payload.size()) return std::unexpected(e::LengthMismatch{payload.size(), length});
    if (payload.size() % 2 != 0) return std::unexpected(e::InvalidHex{HexError{HexError::Kind::OddLength}});
    std::string out;
    out.reserve(payload.size() / 2);
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < payload.size(); ++i) {
        const int value = nibble(payload[i]);
        if (value < 0) return std::unexpected(e::InvalidHex{HexError{HexError::Kind::InvalidCharacter, payload[i], i}});
        if (i % 2 == 0) {
            out += static_cast<char>(value << 4);
        } else {
            out.back() = static_cast<char>(out.back() | value);
        }
    }
    return out;
}

namespace {

// Where the text stops being UTF-8, as a text-conversion error reports it.
std::string utf8_error(std::string_view text) {
    std::size_t valid = 0;
    while (valid < text.size()) {
        const auto lead = static_cast<unsigned char>(text[valid]);
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (!kivo::text::is_valid_utf8(text.substr(valid, length))) break;
        valid += length;
    }
    return fmt::format("Utf8Error {{ valid_up_to: {} }}", valid);
}

}  // namespace

std::string GeneratorOutputError::display() const {
    switch (kind) {
        case Kind::InvalidExitCode: return "Failed to parse exit code: " + detail;
        case Kind::CorruptedDcs: return "Corrupted DCS. Should be of the format <command_id>;<exit_code>;<output>. ";
        case Kind::InvalidUtf8: return "Failed to convert to Utf8: " + detail;
    }
    return {};
}

std::expected<GeneratorOutput, GeneratorOutputError> parse_generator_output(std::string_view result) {
    using Kind = GeneratorOutputError::Kind;
    const std::size_t first = result.find(';');
    const std::size_t last = result.rfind(';');
    if (first == std::string_view::npos || first == last) return std::unexpected(GeneratorOutputError{Kind::CorruptedDcs, {}});
    const std::string_view id = result.substr(0, first);
    std::string_view code_text = result.substr(last + 1);
    for (const std::string_view part : {id, code_text}) {
        if (!kivo::text::is_valid_utf8(part)) return std::unexpected(GeneratorOutputError{Kind::InvalidUtf8, utf8_error(part)});
    }
    const auto invalid_code = [](const char* why) {
        return std::unexpected(GeneratorOutputError{Kind::InvalidExitCode, fmt::format("ParseIntError {{ kind: {} }}", why)});
    };
    if (code_text.starts_with('+')) code_text.remove_prefix(1);
    if (code_text.empty()) return invalid_code("Empty");
    std::uint64_t code = 0;
    for (const char c : code_text) {
        if (c < '0' || c > '9') return invalid_code("InvalidDigit");
        if (code > (UINT64_MAX - 9) / 10) return invalid_code("PosOverflow");
        code = code * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return GeneratorOutput{std::string(id), std::string(result.substr(first + 1, last - first - 1)), code};
}

TerminalModel::TerminalModel(EventListener listener, TerminalModelOptions options,
                             std::unique_ptr<ansi::GridOperations> block_list, BlockListHooks* hooks)
    : listener_(std::move(listener)),
      options_(std::move(options)),
      alt_screen_(options_.size, options_.max_scroll_limit, [this](grid::GridEvent e) { send_grid_event(listener_, std::move(e)); },
                  /*is_alt_screen=*/true,
                  /*skip_secret_scan=*/safe_mode_settings::SafeModeSettings::is_safe_mode_disabled(),
                  /*reset_done=*/true),
      block_list_(std::move(block_list)),
      hooks_(hooks) {}

void send_grid_event(const EventListener& listener, grid::GridEvent event) {
    std::visit(
        [&listener](auto&& e) {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, grid::BellEvent>) {
                listener.send_event(terminal_event::Bell{});
            } else if constexpr (std::is_same_v<E, grid::MouseCursorDirtyEvent>) {
                listener.send_event(terminal_event::MouseCursorDirty{});
            } else if constexpr (std::is_same_v<E, grid::CursorBlinkingEvent>) {
                listener.send_event(terminal_event::CursorBlinking{e.blinking});
            } else if constexpr (std::is_same_v<E, grid::ClipboardStoreEvent>) {
                listener.send_event(
                    terminal_event::ClipboardStore{std::move(e.text), e.type == grid::ClipboardType::Selection});
            } else if constexpr (std::is_same_v<E, grid::ClipboardLoadEvent>) {
                listener.send_event(
                    terminal_event::ClipboardLoad{e.type == grid::ClipboardType::Selection, std::move(e.format_reply)});
            }
        },
        std::move(event));
}

void TerminalModel::resize(grid::GridSize size, bool reflow) {
    const bool cells_changed = size.lines != options_.size.lines || size.columns != options_.size.columns;
    options_.size = size;
    if (cells_changed) {
        alt_selection_.reset();
        listener_.send_event(terminal_event::TextSelectionChanged{});
    }
    alt_screen_.resize(size);
    if (hooks_) {
        reflow ? hooks_->resize(size) : hooks_->resize_without_reflow(size);
    } else if (auto* grid = dynamic_cast<grid::GridHandler*>(block_list_.get())) {
        grid->resize(size, reflow);  // a model over one stand-alone grid (replays, tests)
    }
    if (cells_changed && options_.ordered_events) send_ordered(ordered_event::Resize{size.lines, size.columns});
    if (tmux_control_mode_) {
        listener_.send_handler_event(handler_event::RunTmuxCommand{tmux::UpdateClientSize{size.lines, size.columns}});
    }
}

// ---- Alternate screen -----------------------------------------------------------------------

void TerminalModel::enter_alt_screen(bool save_cursor_and_clear_screen) {
    if (alt_screen_active_) {
        logger().info("Tried to enter the alternate screen, but it was already active");
        return;
    }
    if (const grid::GridHandler* source = receiving_grid()) copy_cursor_to_alt_screen(*source);
    if (save_cursor_and_clear_screen) {
        block_list_->save_cursor_position();
        alt_screen_.clear_screen(ansi::ClearMode::All);
    }
    alt_selection_.reset();
    listener_.send_event(terminal_event::TextSelectionChanged{});
    alt_screen_active_ = true;
    listener_.send_event(terminal_event::TerminalModeSwapped{TerminalMode::AltScreen});
}

void TerminalModel::exit_alt_screen(bool save_cursor_and_clear_screen) {
    if (!alt_screen_active_) {
        logger().info("Tried to exit the alternate screen, but it was already inactive");
        return;
    }
    alt_screen_active_ = false;
    if (save_cursor_and_clear_screen) block_list_->restore_cursor_position();
    listener_.send_event(terminal_event::TerminalModeSwapped{TerminalMode::BlockList});
}

// ---- Handler operations the shown screen takes as they are ----------------------------------

void TerminalModel::set_cursor_shape(ansi::TerminalCursorShape shape) { shown().set_cursor_shape(shape); }
void TerminalModel::goto_line(ansi::VisibleRow line) { shown().goto_line(line); }
void TerminalModel::goto_col(ansi::Column column) { shown().goto_col(column); }
void TerminalModel::insert_blank(std::size_t n) { shown().insert_blank(n); }
void TerminalModel::move_up(std::size_t n) { shown().move_up(n); }
void TerminalModel::move_down(std::size_t n) { shown().move_down(n); }
void TerminalModel::identify_terminal(ansi::ReplyWriter& w, std::optional<char> i) { shown().identify_terminal(w, i); }
void TerminalModel::device_status(ansi::ReplyWriter& w, std::size_t code) { shown().device_status(w, code); }
void TerminalModel::move_forward(std::size_t n) { shown().move_forward(n); }
void TerminalModel::move_backward(std::size_t n) { shown().move_backward(n); }
void TerminalModel::move_down_and_cr(std::size_t n) { shown().move_down_and_cr(n); }
void TerminalModel::move_up_and_cr(std::size_t n) { shown().move_up_and_cr(n); }
void TerminalModel::put_tab(std::size_t n) { shown().put_tab(n); }
void TerminalModel::backspace() { shown().backspace(); }
void TerminalModel::bell() { shown().bell(); }
void TerminalModel::set_horizontal_tabstop() { shown().set_horizontal_tabstop(); }
void TerminalModel::scroll_up(std::size_t n) { shown().scroll_up(n); }
void TerminalModel::scroll_down(std::size_t n) { shown().scroll_down(n); }
void TerminalModel::erase_chars(std::size_t n) { shown().erase_chars(n); }
void TerminalModel::delete_chars(std::size_t n) { shown().delete_chars(n); }
void TerminalModel::move_backward_tabs(std::size_t n) { shown().move_backward_tabs(n); }
void TerminalModel::move_forward_tabs(std::size_t n) { shown().move_forward_tabs(n); }
void TerminalModel::save_cursor_position() { shown().save_cursor_position(); }
void TerminalModel::restore_cursor_position() { shown().restore_cursor_position(); }
void TerminalModel::clear_line(ansi::LineClearMode mode) { shown().clear_line(mode); }
void TerminalModel::clear_screen(ansi::ClearMode mode) { shown().clear_screen(mode); }
void TerminalModel::clear_tabs(ansi::TabulationClearMode mode) { shown().clear_tabs(mode); }
void TerminalModel::set_keypad_application_mode() { shown().set_keypad_application_mode(); }
void TerminalModel::unset_keypad_application_mode() { shown().unset_keypad_application_mode(); }
void TerminalModel::set_active_charset(ansi::CharsetIndex index) { shown().set_active_charset(index); }
void TerminalModel::decaln() { shown().decaln(); }
void TerminalModel::text_area_size_pixels(ansi::ReplyWriter& w) { shown().text_area_size_pixels(w); }
void TerminalModel::text_area_size_chars(ansi::ReplyWriter& w) { shown().text_area_size_chars(w); }
void TerminalModel::set_scrolling_region(ansi::VisibleRow top, std::optional<ansi::VisibleRow> bottom) {
    shown().set_scrolling_region(top, bottom);
}
void TerminalModel::configure_charset(ansi::CharsetIndex index, ansi::StandardCharset charset) {
    shown().configure_charset(index, charset);
}
void TerminalModel::clipboard_store(ansi::ClipboardSelector selector, std::string_view base64) {
    shown().clipboard_store(selector, base64);
}
void TerminalModel::end_in_band_command_output() { end_in_band_command_output(true); }

// ---- Handler operations with routing of their own -------------------------------------------

void TerminalModel::set_title(std::optional<std::string_view> title) {
    // Commands the terminal runs in the shell would otherwise retitle the window with their own.
    if (hooks_ && hooks_->in_band_commands_pending()) return;
    if (title && title->size() > kMaxTitleBytes) {
        if (!title_truncation_logged_) {
            logger().warn("Kept the first {} bytes of a {}-byte title", kMaxTitleBytes, title->size());
            title_truncation_logged_ = true;
        }
        title = ansi::utf8_prefix(*title, kMaxTitleBytes);
    }
    title_ = title ? std::optional<std::string>(*title) : std::nullopt;
    report_title();
}

void TerminalModel::report_title() {
    if (custom_title_) return;
    listener_.send_event(terminal_event::Title{title_.value_or(options_.default_title)});
}

void TerminalModel::push_title() {
    if (title_stack_.size() >= kMaxTitleStack) title_stack_.pop_front();
    title_stack_.push_back(title_);
}

void TerminalModel::pop_title() {
    if (title_stack_.empty()) return;
    std::optional<std::string> title = std::move(title_stack_.back());
    title_stack_.pop_back();
    set_title(title ? std::optional<std::string_view>(*title) : std::nullopt);
}

void TerminalModel::set_cursor_style(std::optional<ansi::CursorStyle> style) {
    shown().set_cursor_style(style);
}

void TerminalModel::input(char32_t c) {
    if (in_band_) return capture_in_band(c);
    if (completions_ == CompletionsCapture::Raw) {
        append_utf8(raw_completions_, c);
        return;
    }
    shown().input(c);
}

// Runs the rarer branch of a forwarding operation out of line, so that the forwarding itself
// compiles to a few tests and a jump, without a stack frame.
template <class Rare>
[[gnu::noinline]] static void out_of_line(Rare&& rare) {
    rare();
}

void TerminalModel::input_ascii(std::string_view run) {
    if (!in_band_ && completions_ != CompletionsCapture::Raw) return shown().input_ascii(run);
    out_of_line([this, run] {
        if (in_band_) {
            for (const char c : run) capture_in_band(static_cast<unsigned char>(c));
            return;
        }
        raw_completions_.append(run);
    });
}

void TerminalModel::input_text(const ansi::TextRun& run) {
    if (!in_band_ && completions_ != CompletionsCapture::Raw) return shown().input_text(run);
    out_of_line([this, &run] {
        for (const char32_t c : run.chars) input(c);
    });
}

void TerminalModel::goto_point(ansi::VisibleRow line_index, ansi::Column column_index) {
    if (!in_band_) return shown().goto_point(line_index, column_index);
    out_of_line([this, line = line_index.value, column = column_index.value] {
        InBandCapture& capture = *in_band_;
        if (line > capture.row || (line == capture.row && column > capture.column)) {
            in_band_logger().warn("Moving cursor forward during in-band output, which is unhandled");
            return;
        }
        const std::uint64_t distance = (capture.row * capture.columns + capture.column) - (line * capture.columns + column) +
                                       (capture.pending_wrap ? 1 : 0);
        capture.row = line;
        capture.column = column;
        capture.pending_wrap = false;
        // Each cell holds one character, which may be several bytes: the cut keeps characters whole.
        std::size_t cut = capture.buffer.size();
        for (std::uint64_t removed = 0; removed < distance; ++removed) {
            if (cut == 0) return;  // fewer characters than cells to go back: nothing is removed
            do {
                --cut;
            } while (cut > 0 && (static_cast<unsigned char>(capture.buffer[cut]) & 0xC0) == 0x80);
        }
        capture.buffer.resize(cut);
    });
}

void TerminalModel::carriage_return() {
    if (!in_band_) return shown().carriage_return();
    in_band_->row = std::min(in_band_->rows - 1, in_band_->row + 1);
    in_band_->column = 0;
    in_band_->pending_wrap = false;
}

void TerminalModel::capture_in_band(char32_t c) {
    InBandCapture& capture = *in_band_;
    if (capture.pending_wrap) {
        capture.row = std::min(capture.rows - 1, capture.row + 1);
        capture.column = 0;
    }
    append_utf8(capture.buffer, c);
    if (capture.column + 1 < capture.columns) {
        ++capture.column;
        capture.pending_wrap = false;
    } else {
        capture.pending_wrap = true;
    }
}

grid::GridHandler* TerminalModel::receiving_grid() {
    if (hooks_) return &hooks_->receiving_grid();
    return dynamic_cast<grid::GridHandler*>(block_list_.get());  // a model over one stand-alone grid
}

void TerminalModel::start_in_band_command_output() {
    InBandCapture capture;
    capture.rows = std::max<std::uint64_t>(1, options_.size.lines);
    capture.columns = std::max<std::uint64_t>(1, options_.size.columns);
    if (const auto* grid = receiving_grid()) {
        capture.row = grid->cursor_absolute_row();
        capture.column = grid->cursor().point.col;
    }
    in_band_ = std::move(capture);
}

void TerminalModel::end_in_band_command_output(bool from_marker) {
    if (!in_band_) {
        logger().warn("Received 'end_in_band_command_output' while not expecting to read in-band command output.");
    } else {
        std::string captured = std::move(in_band_->buffer);
        in_band_.reset();
        if (auto decoded = decode_in_band_output(captured); !decoded) {
            logger().warn("Failed to decode generator output: {}", display(decoded.error()));
        } else if (auto parsed = parse_generator_output(*decoded); !parsed) {
            logger().warn("Failed to parse generator output: {}", parsed.error().display());
        } else {
            logger().info("Parsed generator output for command {}", parsed->command_id);
            listener_.send_event(terminal_event::ExecutedInBandCommand{
                std::move(parsed->command_id), static_cast<std::int32_t>(parsed->exit_code), std::move(parsed->output)});
        }
    }
    if (from_marker) skip_next_grid_reset_ = true;
}

void TerminalModel::linefeed() {
    if (completions_ != CompletionsCapture::Idle) return;  // results are separated by their own markers
    if (alt_screen_active_ && alt_selection_) [[unlikely]] {
        const grid::ScrollRegion region = alt_screen_.scroll_region();
        const bool scrolls = alt_screen_.cursor().point.line + 1 == region.end;
        alt_screen_.linefeed();
        if (scrolls) rotate_alt_selection(region, 1);
        return;
    }
    shown().linefeed();
}

void TerminalModel::reverse_index() {
    if (alt_screen_active_ && alt_selection_) [[unlikely]] {
        const grid::ScrollRegion region = alt_screen_.scroll_region();
        const bool scrolls = alt_screen_.cursor().point.line == region.start;
        alt_screen_.reverse_index();
        if (scrolls) rotate_alt_selection(region, -1);
        return;
    }
    shown().reverse_index();
}

void TerminalModel::insert_blank_lines(std::size_t n) {
    if (alt_screen_active_ && alt_selection_) [[unlikely]] {
        const grid::ScrollRegion region = alt_screen_.scroll_region();
        const std::uint64_t line = alt_screen_.cursor().point.line;
        alt_screen_.insert_blank_lines(n);
        // The rows from the cursor to the region's end moved down.
        if (line >= region.start && line < region.end && n > 0) {
            const std::uint64_t moved = std::min<std::uint64_t>(n, region.end - line);
            rotate_alt_selection({line, region.end}, -static_cast<std::int64_t>(moved));
        }
        return;
    }
    shown().insert_blank_lines(n);
}

void TerminalModel::delete_lines(std::size_t n) {
    if (alt_screen_active_ && alt_selection_) [[unlikely]] {
        const grid::ScrollRegion region = alt_screen_.scroll_region();
        const std::uint64_t line = alt_screen_.cursor().point.line;
        alt_screen_.delete_lines(n);
        const std::uint64_t deleted = std::min<std::uint64_t>(n, alt_screen_.visible_rows() - line);
        if (deleted > 0 && line >= region.start && line < region.end) {
            rotate_alt_selection(region, static_cast<std::int64_t>(std::min(deleted, region.end - region.start)));
        }
        return;
    }
    shown().delete_lines(n);
}

std::optional<grid::SelectedRange> TerminalModel::alt_screen_selected_range(
    const kivo_core::semantic_selection::SemanticSelection& words) const {
    const std::uint64_t rows = alt_screen_.total_rows();
    if (!alt_selection_ || rows == 0) return std::nullopt;
    // Screen lines count from the first row below the history; a drag past the bottom stays on it.
    const std::uint64_t first = alt_screen_.history_size();
    const auto anchor = [&](const AltScreenSelection::End& end) {
        return grid::SelectionAnchor{{std::min(first + end.line, rows - 1), end.column}, end.side};
    };
    const grid::GridSelection selection{anchor(alt_selection_->start), anchor(alt_selection_->end),
                                        alt_selection_->type, std::nullopt, std::nullopt};
    return alt_screen_.selection_to_displayed_range(selection, words);
}

std::optional<std::string> TerminalModel::alt_screen_selected_text(
    const kivo_core::semantic_selection::SemanticSelection& words) const {
    const auto range = alt_screen_selected_range(words);
    if (!range) return std::nullopt;
    return alt_screen_.text_in_rows(range->start, range->end, {});
}

void TerminalModel::rotate_alt_selection(grid::ScrollRegion region, std::int64_t delta) {
    if (!alt_selection_->rotate(region.start, region.end, delta, alt_screen_.columns())) alt_selection_.reset();
}

void TerminalModel::substitute() {
    if (!alt_screen_active_) block_list_->substitute();
}

void TerminalModel::reset_state() {
    title_stack_.clear();
    title_.reset();
    alt_screen_.reset_and_clear();
    block_list_->reset_state();
}

void TerminalModel::terminal_attribute(const ansi::Attr& attr) {
    // Both screens keep the same pen, whichever is shown.
    alt_screen_.terminal_attribute(attr);
    block_list_->terminal_attribute(attr);
}

void TerminalModel::terminal_attributes(std::span<const ansi::Attr> attrs) {
    alt_screen_.terminal_attributes(attrs);
    block_list_->terminal_attributes(attrs);
}

void TerminalModel::set_mode(const ansi::Mode& mode) {
    if (is_swap_screen(mode)) return enter_alt_screen(mode.save_cursor_and_clear_screen);
    alt_screen_.set_mode(mode);
    block_list_->set_mode(mode);
    listener_.send_handler_event(handler_event::SetMode{mode});
}

void TerminalModel::unset_mode(const ansi::Mode& mode) {
    if (is_swap_screen(mode)) {
        if (mode.clear_on_exit && alt_screen_active_) alt_screen_.clear_screen(ansi::ClearMode::All);
        return exit_alt_screen(mode.save_cursor_and_clear_screen);
    }
    if (mode.kind == ansi::Mode::Kind::SyncOutput) return;  // the processor closes updates itself
    alt_screen_.unset_mode(mode);
    block_list_->unset_mode(mode);
    listener_.send_handler_event(handler_event::UnsetMode{mode});
}

void TerminalModel::set_color(std::size_t index, ansi::Rgb color) {
    if (index < overrides_.size()) overrides_[index] = color;
}

void TerminalModel::reset_color(std::size_t index) {
    if (index < overrides_.size()) overrides_[index].reset();
}

void TerminalModel::dynamic_color_sequence(ansi::ReplyWriter& writer, std::uint8_t prefix, std::size_t index,
                                           std::string_view terminator) {
    if (index >= overrides_.size()) return;
    const ansi::Rgb c = overrides_[index].value_or(options_.palette[index]);
    writer.write(fmt::format("\x1b]{};rgb:{:02x}{:02x}/{:02x}{:02x}/{:02x}{:02x}{}", prefix, c.r, c.r, c.g, c.g, c.b,
                             c.b, terminator));
}

void TerminalModel::clipboard_load(ansi::ClipboardSelector selector, std::string_view terminator) {
    // The view answers only where the user lets programs read the clipboard.
    shown().clipboard_load(selector, terminator);
}

void TerminalModel::prompt_marker(ansi::PromptMarker marker) {
    using ansi::PromptMarker;
    if (completions_ != CompletionsCapture::Idle && marker != PromptMarker::PromptEnd) finish_completions();
    if (!alt_screen_active_) block_list_->prompt_marker(marker);
    switch (marker) {
        case PromptMarker::PromptStart: listener_.send_handler_event(handler_event::PromptStart{}); break;
        case PromptMarker::RPromptStart: listener_.send_handler_event(handler_event::RPromptStart{}); break;
        case PromptMarker::PromptEnd: listener_.send_handler_event(handler_event::PromptEnd{}); break;
    }
}

void TerminalModel::reset_grid() {
    if (skip_next_grid_reset_) {
        skip_next_grid_reset_ = false;
        return;
    }
    if (alt_screen_active_) {
        alt_screen_.reset_grid();
    } else if (stage() == BootstrapStage::PostBootstrapPrecmd) {
        block_list_->reset_grid();
    }
}

// ---- Completions ----------------------------------------------------------------------------

void TerminalModel::start_completions_output(ansi::CompletionsCaptureFormat format) {
    raw_completions_.clear();
    completion_results_.clear();
    completions_ = format == ansi::CompletionsCaptureFormat::Raw ? CompletionsCapture::Raw : CompletionsCapture::Structured;
}

void TerminalModel::end_completions_output() {
    if (completions_ == CompletionsCapture::Idle) {
        logger().warn("Tried to unexpectedly end completions output.");
        return;
    }
    finish_completions();
}

void TerminalModel::finish_completions() {
    CompletionsOutput output = completions_ == CompletionsCapture::Raw
                                   ? CompletionsOutput(std::move(raw_completions_))
                                   : CompletionsOutput(std::move(completion_results_));
    completions_ = CompletionsCapture::Idle;
    raw_completions_.clear();
    completion_results_.clear();
    listener_.send_event(terminal_event::CompletionsFinished{std::move(output)});
}

// A result or description outside a structured capture is dropped; says why.
void TerminalModel::warn_unexpected_completion_result() const {
    if (completions_ == CompletionsCapture::Raw) {
        logger().warn("Received typed completion result but expected to be in raw completions mode");
    } else {
        logger().warn("Unexpectedly received completion result");
    }
}

void TerminalModel::push_completion_result(std::string_view text) {
    if (completions_ != CompletionsCapture::Structured) return warn_unexpected_completion_result();
    completion_results_.push_back(CompletionResult{std::string(text), std::nullopt});
}

void TerminalModel::update_last_completion_result(std::string_view description) {
    if (completions_ != CompletionsCapture::Structured) return warn_unexpected_completion_result();
    if (completion_results_.empty()) {
        logger().warn("Received update last completion result OSC before any completion results have been received");
        return;
    }
    completion_results_.back().description = std::string(description);
}

void TerminalModel::send_completions_prompt() {
    listener_.send_event(terminal_event::SendCompletionsPrompt{});
}

// ---- Processor steps ------------------------------------------------------------------------

void TerminalModel::after_bytes_processed(std::string_view bytes) {
    if (ssh_login_watch_ && ssh_login_watch_->state < 2 && !bytes.empty()) check_ssh_login(false);
    if (!bytes.empty()) listener_.send_pty_bytes_read(bytes);
    if (!bytes.empty() && options_.ordered_events && is_sharer(options_.shared_session_status)) {
        send_ordered(ordered_event::PtyBytesRead{std::make_shared<const std::string>(bytes)});
    }
    if (alt_screen_active_) {
        alt_screen_.after_bytes_processed(bytes);
    } else {
        block_list_->after_bytes_processed(bytes);
    }
}

void TerminalModel::end_synchronized_update() {
    listener_.wake();
    const ansi::Mode sync{ansi::Mode::Kind::SyncOutput};
    alt_screen_.unset_mode(sync);
    block_list_->unset_mode(sync);
    listener_.send_handler_event(handler_event::UnsetMode{sync});
}

// ---- Hooks ----------------------------------------------------------------------------------

void TerminalModel::receive_hex_hook(std::string_view hex) {
    ansi::decode_hex_hook(hex, [this](ansi::HookResult result) { dispatch_hook(std::move(result)); });
}

void TerminalModel::receive_plain_hook(std::string_view json) {
    ansi::receive_plain_hook_text(json, [this](ansi::DProtoHook hook) { dispatch_plain_hook(std::move(hook)); });
}

void TerminalModel::start_pending_hook(std::string_view hook_name) {
    if (auto hook = ansi::DProtoHook::default_for_name(hook_name)) {
        pending_hook_ = std::move(*hook);
    } else {
        logger().warn("Creating of pending {} hook failed", hook_name);
    }
}

void TerminalModel::update_pending_hook(std::string_view key, std::string_view value) {
    if (!pending_hook_) {
        logger().warn("Tried to unexpectedly update pending hook");
        return;
    }
    ansi::dcs_hooks::set_hook_field(*pending_hook_, key, value);
}

void TerminalModel::end_pending_hook() {
    if (!pending_hook_) {
        logger().warn("Unexpectedly received an end to receiving a pending hook");
        return;
    }
    ansi::DProtoHook hook = std::move(*pending_hook_);
    pending_hook_.reset();
    if (ansi::may_log_payload_text()) {
        ansi_logger().debug("Decoded payload string: {}", ansi::write_hook_json(hook));
    } else {
        ansi_logger().debug("Decoded payload");
    }
    dispatch_hook(std::move(hook));
}

void TerminalModel::dispatch_hook(ansi::HookResult result) {
    if (!result) return ansi::log_deserialize_error(result.error());
    std::visit(
        [this](auto&& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, ansi::CommandFinishedValue>) {
                on_command_finished(v);
            } else if constexpr (std::is_same_v<V, ansi::PrecmdValue>) {
                on_precmd(v);
            } else if constexpr (std::is_same_v<V, ansi::PreexecValue>) {
                on_preexec(v);
            } else if constexpr (std::is_same_v<V, ansi::BootstrappedValue>) {
                on_bootstrapped(v);
            } else if constexpr (std::is_same_v<V, ansi::PreInteractiveSSHSessionValue>) {
                listener_.send_event(terminal_event::PreInteractiveSSHSession{});
            } else if constexpr (std::is_same_v<V, ansi::SSHValue>) {
                on_ssh(v);
            } else if constexpr (std::is_same_v<V, ansi::InitShellValue>) {
                on_init_shell(v);
            } else if constexpr (std::is_same_v<V, ansi::InputBufferValue>) {
                if (!alt_screen_active_ && hooks_) hooks_->input_buffer(v);
            } else if constexpr (std::is_same_v<V, ansi::ClearValue>) {
                if (hooks_) hooks_->clear_gap();
            } else if constexpr (std::is_same_v<V, ansi::InitSubshellValue>) {
                on_init_subshell(v);
            } else if constexpr (std::is_same_v<V, ansi::SourcedRcFileForKivoValue>) {
                logger().error("Received hex-encoded SourcedRcFileForKivo escape sequence.");
            } else if constexpr (std::is_same_v<V, ansi::InitSshValue>) {
                on_init_ssh(v);
            } else if constexpr (std::is_same_v<V, ansi::FinishUpdateValue>) {
                listener_.send_event(terminal_event::FinishUpdate{v.update_id});
            } else if constexpr (std::is_same_v<V, ansi::KivoificationUnavailableReason>) {
                listener_.send_event(terminal_event::RemoteKivoificationIsUnavailable{v});
            } else if constexpr (std::is_same_v<V, ansi::SshTmuxInstallerValue>) {
                on_ssh_tmux_installer(v);
            } else if constexpr (std::is_same_v<V, ansi::TmuxInstallFailedInfo>) {
                listener_.send_event(terminal_event::TmuxInstallFailed{v.line, v.command});
            }
        },
        result->value);
}

void TerminalModel::dispatch_plain_hook(ansi::DProtoHook hook) {
    if (const auto* v = hook.as<ansi::InitShellValue>()) return on_init_shell(*v);
    if (const auto* v = hook.as<ansi::InitSubshellValue>()) return on_init_subshell(*v);
    if (const auto* v = hook.as<ansi::SourcedRcFileForKivoValue>()) return on_sourced_rc_file(*v);
    if (const auto* v = hook.as<ansi::InitSshValue>()) return on_init_ssh(*v);
    logger().error("Received non hex-encoded hook that is not SourcedRcFileForKivo");
}

void TerminalModel::on_command_finished(const ansi::CommandFinishedValue& value) {
    const ansi::Mode paste{ansi::Mode::Kind::BracketedPaste};
    alt_screen_.unset_mode(paste);
    block_list_->unset_mode(paste);
    listener_.send_handler_event(handler_event::UnsetMode{paste});
    exit_alt_screen(true);
    const CommandType type = hooks_ ? hooks_->command_finished(value) : CommandType::User;
    if (options_.ordered_events) send_ordered(ordered_event::CommandFinished{value});
    listener_.send_handler_event(handler_event::CommandFinished{type});
}

void TerminalModel::on_precmd(const ansi::PrecmdValue& value) {
    suppress_hooks_ = false;
    std::map<std::string, std::string> env_vars;
    if (value.kube_config) env_vars.emplace("KUBECONFIG", *value.kube_config);
    if (!alt_screen_active_ && hooks_) hooks_->precmd(value);
    listener_.send_handler_event(handler_event::Precmd{value.session_id, !value.pwd && !value.ps1, std::move(env_vars)});
}

void TerminalModel::on_preexec(const ansi::PreexecValue& value) {
    if (!alt_screen_active_ && hooks_) hooks_->preexec(value);
    listener_.send_handler_event(handler_event::Preexec{});
}

void complete_session_info(session::SessionInfo& info, const ansi::BootstrappedValue& value) {
    if (const auto reported = shell_type_from_program_name(value.shell); reported && *reported != info.shell.shell_type) {
        session_logger().error("Received ShellType {} in BootstrappedValue that conflicts with pending ShellType {}",
                               short_name(*reported), short_name(info.shell.shell_type));
        info.shell.shell_type = *reported;
    }
    const ShellType type = info.shell.shell_type;
    info.shell.version = value.shell_version;
    info.shell.options = value.shell_options.value_or(ansi::WordSet{});
    if (value.vi_mode_enabled == "1") info.shell.options->insert("vi_mode");
    info.shell.plugins = value.shell_plugins.value_or(ansi::WordSet{});
    info.histfile = value.histfile;
    info.home_dir = value.home_dir;
    info.path = value.path;
    info.wsl_name = value.wsl_name;
    info.host_info.os_category = value.os_category;
    info.host_info.linux_distribution = value.linux_distribution;
    if (value.aliases) info.aliases = shell::parse_aliases(type, *value.aliases);
    info.abbreviations.clear();
    if (type == ShellType::Fish && value.abbreviations) {
        info.abbreviations = shell::parse_fish_abbreviations(*value.abbreviations);
    }
    const auto split_into = [](std::string_view text, char separator, auto&& add) {
        for (std::size_t start = 0;;) {
            const std::size_t end = text.find(separator, start);
            add(std::string(text.substr(start, end - start)));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    };
    const auto into_set = [](std::unordered_set<std::string>& set) { return [&set](std::string s) { set.insert(std::move(s)); }; };
    if (value.function_names) split_into(*value.function_names, '\n', into_set(info.function_names));
    if (value.builtins) split_into(*value.builtins, '\n', into_set(info.builtins));
    if (value.env_var_names) {
        const char separator = type == ShellType::Zsh || type == ShellType::PowerShell ? ' ' : '\n';
        split_into(*value.env_var_names, separator, into_set(info.environment_variable_names));
    }
    if (value.keywords) {
        split_into(*value.keywords, '\n', [&](std::string s) { info.keywords.push_back(std::move(s)); });
    }
}

void TerminalModel::on_bootstrapped(const ansi::BootstrappedValue& value) {
    if (hooks_) hooks_->set_bootstrap_stage(BootstrapStage::Bootstrapped);
    if (!pending_session_info_) {
        logger().error("Received bootstrap message with no pending session info.");
        return;
    }
    auto info = std::make_shared<session::SessionInfo>(std::move(*pending_session_info_));
    pending_session_info_.reset();
    complete_session_info(*info, value);
    if (hooks_) {
        hooks_->set_old_bash(info->shell.shell_type == ShellType::Bash && !info->shell.supports_input_reporting());
        hooks_->set_typeahead_mode(!info->shell.supports_input_reporting());
    }
    info->tmux_control_mode = tmux_control_mode_;
    BootstrappedEvent event;
    if (value.rcfiles_start_time && value.rcfiles_end_time) {
        event.rcfiles_duration_seconds = *value.rcfiles_end_time - *value.rcfiles_start_time;
    }
    event.is_subshell = info->subshell_info.has_value();
    if (info->subshell_info && info->subshell_info->spawning_command) {
        event.spawning_command = info->subshell_info->spawning_command;
    } else if (hooks_) {
        event.spawning_command = hooks_->active_block_command();
    }
    if (hooks_) event.restored_block_commands = hooks_->restored_block_commands();
    logger().info("{}", session::debug_text(*info, ansi::may_log_payload_text()));
    event.session_info = std::move(info);
    listener_.send_handler_event(handler_event::Bootstrapped{std::move(event)});
}

void TerminalModel::on_ssh(const ansi::SSHValue& value) {
    if (suppress_hooks_) return;
    pending_ssh_ = value;
    remote_session_ = true;
    listener_.send_event(terminal_event::SSH{value.remote_shell});
}

void TerminalModel::on_init_shell(const ansi::InitShellValue& value) {
    if (suppress_hooks_) return;
    const auto shell_type = shell_type_from_program_name(value.shell);
    if (!shell_type) {
        // Without a shell type there is no session to build; the session stays unintegrated.
        logger().error("Received InitShell for an unknown shell: {}", value.shell);
        return;
    }
    std::optional<session::SubshellInfo> subshell;
    if (value.is_subshell) {
        std::optional<std::string> collection;
        if (pending_subshell_) collection = std::move(pending_subshell_->env_var_collection_name);
        pending_subshell_.reset();
        subshell = session::SubshellInfo{
            .spawning_command = hooks_ ? std::optional<std::string>(hooks_->active_block_command()) : std::nullopt,
            .was_triggered_by_rc_file_snippet = sourced_rc_file_,
            .env_var_collection_name = std::move(collection),
            .ssh_connection_info = std::nullopt,
        };
        if (pending_ssh_) {
            subshell->ssh_connection_info = session::SshConnectionInfo{pending_ssh_->socket_path, pending_ssh_->remote_shell};
        }
        sourced_rc_file_ = false;
    }
    const session::InitShellValues values{value.user, value.hostname, value.wsl_name, session::SessionId{value.session_id}};
    std::optional<std::filesystem::path> ssh_socket;
    if (pending_ssh_) ssh_socket = pending_ssh_->socket_path;
    const bool remote = pending_ssh_.has_value();
    remote_session_ = remote;
    pending_ssh_.reset();
    pending_session_info_ =
        session::init_local_session(*shell_type, values, std::move(subshell), std::nullopt, ssh_socket, remote, std::nullopt);
    pending_session_info_->tmux_control_mode = tmux_control_mode_;
    pending_session_info_->tmux_installation = std::exchange(tmux_installation_, std::nullopt);
    if (const block::Block* active = hooks_ ? hooks_->active_block_if_any() : nullptr) {
        pending_session_info_->init_block_id = active->id();
    }
    const BootstrapStage current = stage();
    if (hooks_ && is_bootstrapped(current)) {
        // A shell started inside the session: its bootstrap begins again with the terminal's input.
        hooks_->start_new_shell_block();
        hooks_->set_bootstrap_stage(BootstrapStage::KivoInput);
    }
    listener_.send_handler_event(
        handler_event::InitShell{std::make_shared<const session::SessionInfo>(*pending_session_info_)});
}

void TerminalModel::on_init_subshell(const ansi::InitSubshellValue& value) {
    if (shell_type_from_program_name(value.shell)) {
        listener_.send_event(terminal_event::InitSubshell{value});
        return;
    }
    const bool tmux_ssh = in_tmux_ssh_flow();
    logger().error("Received invalid shell name in init_subshell: {} | is_tmux_ssh: {}", value.shell, tmux_ssh);
    // Inside a tmux the user started, the subshell is the user's business; anywhere else the
    // terminal tried to integrate it and says why it could not.
    if (!tmux_control_mode_ || tmux_ssh) {
        listener_.send_event(
            terminal_event::RemoteKivoificationIsUnavailable{ansi::unavailable::UnsupportedShell{value.shell}});
    }
}

void TerminalModel::on_sourced_rc_file(const ansi::SourcedRcFileForKivoValue& value) {
    const BootstrapStage current = stage();
    if (!is_bootstrapped(current)) return;
    sourced_rc_file_ = true;
    if (shell_type_from_program_name(value.shell)) {
        listener_.send_event(terminal_event::SourcedRcFileInSubshell{value});
    } else {
        logger().error("Received invalid shell name in SourcedRCFileForKivoValue: {}", value.shell);
    }
}

void TerminalModel::on_init_ssh(const ansi::InitSshValue& value) {
    remote_session_ = true;
    const auto type = shell_type_from_program_name(value.shell);
    if (type && *type != ShellType::PowerShell) {
        listener_.send_event(terminal_event::InitSsh{value});
    } else {
        listener_.send_event(
            terminal_event::RemoteKivoificationIsUnavailable{ansi::unavailable::UnsupportedShell{value.shell}});
    }
}

void TerminalModel::on_ssh_tmux_installer(const ansi::SshTmuxInstallerValue& value) {
    const auto state = ansi::parse_tmux_installation_state(value.text);
    if (!state) {
        logger().error("Received invalid SSH tmux installer value: '{}'", value.text);
        return;
    }
    if (in_tmux_ssh_flow()) tmux_installation_ = *state;
    listener_.send_event(terminal_event::SshTmuxInstaller{*state});
}

// ---- tmux control mode ----------------------------------------------------------------------

void TerminalModel::handle_tmux_event(ansi::TmuxModelEvent event) {
    if (event == ansi::TmuxModelEvent::Ended) {
        tmux_control_mode_ = false;
        background_panes_.clear();
        listener_.send_handler_event(handler_event::EndTmuxControlMode{});
        return;
    }
    tmux_control_mode_ = true;
    listener_.send_handler_event(handler_event::StartTmuxControlMode{});
    listener_.send_handler_event(handler_event::RunTmuxCommand{tmux::GetPrimaryWindowPane{}});
    if (tmux_context_) {
        listener_.send_handler_event(handler_event::RunTmuxCommand{tmux::SetDestroyUnattached{}});
        listener_.send_handler_event(handler_event::RunTmuxCommand{tmux::SetWindowSizeToSmallest{}});
    }
    listener_.send_handler_event(
        handler_event::RunTmuxCommand{tmux::UpdateClientSize{options_.size.lines, options_.size.columns}});
}

void TerminalModel::tmux_primary_pane_ready(std::uint32_t, std::uint32_t pane) {
    listener_.send_handler_event(
        handler_event::TmuxControlModeReady{pane, tmux_context_.value_or(TmuxControlModeContext{})});
    listener_.send_event(terminal_event::TmuxControlModeReady{pane});
}

void TerminalModel::tmux_background_pane_byte(std::uint32_t pane, std::uint8_t byte) {
    std::string& buffer = background_panes_[pane];
    if (buffer.size() >= kMaxBackgroundPaneBytes) [[unlikely]] {
        logger().warn("Dropped {} bytes of tmux pane {} that never formed a command output", buffer.size(), pane);
        buffer.clear();
    }
    buffer.push_back(static_cast<char>(byte));
    if (byte != '\n' || buffer.size() < 5 || !buffer.ends_with("$$$\r\n")) return;
    if (auto parsed = tmux::parse_generator_output(buffer)) {
        listener_.send_event(terminal_event::ExecutedInBandCommand{
            std::move(parsed->command_id), static_cast<std::int32_t>(parsed->exit_code), std::move(parsed->output)});
    } else {
        logger().warn("Could not parse tmux generator output: {}", kivo::util::EscapedBytes{buffer});
    }
    background_panes_.erase(pane);
}

}  // namespace kivo::terminal::model

namespace kivo::terminal::model {

// ---- Shared sessions ------------------------------------------------------------------------

void TerminalModel::send_ordered(OrderedTerminalEvent event) {
    const std::string_view type = name(event);
    if (!options_.ordered_events->send(std::move(event))) {
        logger().warn("Failed to send OrderedTerminalEventType::{}: the receiving side is gone", type);
    }
}

void TerminalModel::send_write_to_pty_event(std::string_view bytes) {
    if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ViewingSharedSessions)) return;
    if (options_.shared_session_status != SharedSessionStatus::ActiveExecutor || !options_.write_sender) return;
    if (auto sent = options_.write_sender->send(bytes); !sent) {
        logger().warn("Failed to send write to pty events: {}", sent.error());
    }
}

void TerminalModel::send_command_execution_started(std::string command) {
    if (hooks_) hooks_->start_active_block_execution();
    if (options_.ordered_events) send_ordered(ordered_event::CommandExecutionStarted{std::move(command)});
}

std::expected<std::optional<grid::Point>, std::string> TerminalModel::displayed_point(const ModelGridPoint& point) const {
    if (options_.secret_obfuscation_disabled) return std::nullopt;
    if (const auto* alt = std::get_if<AltScreenPoint>(&point)) return alt_screen_.displayed_point(alt->point);
    const auto& in_block = std::get<BlockListPoint>(point);
    const block::Block* found = hooks_ ? hooks_->block_at(in_block.block.value) : nullptr;
    if (!found) return std::unexpected(std::string("error finding block"));
    const block::BlockGrid* grid = nullptr;
    switch (in_block.kind) {
        case block::BlockGridKind::Prompt:
            if (found->header().honor_ps1()) grid = &found->prompt_grid();
            break;
        case block::BlockGridKind::Rprompt:
            if (found->header().honor_ps1()) grid = &found->rprompt_grid();
            break;
        case block::BlockGridKind::PromptAndCommand: grid = &found->command_grid(); break;
        case block::BlockGridKind::Output: grid = &found->output_grid(); break;
    }
    if (!grid) return std::unexpected(std::string("error finding block grid"));
    return grid->grid().displayed_point(in_block.point);
}

void TerminalModel::disable_secret_obfuscation(BlockIndex first_block) {
    if (!is_sharer(options_.shared_session_status)) {
        logger().warn("Tried to disable secret obfuscation without being a shared session creator.");
        return;
    }
    options_.secret_obfuscation_disabled = true;
    alt_screen_.set_obfuscation_disabled(true);
    if (hooks_) hooks_->reveal_secrets_from(first_block.value);
    listener_.wake();  // the grids are drawn again, secrets shown
}

}  // namespace kivo::terminal::model
