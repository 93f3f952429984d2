/*
 * Turns the bytes of a kitty graphics command into typed fields, and failures back into text. The
 * bytes are split at the first semicolon: the part before it is cut at commas and applied key by
 * key to a KittyControlData that starts from its defaults, while the part after it is stored
 * undecoded. Parsing reports no errors; a bad value leaves its field alone or picks a fallback,
 * and an unknown action becomes Unsupported for a later step to refuse. A KittyError prints as a
 * long structural form or as a short code for replies.
 */
#include "terminal/model/kitty/kitty_command.h"

#include <charconv>

#include <fmt/format.h>

#include "text/debug_quote.h"

namespace kivo::terminal::model::kitty {
namespace {

// A non-empty run of decimal digits that fits the type; anything else (sign included) fails.
template <class T>
std::optional<T> digits(std::string_view value) {
    if (value.empty()) return std::nullopt;
    for (const char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    T out{};
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), out);
    // from_chars reports overflow through error, so 4294967296 is refused for a 32-bit unsigned
    // type instead of being cut to 0.
    if (error != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return out;
}

// Takes one leading minus and leaves the rest to digits(), so "-5" gives -5 while "-", "+5" and
// "--5" give nothing. The magnitude stops at 2147483647, so the negation cannot overflow.
std::optional<std::int32_t> z_index(std::string_view value) {
    const bool negative = !value.empty() && value.front() == '-';
    if (negative) value.remove_prefix(1);
    const auto magnitude = digits<std::int32_t>(value);  // at most 2147483647
    if (!magnitude) return std::nullopt;
    return negative ? -*magnitude : *magnitude;
}

bool all_upper(std::string_view value) {
    for (const char c : value) {
        if (c < 'A' || c > 'Z') return false;
    }
    return true;
}

// Applies one key to the data. Number keys change their field only when the whole value parses, so
// c=abc leaves columns as it was, and a repeated number key takes its later valid value. Choice
// keys such as t, f and q go to a fixed fallback on an unknown value.
void apply_key(KittyControlData& data, char key, std::string_view value) {
    const bool one_byte = value.size() == 1;
    const char v = one_byte ? value[0] : '\0';
    switch (key) {
        case 'a':
            switch (one_byte ? v : '\0') {
                case 't': data.action = KittyActionKind::Transmit; break;
                case 'T': data.action = KittyActionKind::TransmitAndDisplay; break;
                case 'p': data.action = KittyActionKind::Put; break;
                case 'q': data.action = KittyActionKind::Query; break;
                case 'd': data.action = KittyActionKind::Delete; break;
                default: data.action = KittyActionKind::Unsupported; break;
            }
            break;
        case 't':
            switch (one_byte ? v : '\0') {
                case 'f': data.medium = TransmissionMedium::SimpleFile; break;
                case 't': data.medium = TransmissionMedium::TemporaryFile; break;
                case 's': data.medium = TransmissionMedium::SharedMemoryObject; break;
                default: data.medium = TransmissionMedium::Direct; break;
            }
            break;
        case 'f':
            data.format = value == "24" ? KittyFormat::Rgb : value == "100" ? KittyFormat::Png : KittyFormat::Rgba;
            break;
        case 'o': data.compressed = value == "z"; break;
        case 'i': if (auto n = digits<std::uint32_t>(value)) data.image_id = n; break;
        case 'p': if (auto n = digits<std::uint32_t>(value)) data.placement_id = n; break;
        case 'm': data.more_chunks = value == "1"; break;
        case 'q': data.quiet = value == "1" ? 1 : value == "2" ? 2 : 0; break;
        case 'c': if (auto n = digits<std::uint32_t>(value)) data.columns = n; break;
        case 'r': if (auto n = digits<std::uint32_t>(value)) data.rows = n; break;
        case 's': if (auto n = digits<std::uint32_t>(value)) data.width_px = *n; break;
        case 'v': if (auto n = digits<std::uint32_t>(value)) data.height_px = *n; break;
        case 'z': if (auto n = z_index(value)) data.z_index = *n; break;
        case 'C': data.keep_cursor = value == "1"; break;
        case 'U': data.unicode_placeholder = value == "1"; break;
        case 'd':
            data.delete_by_id = one_byte && (v == 'i' || v == 'I');
            if (all_upper(value)) data.keep_image_data = false;
            break;
        default: break;
    }
}

}  // namespace

KittyControlData parse_kitty_control_data(std::string_view control) {
    KittyControlData data;
    while (true) {
        const std::size_t comma = control.find(',');
        const std::string_view item = control.substr(0, comma);
        // The '=' must be the second character; other items are skipped without ending the parse.
        // In "a=T,xy=1,i=7" the middle item is dropped and the other two are applied.
        if (item.size() >= 2 && item[1] == '=') apply_key(data, item[0], item.substr(2));
        // On the last item comma is npos and substr took the whole rest. Without this exit comma +
        // 1 would wrap to 0 and the same item would repeat forever.
        if (comma == std::string_view::npos) break;
        control.remove_prefix(comma + 1);
    }
    return data;
}

KittyCommand parse_kitty_command(std::string_view bytes) {
    // Only the first semicolon separates; later ones stay in the payload. Without one, all bytes
    // are control data and the payload is empty.
    const std::size_t semicolon = bytes.find(';');
    KittyCommand command;
    command.control = parse_kitty_control_data(bytes.substr(0, semicolon));
    if (semicolon != std::string_view::npos) command.payload.assign(bytes.substr(semicolon + 1));
    return command;
}

// Prints the kinds that have a case here and passes the rest to display(), which in turn sends its
// own unhandled kinds here. This ends only because each kind has a case in one of the two; a new
// kind added to neither would make them call each other without end.
std::string KittyError::payload_display() const {
    switch (kind) {
        case Kind::InvalidBase64: return "KittyDecodeError(InvalidBase64(" + kivo::text::debug_quoted(text) + "))";
        case Kind::InvalidCompression: return "KittyDecodeError(InvalidCompression(" + kivo::text::debug_quoted(text) + "))";
        case Kind::InvalidUtf8: return "KittyDecodeError(InvalidUtf8(" + kivo::text::debug_quoted(text) + "))";
        case Kind::ExpectedDataSizeMismatch:
            return fmt::format("InvalidKittyImage(KittyRgbError(ExpectedDataSizeMismatch {{ expected_bytes: {}, "
                               "actual_bytes: {} }}))",
                               expected, actual);
        case Kind::KittyPngError: return "InvalidKittyImage(KittyPngError(" + kivo::text::debug_quoted(text) + "))";
        case Kind::FileReadError: return "FileError(FileReadError(" + kivo::text::debug_quoted(text) + "))";
        case Kind::ShmUnsupportedPlatform: return "ShmError(UnsupportedPlatform)";
        default: return display();
    }
}

std::string KittyError::display() const {
    switch (kind) {
        case Kind::UnsupportedAction: return "InvalidKittyAction(UnsupportedAction)";
        case Kind::UnicodePlaceholderUnsupported:
            return "InvalidKittyAction(InvalidControlData(UnicodePlaceholderUnsupported))";
        case Kind::UnknownId: return fmt::format("StorageError(UnknownId {{ id: {} }})", expected);
        case Kind::KittyFeatureDisabled: return "KittyFeatureDisabled";
        default: return "InvalidKittyAction(InvalidKittyPayload(" + payload_display() + "))";
    }
}

std::string_view KittyError::code() const {
    switch (kind) {
        case Kind::ExpectedDataSizeMismatch: return "ENODATA";
        case Kind::KittyPngError: return "EBADPNG";
        case Kind::FileReadError: return "EBADF";
        case Kind::UnknownId: return "ENOENT";
        case Kind::ShmUnsupportedPlatform:
        case Kind::KittyFeatureDisabled: return "ENOTSUP";
        default: return "EINVAL";
    }
}

std::string kitty_response(std::uint32_t image_id, std::string_view message) {
    return fmt::format("\x1b_Gi={};{}\x1b\\", image_id, message);
}

}  // namespace kivo::terminal::model::kitty
