/*
 * Builds the title and body of a block's notification and decides whether one is due. Text is
 * decoded from UTF-8 into code points, trimmed and cut there, then encoded again, so that limits
 * count characters. The title keeps the start of the command and the whole status; the body keeps
 * the end of the output.
 */
#include "terminal/view/block_notification.h"

#include <cmath>

#include <fmt/format.h>

#include "terminal/grid_renderer/code_points.h"
#include "terminal/model/grid/grapheme_cursor.h"
#include "text/utf8.h"

namespace kivo::terminal::view {

namespace {

using model::grid::is_white_space;

// Counted in characters, not bytes: a title cut in the middle of a character would be no text.
std::u32string characters(std::string_view text) {
  std::u32string out;
  grid_renderer::for_each_code_point(text, [&](char32_t c) { out.push_back(c); });
  return out;
}

std::string utf8(std::u32string_view text) {
  std::string out;
  for (const char32_t c : text) kivo::text::append_utf8(out, c);
  return out;
}

std::u32string_view trim_start(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.front())) text.remove_prefix(1);
  return text;
}

std::u32string_view trim_end(std::u32string_view text) {
  while (!text.empty() && is_white_space(text.back())) text.remove_suffix(1);
  return text;
}

// From one second up the value is rounded to whole seconds, 1.6 giving 2; below that one decimal
// is kept, 0.34 giving 0.3.
std::string duration_text(std::chrono::nanoseconds duration) {
  const float seconds = static_cast<float>(duration.count()) / 1e9f;
  if (seconds >= 1) return fmt::format("{}", static_cast<std::uint64_t>(std::round(seconds)));
  return fmt::format("{:.1f}", seconds);
}

}  // namespace

NotificationText block_notification_text(std::optional<BlockEnding> ending, std::string_view command,
                                         std::string_view output) {
  const std::string status = ending ? fmt::format(" {} after {}s", ending->finished ? "finished" : "failed",
                                                  duration_text(ending->duration))
                                    : std::string(" is waiting for a password");
  const std::u32string_view prefix = ending ? U"" : U"Latest output: ";

  std::u32string shown_command;
  for (const char32_t c : characters(command)) {
    if (c == U'\n') {
      shown_command += U"\\n";
    } else {
      shown_command.push_back(c);
    }
  }
  const std::u32string_view cmd = trim_start(shown_command);
  const std::size_t status_length = kivo::text::code_point_count(status);
  std::string title;
  // Of the 40 characters two go to the quotes. The status length is tested first because 38 minus
  // a longer one would wrap around as unsigned.
  if (status_length <= 38 && cmd.size() <= 38 - status_length) {
    title = "'" + utf8(trim_end(cmd)) + "'";
  } else {
    // Three more go to the dots: a status of 17 characters leaves 18 for the command, and 18 + 5 +
    // 17 makes 40.
    const std::size_t keep = status_length < 35 ? 35 - status_length : 0;
    title = "'" + utf8(trim_end(cmd.substr(0, keep))) + "...'";
  }
  title += status;

  std::u32string shown_output = characters(output);
  for (char32_t& c : shown_output) {
    if (c == U'\n') c = U' ';
  }
  const std::u32string_view out = trim_end(shown_output);
  std::string body = utf8(prefix);
  // The prefix is at most 15 characters long, so neither subtraction from the limit can wrap.
  if (out.size() <= 120 - prefix.size()) {
    body += utf8(trim_start(out));
  } else {
    // 117 leaves room for the dots: of 200 characters without a prefix the last 117 are kept,
    // starting at index 83.
    body += "..." + utf8(trim_start(out.substr(out.size() - (117 - prefix.size()))));
  }
  return {std::move(title), std::move(body)};
}

bool should_notify_finished_block(const ::kivo::settings::NotificationsSettings& settings,
                                  std::chrono::nanoseconds ran, bool window_active) {
  return settings.mode == ::kivo::settings::NotificationsMode::Enabled && settings.is_long_running_enabled &&
         !window_active && ran >= settings.long_running_threshold.as_nanoseconds();
}

}  // namespace kivo::terminal::view
