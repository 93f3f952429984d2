// The writes of the appearance page, the theme chooser and the settings import.
#include "settings/font.h"
#include "settings/theme.h"
#include "settings_fixture.h"

namespace kivo::settings::testing {
namespace {

std::vector<std::string> group_events(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) out.push_back(line);
  }
  return out;
}

TEST_F(SettingsTest, FontSizeFieldsAcceptWholeNumbersFromOneTo120) {
  start();
  const std::vector<std::pair<std::string, std::string>> accepted = {{"120", "120.0"}, {"+14", "14.0"}, {"1", "1.0"}};
  for (const auto& [text, stored] : accepted) {
    update([&](AppContext& app) { font::set_font_size_from_text(app, text); });
    EXPECT_EQ(current("FontSize"), stored) << text;
  }
  for (const std::string text : {"121", "0", "-5", "12.5", " 12", "", "+", "99999999999999999999999"}) {
    update([&](AppContext& app) { font::set_font_size_from_text(app, text); });
    EXPECT_EQ(current("FontSize"), "1.0") << text;
  }
}

TEST_F(SettingsTest, LineHeightFieldAcceptsRatiosFromATenthToFive) {
  start();
  for (const std::string text : {"5", "0.1"}) {
    update([&](AppContext& app) { font::set_line_height_from_text(app, text); });
    EXPECT_EQ(current("LineHeightRatio"), text == "5" ? "5.0" : "0.1");
  }
  for (const std::string text : {"5.01", "0.09", "nan", "inf", "1x", ""}) {
    update([&](AppContext& app) { font::set_line_height_from_text(app, text); });
    EXPECT_EQ(current("LineHeightRatio"), "0.1") << text;
  }
  update([](AppContext& app) { font::reset_line_height(app); });
  EXPECT_EQ(current("LineHeightRatio"), "1.2");
}

TEST_F(SettingsTest, TheAIFontFollowsTheTerminalFontUntilOneIsChosen) {
  start();
  auto log = record<font::FontSettings>("font");
  update([](AppContext& app) { font::set_font_family(app, "Iosevka"); });
  EXPECT_EQ(group_events(lines(log), "font:"), (std::vector<std::string>{"font:0:1", "font:4:1"}));
  update([](AppContext& app) { font::set_ai_font_family(app, "Inter"); });
  EXPECT_EQ(group_events(lines(log), "font:"), (std::vector<std::string>{"font:0:1", "font:4:1", "font:4:1", "font:5:1"}));
  update([](AppContext& app) { font::set_font_family(app, "Hack"); });
  EXPECT_EQ(current("AIFontName"), "\"Inter\"");
}

TEST_F(SettingsTest, TheChooserKeepsTheOtherSystemThemeOnlyWhileFollowingTheSystem) {
  using theme::ThemeKind;
  start();
  const ThemeKind koi = ThemeKind::builtin(ThemeKind::Kind::Koi);
  const ThemeKind snowy = ThemeKind::builtin(ThemeKind::Kind::Snowy);
  update([&](AppContext& app) { theme::choose_theme(app, theme::ChooserMode::DarkTheme, koi); });
  update([&](AppContext& app) { theme::choose_theme(app, theme::ChooserMode::LightTheme, snowy); });
  EXPECT_EQ(current("SelectedSystemThemes"), "{\"light\":\"Snowy\",\"dark\":\"Dark\"}");
  update([](AppContext& app) { theme::toggle_system_theme(app); });
  update([&](AppContext& app) { theme::choose_theme(app, theme::ChooserMode::DarkTheme, koi); });
  EXPECT_EQ(current("SelectedSystemThemes"), "{\"light\":\"Snowy\",\"dark\":\"Koi\"}");

  auto log = record<theme::ThemeSettings>("theme");
  update([](AppContext& app) { theme::import_theme(app, ThemeKind::custom_theme("Imported", "/tmp/imported.yaml")); });
  update([](AppContext& app) { theme::reset_themes(app); });
  EXPECT_EQ(group_events(lines(log), "theme:"),
            (std::vector<std::string>{"theme:0:1", "theme:1:1", "theme:2:1", "theme:0:1"}));
  const auto before = lines(log).size();
  update([](AppContext& app) { theme::reset_themes(app); });
  EXPECT_EQ(lines(log).size(), before) << "resetting the defaults again changes nothing";
}

}  // namespace
}  // namespace kivo::settings::testing
