// Crash reporting: our own small client. Errors and fatal stops become events, warn and info log
// records become breadcrumbs, and a fatal signal writes a report with async-signal-safe calls.
// Events and crash reports are kept as envelope files in the data folder ("crash_reports") and
// sent to the channel's crash-report endpoint over HTTPS by a background thread, at set-up and
// whenever an event is captured; a file is removed once the endpoint accepted it.
//
// Nothing leaves the process unscrubbed: every URL in a message or breadcrumb loses its query and
// fragment (sign-in links carry their secrets there), and fatal messages that quote text are
// replaced by their fixed form. Thread-safe; set-up and teardown run on the UI thread.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "channel/state.h"
#include "core/app_context.h"

namespace kivo::crash_reporting {

std::string_view release_tag(kivo_core::channel::Channel channel);
// "linux_" + the release tag.
std::string environment();

enum class Stage { Starting, Active, Inactive, Terminating };
void set_application_stage(Stage stage);
void set_tag(std::string key, std::string value);

struct Breadcrumb {
  std::string level;
  std::string category;
  std::string message;
};

struct Event {
  std::string level;  // "error", "warning", "info", "debug", "fatal"
  std::string logger;
  std::string message;
  std::map<std::string, std::string> tags;
  bool handled = false;
  std::vector<Breadcrumb> breadcrumbs;
};

// The text with the query and fragment cut from every URL in it.
std::string scrub_urls(std::string_view text);
// Redaction of quoting fatal messages, the stage and the stored tags, "handled" while a
// crash-recovery child watches. Never drops an event.
Event before_send(Event event);
// The JSON envelope an event is kept and sent as.
std::string envelope(const Event& event);
// "https://<key>@<host>/<project>" to "https://<host>/api/<project>/envelope/"; empty when the text
// is no such address.
std::string envelope_url(std::string_view dsn);

std::filesystem::path reports_directory();

// Starts crash reporting when its feature flag is on, the channel has an endpoint and the user's
// switch is on; true when it started. From then on it follows the switch.
bool set_up(kivoui::core::AppContext& app);
// The part of `set_up` past the flag and the endpoint: starts crash reporting for the envelope
// address `url` while the user's switch is on, and starts or stops it whenever the switch
// changes. True when it started now.
bool follow_privacy_switch(kivoui::core::AppContext& app, const std::string& url);
// Starts it for the envelope address `url`.
void start(const std::string& url);
// Logs, then stops crash reporting if it runs.
void uninit();
bool running();

// Sends the kept envelopes to `url` and removes those it accepted; for the sender thread and tests.
void send_pending(const std::string& url);

}  // namespace kivo::crash_reporting
