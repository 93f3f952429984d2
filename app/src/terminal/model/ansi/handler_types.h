// Small value types carried by the Handler operations (see handler.h).
//
// Attr, Color, Mode and PromptMarker come from kivo_terminal's control-sequence parameters;
// the types here are the rest: text runs, cursor style, clear modes, charsets, palette indices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kivo::terminal::model::ansi {

// A run of printable characters decoded from UTF-8, none a control (those arrive through input()
// alone): chars[k] takes widths[k] cells as char_width() has it, 1 or 2, or 0 for one that joins
// the cell before it (a combining mark, a joiner, a variation selector). The kTextRunSlack
// characters and widths after the run may be read too, so that a reader takes them in words of
// eight; their values are any.
inline constexpr std::size_t kTextRunSlack = 8;
struct TextRun {
    std::span<const char32_t> chars;
    const std::uint8_t* widths = nullptr;
};

enum class TerminalCursorShape : std::uint8_t { Block, Underline, Beam };

struct CursorStyle {
    TerminalCursorShape shape = TerminalCursorShape::Block;
    bool blinking = false;
    bool operator==(const CursorStyle&) const = default;
};

// EL parameter.
enum class LineClearMode : std::uint8_t { Right = 0, Left = 1, All = 2 };

// ED parameter; Saved is the scrollback.
enum class ClearMode : std::uint8_t { Below = 0, Above = 1, All = 2, Saved = 3 };

// TBC: 0 clears the stop at the cursor column, 3 every stop.
enum class TabulationClearMode : std::uint8_t { Current, All };

enum class CharsetIndex : std::uint8_t { G0 = 0, G1 = 1, G2 = 2, G3 = 3 };

// The byte values match the grid's charset slots (0 ASCII, 1 line drawing).
enum class StandardCharset : std::uint8_t { Ascii = 0, SpecialCharacterAndLineDrawing = 1 };

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// Palette slots: 0..255 the indexed colours, then the dynamic ones. The table has 269 slots;
// those past the cursor are the dim and bright variants the renderer derives.
namespace color_index {
inline constexpr std::size_t kForeground = 256;
inline constexpr std::size_t kBackground = 257;
inline constexpr std::size_t kCursor = 258;
inline constexpr std::size_t kCount = 269;
}  // namespace color_index

// OSC 52 selector byte: "c" the clipboard, "p" or "s" the primary selection. The dispatcher
// passes the byte as received; operations ignore any other byte.
using ClipboardSelector = char;

// OSC 9280;A;<format>.
enum class CompletionsCaptureFormat : std::uint8_t { Raw, IncrementallyTyped };

// A width or height of an OSC 1337 image.
struct ImageDimension {
    enum class Kind : std::uint8_t { Auto, Cells, Pixels, Percent };
    Kind kind = Kind::Auto;
    std::uint32_t value = 0;  // Percent is at most 100
    bool operator==(const ImageDimension&) const = default;
};

// Arguments of an OSC 1337 File= / MultipartFile= command.
struct ImageArguments {
    std::string name = "Unnamed file";  // decoded from base64; kept only when valid UTF-8
    ImageDimension width;
    ImageDimension height;
    bool preserve_aspect_ratio = true;
    bool inline_display = false;  // inline=1: show it; otherwise a file transfer
    std::uint32_t id = 0;         // random per image
    bool operator==(const ImageArguments&) const = default;
};

// What the processor tells the model about tmux control mode.
enum class TmuxModelEvent : std::uint8_t { Started, Ended };

}  // namespace kivo::terminal::model::ansi
