/*
 * Carries out desktop requests by three routes. Cursor, quit, attention and notification requests
 * are posted to the event loop through `proxy_` and the call returns at once. The file manager and
 * the file picker run on detached threads, because they wait for another program, and the picker's
 * answer comes back as an event. The colour scheme query and the opening of links run on the
 * calling thread. In an integration run, many methods return before anything is posted or started.
 */
#include "windowing/native/platform_delegate.h"

#include <systemd/sd-bus.h>
#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "log.h"
#include "platform/open_url.h"
#include "windowing/native/file_picker.h"
#include "windowing/native/x11_selection.h"

namespace kivoui::windowing::native {

namespace {

auto logger() { return kivo::log::get("kivoui::windowing::native::delegate"); }

// The portal's "color-scheme": 0 no preference, 1 prefers dark, 2 prefers light.
std::expected<std::uint32_t, std::string> read_portal_color_scheme() {
  // The call blocks until the portal answers or the bus gives up, and so does `system_theme`,
  // which makes it on its caller's thread.
  sd_bus* bus = nullptr;
  if (int r = sd_bus_open_user(&bus); r < 0) return std::unexpected(std::string("no session bus: ") + strerror(-r));
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
                             "org.freedesktop.portal.Settings", "Read", &error, &reply, "ss",
                             "org.freedesktop.appearance", "color-scheme");
  std::expected<std::uint32_t, std::string> result = std::unexpected(std::string("no answer"));
  if (r < 0) {
    result = std::unexpected(std::string(error.message ? error.message : strerror(-r)));
  } else {
    // Read answers a variant holding the setting's variant.
    std::uint32_t value = 0;
    // Opens the outer variant, then the inner one, and only then reads the number. A setting of
    // another type makes the inner step fail, so it ends as an error and is not misread as a
    // scheme.
    if (sd_bus_message_enter_container(reply, 'v', "v") >= 0 && sd_bus_message_enter_container(reply, 'v', "u") >= 0 &&
        sd_bus_message_read(reply, "u", &value) >= 0) {
      result = value;
    } else {
      result = std::unexpected(std::string("the portal's answer is not a number"));
    }
  }
  // `error` owns the message text, so it may be freed only now that `result` holds its own copy.
  // After a failed call `reply` is still null, which the unref accepts.
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_unref(bus);
  return result;
}

// Asks the desktop's file manager to show `path` selected in its folder.
std::expected<void, std::string> show_item_in_file_manager(const std::string& path) {
  sd_bus* bus = nullptr;
  if (int r = sd_bus_open_user(&bus); r < 0) return std::unexpected(std::string("no session bus: ") + strerror(-r));
  // The call wants a bare URI, so the list is built for one path and its two closing characters
  // are cut off.
  std::string uri = uri_list_of_paths({path});
  uri.resize(uri.size() - 2);  // the list's line end
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // The signature `ass` is an array of strings followed by a string: the 1 is the array's length,
  // the URI its one element. A wrong count would make sd-bus read the variable arguments out of
  // step.
  const int r = sd_bus_call_method(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                   "org.freedesktop.FileManager1", "ShowItems", &error, &reply, "ass", 1, uri.c_str(), "");
  std::expected<void, std::string> result;
  if (r < 0) result = std::unexpected(error.message ? std::string(error.message) : std::string(strerror(-r)));
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return result;
}

}  // namespace

// Members are built in the order the class declares them, so `proxy_` and `hotkeys_` copy the
// proxy before `notifications_` takes it by move. Declaring `notifications_` earlier would leave
// the others a moved-from proxy. The clipboard choice reads the parameter, since `integration_` is
// set after it.
PlatformDelegate::PlatformDelegate(EventLoopProxy proxy, bool integration)
    : proxy_(proxy),
      hotkeys_(proxy),
      notifications_(std::move(proxy)),
      clipboard_(integration ? std::unique_ptr<platform::Clipboard>(std::make_unique<platform::InMemoryClipboard>())
                             : std::make_unique<SystemClipboard>()),
      integration_(integration) {}

// A loop that has ended takes no requests; there is nothing left to ask then.
void PlatformDelegate::set_cursor_shape(CursorShape shape) {
  (void)proxy_.post(CustomEvent{CustomEvent::SetCursorShape{shape}});
}

void PlatformDelegate::quit() { (void)proxy_.post(CustomEvent{CustomEvent::Terminate{TerminationMode::Cancellable}}); }

void PlatformDelegate::request_user_attention(WindowId window) {
  if (integration_) return;
  (void)proxy_.post(CustomEvent{CustomEvent::RequestUserAttention{window}});
}

platform::SystemTheme PlatformDelegate::system_theme() {
  auto scheme = read_portal_color_scheme();
  if (!scheme) {
    logger()->warn("Unable to fetch the desktop's color scheme: {}", scheme.error());
    return platform::SystemTheme::Dark;
  }
  // Of the portal's values only 2 gives the light theme; 0, 1 and unknown numbers all give dark,
  // as a failed query does.
  return *scheme == 2 ? platform::SystemTheme::Light : platform::SystemTheme::Dark;
}

void PlatformDelegate::send_notification(WindowId window, platform::NotificationInfo info) {
  if (integration_) return;
  (void)proxy_.post(CustomEvent{CustomEvent::SendNotification{window, std::move(info)}});
}

// In an integration run the callback is dropped without being called, so nothing may wait for its
// answer.
void PlatformDelegate::request_notification_permissions(platform::NotificationPermissionCallback callback) {
  if (integration_) return;
  (void)proxy_.post(CustomEvent{CustomEvent::RequestNotificationPermissions{std::move(callback)}});
}

void PlatformDelegate::show_notification(WindowId window, platform::NotificationInfo info) {
  notifications_.send(window, std::move(info));
}

// An unset and an empty DISPLAY both count as no X server.
bool PlatformDelegate::global_shortcuts_supported() const {
  const char* display = std::getenv("DISPLAY");
  return display && *display;
}

void PlatformDelegate::open_url(std::string_view url) {
  if (integration_) return;
  if (auto opened = platform::open_url_on_desktop(url); !opened) logger()->warn("Unable to open url {}", opened.error());
}

void PlatformDelegate::open_path(std::string_view path) {
  if (integration_) return;
  if (auto opened = platform::open_path_on_desktop(path); !opened)
    logger()->warn("Unable to open path {}", opened.error());
}

void PlatformDelegate::open_directory_of(const std::string& path) {
  if (integration_) return;
  namespace fs = std::filesystem;
  std::error_code error;
  // The overloads with an error code report failure without throwing. The later `is_directory`
  // checks simply answer false on an error.
  const fs::path p = fs::absolute(fs::path(path), error);
  if (error) return;
  std::optional<fs::path> folder;
  if (fs::is_directory(p, error)) {
    folder = p;
  } else if (!p.has_parent_path() || p.parent_path() == p) {
    logger()->info("Neither file nor parent was a valid directory, not opening file");
    return;
  } else if (fs::is_directory(p.parent_path(), error)) {
    folder = p.parent_path();
  } else {
    logger()->info("Parent directory is not a valid directory, not opening file");
    return;
  }
  // The bus call waits for the file manager to answer: not on the UI thread.
  std::thread([item = p.string(), folder = folder->string()] {
    // Linux takes thread names of at most 15 characters and refuses longer ones. The thread is
    // detached and may outlive the delegate, so it holds copies of both strings and not `this`.
    pthread_setname_np(pthread_self(), "Show in Folder");
    if (auto shown = show_item_in_file_manager(item); !shown) {
      logger()->info("No file manager showed the item ({}); opening its folder", shown.error());
      if (auto opened = platform::open_path_on_desktop(folder); !opened) logger()->warn("Unable to open path {}", opened.error());
    }
  }).detach();
}

// In an integration run the callback is destroyed uncalled.
void PlatformDelegate::open_file_picker(platform::FilePickerOptions options, platform::FilePickerCallback callback) {
  // Integration runs never answer a dialog.
  if (integration_) return;
  // The thread owns the proxy copy, the options and the callback, and needs nothing from the
  // delegate once started. The lambda is mutable so that the callback can be moved on into the
  // event.
  std::thread([proxy = proxy_, options = std::move(options), callback = std::move(callback)]() mutable {
    pthread_setname_np(pthread_self(), "File Picker");
    auto paths = run_file_picker(options);
    (void)proxy.post(CustomEvent{CustomEvent::UpdateUIApp{
        [callback = std::move(callback), paths = std::move(paths)](core::AppContext& cx) mutable {
          // Runs when the event is handled, with the application context, and not on the picker's
          // thread.
          callback(std::move(paths), cx);
        }}});
  }).detach();
}

}  // namespace kivoui::windowing::native
