// One running process per channel and user: the instance lock, the URI service it serves, and the
// forwarding of a later process's start-up URLs to it.
//
// The lock is `flock(LOCK_EX | LOCK_NB)` on "kivo.lock" in the data folder; the kernel drops it
// when the process ends, so a crashed instance never blocks the next start. Only the lock holder
// serves, so a socket file left behind by a killed holder is removed under the lock. The lock is
// taken on the main thread by the run sequence and handed to `SingleInstanceManager` at launch.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app_services/ipc/protocol.h"
#include "app_services/ipc/server.h"
#include "core/app_context.h"
#include "lib/args.h"
#include "url.h"

namespace kivo::app_services {

inline constexpr const char* uri_service_id = "kivo::app_services::windows::service_impl::UriService";

// "Kivo" + the channel's name + "_URI_CHANNEL" ("KivoStable_URI_CHANNEL").
std::string server_name();

// The payload of a URI service request: a u64 count, then each URL's text as a u64 length and bytes.
ipc::Bytes encode_url_list(std::span<const Url> urls);
std::expected<std::vector<Url>, std::string> decode_url_list(std::span<const std::uint8_t> payload);

// True when this process may run as the primary: it holds the lock, or the lock cannot be used
// at all. False only when another process holds it.
bool acquire_lock();

// Called by the run sequence once it holds the lock: binds the URI server's socket and starts its
// thread before the launch, so the launch's UI thread does not wait on a thread start while the
// GPU driver loads. The manager takes this server over; lists received meanwhile wait for it.
void start_uri_server_ahead();

enum class ForwardArgsError { AfterAutoUpdate, NoOtherInstance, InvalidUrl, IpcClient };
std::string_view display_text(ForwardArgsError error);

// Sends the start-up URLs (or a new-window URL for the working directory) to the running
// instance and waits for its answer.
std::expected<void, ForwardArgsError> forward_startup_args(const Args& args);

// Waits until the running instance's server accepts a connection (false), or until the lock
// comes free and this process takes it (true, as acquire_lock): an instance that is ending has
// closed its server but holds the lock a moment longer. False when `limit` has passed.
bool wait_for_server_or_lock(std::chrono::milliseconds limit);

// The singleton that owns the lock and the running URI server; received URL lists are dispatched
// on the UI thread, in arrival order. Holds nothing when the lock or the server could not be had.
struct SingleInstanceManager {
  struct Lock;
  std::shared_ptr<Lock> lock;
  std::shared_ptr<ipc::Server> server;
};

// Logs "Initializing app services" and registers the manager.
void register_single_instance_manager(kivoui::core::AppContext& app);

}  // namespace kivo::app_services
