/*
 * Turns log records, reported errors and fatal stops into JSON envelope files and posts them to an
 * HTTP endpoint. `start` sets `running`, then connects the log sink and two hooks that feed
 * `capture`; `uninit` clears the flag first, so late events are dropped. `capture` writes the
 * event to disk before a detached thread runs `send_pending`, so a failed upload leaves the file
 * for a later attempt. Fatal signals take another path: the handler writes a plain text file,
 * which a process with a different pid wraps and sends. One mutex guards the shared `State`, and
 * `before_send` locks it, so its callers must not hold it.
 */
#include "app_services/crash_reporting.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "curl_library.h"
#include <nlohmann/json.hpp>
#include <spdlog/sinks/base_sink.h>

#include "app_services/crash_recovery.h"
#include "errors/report_error.h"
#include "fatal.h"
#include "features/feature_flag.h"
#include "log.h"
#include "paths/paths.h"
#include "settings/privacy.h"

#ifndef KIVO_VERSION
#define KIVO_VERSION "0.0.0"
#endif

namespace kivo::crash_reporting {
namespace {

namespace fs = std::filesystem;

auto logger() { return kivo::log::get("kivo::crash_reporting"); }

// Every field below is read and written under `mutex`. It is not recursive, so code holding it
// must not call `set_tag`, `running`, `capture` or `before_send`.
struct State {
  std::mutex mutex;
  std::map<std::string, std::string> tags;
  Stage stage = Stage::Starting;
  std::deque<Breadcrumb> breadcrumbs;
  bool running = false;
  // Copy of the envelope address given to `start`, so `capture` can launch a sender from any
  // thread.
  std::string url;
};

State& state() {
  static State s;
  return s;
}

constexpr std::size_t max_breadcrumbs = 100;
// Stays true after `uninit`: the sink is added once per process and is not removed.
std::atomic<bool> sink_installed{false};

std::string_view stage_text(Stage stage) {
  switch (stage) {
    case Stage::Starting: return "Starting";
    case Stage::Active: return "Active";
    case Stage::Inactive: return "Inactive";
    case Stage::Terminating: return "Terminating";
  }
  return "Starting";
}

std::string level_text(spdlog::level::level_enum level) {
  switch (level) {
    case spdlog::level::err:
    case spdlog::level::critical: return "error";
    case spdlog::level::warn: return "warning";
    case spdlog::level::info: return "info";
    default: return "debug";
  }
}

// The fatal-signal handler writes into a file opened by name built here, beforehand.
char crash_path[4096];
// Filled by `install_signal_handlers`, because building the environment text uses std::string and
// may allocate, which a signal handler must not do.
char crash_header[1024];

void write_text(int fd, const char* text) {
  std::size_t length = 0;
  while (text[length] != '\0') ++length;
  (void)!::write(fd, text, length);
}

// Uses the two prepared buffers and low-level writes. If the file cannot be opened the report is
// skipped, but the ending is the same: the default action is restored and the signal raised again.
// That signal is blocked while its handler runs, so it takes effect on return, and the process
// dies with the original signal as its status.
void on_fatal_signal(int signal) {
  int fd = ::open(crash_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    write_text(fd, crash_header);
    // Two digits are written by hand, as formatting functions are off limits here: signal 11 gives
    // "11", signal 6 gives "06". The last element ends the string for `write_text`.
    char number[4] = {static_cast<char>('0' + signal / 10 % 10), static_cast<char>('0' + signal % 10), '\n', '\0'};
    write_text(fd, "signal: ");
    write_text(fd, number);
    void* frames[64];
    int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
  }
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Prepares all that the handler needs before any handler is registered: the folder, the file name
// with this pid, the header text and the loaded unwinder. Registering first would let an early
// signal find empty buffers.
void install_signal_handlers() {
  auto dir = reports_directory();
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  std::string path = (dir / ("crash-" + std::to_string(::getpid()) + ".txt")).string();
  std::snprintf(crash_path, sizeof crash_path, "%s", path.c_str());
  std::snprintf(crash_header, sizeof crash_header, "release: %s\nenvironment: %s\n", KIVO_VERSION, environment().c_str());
  void* warm[1];
  ::backtrace(warm, 1);  // loads the unwinder now: it allocates on first use
  struct sigaction action{};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (int signal : fatal_signals) ::sigaction(signal, &action, nullptr);
}

void remove_signal_handlers() {
  for (int signal : fatal_signals) ::signal(signal, SIG_DFL);
}

// The name joins the clock's tick count and the pid, which keeps processes sharing the folder
// apart. Failures to create the folder or write the file are ignored, so reporting an error does
// not raise another one here.
void keep(const Event& event) {
  auto dir = reports_directory();
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  auto name = "event-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
              std::to_string(::getpid()) + ".json";
  std::ofstream(dir / name) << envelope(before_send(event));
}

// Drops the event when reporting is stopped. Otherwise it attaches the breadcrumbs collected so
// far, stores the event and starts a sender that goes through the whole folder, not just this
// event. If the process ends before the upload finishes, the file is found at the next start.
void capture(Event event) {
  std::string url;
  {
    // The lock ends with this block, since `keep` calls `before_send`, which takes the same mutex
    // and would deadlock. The address is copied out for the same reason.
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.running) return;
    event.breadcrumbs.assign(s.breadcrumbs.begin(), s.breadcrumbs.end());
    url = s.url;
  }
  keep(event);
  std::thread(send_pending, url).detach();
}

// Log records into breadcrumbs and events, by the crash-report filter of the logging set-up.
class Bridge final : public spdlog::sinks::base_sink<std::mutex> {
 protected:
  // Runs with the sink's own mutex held by spdlog's base_sink, so nothing reached from here may
  // log through this sink: it would wait for itself before the target filter below is even tested.
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::string_view target(msg.logger_name.data(), msg.logger_name.size());
    // Fatal stops and reported errors reach `capture` through the hooks set in `start`; skipping
    // these targets avoids a second event when they are logged as well.
    if (target == "panic" || target == "util::errors::report_error" || target == "kivoui::core::redraw_frame" ||
        target.starts_with("kivo::crash_reporting")) {
      return;
    }
    std::string message = scrub_urls(std::string_view(msg.payload.data(), msg.payload.size()));
    // Errors become events at once, info and warning records become breadcrumbs, and lower levels
    // are dropped.
    if (msg.level >= spdlog::level::err) {
      capture({"error", std::string(target), std::move(message), {}, false, {}});
    } else if (msg.level >= spdlog::level::info) {
      auto& s = state();
      std::lock_guard lock(s.mutex);
      s.breadcrumbs.push_back({level_text(msg.level), std::string(target), std::move(message)});
      // Drops the oldest entry, so the 101st breadcrumb pushes out the first.
      if (s.breadcrumbs.size() > max_breadcrumbs) s.breadcrumbs.pop_front();
    }
  }
  void flush_() override {}
};

void on_fatal(std::string_view message) { capture({"fatal", "panic", scrub_urls(message), {}, false, {}}); }

// libcurl takes any return value other than the number of bytes offered as a write error and fails
// the transfer, so the full size is reported. Without a callback it would print the response to
// standard output.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

}  // namespace

std::string_view release_tag(kivo_core::channel::Channel channel) {
  using kivo_core::channel::Channel;
  switch (channel) {
    case Channel::Stable: return "stable_release";
    case Channel::Beta: return "beta_release";
    case Channel::Canary: return "canary_release";
    case Channel::Preview: return "preview_release";
    case Channel::Dev: return "dev_release";
    case Channel::Integration: return "integration_test";
    case Channel::Local: return "local";
  }
  return "local";
}

std::string environment() {
  return "linux_" + std::string(release_tag(kivo_core::channel::ChannelState::channel()));
}

void set_tag(std::string key, std::string value) {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.tags.insert_or_assign(std::move(key), std::move(value));
}

// The stage is stored as a tag and as an enum, in two separate lock scopes, because `set_tag`
// locks the mutex itself.
void set_application_stage(Stage stage) {
  set_tag("kivo.application_stage", std::string(stage_text(stage)));
  auto& s = state();
  std::lock_guard lock(s.mutex);
  s.stage = stage;
}

// The first group takes the scheme, host and path, and the rest of the match runs to the next
// space or quote. For a URL ending in "p?k=1#f" what stays is "p". URLs without a query or
// fragment do not match and pass unchanged.
std::string scrub_urls(std::string_view text) {
  static const std::regex url("([A-Za-z][A-Za-z0-9+.-]*://[^\\s?#\"']*)[?#][^\\s\"']*");
  return std::regex_replace(std::string(text), url, "$1");
}

// A match anywhere replaces the whole message, so text before and after the matched part goes too:
// "byte index 5 is out of bounds of `abc`" becomes "(REDACTED) byte index is out of bounds". The
// first matching pattern wins.
Event before_send(Event event) {
  static const std::vector<std::pair<std::regex, std::string>> patterns = {
      {std::regex("byte index .+ is out of bounds.+"), "byte index is out of bounds"},
      {std::regex("byte index .+ is not a char boundary.+"), "byte index is not a char boundary"},
      {std::regex("begin <= end .+ when slicing.+"), "begin <= end when slicing"},
  };
  for (const auto& [pattern, replacement] : patterns) {
    if (std::regex_search(event.message, pattern)) {
      event.message = "(REDACTED) " + replacement;
      break;
    }
  }
  if (crash_recovery::watch_flag()) event.handled = true;
  auto& s = state();
  std::lock_guard lock(s.mutex);
  event.tags["kivo.application_stage"] = std::string(stage_text(s.stage));
  // Stored tags are applied last and override tags of the same name already on the event.
  for (const auto& [key, value] : s.tags) event.tags[key] = value;
  return event;
}

// Builds three lines, each ended by a newline: envelope header, item header, payload. The item's
// length must be the byte count of the payload exactly as written, so the body is serialized once
// and that string is used for both. Without breadcrumbs the "breadcrumbs" key is absent.
std::string envelope(const Event& event) {
  nlohmann::json header = {{"sent_at", std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count()}};
  nlohmann::json body = {{"level", event.level},
                         {"logger", event.logger},
                         {"message", event.message},
                         {"release", KIVO_VERSION},
                         {"environment", environment()},
                         {"platform", "native"},
                         {"tags", event.tags},
                         {"handled", event.handled}};
  for (const auto& b : event.breadcrumbs) {
    body["breadcrumbs"].push_back({{"level", b.level}, {"category", b.category}, {"message", b.message}});
  }
  std::string payload = body.dump();
  nlohmann::json item = {{"type", "event"}, {"length", payload.size()}};
  return header.dump() + "\n" + item.dump() + "\n" + payload + "\n";
}

// The whole text must match: scheme, a key before "@", a host, and one alphanumeric project id
// with nothing after it. The key is checked for but not carried into the result.
std::string envelope_url(std::string_view dsn) {
  static const std::regex shape("^(https?)://[^@/]+@([^/]+)/([0-9A-Za-z]+)$");
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(dsn.begin(), dsn.end(), match, shape)) return {};
  return match[1].str() + "://" + match[2].str() + "/api/" + match[3].str() + "/envelope/";
}

fs::path reports_directory() { return kivo_core::paths::data_dir() / "crash_reports"; }

// Goes through the reports folder and posts one file per request. A missing folder sets `error` at
// once and the loop does not run. Without libcurl or a handle it returns and leaves the remaining
// files in place.
void send_pending(const std::string& url) {
  static std::mutex sending;  // one sender at a time, so no file goes twice
  std::lock_guard lock(sending);
  std::error_code error;
  for (fs::directory_iterator it(reports_directory(), error), end; !error && it != end; it.increment(error)) {
    // A crash report of a running process may still be written; it is sent by the next start.
    if (it->path().filename().string() == "crash-" + std::to_string(::getpid()) + ".txt") continue;
    std::ifstream in(it->path());
    std::stringstream text;
    text << in.rdbuf();
    std::string body = text.str();
    // Signal reports are plain text and are wrapped here into the same three-line form that
    // `envelope` writes; the other files were complete envelopes when stored.
    if (it->path().extension() == ".txt") {
      nlohmann::json event = {{"level", "fatal"}, {"message", body}, {"release", KIVO_VERSION}, {"environment", environment()}};
      std::string payload = event.dump();
      body = "{}\n" + nlohmann::json{{"type", "event"}, {"length", payload.size()}}.dump() + "\n" + payload + "\n";
    }
    const curl::Library* lib = curl::library();
    if (!lib) return;
    CURL* curl = lib->easy_init();
    if (!curl) return;
    curl_slist* headers = lib->slist_append(nullptr, "Content-Type: application/x-sentry-envelope");
    lib->easy_setopt(curl, CURLOPT_URL, url.c_str());
    lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl keeps this pointer without copying, so `body` must live until the transfer is done.
    // The explicit size below spares it from looking for a terminating null.
    lib->easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    lib->easy_setopt(curl, CURLOPT_TIMEOUT, 30L);
    // Keeps libcurl from using signals for timeouts, which is required when transfers run on
    // threads other than the main one.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Stays 0 when the transfer fails, so the range check below keeps the file, just as it does
    // for an error response.
    long status = 0;
    if (lib->easy_perform(curl) == CURLE_OK) lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    lib->slist_free_all(headers);
    lib->easy_cleanup(curl);
    if (status >= 200 && status < 300) fs::remove(it->path(), error);
  }
}

bool running() {
  auto& s = state();
  std::lock_guard lock(s.mutex);
  return s.running;
}

bool set_up(kivoui::core::AppContext& app) {
  if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::CrashReporting)) {
    logger()->info("Crash reporting FeatureFlag is disabled; not initializing sentry.");
    return false;
  }
  std::string url = envelope_url(kivo_core::channel::ChannelState::sentry_url());
  if (url.empty()) {
    // Nothing could ever be sent: keeping reports would only fill the data folder.
    logger()->info("No crash-report endpoint for this channel; not initializing crash reporting.");
    return false;
  }
  return follow_privacy_switch(app, url);
}

namespace {
// Holds the subscription through which crash reporting follows the user's switch.
struct PrivacySwitchWatcher {};
}  // namespace

// The subscription is made before the switch is read, so it exists even when this returns false,
// and turning the switch on later still starts reporting. Its callback outlives this call and
// therefore holds copies of the model handle and the address.
bool follow_privacy_switch(kivoui::core::AppContext& app, const std::string& url) {
  using settings::privacy::IsCrashReportingEnabled;
  using settings::privacy::KivoDrivePrivacySettings;
  auto privacy = app.get_singleton_model<KivoDrivePrivacySettings>();
  auto watcher = app.add_singleton_model<PrivacySwitchWatcher>([](auto&) { return PrivacySwitchWatcher{}; });
  app.update_model(watcher, [&](PrivacySwitchWatcher&, kivoui::core::ModelContext<PrivacySwitchWatcher>& cx) {
    cx.subscribe<KivoDrivePrivacySettings::Event>(
        privacy, [privacy, url](PrivacySwitchWatcher&, const KivoDrivePrivacySettings::Event& event, auto& wcx) {
          if (!event.template is<IsCrashReportingEnabled>()) return;
          if (!wcx.app.read_model(privacy).template get<IsCrashReportingEnabled>()) {
            // May run while reporting is already stopped; `uninit` then logs and returns. In the
            // other direction the `running` test prevents a second start.
            uninit();
          } else if (!running()) {
            start(url);
          }
        });
  });
  if (!app.read_model(privacy).get<IsCrashReportingEnabled>()) {
    logger()->info("Crash reporting is switched off; not initializing crash reporting.");
    return false;
  }
  start(url);
  return true;
}

// `running` and `url` are set before the sink and hooks go in, because `capture` discards whatever
// arrives while `running` is false. The sender started at the end delivers files left by earlier
// runs.
void start(const std::string& url) {
  logger()->info("Initializing crash reporting Some(\"{}\") with tag {}...", environment(), KIVO_VERSION);
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.running = true;
    s.url = url;
  }
  // The exchange lets the first start alone add the sink. A restart after `uninit` would otherwise
  // add another and report each logged error twice.
  if (!sink_installed.exchange(true)) kivo::log::add_sink(std::make_shared<Bridge>());
  kivo::set_fatal_hook(on_fatal);
  kivo_core::errors::set_error_reporter([](const kivo_core::errors::ReportedError& error, std::string_view module) {
    capture({"error", std::string(module), scrub_urls(error.alternate_form()), {}, false, {}});
  });
  install_signal_handlers();
  set_application_stage(Stage::Starting);
  std::thread(send_pending, url).detach();
}

// Clears `running` before taking down the handlers and hooks, so events arriving in between are
// dropped by `capture`. The log sink stays and goes on collecting breadcrumbs. Stored event files
// stay too; just this process's signal report is removed.
void uninit() {
  logger()->info("Uninitializing crash reporting...");
  {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.running) return;
    s.running = false;
  }
  remove_signal_handlers();
  kivo::set_fatal_hook(nullptr);
  kivo_core::errors::set_error_reporter(nullptr);
  std::error_code ignored;
  fs::remove(reports_directory() / ("crash-" + std::to_string(::getpid()) + ".txt"), ignored);
}

}  // namespace kivo::crash_reporting
