// The model's image protocols: kitty graphics commands and OSC 1337 inline images and files.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "features/feature_flag.h"
#include "log.h"
#include "terminal/model/ansi/base64.h"
#include "terminal/model/kitty/image_placement.h"
#include "terminal/model/image_size.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {
namespace {

// Looked up on the first call and kept from then on. The name is that of terminal_model, so these
// messages appear under the model's own logger.
spdlog::logger& logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::terminal_model");
    return *instance;
}

using kitty::KittyError;

// The last component of a transferred file's name; nothing usable for "", "." or "..".
std::optional<std::string> transfer_file_name(std::string_view name) {
    // Only '/' separates components: "a/b.txt" gives "b.txt", "../../x" gives "x", and a name
    // without a slash is taken whole. "dir/" leaves nothing after the slash and gives no name.
    const std::size_t slash = name.find_last_of('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    return std::string(last);
}

// Where files the program sends go: the user's download folder, never one the output names.
std::optional<std::filesystem::path> download_folder() {
    // A relative path is passed over because it would depend on the working directory of the
    // process. An empty variable is not absolute either, so it falls through to HOME in the same
    // way.
    if (const char* dir = std::getenv("XDG_DOWNLOAD_DIR"); dir && std::filesystem::path(dir).is_absolute()) {
        return std::filesystem::path(dir);
    }
    if (const char* home = std::getenv("HOME"); home && std::filesystem::path(home).is_absolute()) {
        return std::filesystem::path(home) / "Downloads";
    }
    return std::nullopt;
}

// Width and height found from the image data itself, not from what the program claims. The span
// only borrows the bytes, and no value comes back when decoded_image_size() cannot make out a
// size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> natural_size(const std::string& bytes) {
    const auto size = decoded_image_size(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!size) return std::nullopt;
    return std::pair{size->width, size->height};
}

}  // namespace

// Lets other threads use the model while slow file work runs. Model state can therefore change
// during io: callers should finish their checks and move what they need into locals first, and
// fetch grid pointers afterwards. io must return a value, since its result is kept across the
// relocking.
template <class F>
auto TerminalModel::without_lock(F&& io) {
    // The processor calls in with the lock held. Called without it (tests), try_lock succeeds and
    // is undone, leaving the lock as it was.
    const bool held = !mutex_.try_lock();
    mutex_.unlock();
    auto result = io();
    if (held) mutex_.lock();
    return result;
}

// The grid a new image is placed on. The alternate screen wins over the hooks, and
// receiving_grid() is used only when there are no hooks. The result can be null, which both
// callers check.
grid::GridHandler* TerminalModel::image_grid() {
    if (alt_screen_active_) return &alt_screen_;
    return hooks_ ? hooks_->image_grid() : receiving_grid();
}

// ---- kitty graphics ----

void TerminalModel::kitty_graphics_command(ansi::ReplyWriter& writer, std::string_view payload) {
    if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::KittyImages)) return;
    kitty::KittyCommand command = kitty::parse_kitty_command(payload);
    // The first string's control data is kept for the whole transmission: the id, quiet level and
    // medium used below all come from it. Three strings with m=1, m=1 and m=0 add three payloads
    // and lead to one action, run at the third.
    if (!pending_kitty_) {
        pending_kitty_.emplace().control = command.control;
    }
    // While a transmission collects, every string continues it, whatever its own control data
    // asks; only its m=1 decides whether more follow.
    push_kitty_chunk(std::move(command.payload));
    if (command.control.more_chunks) return;
    // Taken out and reset before anything can fail or release the lock, so the next string starts
    // a new transmission whatever becomes of this one.
    kitty::PendingKittyTransmission pending = std::move(*pending_kitty_);
    pending_kitty_.reset();
    // push_kitty_chunk() has already logged the drop, so the last chunk ends the transmission with
    // no reply.
    if (pending.overflowed) return;

    const kitty::KittyControlData& control = pending.control;
    // A quiet level of 0 allows both replies, 1 allows only errors, and anything higher allows
    // none. A command that gave no image id gets no reply at any level.
    const bool may_answer_error = control.image_id && control.quiet <= 1;
    const bool may_answer_ok = control.image_id && control.quiet == 0;
    const std::uint32_t image_id = control.image_id.value_or(next_kitty_image_id_);
    // The counter moves on even if the command fails later. After 4294967295 it restarts at 1, so
    // an assigned id does not wrap round to 0.
    if (!control.image_id) next_kitty_image_id_ = next_kitty_image_id_ == 4294967295u ? 1 : next_kitty_image_id_ + 1;
    // Every failure of a file medium answers alike, so a reply never tells whether a file exists.
    const bool file_medium = control.medium == kitty::TransmissionMedium::SimpleFile ||
                             control.medium == kitty::TransmissionMedium::TemporaryFile;
    // The log gets the real cause even when the reply is suppressed or replaced by the general
    // file error.
    const auto fail = [&](const KittyError& error, const std::string& logged) {
        logger().warn("{}", logged);
        if (!may_answer_error) return;
        writer.write(kitty::kitty_error_response(
            image_id, file_medium ? KittyError::of(KittyError::Kind::FileReadError) : error));
    };

    auto decoded = kitty::decode_kitty_chunks(pending);
    if (!decoded) return fail(decoded.error(), decoded.error().payload_display());
    const kitty::KittyFileReader read_file =
        [this](std::string_view path, kitty::TransmissionMedium medium) -> std::expected<std::string, KittyError> {
        // A path from a remote host, a tmux pane or someone else's replayed output names no file of ours.
        if (remote_session_ || tmux_control_mode_ || tmux_context_ || options_.replays_shared_session) {
            return std::unexpected(KittyError::of(KittyError::Kind::FileReadError,
                                                  "file media are refused in remote, tmux and replayed sessions"));
        }
        return without_lock([&] { return kitty::read_kitty_file_payload(path, medium); });
    };
    auto action = kitty::kitty_action_from_command(*decoded, image_id, read_file, decoded_image_size);
    if (!action) return fail(action.error(), action.error().display());

    // Runs before the grid is touched, so that kitty_store_ already describes a transmitted image
    // when apply_kitty_action() receives it. It also means the image is recorded when there is no
    // grid to draw on.
    apply_kitty_effects(*action);
    // Asked for only now: reading a file may have released the lock, and a grid chosen before that
    // could be out of date.
    grid::GridHandler* target = image_grid();
    const kitty::KittyApplyOutcome outcome =
        target ? kitty::apply_kitty_action(*target, *action, kitty_store_, listener_)
               : kitty::KittyApplyOutcome{kitty::ApplyStatus::NothingApplied, std::nullopt};
    switch (outcome.status) {
        case kitty::ApplyStatus::NothingApplied: break;
        case kitty::ApplyStatus::Ok:
            if (may_answer_ok) writer.write(kitty::kitty_ok_response(image_id));
            break;
        case kitty::ApplyStatus::Error: fail(*outcome.error, outcome.error->display()); break;
    }
    // Reached for each status, because a delete may have removed placements above even when the
    // outcome is NothingApplied.
    listener_.wake();
}

// Needs pending_kitty_ to be set. A total exactly at the limit is still accepted. After an
// overflow the entry stays, marked, so that the remaining chunks are swallowed; without it the
// next one would be taken for the start of a new transmission.
void TerminalModel::push_kitty_chunk(std::string payload) {
    kitty::PendingKittyTransmission& pending = *pending_kitty_;
    if (pending.overflowed) return;
    pending.total_bytes += payload.size();
    if (pending.total_bytes > kitty::kMaxTransmissionBytes) {
        logger().warn("Dropped a kitty image transmission longer than {} bytes", kitty::kMaxTransmissionBytes);
        pending.chunks = {};
        pending.overflowed = true;
        return;
    }
    pending.chunks.push_back(std::move(payload));
}

// Keeps kitty_store_ and the placements in step with the action. The store holds only size, medium
// and format, and a second transmission with the same id replaces the entry. Actions other than
// transmit and delete change nothing here.
void TerminalModel::apply_kitty_effects(const kitty::KittyAction& action) {
    const auto store = [&](std::uint32_t id, const kitty::KittyImage& image) {
        kitty_store_[id] = kitty::StoredImage{image.width, image.height, image.medium, image.format};
    };
    if (const auto* t = std::get_if<kitty::action::Transmit>(&action)) return store(t->image_id, t->image);
    if (const auto* t = std::get_if<kitty::action::TransmitAndDisplay>(&action)) return store(t->image_id, t->image);
    const auto* del = std::get_if<kitty::action::Delete>(&action);
    if (!del) return;
    using Target = kitty::action::Delete::Target;
    // With keep_image_data set only the placements go, and the stored entry remains for later use.
    if (!del->keep_image_data) {
        if (del->target == Target::All) {
            kitty_store_.clear();
        } else {
            kitty_store_.erase(del->image_id);
        }
    }
    const auto remove = [&](grid::GridHandler& grid) {
        auto& map = grid.image_map();
        switch (del->target) {
            case Target::All: map.clear(); break;
            case Target::ByImageId: map.remove_image(del->image_id); break;
            case Target::ByImageAndPlacement: map.remove_placement(del->image_id, del->placement_id); break;
        }
    };
    // On the alternate screen only its own placements are removed, and those in the blocks stay.
    // Otherwise the delete covers each grid the hooks visit, not just the one image_grid() would
    // pick, since the image may have been placed in another of them.
    if (alt_screen_active_) {
        remove(alt_screen_);
    } else if (hooks_) {
        hooks_->for_each_image_grid(remove);
    } else if (auto* grid = receiving_grid()) {
        remove(*grid);
    }
}

// ---- OSC 1337 ----

void TerminalModel::start_iterm_image_receiving(const ansi::ImageArguments& arguments) {
    // A start that arrives before the previous transfer ended discards what was collected for it.
    pending_inline_ = PendingInlineImage{arguments, {}};
}

void TerminalModel::receive_iterm_image_chunk(std::string_view base64) {
    if (!pending_inline_) {
        logger().warn("Unexpectedly received iTerm image chunk");
        return;
    }
    // The limit counts base64 characters, and four of them carry three bytes, so the decoded data
    // is at most about three quarters of it. Checking before the append keeps the buffer within
    // the limit. After a drop, the transfer's later chunks and its end find nothing pending and
    // are only logged.
    if (pending_inline_->base64.size() + base64.size() > TerminalModel::kMaxInlineImageBytes) {
        // Multipart images arrive in many strings; their sum is held, so it is capped like one.
        logger().warn("Dropped an inline image longer than {} bytes", TerminalModel::kMaxInlineImageBytes);
        pending_inline_.reset();
        return;
    }
    pending_inline_->base64 += base64;
}

void TerminalModel::end_iterm_image_receiving() {
    if (!pending_inline_) {
        logger().warn("Received 'end_iterm_image_receiving' while not expecting to read iTerm image chunks.");
        return;
    }
    // Cleared before decoding, so bad base64 or an unreadable image leaves no half-finished
    // transfer behind.
    PendingInlineImage pending = std::move(*pending_inline_);
    pending_inline_.reset();
    auto bytes = ansi::base64_decode(pending.base64);
    if (!bytes) return;
    // Data not meant for inline display becomes a file, and its bytes are not required to be an
    // image.
    if (!pending.arguments.inline_display) return receive_file_transfer(pending.arguments, *bytes);
    const auto size = natural_size(*bytes);
    if (!size) return;
    const std::uint32_t id = pending.arguments.id;
    // The map and the placement share one buffer, so the image is not copied. The size had to be
    // read first, since this empties bytes.
    auto shared = std::make_shared<const std::string>(std::move(*bytes));
    // Stored before the grid is looked up, so the image is kept under its id even when it cannot
    // be placed now.
    inline_images_[id] = InlineImage{shared, size->first, size->second};
    grid::GridHandler* grid = image_grid();
    if (!grid) return;
    if (kitty::place_iterm_image(*grid, id, std::move(shared), size->first, size->second, pending.arguments,
                                 listener_)) {
        listener_.wake();
    }
}

void TerminalModel::forget_inline_images(std::span<const std::uint32_t> ids) {
    // Ids that are not in the map are ignored. The bytes themselves live on while another owner
    // shares them.
    for (const std::uint32_t id : ids) inline_images_.erase(id);
}

void TerminalModel::receive_file_transfer(const ansi::ImageArguments& arguments, const std::string& bytes) {
    // A remote program names files on its own host; writing them here would let it drop files
    // into our directories. A replayed shared session is someone else's output.
    if (remote_session_ || tmux_context_ || options_.replays_shared_session) {
        logger().warn("Refused an OSC 1337 file transfer from a remote or replayed session");
        return;
    }
    if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::ITermImages)) {
        logger().warn("Refused an OSC 1337 file transfer: inline images are off");
        return;
    }
    // Without a folder or a usable name the transfer ends here, with no file and no log entry.
    const auto folder = download_folder();
    const auto name = transfer_file_name(arguments.name);
    if (!folder || !name) return;
    const std::filesystem::path path = *folder / *name;
    // The result is 0 or an errno value, returned as a number because errno may change once the
    // lock is taken again.
    const int error = without_lock([&]() -> int {
        // A failure here is not reported by itself: if the folder is still missing, open() fails
        // and its error is the one logged.
        std::error_code ignored;
        std::filesystem::create_directories(*folder, ignored);
        // O_EXCL: never replace an existing file; O_NOFOLLOW: nor write through a link. Only the
        // user may read it: its contents are the program's, not vetted.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return errno;
        std::size_t done = 0;
        // write() may take only part of the data. Of 10000 bytes, a first call that takes 4096
        // leaves 5904 to send from offset 4096. An interrupted call is repeated, and empty data
        // skips the loop and leaves an empty file.
        while (done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Saved first because close() and unlink() can overwrite errno. The partial file
                // is removed so that a later attempt under the same name is not refused by O_EXCL.
                const int e = errno;
                ::close(fd);
                ::unlink(path.c_str());
                return e;
            }
            done += static_cast<std::size_t>(n);
        }
        // Some file systems report a failed write only on close, so its result counts too.
        return ::close(fd) == 0 ? 0 : errno;
    });
    // An existing file of that name gets its own message, since it is the expected result of
    // O_EXCL and not an input/output failure.
    if (error == 0) {
        logger().info("Saved a file the program sent to {}", path.string());
    } else if (error == EEXIST) {
        logger().warn("Did not save the transferred file {}: a file of that name exists", path.string());
    } else if (error != 0) {
        logger().warn("Could not save the transferred file {}: {}", path.string(),
                      std::error_code(error, std::system_category()).message());
    }
}

}  // namespace kivo::terminal::model
