/*
 * Computes two values the first time they are asked for and keeps them for the life of the
 * process. The watcher delay comes from an environment variable through a strict parser that falls
 * back to a default, and the header text is assembled around the configuration folder's path. Both
 * live in function-local statics, so concurrent first calls are serialized and later changes to
 * the environment go unseen.
 */
#include "terminal/model/lookup_values/lookup_values.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>

#include "paths/paths.h"
#include "text/utf8.h"

namespace kivo::terminal::model::lookup_values {
namespace {

constexpr std::chrono::milliseconds kDefaultDelay{1000};
constexpr std::string_view kLaunchConfigurationDocs = "https://docs.kivo.dev/terminal/sessions/launch-configurations";

}  // namespace

// Bad input gives the default rather than an error: "+250" gives 250 ms and "0" gives 0 ms, but
// "", "-5", "250ms" and "4294967296" (one past the 32-bit maximum) give 1000 ms.
std::chrono::milliseconds parse_config_watcher_delay(std::optional<std::string_view> value) {
    if (!value || !kivo::text::is_valid_utf8(*value)) return kDefaultDelay;
    std::string_view digits = *value;
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty() || digits.front() < '0' || digits.front() > '9') return kDefaultDelay;
    std::uint32_t ms = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), ms);
    // from_chars stops quietly at the first non-digit, so the end pointer must be compared too, or
    // "250ms" would pass as 250.
    if (error != std::errc{} || end != digits.data() + digits.size()) return kDefaultDelay;
    return std::chrono::milliseconds(ms);
}

std::chrono::milliseconds config_watcher_delay() {
    static const std::chrono::milliseconds delay = [] {
        const char* value = std::getenv("KIVO_CONFIG_WATCHER_DELAY_MS");
        return parse_config_watcher_delay(value ? std::optional<std::string_view>(value) : std::nullopt);
    }();
    return delay;
}

const std::string& launch_configuration_header() {
    static const std::string header = [] {
        std::filesystem::path dir;
        // Without project directories the path stays relative, and the header names just
        // "launch_configurations".
        if (const auto dirs = kivo_core::paths::project_dirs()) dir = dirs->config_dir;
        dir /= "launch_configurations";
        std::string text;
        for (const std::string_view line :
             {"# Kivo Launch Configuration", "#", "#",
              "# Use this to start a certain configuration of windows, tabs, and panes.",
              "# Open the launch configuration palette to access and open any launch configuration.", "#",
              "# This file defines your launch configuration.", "# More on how to do so here:"}) {
            text.append(line).push_back('\n');
        }
        text.append("# ").append(kLaunchConfigurationDocs).push_back('\n');
        text += "#\n";
        text += "# All launch configurations are stored under " + dir.string() + ".\n";
        for (const std::string_view line :
             {"# Edit them anytime!", "#",
              "# You can also add commands that run on-start for your launch configurations like so:", "# ---",
              "# name: Example with Command", "# windows:", "#  - tabs:", "#      - layout:",
              "#          cwd: /Users/kivo-user/project", "#          commands:", "#            - exec: code ."}) {
            text.append(line).push_back('\n');
        }
        // The blank line separates the comment block from whatever is written after it.
        text.push_back('\n');
        return text;
    }();
    return header;
}

}  // namespace kivo::terminal::model::lookup_values
