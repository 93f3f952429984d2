// Values kept beside the settings: the hotkey window's size by pin position and the prompt
// separator's JSON form.
#include <gtest/gtest.h>

#include "context_chips/prompt.h"
#include "settings/json_codec.h"
#include "settings/quake_mode.h"

namespace kivo::settings {
namespace {

TEST(QuakeMode, SizeComesFromThePinnedEdgeOrItsDefault) {
  QuakeModeSettings settings;
  settings.active_pin_position = PinPosition::Left;
  EXPECT_EQ(size_for_active_pin_position(settings), (SizePercentages{40, 100}));
  EXPECT_FALSE(differs_from_default(settings));
  settings.pin_position_to_size_percentages[PinPosition::Top] = {100, 45};
  settings.active_pin_position = PinPosition::Top;
  EXPECT_EQ(size_for_active_pin_position(settings), (SizePercentages{100, 45}));
  EXPECT_TRUE(differs_from_default(settings));
  settings.active_pin_position = PinPosition::Bottom;
  EXPECT_EQ(size_for_active_pin_position(settings), (SizePercentages{100, 30}));
  EXPECT_FALSE(differs_from_default(settings));
}

TEST(QuakeMode, WindowRectanglesOnAFullHdScreen) {
  const ScreenRect screen{0, 0, 1920, 1080};
  const std::vector<std::pair<PinPosition, ScreenRect>> cases = {{PinPosition::Top, {0, 0, 1920, 324}},
                                                                 {PinPosition::Bottom, {0, 756, 1920, 1080}},
                                                                 {PinPosition::Left, {0, 0, 768, 1080}},
                                                                 {PinPosition::Right, {1152, 0, 1920, 1080}}};
  for (const auto& [position, rect] : cases) {
    QuakeModeSettings settings;
    settings.active_pin_position = position;
    EXPECT_EQ(quake_window_rect(settings, screen), rect) << static_cast<int>(position);
  }
  QuakeModeSettings wide;
  wide.pin_position_to_size_percentages[PinPosition::Top] = {150, 0};
  EXPECT_EQ(size_for_active_pin_position(wide).width, 150);
  EXPECT_EQ(quake_window_rect(wide, screen), (ScreenRect{0, 0, 1920, 0})) << "at most the whole width; 0 is empty";
}

TEST(PromptSeparator, ReadsItsNameStrictly) {
  using context_chips::PromptSeparator;
  namespace json = kivo_core::settings::json;
  EXPECT_EQ(*json::encode(PromptSeparator::ChevronSymbol), "\"ChevronSymbol\"");
  EXPECT_EQ(*json::read<PromptSeparator>(" \"None\""), PromptSeparator::None);
  EXPECT_EQ(*json::read<PromptSeparator>("{\"DollarSign\":null}"), PromptSeparator::DollarSign);
  EXPECT_FALSE(json::read<PromptSeparator>("{\"DollarSign\":true}"));
  EXPECT_FALSE(json::read<PromptSeparator>("{\"DollarSign\":null,\"None\":null}"));
  EXPECT_EQ(json::read<PromptSeparator>("\"dollarSign\"").error(),
            "unknown variant `dollarSign`, expected one of `None`, `PercentSign`, `DollarSign`, `ChevronSymbol`");
  EXPECT_FALSE(json::read<PromptSeparator>(""));
}

TEST(HotkeyValue, ReadsTheObjectOrTheSixValueArrayAndNamesWhatIsWrong) {
  namespace json = kivo_core::settings::json;
  using kivoui::keymap::Keystroke;
  const auto keystroke = [](std::string_view text) { return json::read<Keystroke>(text); };
  const auto ok = keystroke(R"({"ctrl":true,"alt":false,"shift":true,"cmd":false,"meta":false,"key":"k","hyper":[1,{}]})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_TRUE(ok->ctrl && ok->shift && !ok->alt && !ok->cmd && !ok->meta);
  EXPECT_EQ(ok->key, "k");
  const auto array = keystroke(R"([true,false,true,false,false,"k"])");
  ASSERT_TRUE(array) << array.error();
  EXPECT_EQ(*json::encode(*array), *json::encode(*ok));

  const std::pair<std::string_view, std::string_view> failures[] = {
      {R"({"ctrl":true,"alt":false,"shift":true,"cmd":false,"key":"k"})", "missing field `meta`"},
      {R"([true,false,true,false,"k"])", "invalid length 5, expected struct Keystroke with 6 elements"},
      {R"([true,false,true,false,false,"k",true])", "invalid length 7"},
      {R"({"ctrl":1,"alt":false,"shift":true,"cmd":false,"meta":false,"key":"k"})", "invalid type"},
      {R"("ctrl-k")", "invalid type"},
  };
  for (const auto& [text, error] : failures) {
    const auto read = keystroke(text);
    ASSERT_FALSE(read) << text;
    EXPECT_NE(read.error().find(error), std::string::npos) << text << ": " << read.error();
  }
}

}  // namespace
}  // namespace kivo::settings
