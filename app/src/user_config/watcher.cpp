/*
 * Runs a thread that turns inotify events for a folder tree into batches for a handler. `watch`
 * opens the descriptors, registers the tree and only then starts the thread, so the folder map
 * needs no lock. The thread sleeps in `poll` on two descriptors, inotify and an eventfd, and the
 * destructor writes to the eventfd to end it.
 */
#include "user_config/watcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "log.h"

namespace kivo::user_config {
namespace {

namespace fs = std::filesystem;

auto logger() { return kivo::log::get("kivo::user_config::imp"); }

constexpr std::uint32_t watch_mask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE_SELF | IN_ONLYDIR;

}  // namespace

// Lives on the heap so that the thread's raw pointer stays valid while ownership moves into the
// watcher.
struct DebouncedWatcher::State {
  fs::path root;
  std::chrono::milliseconds delay;
  Handler handler;
  int inotify = -1;
  int stop = -1;
  std::map<int, fs::path> folders;  // watch descriptor to folder; watcher thread only after start
  bool out_of_watches_reported = false;
  std::thread thread;

  ~State() {
    if (inotify >= 0) ::close(inotify);
    if (stop >= 0) ::close(stop);
  }

  // Watches `folder` and every folder below it.
  void add_tree(const fs::path& folder) {
    // For a folder already watched, the kernel returns its existing descriptor, so a repeated walk
    // only refreshes the path in the map.
    int wd = ::inotify_add_watch(inotify, folder.c_str(), watch_mask);
    if (wd < 0) {
      if (errno == ENOSPC && !out_of_watches_reported) {
        logger()->error("Ran out of inotify watches at {}; changes below it are not seen (raise fs.inotify.max_user_watches)",
                        folder.string());
        out_of_watches_reported = true;
      }
      return;
    }
    folders[wd] = folder;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code ignored;
      // Symbolic links are not followed, so a link back to a parent cannot make the walk endless.
      if (it->is_directory(ignored) && !it->is_symlink(ignored)) add_tree(it->path());
    }
  }

  void run() {
    WatchBatch batch;
    std::optional<std::chrono::steady_clock::time_point> due;
    alignas(inotify_event) char buffer[16 * 1024];
    for (;;) {
      int timeout = -1;
      if (due) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
        // A negative timeout would make `poll` wait forever, so a deadline already passed becomes
        // 0.
        timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
      }
      pollfd fds[2] = {{inotify, POLLIN, 0}, {stop, POLLIN, 0}};
      int ready = ::poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return;
      // Checked before the events and the deadline: on stop, a batch still being collected is
      // dropped.
      if (fds[1].revents != 0) return;
      if (ready > 0 && fds[0].revents != 0) {
        ssize_t n = ::read(inotify, buffer, sizeof buffer);
        for (ssize_t offset = 0; n > 0 && offset < n;) {
          auto* event = reinterpret_cast<inotify_event*>(buffer + offset);
          // Records vary in size: `len` counts the bytes of the padded name after the header and
          // is 0 for an event on the watched folder itself.
          offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
          if (event->mask & IN_Q_OVERFLOW) {
            batch.overflowed = true;
          } else if (auto folder = folders.find(event->wd); folder != folders.end()) {
            fs::path path = event->len > 0 ? folder->second / event->name : folder->second;
            // inotify does not descend into subfolders, so a folder that appears gets its own
            // walk.
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) add_tree(path);
            // The kernel has dropped this watch. The path was copied above, because erasing the
            // entry destroys the stored one.
            if (event->mask & IN_IGNORED) folders.erase(folder);
            WatchEvent::Kind kind = WatchEvent::Kind::Modify;
            if (event->mask & (IN_CREATE | IN_MOVED_TO)) kind = WatchEvent::Kind::Create;
            if (event->mask & (IN_DELETE | IN_MOVED_FROM | IN_DELETE_SELF)) kind = WatchEvent::Kind::Remove;
            if (!(event->mask & IN_IGNORED)) batch.events.push_back({kind, std::move(path)});
          }
        }
        // Set by the first event only, so later ones do not extend the wait. With a delay of 1000
        // ms, events at 0 and 900 ms go out together at about 1000 ms.
        if (!due && (!batch.events.empty() || batch.overflowed)) due = std::chrono::steady_clock::now() + delay;
      }
      if (due && std::chrono::steady_clock::now() >= *due) {
        // The exchange leaves an empty batch for the next round. Events that arrive while the
        // handler runs wait in the kernel's queue.
        handler(std::exchange(batch, {}));
        due.reset();
      }
    }
  }
};

DebouncedWatcher::DebouncedWatcher(std::unique_ptr<State> state) : state_(std::move(state)) {}

// The join must come before `state_` is destroyed, since the thread uses its descriptors until it
// returns. Must not run on the watcher's own thread, which cannot join itself.
DebouncedWatcher::~DebouncedWatcher() {
  std::uint64_t one = 1;
  (void)!::write(state_->stop, &one, sizeof one);
  if (state_->thread.joinable()) state_->thread.join();
}

std::expected<std::unique_ptr<DebouncedWatcher>, std::error_code> DebouncedWatcher::watch(fs::path root,
                                                                                         std::chrono::milliseconds delay,
                                                                                         Handler handler) {
  auto state = std::make_unique<State>();
  state->root = std::move(root);
  state->delay = delay;
  state->handler = std::move(handler);
  state->inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  state->stop = ::eventfd(0, EFD_CLOEXEC);
  if (state->inotify < 0 || state->stop < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
  // `add_tree` reports no failure to its caller, so the root is tried here first.
  if (::inotify_add_watch(state->inotify, state->root.c_str(), watch_mask) < 0) {
    return std::unexpected(std::error_code(errno, std::generic_category()));
  }
  // Added again by the walk, which returns the same descriptor for the root.
  state->add_tree(state->root);
  auto* raw = state.get();
  state->thread = std::thread([raw] { raw->run(); });
  return std::unique_ptr<DebouncedWatcher>(new DebouncedWatcher(std::move(state)));
}

// "+250" gives 250 and "0" gives 0; "", "-5", "++5", "250ms" and 4294967296, one past the 32-bit
// range, all give 1000.
std::chrono::milliseconds parse_watcher_delay(const char* text) {
  constexpr std::chrono::milliseconds fallback{1000};
  if (text == nullptr) return fallback;
  std::string_view digits(text);
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+' || digits.front() == '-') return fallback;
  std::uint32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return fallback;
  return std::chrono::milliseconds(value);
}

std::chrono::milliseconds config_watcher_delay() {
  static const std::chrono::milliseconds delay = parse_watcher_delay(std::getenv("KIVO_CONFIG_WATCHER_DELAY_MS"));
  return delay;
}

}  // namespace kivo::user_config
