// Small values of the terminal model and the forms log lines and answers print them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

// Declared, not included: the block and view headers reach this one through the model's.
namespace kivo::terminal {
enum class Side;
}
namespace kivo::terminal::model::block {
enum class BlockGridKind : std::uint8_t;
}
namespace kivo::terminal::model::grid {
enum class SelectionType : std::uint8_t;
}

namespace kivo::terminal::model {

// "Prompt", "Rprompt", "PromptAndCommand" or "Output".
std::string_view name(block::BlockGridKind kind);
// "Left" or "Right".
std::string_view name(Side side);

// The position of a block in the block list.
struct BlockIndex {
    std::size_t value = 0;
    auto operator<=>(const BlockIndex&) const = default;
};
// BlockIndex(3).
std::string to_string(BlockIndex index);

// A text selection on the alternate screen: two ends in screen lines (`Side` zero is Left).
struct AltScreenSelection {
    struct End {
        std::uint64_t line = 0;
        std::uint64_t column = 0;
        Side side{};
        bool operator==(const End&) const = default;
    };
    End start;
    End end;
    // Cells, words or whole lines (`Simple` is zero).
    grid::SelectionType type{};
    bool operator==(const AltScreenSelection&) const = default;

    // The rows of the region [region_start, region_end) moved up by `delta` lines (down for a
    // negative one); ends on lines region_start..=region_end move with them. False when the
    // selection left the region: the caller drops it.
    [[nodiscard]] bool rotate(std::uint64_t region_start, std::uint64_t region_end, std::int64_t delta,
                              std::uint64_t columns);
};

// The text id of a new-session option.
struct NewSessionOptionId {
    std::string id;
    bool operator==(const NewSessionOptionId&) const = default;
};
// NewSessionOptionId("id"), the id quoted as debug forms quote texts.
std::string to_string(const NewSessionOptionId& id);

// Why a number in captured shell output did not parse.
enum class NumberError : std::uint8_t { Empty, InvalidDigit, TooLarge };
std::string_view display(NumberError error);

// Why a hexadecimal payload did not decode.
struct HexError {
    enum class Kind : std::uint8_t { OddLength, InvalidCharacter };
    Kind kind = Kind::OddLength;
    char character = 0;  // InvalidCharacter: the offending character and its index
    std::size_t index = 0;
    bool operator==(const HexError&) const = default;
};
std::string display(const HexError& error);

// Why the captured output of an in-band command ("<length>;<hex payload>") did not decode.
namespace in_band_decode_error {
struct MissingLength {
    bool operator==(const MissingLength&) const = default;
};
struct CorruptedLength {
    NumberError error = NumberError::Empty;
    bool operator==(const CorruptedLength&) const = default;
};
struct LengthMismatch {
    std::size_t actual = 0;
    std::uint64_t expected = 0;
    bool operator==(const LengthMismatch&) const = default;
};
struct InvalidHex {
    HexError error;
    bool operator==(const InvalidHex&) const = default;
};
}  // namespace in_band_decode_error
using InBandOutputDecodeError =
    std::variant<in_band_decode_error::MissingLength, in_band_decode_error::CorruptedLength,
                 in_band_decode_error::LengthMismatch, in_band_decode_error::InvalidHex>;
// The text after "Failed to decode generator output: ".
std::string display(const InBandOutputDecodeError& error);

}  // namespace kivo::terminal::model
