/*
 * Turns a received kitty command into an action ready to be applied, with its image loaded.
 * decode_kitty_chunks joins the base64 chunks into a command; kitty_action_from_command then picks
 * the action and, where it carries an image, runs load_kitty_payload and build_kitty_image.
 * Loading takes the bytes from the payload or from the file it names, and building checks them
 * against the stated size or measures the PNG. The first failure ends the chain and is handed up
 * as a KittyError. File reading and PNG measuring come in as callables.
 */
#include "terminal/model/kitty/kitty_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "assets/custom_image.h"
#include "log.h"
#include "terminal/model/ansi/base64.h"
#include "text/utf8.h"

namespace kivo::terminal::model::kitty {
namespace {

spdlog::logger& kitty_logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::kitty");
    return *instance;
}

std::string os_error(int error) { return std::error_code(error, std::system_category()).message(); }

// Padding is either canonical or absent; ansi::base64_decode accepts both forms, so the only
// extra rule here is that padding, when present, makes the length a multiple of four.
std::expected<std::string, KittyError> decode_chunk(std::string_view chunk) {
    const bool padded = chunk.find('=') != std::string_view::npos;
    // "QQ==" has four characters and goes on, "QQ=" has three and is refused, and "QQ" has no
    // padding, so the length rule does not apply to it.
    if (padded && chunk.size() % 4 != 0) {
        return std::unexpected(KittyError::of(KittyError::Kind::InvalidBase64, "Invalid padding"));
    }
    auto decoded = ansi::base64_decode(chunk);
    if (!decoded) return std::unexpected(KittyError::of(KittyError::Kind::InvalidBase64, "Invalid input"));
    return std::move(*decoded);
}

// The folders a t=t file may be deleted from, canonical.
std::vector<std::filesystem::path> temporary_folders() {
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> candidates = {"/tmp", "/var/tmp"};
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir && kivo::text::is_valid_utf8(tmpdir) && *tmpdir) {
        candidates.emplace_back(tmpdir);
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        auto canonical = std::filesystem::canonical(candidate, error);
        if (!error) folders.push_back(std::move(canonical));
    }
    return folders;
}

// Compares whole path components, not characters, so /tmp2/a is not inside /tmp. The path must go
// on after the folder's last component: /tmp/a counts, /tmp itself does not. Pass resolved paths,
// as ".." is compared like a plain name.
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (p == path.end() || *p != *f) return false;
    }
    return p != path.end();
}

// Deletes a temporary file the program asked us to read, but only the very file that was read,
// only inside the temporary folder (after resolving links) and only when it is named as one.
void delete_temporary_file(std::string_view path, const struct stat& read_file) {
    std::error_code error;
    const auto canonical = std::filesystem::canonical(std::filesystem::path(path), error);
    if (error) return;
    if (canonical.filename().string().find("tty-graphics-protocol") == std::string::npos) return;
    bool inside = false;
    for (const auto& folder : temporary_folders()) inside = inside || lies_inside(canonical, folder);
    if (!inside) return;
    struct stat now {};
    // Device and inode number together identify a file. If the path now leads to a file with other
    // numbers than the one read, that file is left alone.
    if (::lstat(canonical.c_str(), &now) != 0 || now.st_dev != read_file.st_dev || now.st_ino != read_file.st_ino) {
        return;
    }
    if (::unlink(canonical.c_str()) != 0) {
        kitty_logger().error("Failed to delete kitty temporary file (path = {}): {}", path, os_error(errno));
    }
}

bool is_system_path(const std::filesystem::path& path) {
    for (const char* folder : {"/proc", "/sys", "/dev"}) {
        const std::filesystem::path system(folder);
        // The equality test is needed because lies_inside is false for the folder itself.
        if (path == system || lies_inside(path, system)) return true;
    }
    return false;
}

// Converting a float outside the target's range is undefined, so both ends are cut first. The
// negated test also sends NaN to 0. As a float, 4294967295 rounds up to 4294967296; the next float
// below is 4294967040, which fits.
std::uint32_t saturating_u32(float value) {
    if (!(value > 0)) return 0;
    if (value >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::expected<KittyCommand, KittyError> decode_kitty_chunks(const PendingKittyTransmission& pending) {
    KittyCommand command{pending.control, {}};
    // Each chunk is decoded by itself before joining, since each may carry its own padding: "QQ=="
    // and "Qg==" give "AB", while the joined text would have padding in the middle.
    for (const auto& chunk : pending.chunks) {
        auto decoded = decode_chunk(chunk);
        if (!decoded) return std::unexpected(decoded.error());
        command.payload += *decoded;
    }
    return command;
}

std::expected<std::string, KittyError> decompress_kitty_payload(std::string_view compressed) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return std::unexpected(KittyError::of(KittyError::Kind::InvalidCompression, "zlib initialisation failed"));
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char buffer[32768];
    int status = Z_OK;
    // Inflates in pieces of up to 32768 bytes until zlib reports the end of the stream; 100000
    // bytes take three full pieces and one of 1696. Input after that end is ignored.
    while (status != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        // All input was given at the start, so on a truncated or empty payload inflate can make no
        // progress and returns Z_BUF_ERROR; this keeps the loop from spinning.
        if (status != Z_OK && status != Z_STREAM_END) {
            std::string text = stream.msg ? stream.msg : status == Z_BUF_ERROR ? "unexpected end of stream" : "corrupt stream";
            inflateEnd(&stream);
            return std::unexpected(KittyError::of(KittyError::Kind::InvalidCompression, std::move(text)));
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Checked after each piece, so a small payload that expands enormously is stopped at most
        // one buffer past the limit.
        if (out.size() > kMaxInflatedBytes) {
            inflateEnd(&stream);
            return std::unexpected(KittyError::of(KittyError::Kind::InvalidCompression, "inflated data too large"));
        }
    }
    inflateEnd(&stream);
    return out;
}

std::expected<std::string, KittyError> read_kitty_file_payload(std::string_view path, TransmissionMedium medium) {
    const auto fail = [](std::string text) {
        return std::unexpected(KittyError::of(KittyError::Kind::FileReadError, std::move(text)));
    };
    // Opening a device may itself act on it: such paths are refused before they are opened.
    std::error_code resolve_error;
    // weakly_canonical also accepts a path whose last parts do not exist, so a missing file gets
    // past here and is reported by open with the system's own text.
    const auto resolved = std::filesystem::weakly_canonical(std::filesystem::path(path), resolve_error);
    if (resolve_error) return fail(resolve_error.message());
    if (is_system_path(resolved)) return fail("a system folder");
    // O_NONBLOCK: a FIFO named here must not stall the session before fstat refuses it.
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(os_error(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // close may change errno, so it is saved first.
        const int error = errno;
        ::close(fd);
        return fail(os_error(error));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    // The kernel's and devices' folders hold no image, only state of this machine. The opened
    // file's own path counts, after every link.
    std::error_code link_error;
    const std::filesystem::path opened = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), link_error);
    if (link_error || is_system_path(opened)) {
        ::close(fd);
        return fail(link_error ? link_error.message() : "a system folder");
    }
    // Checked before the string is allocated, so the file's size cannot make it larger than
    // kMaxFileBytes.
    if (static_cast<std::uint64_t>(info.st_size) > kMaxFileBytes) {
        ::close(fd);
        return fail("file too large");
    }
    std::string data(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    // read may return less than asked, so it is repeated until the size seen by fstat is reached;
    // a call interrupted by a signal is made again. Bytes added to the file later are not read.
    while (done < data.size()) {
        const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return fail(os_error(error));
        }
        if (n == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(n);
    }
    data.resize(done);
    ::close(fd);
    // Runs only once reading has succeeded; the error returns above leave the file in place. A
    // failed deletion is logged at most, and the caller gets the data either way.
    if (medium == TransmissionMedium::TemporaryFile) delete_temporary_file(path, info);
    return data;
}

// Gets the image bytes for a command. With the direct medium the payload is the data; with the
// file media it is a path, handed to read_file together with the medium so that the reader can
// tell a temporary file. Width and height pass through as stated, and are compared with the data
// only in build_kitty_image.
std::expected<KittyPayload, KittyError> load_kitty_payload(const KittyCommand& command,
                                                           const KittyFileReader& read_file) {
    const KittyControlData& control = command.control;
    std::string data;
    if (control.compressed) {
        auto inflated = decompress_kitty_payload(command.payload);
        if (!inflated) return std::unexpected(inflated.error());
        data = std::move(*inflated);
    } else {
        data = command.payload;
    }
    switch (control.medium) {
        case TransmissionMedium::Direct: break;
        case TransmissionMedium::SharedMemoryObject:
            return std::unexpected(KittyError::of(KittyError::Kind::ShmUnsupportedPlatform));
        case TransmissionMedium::SimpleFile:
        case TransmissionMedium::TemporaryFile: {
            if (!kivo::text::is_valid_utf8(data)) {
                return std::unexpected(KittyError::of(KittyError::Kind::InvalidUtf8, "invalid utf-8 sequence"));
            }
            auto contents = read_file(data, control.medium);
            if (!contents) return std::unexpected(contents.error());
            data = std::move(*contents);
            break;
        }
    }
    return KittyPayload{std::move(data), static_cast<float>(control.width_px), static_cast<float>(control.height_px),
                        control.medium, control.format};
}

// Keeps the PNG encoded and takes its size from png_size, not from the command's s and v keys. The
// size has to be read before data is moved into the shared string.
std::expected<KittyImage, KittyError> kitty_png_image(std::string data, TransmissionMedium medium,
                                                      const PngSizeReader& png_size) {
    const auto size =
        png_size(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    if (!size) return std::unexpected(KittyError::of(KittyError::Kind::KittyPngError, size.error()));
    return KittyImage{std::make_shared<const std::string>(std::move(data)), static_cast<float>(size->width),
                      static_cast<float>(size->height), medium, KittyFormat::Png};
}

// Raw pixels must match the stated size exactly: 2 by 3 takes 18 bytes as Rgb and 24 as Rgba, and
// one byte more or less is an ExpectedDataSizeMismatch. Accepted pixels are stored behind a header
// made from width, height and alpha.
std::expected<KittyImage, KittyError> build_kitty_image(KittyPayload payload, const PngSizeReader& png_size) {
    if (payload.format == KittyFormat::Png) return kitty_png_image(std::move(payload.data), payload.medium, png_size);
    const std::uint32_t width = saturating_u32(payload.width_px);
    const std::uint32_t height = saturating_u32(payload.height_px);
    const bool alpha = payload.format == KittyFormat::Rgba;
    // Two full 32-bit sides times 4 come near 2^66, past 64 bits; a wrapped product could match a
    // small payload.
    const unsigned __int128 expected = static_cast<unsigned __int128>(width) * height * (alpha ? 4 : 3);
    if (expected != payload.data.size()) {
        KittyError error = KittyError::of(KittyError::Kind::ExpectedDataSizeMismatch);
        error.expected = static_cast<std::uint64_t>(expected);
        error.actual = payload.data.size();
        return std::unexpected(std::move(error));
    }
    std::string bytes = kivoui::assets::custom_image_header(width, height, alpha);
    bytes += payload.data;
    return KittyImage{std::make_shared<const std::string>(std::move(bytes)), static_cast<float>(width),
                      static_cast<float>(height), payload.medium, payload.format};
}

std::uint32_t random_u32() {
    // Seeded once per thread; threads share no generator state and need no lock.
    thread_local std::mt19937 generator{std::random_device{}()};
    return static_cast<std::uint32_t>(generator());
}

std::expected<KittyAction, KittyError> kitty_action_from_command(const KittyCommand& command, std::uint32_t image_id,
                                                                 const KittyFileReader& read_file,
                                                                 const PngSizeReader& png_size) {
    const KittyControlData& c = command.control;
    // Called only by the actions that carry an image, so Put and Delete never reach read_file.
    const auto load = [&]() -> std::expected<KittyImage, KittyError> {
        auto payload = load_kitty_payload(command, read_file);
        if (!payload) return std::unexpected(payload.error());
        return build_kitty_image(std::move(*payload), png_size);
    };
    switch (c.action) {
        case KittyActionKind::Unsupported: return std::unexpected(KittyError::of(KittyError::Kind::UnsupportedAction));
        case KittyActionKind::Transmit:
        case KittyActionKind::Query: {
            auto image = load();
            if (!image) return std::unexpected(image.error());
            if (c.action == KittyActionKind::Query) return action::Query{std::move(*image), image_id};
            return action::Transmit{std::move(*image), image_id};
        }
        case KittyActionKind::TransmitAndDisplay: {
            // Refused before load(), so a command that will not be shown does not call read_file.
            if (c.unicode_placeholder) {
                return std::unexpected(KittyError::of(KittyError::Kind::UnicodePlaceholderUnsupported));
            }
            auto image = load();
            if (!image) return std::unexpected(image.error());
            return action::TransmitAndDisplay{std::move(*image), c.columns, c.rows, c.z_index, c.keep_cursor,
                                              image_id, c.placement_id.value_or(random_u32())};
        }
        case KittyActionKind::Put:
            if (c.unicode_placeholder) {
                return std::unexpected(KittyError::of(KittyError::Kind::UnicodePlaceholderUnsupported));
            }
            return action::Put{c.columns, c.rows, c.z_index, c.keep_cursor, image_id,
                               c.placement_id.value_or(random_u32())};
        case KittyActionKind::Delete: {
            using Target = action::Delete::Target;
            // A placement id counts only together with delete_by_id: d=i,p=3 gives
            // ByImageAndPlacement, d=i without p gives ByImageId, and p=3 without d=i gives All.
            const Target target = !c.delete_by_id  ? Target::All
                                  : c.placement_id ? Target::ByImageAndPlacement
                                                   : Target::ByImageId;
            return action::Delete{target, image_id, c.placement_id.value_or(0), c.keep_image_data};
        }
    }
    return std::unexpected(KittyError::of(KittyError::Kind::UnsupportedAction));
}

}  // namespace kivo::terminal::model::kitty
