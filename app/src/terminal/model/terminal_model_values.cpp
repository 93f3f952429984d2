/*
 * Moves an alternate-screen selection along with scrolled rows, and turns small model values and
 * decode errors into text. The error texts nest: an in-band decode error appends the text of the
 * number or hex error it carries.
 */
#include "terminal/model/terminal_model_values.h"

#include <fmt/format.h>

#include "terminal/model/block/block.h"
#include "terminal/size_info.h"
#include "text/debug_quote.h"

namespace kivo::terminal::model {

std::string_view name(block::BlockGridKind kind) {
    switch (kind) {
        case block::BlockGridKind::Prompt: return "Prompt";
        case block::BlockGridKind::Rprompt: return "Rprompt";
        case block::BlockGridKind::PromptAndCommand: return "PromptAndCommand";
        case block::BlockGridKind::Output: return "Output";
    }
    // Reached only for a value outside the enumerators; with no default case, compilers can warn
    // when a new kind is not handled.
    return {};
}

std::string_view name(Side side) { return side == Side::Left ? "Left" : "Right"; }

bool AltScreenSelection::rotate(std::uint64_t region_start, std::uint64_t region_end, std::int64_t delta,
                                std::uint64_t columns) {
    const auto earlier = [](const End& a, const End& b) {
        return a.line < b.line || (a.line == b.line && a.column < b.column);
    };
    // References, so the moves below write straight into start and end, whichever way the
    // selection was dragged. With equal ends, top is start and bottom is end.
    End& top = earlier(end, start) ? end : start;
    End& bottom = &top == &start ? end : start;
    const auto inside = [&](const End& e) { return e.line >= region_start && e.line <= region_end; };
    // Both tests are taken before either end moves. An end outside the region keeps its place.
    const bool top_inside = inside(top);
    const bool bottom_inside = inside(bottom);
    if (delta > 0) {
        const auto up = static_cast<std::uint64_t>(delta);
        if (bottom_inside) {
            if (bottom.line < region_start + up) return false;
            bottom.line -= up;
        }
        if (top_inside) {
            if (top.line >= region_start + up) {
                top.line -= up;
            } else {
                // The row the selection began on is gone, so it now begins at the region's first
                // cell.
                top = End{region_start, 0, Side::Left};
            }
        }
        return true;
    }
    const auto down = static_cast<std::uint64_t>(-delta);
    if (top_inside) {
        if (top.line + down >= region_end) return false;
        top.line += down;
    }
    if (bottom_inside) {
        if (bottom.line + down >= region_end) {
            // Clamps to the last cell of the region's last row; the zero checks keep the unsigned
            // subtractions from wrapping.
            bottom = End{region_end == 0 ? 0 : region_end - 1, columns == 0 ? 0 : columns - 1, Side::Right};
        } else {
            bottom.line += down;
        }
    }
    return true;
}

std::string to_string(BlockIndex index) { return fmt::format("BlockIndex({})", index.value); }

std::string to_string(const NewSessionOptionId& id) {
    return "NewSessionOptionId(" + kivo::text::debug_quoted(id.id) + ")";
}

std::string_view display(NumberError error) {
    switch (error) {
        case NumberError::Empty: return "empty number";
        case NumberError::InvalidDigit: return "invalid digit";
        case NumberError::TooLarge: return "number too large";
    }
    return {};
}

std::string display(const HexError& error) {
    if (error.kind == HexError::Kind::OddLength) return "odd number of digits";
    // The braces build a one-character view of the stored character, which needs no terminator.
    return fmt::format("invalid character {} at index {}", kivo::text::debug_quoted({&error.character, 1}),
                       error.index);
}

std::string display(const InBandOutputDecodeError& error) {
    namespace e = in_band_decode_error;
    if (std::holds_alternative<e::MissingLength>(error)) return "Missing content length header.";
    if (const auto* corrupted = std::get_if<e::CorruptedLength>(&error)) {
        return "DCS content length header is corrupted: " + std::string(display(corrupted->error));
    }
    if (const auto* mismatch = std::get_if<e::LengthMismatch>(&error)) {
        return fmt::format("Content length header does not match length of received content. Actual: {}, expected: {}",
                           mismatch->actual, mismatch->expected);
    }
    // The three other alternatives have returned above, so the get finds InvalidHex.
    return "Failed to hex-decode the DCS payload: " + display(std::get<e::InvalidHex>(error).error);
}

}  // namespace kivo::terminal::model
