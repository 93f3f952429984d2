#include "lib/platform_app.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "log.h"
#include "rendering/gpu/instance.h"
#include "windowing/native/app.h"

namespace kivo {
namespace {

namespace native = kivoui::windowing::native;

auto logger() { return kivo::log::get("kivo"); }

// The write end the signal handler reports to; -1 while nobody listens.
std::atomic<int> signal_pipe{-1};

void on_stop_signal(int signal_number) {
  int saved = errno;
  int fd = signal_pipe.load();
  auto byte = static_cast<unsigned char>(signal_number);
  if (fd >= 0) (void)!::write(fd, &byte, 1);
  errno = saved;
}

// SIGTERM and SIGINT, while the event loop runs, post a forced termination to it. A handler
// rather than a blocked mask: a blocked mask would be inherited by every process we start, and
// the shells of the terminal would then ignore Ctrl+C's signal.
class StopSignals {
 public:
  explicit StopSignals(native::EventLoopProxy proxy) {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
      logger()->warn("SIGTERM and SIGINT will end Kivo without its teardown: no pipe for them");
      fds_[0] = fds_[1] = -1;
      return;
    }
    signal_pipe.store(fds_[1]);
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    watcher_ = std::thread([this, proxy = std::move(proxy)] { watch(proxy); });
  }

  // After the loop: a further signal ends the process at once, as it would have before the loop.
  ~StopSignals() {
    if (fds_[0] < 0) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    signal_pipe.store(-1);
    unsigned char stop = 0;
    (void)!::write(fds_[1], &stop, 1);
    watcher_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  void watch(const native::EventLoopProxy& proxy) {
    pthread_setname_np(pthread_self(), "stop-signals");
    for (;;) {
      pollfd fd{fds_[0], POLLIN, 0};
      if (::poll(&fd, 1, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      unsigned char byte = 0;
      ssize_t n = ::read(fds_[0], &byte, 1);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n != 1 || byte == 0) return;
      logger()->info("Received {}; terminating", byte == SIGTERM ? "SIGTERM" : "SIGINT");
      (void)proxy.post(native::CustomEvent{native::CustomEvent::Terminate{native::TerminationMode::ForceTerminate}});
    }
  }

  int fds_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace

native::AppCallbacks native_callbacks(AppCallbacks callbacks) {
  native::AppCallbacks slots;
  slots.did_become_active = std::move(callbacks.focused);
  slots.did_resign_active = std::move(callbacks.focus_lost);
  slots.will_terminate = std::move(callbacks.will_terminate);
  slots.terminate_requested = std::move(callbacks.quit_requested);
  slots.window_close_requested = std::move(callbacks.close_window_requested);
  slots.internet_reachability_changed = std::move(callbacks.connectivity_changed);
  slots.active_window_changed = std::move(callbacks.active_window_changed);
  slots.window_moved = std::move(callbacks.window_moved);
  slots.window_resized = std::move(callbacks.window_resized);
  if (callbacks.window_closed) {
    slots.window_will_close = [closed = std::move(callbacks.window_closed)](
                                  std::optional<kivoui::core::ClosedWindow> window,
                                  kivoui::core::AppContext& cx) { closed(cx, std::move(window)); };
  }
  slots.system_theme_changed = std::move(callbacks.system_theme_changed);
  slots.resumed_from_sleep = std::move(callbacks.resumed);
  slots.about_to_sleep = std::move(callbacks.about_to_sleep);
  return slots;
}

std::expected<int, std::string> run_platform_app(AppCallbacks callbacks, bool integration,
                                                 std::function<void(kivoui::core::AppContext&)> launched) {
  // Loading the driver is the longest step before the first frame: it starts first, beside the
  // desktop connection and the launch, and the first window's renderer finds it ready.
  kivoui::rendering::gpu::probe_adapters_ahead();
  native::PlatformAppOptions options;
  options.integration = integration;
  auto platform = native::PlatformApp::create(std::move(options));
  if (!platform) {
    kivoui::rendering::gpu::wait_for_background_probe();
    return std::unexpected(platform.error());
  }
  StopSignals signals((*platform)->proxy());
  const int code = (*platform)->run(native_callbacks(std::move(callbacks)), std::move(launched));
  kivoui::rendering::gpu::wait_for_background_probe();
  return code;
}

}  // namespace kivo
