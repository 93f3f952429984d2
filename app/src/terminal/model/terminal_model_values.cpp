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
    return {};
}

std::string_view name(Side side) { return side == Side::Left ? "Left" : "Right"; }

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
    return "Failed to hex-decode the DCS payload: " + display(std::get<e::InvalidHex>(error).error);
}

}  // namespace kivo::terminal::model
