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

}  // namespace
}  // namespace kivo::settings
