/*
 * Guards the font settings in two ways. The bounded functions pull any numeric value into range,
 * while the text functions behind the appearance page refuse what does not parse or lies outside
 * the range and leave the setting alone. Accepted values go through a group update, and a failed
 * write is reported here, not returned.
 */
#include "settings/font.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "errors/report_error.h"
#include "log.h"

namespace kivo::settings::font {

float bounded_font_size(float size, float fallback) {
  // Must come before the clamp: comparisons with NaN are false, so clamp would hand it back
  // unchanged.
  if (std::isnan(size)) return fallback;
  float bounded = std::clamp(size, min_font_size, max_font_size);
  // Only a changed value is logged: 200 becomes 120 with a warning, 13 passes quietly.
  if (bounded != size) {
    log::get("kivo::settings::font")->warn("Font size {} is outside {} to {}; using {}", size, min_font_size, max_font_size, bounded);
  }
  return bounded;
}

float bounded_line_height(float ratio) {
  if (std::isnan(ratio)) return LineHeightRatio::default_value();
  float bounded = std::clamp(ratio, min_line_height, max_line_height);
  if (bounded != ratio) {
    log::get("kivo::settings::font")
        ->warn("Line height ratio {} is outside {} to {}; using {}", ratio, min_line_height, max_line_height, bounded);
  }
  return bounded;
}

namespace {

constexpr std::string_view page_module = "kivo::settings_view::appearance_page";

void report(const std::expected<void, SettingsError>& result) {
  if (!result) kivo_core::errors::report_error({result.error().display(), {}}, page_module);
}

// One call is one update of the group, so two calls are two separate updates.
template <class S>
void write(kivoui::core::AppContext& app, typename S::Value value) {
  report(set_setting<FontSettings, S>(app, std::move(value)));
}

}  // namespace

std::optional<float> parse_font_size(std::string_view text) {
  // from_chars accepts no plus sign. Only one is removed, so "++5" still fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Requires the whole text to be consumed, which refuses "12.5" and "12px"; numbers too big for
  // 64 bits end here as well.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (n < static_cast<std::uint64_t>(min_font_size) || n > static_cast<std::uint64_t>(max_font_size)) return std::nullopt;
  return static_cast<float>(n);
}

void set_font_size_from_text(kivoui::core::AppContext& app, std::string_view text) {
  if (auto size = parse_font_size(text)) write<MonospaceFontSize>(app, *size);
}

void set_notebook_font_size_from_text(kivoui::core::AppContext& app, std::string_view text) {
  if (auto size = parse_font_size(text)) write<NotebookFontSize>(app, *size);
}

// No plus sign is stripped here, so "+1.5" writes nothing, unlike in the size fields.
void set_line_height_from_text(kivoui::core::AppContext& app, std::string_view text) {
  float ratio = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ratio);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return;
  if (!(ratio >= min_line_height && ratio <= max_line_height)) return;  // also refuses NaN
  write<LineHeightRatio>(app, ratio);
}

void reset_line_height(kivoui::core::AppContext& app) { write<LineHeightRatio>(app, LineHeightRatio::default_value()); }

void set_font_family(kivoui::core::AppContext& app, const std::string& family) {
  auto group = app.get_singleton_model<FontSettings>();
  app.update_model(group, [&](FontSettings& fonts, kivoui::core::ModelContext<FontSettings>& cx) {
    report(fonts.set<MonospaceFontName>(family, cx));
    // Runs in the same update as the terminal font, and also after that write has failed.
    if (fonts.get<MatchAIFontToTerminalFont>()) report(fonts.set<AIFontName>(family, cx));
  });
}

// Without the second write, the next set_font_family would overwrite the chosen AI font.
void set_ai_font_family(kivoui::core::AppContext& app, const std::string& family) {
  write<AIFontName>(app, family);
  write<MatchAIFontToTerminalFont>(app, false);
}

}  // namespace kivo::settings::font
