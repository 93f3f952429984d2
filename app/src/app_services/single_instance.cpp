/*
 * Decides whether this process is the primary instance, and carries URLs from later processes to
 * it. In the primary, `acquire_lock` parks the locked descriptor in `stored_lock`,
 * `start_uri_server_ahead` may then park a running server in `early_server`, and the manager's
 * registration takes both over. A later process calls `forward_startup_args` to send its URLs
 * through the IPC client, or `wait_for_server_or_lock` when the primary may be starting or ending.
 * The two parked values have no mutex, so these calls belong on one thread, in that order.
 */
#include "app_services/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "app_services/ipc/client.h"
#include "app_services/ipc/transport.h"
#include "app_services/uri/uri.h"
#include "channel/state.h"
#include "core/app_context_impl.h"
#include "log.h"
#include "path/home.h"
#include "paths/paths.h"
#include "sync/channel.h"
#include "text/utf8.h"

namespace kivo::app_services {
namespace {

namespace fs = std::filesystem;
constexpr const char* lock_target = "kivo::app_services::windows::single_instance_manager";

auto logger() { return kivo::log::get(lock_target); }

std::expected<int, std::string> open_lock_file() {
  fs::path path = kivo_core::paths::data_dir() / "kivo.lock";
  logger()->debug("attempting to acquire lock file: {}", path.string());
  if (!path.has_parent_path()) return std::unexpected(std::string("full_path should never be root directory."));
  std::error_code error;
  fs::create_directories(path.parent_path(), error);
  if (error) return std::unexpected(error.message());
  // The file's content is never used and its existence means nothing; only the `flock` on it
  // counts. `O_CLOEXEC` matters because the lock belongs to the open file: a child program that
  // inherited the descriptor would keep the lock after this process ended.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  return fd;
}

// 0 on success, else errno (EWOULDBLOCK when another process holds it).
int try_lock(int fd) {
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EINTR) return errno;
  }
  return 0;
}

// The lock between the run sequence's check and the manager's creation, both on the main thread.
std::optional<int> stored_lock;

// The server together with the receiving end of the channel its handler sends into. They travel as
// a pair, so lists that arrive before the manager exists are still there when it starts reading.
struct UriServer {
  std::unique_ptr<ipc::Server> server;
  kivo::sync::Receiver<std::vector<Url>> receiver;
};
using UriServerStart = std::expected<UriServer, ipc::ServerError>;

// Serves the URI service; the handler only queues each received list for the UI thread.
UriServerStart start_uri_server() {
  auto [sender, receiver] = kivo::sync::unbounded<std::vector<Url>>();
  ipc::ServerBuilder builder(server_name());
  builder.with_service(uri_service_id, [sender](std::span<const std::uint8_t> payload) -> std::expected<ipc::Bytes, std::string> {
    auto urls = decode_url_list(payload);
    // The text goes back to the sender as a `ResponseError`, and nothing is queued: one bad URL
    // rejects the whole list.
    if (!urls) return std::unexpected("invalid URL list: " + urls.error());
    std::string list;
    for (const auto& url : *urls) list += (list.empty() ? "" : ", ") + url.scheme + "://" + url.host + url.path;
    kivo::log::get("kivo::app_services::windows::service_impl")->info("Uri Service received request: [{}]", list);
    if (!sender.send(std::move(*urls))) {
      kivo::log::get("kivo::app_services::windows::service_impl")
          ->error("Error sending urls to local stream: sending into a closed channel");
    }
    // The empty reply goes out without waiting for the UI thread, so the sender is not held up
    // until its URLs are opened.
    return ipc::Bytes{};
  });
  auto server = builder.start();
  if (!server) return std::unexpected(server.error());
  return UriServer{std::move(*server), std::move(receiver)};
}

// A server started by the run sequence for the stored lock, waiting for the manager.
std::optional<UriServerStart> early_server;

std::optional<UriServerStart> take_early_server() {
  auto taken = std::move(early_server);
  // A moved-from optional still holds a value. Without the reset, later checks would take the
  // emptied server for a waiting one.
  early_server.reset();
  return taken;
}

}  // namespace

// Owns the descriptor; closing it releases the `flock`, so the lock lives as long as the last
// `shared_ptr` to this.
struct SingleInstanceManager::Lock {
  int fd;
  ~Lock() { ::close(fd); }
};

std::string server_name() {
  return "Kivo" + std::string(kivo_core::channel::debug_name(kivo_core::channel::ChannelState::channel())) +
         "_URI_CHANNEL";
}

ipc::Bytes encode_url_list(std::span<const Url> urls) {
  ipc::Writer w;
  w.u64(urls.size());
  for (const auto& url : urls) w.text(url.text);
  return w.take();
}

std::expected<std::vector<Url>, std::string> decode_url_list(std::span<const std::uint8_t> payload) {
  ipc::Reader r(payload);
  auto count = r.u64();
  if (!count) return std::unexpected(count.error());
  // Each URL takes at least its 8-byte length, so a larger count cannot be honest.
  if (*count > r.remaining() / 8) return std::unexpected(std::string("URL count larger than the payload"));
  std::vector<Url> urls;
  for (std::uint64_t i = 0; i < *count; ++i) {
    auto text = r.text();
    if (!text) return std::unexpected(text.error());
    auto url = Url::parse(*text);
    if (!url) return std::unexpected("not a URL: " + *text);
    urls.push_back(std::move(*url));
  }
  return urls;
}

// `flock` treats each open of the file as a separate holder. A second call while `stored_lock` is
// set is therefore refused by this process's own lock and returns false.
bool acquire_lock() {
  auto fd = open_lock_file();
  if (!fd) {
    logger()->error("Could not open lock file: {}", fd.error());
    // An unusable lock file must not keep the application from starting, so this answers true but
    // leaves `stored_lock` empty.
    return true;
  }
  if (int error = try_lock(*fd); error != 0) {
    ::close(*fd);
    // `EWOULDBLOCK` gives false, as another holder exists. Other errors, such as a file system
    // without lock support, give true, again with nothing stored.
    return error != EWOULDBLOCK;
  }
  if (stored_lock) ::close(*stored_lock);
  stored_lock = *fd;
  return true;
}

void start_uri_server_ahead() {
  if (!stored_lock || early_server) return;
  // A failed start is kept as well: the manager then finds the error here and logs it instead of
  // trying to bind a second time.
  early_server = start_uri_server();
  if (*early_server) logger()->debug("Serving the URI service at {}", (*early_server)->server->path().string());
}

std::string_view display_text(ForwardArgsError error) {
  switch (error) {
    case ForwardArgsError::AfterAutoUpdate: return "should not forward arguments after an auto-update";
    case ForwardArgsError::NoOtherInstance: return "there is no other instance of Kivo";
    case ForwardArgsError::InvalidUrl: return "failed to construct url";
    case ForwardArgsError::IpcClient: return "IPC Client failed to send message";
  }
  return "";
}

std::expected<void, ForwardArgsError> forward_startup_args(const Args& args) {
  std::vector<Url> urls = args.urls;
  if (urls.empty()) {
    std::string text = std::string(uri::scheme_for(kivo_core::channel::ChannelState::channel())) + "://action/new_window";
    std::error_code error;
    auto cwd = fs::current_path(error);
    // A folder deleted under the shell has no path; the running instance would open nothing
    // for a request without one, so ask for the home folder, where a first start opens too.
    if (error) {
      if (auto home = kivo::path::home_dir()) {
        cwd = *home;
        error.clear();
      }
    }
    if (!error) {
      if (kivo::text::is_valid_utf8(cwd.string())) {
        // Escaped, so a folder name with "&", "#" or "%" arrives as the folder it is.
        text += "?path=" + uri::percent_encode(cwd.string());
      } else {
        kivo::log::get("kivo::app_services::windows")->error("Failed to convert OsString {} to ", cwd.string());
      }
    }
    auto url = Url::parse(text);
    if (!url) return std::unexpected(ForwardArgsError::InvalidUrl);
    urls.push_back(std::move(*url));
  }
  auto client = ipc::Client::connect(server_name());
  // From here on, failing to connect and failing to get a good reply both become `IpcClient`; the
  // log line keeps the difference.
  if (!client) {
    kivo::log::get("kivo::app_services::windows")->warn("Could not reach the running instance: {}", client.error().debug());
    return std::unexpected(ForwardArgsError::IpcClient);
  }
  auto reply = client->call(uri_service_id, encode_url_list(urls)).get();
  if (!reply) {
    kivo::log::get("kivo::app_services::windows")->warn("The running instance did not answer: {}", reply.error().debug());
    return std::unexpected(ForwardArgsError::IpcClient);
  }
  return {};
}

bool wait_for_server_or_lock(std::chrono::milliseconds limit) {
  // Counted on the steady clock, so a change of the system time neither shortens nor stretches the
  // wait. A limit of 0 makes no attempt at all; 100 ms allows at most five, given the 20 ms pause
  // between them.
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto path = ipc::socket_path(server_name());
  while (std::chrono::steady_clock::now() < deadline) {
    // Connecting is the whole test: nothing is sent, and the server sees the connection end.
    if (auto fd = ipc::connect_to(path)) {
      ::close(*fd);
      return false;
    }
    // Also true when the lock file cannot be used, which ends the wait at once.
    if (acquire_lock()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

void register_single_instance_manager(kivoui::core::AppContext& app) {
  kivo::log::get("kivo::app_services")->info("Initializing app services");
  app.add_singleton_model<SingleInstanceManager>([](kivoui::core::ModelContext<SingleInstanceManager>& cx) {
    // Returned empty on each failure below, so the model exists in any case and its two pointers
    // tell whether this process serves.
    SingleInstanceManager manager;
    int fd = -1;
    bool took_stored = stored_lock.has_value();
    if (took_stored) {
      fd = *stored_lock;
      // Reset without closing: ownership of the descriptor passes to the `Lock` made below.
      stored_lock.reset();
    } else {
      // Nothing was parked, either because the run sequence did not lock or because its attempt
      // failed, so one more attempt is made here.
      auto opened = open_lock_file();
      if (!opened) {
        logger()->error("Failed to obtain lock: Could not create lock file: {}", opened.error());
        return manager;
      }
      if (int error = try_lock(*opened); error != 0) {
        ::close(*opened);
        logger()->error("Failed to obtain lock: Did not obtain the file lock: {}", std::strerror(error));
        return manager;
      }
      fd = *opened;
    }
    // From here an early return destroys `lock`, which frees the file lock for another process.
    auto lock = std::make_shared<SingleInstanceManager::Lock>(fd);
    auto started = took_stored ? take_early_server() : std::nullopt;
    // An empty optional means that no server was started ahead; one that holds an error is not
    // retried.
    if (!started) started = start_uri_server();
    if (!*started) {
      logger()->error("Failed to initialize UriService Server: {}", started->error().display());
      return manager;
    }
    auto [server, receiver] = std::move(**started);
    // In the struct `lock` is declared before `server`, so the server is destroyed first and its
    // socket file is removed while the lock is still held.
    manager.lock = std::move(lock);
    manager.server = std::move(server);
    // Lists queued since the server started are delivered first, then new ones as they arrive.
    cx.spawn_stream(
        std::move(receiver),
        [](SingleInstanceManager&, std::vector<Url> urls, kivoui::core::ModelContext<SingleInstanceManager>& item_cx) {
          for (auto& url : urls) uri::handle_incoming_url(std::move(url), item_cx.app);
        },
        [](SingleInstanceManager&, kivoui::core::ModelContext<SingleInstanceManager>&) {});
    return manager;
  });
}

}  // namespace kivo::app_services
