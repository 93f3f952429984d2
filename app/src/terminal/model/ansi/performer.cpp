#include "terminal/model/ansi/performer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "log.h"
#include "terminal/model/ansi/char_width.h"
#include "terminal/model/ansi/processor.h"

namespace kivo::terminal::model::ansi {
namespace {

spdlog::logger& logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::ansi");
    return *instance;
}

std::string intermediates_text(const Intermediates& intermediates) {
    std::string out = "[";
    for (std::size_t i = 0; i < intermediates.len; ++i) {
        if (i) out += ", ";
        out += fmt::format("'{}'", static_cast<char>(intermediates.bytes[i]));
    }
    return out + "]";
}

void log_unhandled_csi(const Params& params, const Intermediates& intermediates, std::uint8_t final_byte) {
    if (!logger().should_log(spdlog::level::debug)) return;
    logger().debug("[Unhandled CSI] action='{}', params={}, intermediates={}", static_cast<char>(final_byte),
                   params.to_string(), intermediates_text(intermediates));
}

// The SGR table in eight-byte words (the attribute's six bytes, then the kind of entry), so
// that an entry is read and its attribute copied whole.
static_assert(sizeof(Attr) == 6 && std::is_trivially_copyable_v<Attr>);
constexpr unsigned kPackedWhatShift = 48;

constexpr std::array<std::uint64_t, kivo_terminal::model::ansi::sgr_detail::kSgrTable.size()> kPackedSgrTable = [] {
    std::array<std::uint64_t, kivo_terminal::model::ansi::sgr_detail::kSgrTable.size()> t{};
    for (std::size_t p = 0; p < t.size(); ++p) {
        const auto& entry = kivo_terminal::model::ansi::sgr_detail::kSgrTable[p];
        const auto bytes = std::bit_cast<std::array<std::uint8_t, sizeof(Attr)>>(entry.attr);
        std::uint64_t word = static_cast<std::uint64_t>(entry.what) << kPackedWhatShift;
        for (std::size_t b = 0; b < bytes.size(); ++b) word |= static_cast<std::uint64_t>(bytes[b]) << (8 * b);
        t[p] = word;
    }
    return t;
}();

// How many copies a repeat writes. Past two screenfuls and a line every visible cell has been
// written and each further line of copies only scrolls the same screen through, so the copies
// beyond that are dropped a whole line at a time: the screen and the cursor end as they would
// after every copy, and only the scrollback is spared.
std::size_t repeat_count(std::size_t count, int width, Handler& handler) {
    const std::size_t cells = handler.visible_cells();
    const std::size_t columns = handler.visible_columns();
    if (width <= 0 || columns == 0 || cells > (std::size_t{1} << 32) || columns > cells) {
        return std::min(count, cells);
    }
    const std::size_t enough = 2 * cells + columns;
    if (count <= enough) return count;
    const std::size_t per_line = std::max<std::size_t>(1, columns / static_cast<std::size_t>(width));
    return enough + (count - enough) % per_line;
}

}  // namespace

std::string Params::to_string() const {
    std::string out = "[";
    for (std::size_t g = 0; g < groups_; ++g) {
        if (g) out += ", ";
        out += fmt::format("{}", fmt::join(group(g), ":"));
    }
    return out + "]";
}

void Performer::print(char32_t c) {
    handler_.input(c);
    processor_.preceding_char_ = c;
}

Performer::Performer(Processor& processor, Handler& handler, ReplyWriter& writer)
    : processor_(processor),
      handler_(handler),
      writer_(writer),
      interrupted_(&processor.interrupted_),
      preceding_char_(&processor.preceding_char_) {}

void Performer::execute_other(std::uint8_t byte) {
    // The C0 controls of ECMA-48.
    switch (byte) {
        case 0x07: handler_.bell(); break;
        case 0x08: handler_.backspace(); break;
        case 0x09: handler_.put_tab(1); break;
        case 0x0A:
        case 0x0B:
        case 0x0C: handler_.linefeed(); break;
        case 0x0D: handler_.carriage_return(); break;
        case 0x0E: handler_.set_active_charset(CharsetIndex::G1); break;  // SO (LS1)
        case 0x0F: handler_.set_active_charset(CharsetIndex::G0); break;  // SI (LS0)
        case 0x1A: handler_.substitute(); break;
        default: logger().debug("[unhandled] execute byte={:02x}", byte); break;
    }
}

void Performer::esc_dispatch(const Intermediates& intermediates, bool, std::uint8_t final_byte) {
    const auto unhandled = [&] {
        logger().debug("[unhandled] esc_dispatch ints={}, byte='{}' ({:02x})", intermediates_text(intermediates),
                       static_cast<char>(final_byte), final_byte);
    };
    // SCS: designates DEC Special Graphics ("0") or ASCII ("B") as G0-G3, the ISO 2022 form that
    // DEC STD 070 uses.
    if (intermediates.len == 1 && (final_byte == '0' || final_byte == 'B')) {
        CharsetIndex index;
        switch (intermediates.bytes[0]) {
            case '(': index = CharsetIndex::G0; break;
            case ')': index = CharsetIndex::G1; break;
            case '*': index = CharsetIndex::G2; break;
            case '+': index = CharsetIndex::G3; break;
            default: return unhandled();
        }
        handler_.configure_charset(index, final_byte == '0' ? StandardCharset::SpecialCharacterAndLineDrawing
                                                            : StandardCharset::Ascii);
        return;
    }
    // DECALN (DEC STD 070): the screen alignment test.
    if (intermediates.len == 1 && intermediates.bytes[0] == '#' && final_byte == '8') {
        handler_.decaln();
        return;
    }
    if (!intermediates.empty()) return unhandled();
    switch (final_byte) {
        case '7': handler_.save_cursor_position(); break;  // DECSC, DEC STD 070
        case '8': handler_.restore_cursor_position(); break;  // DECRC, DEC STD 070
        case '=': handler_.set_keypad_application_mode(); break;  // DECKPAM, DEC STD 070
        case '>': handler_.unset_keypad_application_mode(); break;  // DECKPNM, DEC STD 070
        case 'D': handler_.linefeed(); break;  // IND, DEC STD 070
        case 'E':  // NEL, ECMA-48
            handler_.linefeed();
            handler_.carriage_return();
            break;
        case 'H': handler_.set_horizontal_tabstop(); break;  // HTS, ECMA-48
        case 'M': handler_.reverse_index(); break;  // RI, ECMA-48
        case 'Z': handler_.identify_terminal(writer_, std::nullopt); break;  // DECID, DEC STD 070
        case '\\': break;  // ST, ECMA-48: ends a string
        case 'c': handler_.reset_state(); break;  // RIS, ECMA-48
        default: unhandled(); break;
    }
}

void Performer::csi_table(const Params& params, const Intermediates& intermediates, bool ignoring,
                          std::uint8_t final_byte) {
    if (ignoring) return log_unhandled_csi(params, intermediates, final_byte);
    const auto unhandled = [&] { log_unhandled_csi(params, intermediates, final_byte); };
    const auto n = [&](std::size_t index, std::uint16_t fallback) -> std::size_t {
        return params.value_or(index, fallback);
    };
    // One jump on the final byte when there are no intermediates (the usual case); the rows
    // that take any intermediate (or check their own) are shared with the other case.
    // Sequences are ECMA-48's unless marked; among them CHA and HPA (G, `), CUP and HVP (H, f),
    // CHT (I), VPA (d) and TBC (g). DECSTBM (r) is DEC STD 070's.
    if (!intermediates.empty()) {
        if (!csi_any_intermediates(params, intermediates, final_byte)) unhandled();
        return;
    }
    switch (final_byte) {
        case 'c':
        case 'h':
        case 'l':
        case 'p':
        case 'q':
            if (!csi_any_intermediates(params, intermediates, final_byte)) unhandled();
            break;
        case '@': handler_.insert_blank(n(0, 1)); break;  // ICH
        case 'A': handler_.move_up(n(0, 1)); break;  // CUU
        case 'B':  // CUD
        case 'e': handler_.move_down(n(0, 1)); break;  // VPR
        case 'C':  // CUF
        case 'a': handler_.move_forward(n(0, 1)); break;  // HPR
        case 'D': handler_.move_backward(n(0, 1)); break;  // CUB
        case 'E': handler_.move_down_and_cr(n(0, 1)); break;  // CNL
        case 'F': handler_.move_up_and_cr(n(0, 1)); break;  // CPL
        case 'G':
        case '`': handler_.goto_col(Column{params.position_or_first(0)}); break;
        case 'H':
        case 'f':
            handler_.goto_point(VisibleRow{params.position_or_first(0)}, Column{params.position_or_first(1)});
            break;
        case 'I': handler_.move_forward_tabs(n(0, 1)); break;
        case 'J': {  // ED; 3 (scrollback too) is xterm's
            const std::size_t mode = n(0, 0);
            if (mode > 3) return unhandled();
            handler_.clear_screen(static_cast<ClearMode>(mode));
            break;
        }
        case 'K': {  // EL
            const std::size_t mode = n(0, 0);
            if (mode > 2) return unhandled();
            handler_.clear_line(static_cast<LineClearMode>(mode));
            break;
        }
        case 'L': handler_.insert_blank_lines(n(0, 1)); break;  // IL
        case 'M': handler_.delete_lines(n(0, 1)); break;  // DL
        case 'P': handler_.delete_chars(n(0, 1)); break;  // DCH
        case 'S': handler_.scroll_up(n(0, 1)); break;  // SU
        case 'T': handler_.scroll_down(n(0, 1)); break;  // SD
        case 'X': handler_.erase_chars(n(0, 1)); break;  // ECH
        case 'Z': handler_.move_backward_tabs(n(0, 1)); break;  // CBT
        case 'b': {  // REP
            const auto c = processor_.preceding_char();
            if (!c) {
                logger().debug("tried to repeat with no preceding char");
                break;
            }
            for (std::size_t i = repeat_count(n(0, 1), char_width(*c), handler_); i > 0; --i) handler_.input(*c);
            break;
        }
        case 'd': handler_.goto_line(VisibleRow{params.position_or_first(0)}); break;
        case 'g':
            switch (n(0, 0)) {
                case 0: handler_.clear_tabs(TabulationClearMode::Current); break;
                case 3: handler_.clear_tabs(TabulationClearMode::All); break;
                default: unhandled(); break;
            }
            break;
        case 'm': sgr(params, intermediates); break;  // SGR
        case 'n': handler_.device_status(writer_, n(0, 0)); break;  // DSR
        case 'r': {
            const VisibleRow top{params.position_or_first(0)};
            std::optional<VisibleRow> bottom;
            if (params.group_count() > 1 && params.group(1)[0] != 0) bottom = VisibleRow{params.group(1)[0] - 1u};
            handler_.set_scrolling_region(top, bottom);
            break;
        }
        case 's': handler_.save_cursor_position(); break;  // SCOSC, as xterm takes it
        case 't':  // XTWINOPS (xterm): size reports and the title stack
            switch (n(0, 1)) {
                case 14: handler_.text_area_size_pixels(writer_); break;
                case 18: handler_.text_area_size_chars(writer_); break;
                case 22: handler_.push_title(); break;
                case 23: handler_.pop_title(); break;
                default: unhandled(); break;
            }
            break;
        case 'u': handler_.restore_cursor_position(); break;  // SCORC, as xterm takes it
        default: unhandled(); break;
    }
}

bool Performer::csi_any_intermediates(const Params& params, const Intermediates& intermediates,
                                      std::uint8_t final_byte) {
    const auto n = [&](std::size_t index, std::uint16_t fallback) -> std::size_t {
        return params.value_or(index, fallback);
    };
    switch (final_byte) {
        case 'c':  // DA (ECMA-48); ">" asks for the secondary one (DEC STD 070)
            if (n(0, 0) != 0) return false;
            handler_.identify_terminal(writer_, intermediates.first());
            return true;
        // SM and RM (ECMA-48); with "?" the DEC private modes (DECSET, DECRST).
        case 'h': set_modes(params, intermediates, true); return true;
        case 'l': set_modes(params, intermediates, false); return true;
        case 'p': report_mode(params, intermediates); return true;  // DECRQM, DEC STD 070
        case 'q': {  // DECSCUSR, as xterm has it
            if (intermediates.empty() || intermediates.bytes[0] != ' ') return false;
            const std::size_t style = n(0, 0);
            if (style == 0) {
                handler_.set_cursor_style(std::nullopt);
                return true;
            }
            if (style > 6) return false;
            const TerminalCursorShape shape = style <= 2   ? TerminalCursorShape::Block
                                              : style <= 4 ? TerminalCursorShape::Underline
                                                           : TerminalCursorShape::Beam;
            handler_.set_cursor_style(CursorStyle{shape, style % 2 == 1});
            return true;
        }
        default: return false;
    }
}

void Performer::sgr(const Params& params, const Intermediates& intermediates) {
    using kivo_terminal::model::ansi::Color;
    using kivo_terminal::model::ansi::sgr_detail::kSgrTable;
    using kivo_terminal::model::ansi::sgr_detail::SgrEntry;
    Attr* const out = processor_.sgr_attrs_.data();
    std::size_t count = 0;
    const std::span<const std::uint16_t> values = params.values();
    if (values.size() != params.group_count()) {
        struct Groups {
            const Params& params;
            std::size_t size() const { return params.group_count(); }
            kivo_terminal::model::ansi::ParamGroup operator[](std::size_t i) const { return params.group(i); }
        };
        kivo_terminal::model::ansi::for_each_sgr_attribute(Groups{params}, [&](const std::optional<Attr>& attr) {
            if (attr) {
                out[count++] = *attr;
            } else {
                log_unhandled_csi(params, intermediates, 'm');
            }
        });
    } else {
        // Every group one value (no ":" sub-parameters), the usual case: the same mapping as
        // for_each_sgr_attribute, without group bounds or the sub-parameter forms.
        const std::uint16_t* v = values.data();
        const std::size_t n = values.size();
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint16_t p = v[i];
            const std::uint64_t word = p < kPackedSgrTable.size() ? kPackedSgrTable[p] : 0;
            const auto what = static_cast<SgrEntry::What>(word >> kPackedWhatShift);
            if (what == SgrEntry::What::Plain) {
                std::memcpy(static_cast<void*>(out + count++), &word, sizeof(Attr));
                continue;
            }
            // An unused colour (the underline colour) is read the same way and then dropped.
            const bool kept = what == SgrEntry::What::Extended;
            if ((kept || what == SgrEntry::What::UnusedColour) && i + 1 < n) {
                const auto kind = static_cast<Attr::Kind>(word & 0xFF);
                // 38/48 ; 5 ; index (xterm's 256 colours) or 38/48 ; 2 ; r ; g ; b (ITU T.416's direct
                // colour, in xterm's form). A failed form consumes what it read.
                const std::uint16_t selector = v[++i];
                if (selector == 5 && i + 1 < n) {
                    const std::uint16_t index = v[++i];
                    if (index <= 255 && kept) {
                        out[count++] = Attr{kind, Color::indexed(static_cast<std::uint8_t>(index))};
                        continue;
                    }
                } else if (selector == 2) {
                    if (i + 3 < n && v[i + 1] <= 255 && v[i + 2] <= 255 && v[i + 3] <= 255) {
                        if (kept) {
                            out[count++] = Attr{kind, Color::rgb(static_cast<std::uint8_t>(v[i + 1]),
                                                                            static_cast<std::uint8_t>(v[i + 2]),
                                                                            static_cast<std::uint8_t>(v[i + 3]))};
                            i += 3;
                            continue;
                        }
                        i += 3;
                    } else {
                        for (int c = 0; c < 3 && i + 1 < n; ++c) {
                            if (v[++i] > 255) break;
                        }
                    }
                }
            }
            log_unhandled_csi(params, intermediates, 'm');
        }
    }
    if (count == 1) {
        handler_.terminal_attribute(out[0]);
    } else if (count != 0) {
        handler_.terminal_attributes(std::span<const Attr>(out, count));
    }
}

void Performer::set_modes(const Params& params, const Intermediates& intermediates, bool set) {
    const std::optional<char> intermediate = intermediates.first();
    for (std::size_t i = 0; i < params.group_count(); ++i) {
        if (intermediate == '?' && params.group(i)[0] == 1048) {  // xterm: DECSC and DECRC as a mode
            if (set) {
                handler_.save_cursor_position();
            } else {
                handler_.restore_cursor_position();
            }
            continue;
        }
        const auto mode = Mode::from_primitive(intermediate, params.group(i)[0]);
        if (!mode) {
            log_unhandled_csi(params, intermediates, set ? 'h' : 'l');
            continue;
        }
        if (mode->kind == Mode::Kind::SyncOutput) {
            // Mode 2026, synchronized output: a convention of terminals, in no standard. The
            // processor ends an update itself when it meets the exact reset sequence.
            if (!set) continue;
            handler_.set_mode(*mode);
            processor_.start_sync();
            processor_.interrupted_ = true;
            continue;
        }
        if (set) {
            handler_.set_mode(*mode);
        } else {
            handler_.unset_mode(*mode);
        }
    }
}

void Performer::report_mode(const Params& params, const Intermediates& intermediates) {
    const auto mode = Mode::from_primitive(intermediates.first(), params.value_or(0, 0));
    if (!mode || mode->kind != Mode::Kind::SyncOutput) return log_unhandled_csi(params, intermediates, 'p');
    writer_.write(processor_.is_sync_active() ? "\x1b[?2026;1$y" : "\x1b[?2026;2$y");
}

}  // namespace kivo::terminal::model::ansi
