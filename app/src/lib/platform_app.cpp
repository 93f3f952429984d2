#include "lib/platform_app.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include "log.h"
#include "platform/test_window.h"

namespace kivo {
namespace {

auto logger() { return kivo::log::get("kivoui::platform::app"); }

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  return set;
}

// Quit requests of the application end the headless loop.
class HeadlessServices final : public kivoui::platform::PlatformServices {
 public:
  explicit HeadlessServices(std::shared_ptr<std::atomic<bool>> quit) : quit_(std::move(quit)) {}
  void quit() override { quit_->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> quit_;
};

class HeadlessApp final : public PlatformApp {
 public:
  explicit HeadlessApp(bool keep_serving) : keep_serving_(keep_serving) {}

  kivoui::core::AppOptions app_options() override {
    kivoui::core::AppOptions options;
    options.platform = std::make_unique<HeadlessServices>(quit_);
    auto windows = std::make_unique<kivoui::platform::TestWindowSystem>();
    windows_ = windows.get();
    options.window_system = std::move(windows);
    return options;
  }

  std::expected<void, std::string> run(kivoui::core::App& app, AppCallbacks& callbacks,
                                       std::function<void(kivoui::core::AppContext&)> launched) override {
    int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) return std::unexpected(std::string("could not create the wake-up event"));
    app.foreground()->set_waker([wake] {
      std::uint64_t one = 1;
      (void)!::write(wake, &one, sizeof one);
    });
    sigset_t stop_signals = stop_signal_set();
    int signals = keep_serving_ ? ::signalfd(-1, &stop_signals, SFD_CLOEXEC) : -1;
    app.update([&](kivoui::core::AppContext& cx) { launched(cx); });
    while (!quit_->load()) {
      do app.run_until_idle();
      while (draw_requested_frames());
      if (!keep_serving_ || quit_->load()) break;
      int timeout = -1;
      if (auto due = app.foreground()->next_timer()) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*due - std::chrono::steady_clock::now());
        timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()) + 1);
      }
      pollfd fds[2] = {{wake, POLLIN, 0}, {signals, POLLIN, 0}};
      if (::poll(fds, signals >= 0 ? 2 : 1, timeout) < 0 && errno != EINTR) break;
      if (fds[0].revents != 0) {
        std::uint64_t count = 0;
        (void)!::read(wake, &count, sizeof count);
      }
      if (signals >= 0 && fds[1].revents != 0) break;
    }
    app.foreground()->set_waker({});
    terminate_application(app, callbacks);
    app.run_until_idle();
    ::close(wake);
    if (signals >= 0) ::close(signals);
    return {};
  }

 private:
  // Draws, into memory, every frame a window asked for since the last pass, and a first frame for
  // each new window as a screen's first expose would. True when any was drawn.
  bool draw_requested_frames() {
    bool drew = false;
    for (const auto& [id, options] : windows_->opened) {
      auto window = windows_->window(id);
      if (!window || !window->callbacks.frame) continue;
      auto& seen = drawn_[id.value];
      bool requested = window->frame_requests > 0 || window->drawn.empty();
      window->frame_requests = 0;
      if (requested) {
        if (auto scene = window->callbacks.frame(*window)) window->draw(std::move(scene));
      }
      // Frames drawn by the framework itself, or just above, are reported as on screen.
      if (window->drawn.size() > seen) {
        seen = window->drawn.size();
        if (window->callbacks.frame_drawn) window->callbacks.frame_drawn();
        drew = true;
      }
    }
    return drew;
  }

  bool keep_serving_;
  kivoui::platform::TestWindowSystem* windows_ = nullptr;
  std::map<std::uint64_t, std::size_t> drawn_;  // window id to the frames reported drawn
  std::shared_ptr<std::atomic<bool>> quit_ = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace

void block_stop_signals() {
  sigset_t set = stop_signal_set();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

std::unique_ptr<PlatformApp> make_platform_app(bool integration) { return std::make_unique<HeadlessApp>(integration); }

void terminate_application(kivoui::core::App& app, AppCallbacks& callbacks) {
  logger()->info("application will terminate");
  app.update([&](kivoui::core::AppContext& cx) {
    for (auto window : cx.window_ids()) cx.close_window(window);
    if (callbacks.will_terminate) callbacks.will_terminate(cx);
  });
}

}  // namespace kivo
