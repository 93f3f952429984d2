// The dispatcher: receives the VT parser's completed actions and calls Handler operations.
//
// Assembled by the processor for each call into the parser; borrows the processor state, the
// handler and the reply writer for that call only. Keeps no state of its own. Unhandled and
// malformed sequences are logged at debug level and change nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "terminal/model/ansi/handler.h"
#include "terminal/model/ansi/vt_parser.h"

namespace kivo::terminal::model::ansi {

class Processor;

class Performer {
public:
    Performer(Processor& processor, Handler& handler, ReplyWriter& writer);

    void print(char32_t c);
    // Inline: called for every run of text.
    void print_ascii(std::string_view run) {
        // Before the call, so nothing of the run has to be kept across it.
        *preceding_char_ = static_cast<char32_t>(static_cast<unsigned char>(run.back()));
        handler_.input_ascii(run);
    }
    void print_text(const TextRun& run) {
        *preceding_char_ = run.chars.back();
        handler_.input_text(run);
    }
    // Line ends inline: they come with nearly every line of output.
    void execute(std::uint8_t byte) {
        if (byte == 0x0D) return handler_.carriage_return();
        if (byte == 0x0A) return handler_.linefeed();
        execute_other(byte);
    }
    // Inline for the sequences of coloured output and screen redraws; the rest in csi_table.
    [[gnu::always_inline]] void csi_dispatch(const Params& params, const Intermediates& intermediates, bool ignoring,
                      std::uint8_t final_byte) {
        if (ignoring || !intermediates.empty()) [[unlikely]] return csi_table(params, intermediates, ignoring, final_byte);
        switch (final_byte) {
            case 'm': if (sgr_common(params)) return; return sgr(params, intermediates);
            case 'H':
                return handler_.goto_point(VisibleRow{params.position_or_first(0)},
                                           Column{params.position_or_first(1)});
            case 'K': {
                const std::size_t mode = params.value_or(0, 0);
                if (mode > 2) break;
                return handler_.clear_line(static_cast<LineClearMode>(mode));
            }
            default: break;
        }
        csi_table(params, intermediates, ignoring, final_byte);
    }
    void esc_dispatch(const Intermediates& intermediates, bool ignoring, std::uint8_t final_byte);
    void hook(const Params& params, const Intermediates& intermediates, bool ignoring,
              std::uint8_t final_byte);
    void put(std::uint8_t byte);
    void unhook();
    void osc_dispatch(std::span<const std::string_view> params, bool bell_terminated);
    void sos_pm_apc_start(std::uint8_t introducer);
    void sos_pm_apc_put(std::uint8_t byte);
    void sos_pm_apc_end();
    // Asked after every CSI: inline, it is on the hot path.
    bool interrupted() const { return *interrupted_; }

private:
    // The SGR shapes of coloured output, mapped with one jump on the parameter count: one or two
    // plain attributes, "38;5;n" / "48;5;n" and "38;2;r;g;b" / "48;2;r;g;b". The same handler
    // calls as sgr(); false leaves the sequence to it.
    [[gnu::always_inline]] bool sgr_common(const Params& params) {
        using kivo_terminal::model::ansi::Color;
        using kivo_terminal::model::ansi::sgr_detail::kSgrTable;
        using What = kivo_terminal::model::ansi::sgr_detail::SgrEntry::What;
        const std::span<const std::uint16_t> v = params.values();
        if (v[0] >= kSgrTable.size()) [[unlikely]] return false;
        const auto& first = kSgrTable[v[0]];
        // One value is one group.
        if (v.size() == 1) {
            if (first.what != What::Plain) return false;
            handler_.terminal_attribute(first.attr);
            return true;
        }
        if (v.size() != params.group_count()) [[unlikely]] return false;
        switch (v.size()) {
            case 2: {
                if (first.what != What::Plain || v[1] >= kSgrTable.size()) return false;
                const auto& second = kSgrTable[v[1]];
                if (second.what != What::Plain) return false;
                const Attr both[2] = {first.attr, second.attr};
                handler_.terminal_attributes(std::span<const Attr>(both, 2));
                return true;
            }
            case 3:
                if (first.what != What::Extended || v[1] != 5 || v[2] > 255) return false;
                handler_.terminal_attribute(Attr{first.attr.kind, Color::indexed(static_cast<std::uint8_t>(v[2]))});
                return true;
            case 5:
                if (first.what != What::Extended || v[1] != 2 || (v[2] | v[3] | v[4]) > 255) return false;
                handler_.terminal_attribute(Attr{first.attr.kind,
                                                 Color::rgb(static_cast<std::uint8_t>(v[2]), static_cast<std::uint8_t>(v[3]),
                                                            static_cast<std::uint8_t>(v[4]))});
                return true;
            default: return false;
        }
    }
    void execute_other(std::uint8_t byte);
    void csi_table(const Params& params, const Intermediates& intermediates, bool ignoring, std::uint8_t final_byte);
    // CSI rows that accept intermediates (c, h, l, p, q); false when the sequence is unhandled.
    bool csi_any_intermediates(const Params& params, const Intermediates& intermediates, std::uint8_t final_byte);
    void sgr(const Params& params, const Intermediates& intermediates);
    void set_modes(const Params& params, const Intermediates& intermediates, bool set);
    void report_mode(const Params& params, const Intermediates& intermediates);
    void own_osc(std::span<const std::string_view> params);
    void osc_in_band_output(std::span<const std::string_view> params);
    void osc_hook(std::span<const std::string_view> params);
    void osc_pending_hook(std::span<const std::string_view> params);
    void osc_completions(std::span<const std::string_view> params);
    void osc_colors(std::span<const std::string_view> params, std::string_view terminator);
    void osc_inline_image(std::span<const std::string_view> params);

    Processor& processor_;
    Handler& handler_;
    ReplyWriter& writer_;
    const bool* interrupted_;
    char32_t* preceding_char_;
};

}  // namespace kivo::terminal::model::ansi
