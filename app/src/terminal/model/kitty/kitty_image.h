// Kitty graphics payloads: collecting chunks, decoding, loading (direct, compressed or from a
// file), building the image, and turning a command into its action.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "terminal/model/kitty/kitty_command.h"

namespace kivo::terminal::model::kitty {

// A file named by t=f or t=t larger than this is refused: it would be read whole under the
// session's control, and no image shown inline comes near it.
inline constexpr std::uint64_t kMaxFileBytes = 64ull * 1024 * 1024;
// Inflated o=z payloads are capped likewise, so a small stream cannot expand without bound.
inline constexpr std::uint64_t kMaxInflatedBytes = kMaxFileBytes;
// The base64 text of one chunked transmission, over all its chunks: enough for a file-sized
// payload. Without it a program sending endless m=1 chunks would grow the session's memory.
inline constexpr std::uint64_t kMaxTransmissionBytes = (kMaxFileBytes + 2) / 3 * 4;

struct KittyImage {
    std::shared_ptr<const std::string> bytes;  // PNG as sent, or the "kivo-img:" raw form
    float width = 0;
    float height = 0;
    TransmissionMedium medium = TransmissionMedium::Direct;
    KittyFormat format = KittyFormat::Rgba;
};

struct StoredImage {
    float width = 0;
    float height = 0;
    TransmissionMedium medium = TransmissionMedium::Direct;
    KittyFormat format = KittyFormat::Rgba;
};
using KittyImageStore = std::unordered_map<std::uint32_t, StoredImage>;

struct PendingKittyTransmission {
    KittyControlData control;
    std::vector<std::string> chunks;  // base64 text as received
    std::uint64_t total_bytes = 0;
    // Past kMaxTransmissionBytes the chunks are dropped; the rest of the transmission is then
    // read to its last chunk and discarded, so its continuations never start a transmission.
    bool overflowed = false;
};

// The decoded payload of all chunks, with the first chunk's control data.
std::expected<KittyCommand, KittyError> decode_kitty_chunks(const PendingKittyTransmission& pending);

std::expected<std::string, KittyError> decompress_kitty_payload(std::string_view compressed);

// Reads the file a t=f / t=t payload names: regular files only, at most kMaxFileBytes; a
// temporary file is then deleted when it lies in the temporary folder.
std::expected<std::string, KittyError> read_kitty_file_payload(std::string_view path, TransmissionMedium medium);
// How the caller performs that read (the model does it without holding its lock).
using KittyFileReader = std::function<std::expected<std::string, KittyError>(std::string_view, TransmissionMedium)>;

struct KittyPayload {
    std::string data;
    float width_px = 0;
    float height_px = 0;
    TransmissionMedium medium = TransmissionMedium::Direct;
    KittyFormat format = KittyFormat::Rgba;
};
std::expected<KittyPayload, KittyError> load_kitty_payload(const KittyCommand& command,
                                                           const KittyFileReader& read_file);
// A PNG's size in pixels, or the text of why it does not decode. Decoding images is the
// interface's work, so the caller passes the reader in.
struct ImagePixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
using PngSizeReader = std::function<std::expected<ImagePixelSize, std::string>(std::span<const std::uint8_t>)>;

std::expected<KittyImage, KittyError> kitty_png_image(std::string data, TransmissionMedium medium,
                                                      const PngSizeReader& png_size);
std::expected<KittyImage, KittyError> build_kitty_image(KittyPayload payload, const PngSizeReader& png_size);

namespace action {
struct Transmit {
    KittyImage image;
    std::uint32_t image_id;
};
struct TransmitAndDisplay {
    KittyImage image;
    std::optional<std::uint32_t> columns;
    std::optional<std::uint32_t> rows;
    std::int32_t z_index;
    bool keep_cursor;
    std::uint32_t image_id;
    std::uint32_t placement_id;
};
struct Put {
    std::optional<std::uint32_t> columns;
    std::optional<std::uint32_t> rows;
    std::int32_t z_index;
    bool keep_cursor;
    std::uint32_t image_id;
    std::uint32_t placement_id;
};
struct Query {
    KittyImage image;
    std::uint32_t image_id;
};
struct Delete {
    enum class Target : std::uint8_t { ByImageId, ByImageAndPlacement, All };
    Target target;
    std::uint32_t image_id;
    std::uint32_t placement_id;
    bool keep_image_data;
};
}  // namespace action
using KittyAction = std::variant<action::Transmit, action::TransmitAndDisplay, action::Put, action::Query,
                                 action::Delete>;

// `image_id` is the command's id or the automatic one.
std::expected<KittyAction, KittyError> kitty_action_from_command(const KittyCommand& command, std::uint32_t image_id,
                                                                 const KittyFileReader& read_file,
                                                                 const PngSizeReader& png_size);

// A 32-bit value from this thread's generator.
std::uint32_t random_u32();

}  // namespace kivo::terminal::model::kitty
