// Kitty graphics commands: the control data of an APC "G" string, the decoded action, the
// errors with their printed forms, and the answer bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::terminal::model::kitty {

enum class KittyActionKind : std::uint8_t { Transmit, TransmitAndDisplay, Put, Query, Delete, Unsupported };
enum class TransmissionMedium : std::uint8_t { Direct, SimpleFile, TemporaryFile, SharedMemoryObject };
enum class KittyFormat : std::uint8_t { Rgb, Rgba, Png };

struct KittyControlData {
    KittyActionKind action = KittyActionKind::Transmit;
    TransmissionMedium medium = TransmissionMedium::Direct;
    KittyFormat format = KittyFormat::Rgba;
    bool compressed = false;
    std::optional<std::uint32_t> image_id;
    std::optional<std::uint32_t> placement_id;
    bool more_chunks = false;
    std::uint8_t quiet = 0;
    std::optional<std::uint32_t> columns;
    std::optional<std::uint32_t> rows;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::int32_t z_index = 0;
    bool keep_cursor = false;
    bool unicode_placeholder = false;
    bool delete_by_id = false;
    bool keep_image_data = true;
    bool operator==(const KittyControlData&) const = default;
};

struct KittyCommand {
    KittyControlData control;
    std::string payload;
};

KittyControlData parse_kitty_control_data(std::string_view control);
// `bytes` are those after the leading "G".
KittyCommand parse_kitty_command(std::string_view bytes);

// A failure, printed in its structural form by display().
struct KittyError {
    enum class Kind : std::uint8_t {
        UnsupportedAction,
        UnicodePlaceholderUnsupported,
        InvalidBase64,
        InvalidCompression,
        InvalidUtf8,
        ExpectedDataSizeMismatch,
        KittyPngError,
        FileReadError,
        ShmUnsupportedPlatform,
        UnknownId,
        KittyFeatureDisabled,
    };
    Kind kind;
    std::string text;              // the texts of decode, file and PNG errors
    std::uint64_t expected = 0;    // expected_bytes, or the id of UnknownId
    std::uint64_t actual = 0;      // actual_bytes

    static KittyError of(Kind kind, std::string text = {}) { return KittyError{kind, std::move(text)}; }
    // The whole printed form, e.g. InvalidKittyAction(InvalidKittyPayload(ShmError(UnsupportedPlatform))).
    std::string display() const;
    // Without InvalidKittyAction(InvalidKittyPayload(...)) around it, as the decoding failure logs it.
    std::string payload_display() const;
    // The protocol's short error code, all a reply tells the program: sizes, paths and system
    // texts stay in the log.
    std::string_view code() const;
};

// ESC "_" "G" "i=" id ";" message ESC "\".
std::string kitty_response(std::uint32_t image_id, std::string_view message);
inline std::string kitty_ok_response(std::uint32_t image_id) { return kitty_response(image_id, "OK"); }
inline std::string kitty_error_response(std::uint32_t image_id, const KittyError& error) {
    return kitty_response(image_id, error.code());
}

}  // namespace kivo::terminal::model::kitty
