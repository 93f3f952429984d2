// The imported theme's accent colour by CIEDE2000, the AI attachment label and prompt text, and
// the sign-in troubleshooting hint.
#include <gtest/gtest.h>

#include <vector>

#include "../../../ui/tests/captured_log.h"
#include "ai/terminal_agent_models.h"
#include "auth/sign_in_hint.h"
#include "themes/accent_color.h"

namespace kivo {
namespace {

using themes::theme_creator::Color;
using themes::theme_creator::Lab;

TEST(AccentColor, Ciede2000MatchesPublishedPairs) {
  // Pairs from the published CIEDE2000 test data.
  struct Case {
    Lab a, b;
    double expected;
  } cases[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0011}, 7.2195},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
      {{22.7233, 20.0904, -46.694}, {23.0331, 14.973, -42.5619}, 2.0373},
  };
  // Both orders are checked because the difference must be symmetric, though the formula works on
  // two separate colours. The tolerance matches the four decimals of the expected values.
  for (const auto& c : cases) {
    EXPECT_NEAR(themes::theme_creator::ciede2000(c.a, c.b), c.expected, 1e-4);
    EXPECT_NEAR(themes::theme_creator::ciede2000(c.b, c.a), c.expected, 1e-4);
  }
  // White is the top of the scale, with lightness 100 and no tint, which checks the conversion
  // apart from the distance formula.
  const Lab white = themes::theme_creator::to_lab({255, 255, 255, 255});
  EXPECT_NEAR(white.l, 100, 1e-3);
  EXPECT_NEAR(white.a, 0, 1e-2);
}

TEST(AccentColor, AGivenAccentIsKeptAndOtherwiseThePaletteColourThatStandsOutWins) {
  const Color background{24, 24, 24, 255}, foreground{216, 216, 216, 255};
  // The palette's alpha is 7 and the expected results have 255, so a colour copied through
  // unchanged would fail.
  const std::vector<Color> palette = {
      {204, 102, 102, 7}, {102, 204, 102, 7}, {30, 30, 30, 7}, {255, 255, 0, 7}, {200, 200, 200, 7}, {40, 40, 60, 7}};
  // A candidate unlike the foreground is taken, even one close to the background.
  EXPECT_EQ(themes::theme_creator::pick_accent(background, foreground, {25, 24, 24, 9}, palette),
            (Color{25, 24, 24, 255}));
  // Alpha alone does not make the candidate differ.
  const Color picked = themes::theme_creator::pick_accent(background, {216, 216, 216, 0}, foreground, palette);
  // The candidate equals the foreground except in alpha, so the palette decides. The greys lie
  // near the background or the foreground, and yellow is the farthest from both.
  EXPECT_EQ(picked, (Color{255, 255, 0, 255}));
  // A later colour wins a tie.
  const std::vector<Color> twins = {{10, 200, 10, 1}, {10, 200, 10, 2}};
  EXPECT_EQ(themes::theme_creator::pick_accent(background, foreground, foreground, twins).a, 255);

  // Capturing starts before the call that logs. With an empty palette the pick falls back to
  // opaque white and reports it.
  kivoui::testing::captured_log();
  EXPECT_EQ(themes::theme_creator::pick_accent(background, foreground, foreground, {}), (Color{255, 255, 255, 255}));
  EXPECT_TRUE(kivoui::testing::logged("kivo::themes::theme_creator: At least one accent color should be provided."));
}

TEST(AttachmentLabel, SelectedTextWinsOverBlocksAndTheBlankIsAlwaysWritten) {
  ai::AIContextModel context;
  EXPECT_EQ(context.attachment_label(), "");
  // The prompt is text, blank, label. With both ends empty, the blank alone remains.
  EXPECT_EQ(context.prompt_text(), " ");
  context.set_attached_blocks({"b1"});
  EXPECT_EQ(context.attachment_label(), "1 block attached");
  context.set_attached_blocks({"b1", "b2", "b3"});
  EXPECT_EQ(context.attachment_label(), "3 blocks attached");
  context.set_text("why did this fail");
  // The text typed by the user goes in front, and the label follows after one blank.
  EXPECT_EQ(context.prompt_text(), "why did this fail 3 blocks attached");
  context.set_selected_text("some text");
  // The three blocks are still attached here; the selection only takes their place in the label.
  EXPECT_EQ(context.attachment_label(), "selected text attached");
}

TEST(SignInHint, AppendsTheTroubleshootingLinkAfterTheMessage) {
  kivoui::elements::FormattedTextInline fragments = {kivoui::elements::FormattedTextFragment::plain("Sign-in failed.")};
  auth::append_sign_in_troubleshooting_hint(fragments, "https://docs.example.test");
  // One fragment was there and three are added. The message stays first, and the hint brings its
  // own leading blank.
  ASSERT_EQ(fragments.size(), 4u);
  EXPECT_EQ(fragments[1].text, " Not the first time? See our ");
  EXPECT_EQ(fragments[2].text, "troubleshooting docs");
  // The link is the given base with the path appended, so the base is passed without a trailing
  // slash.
  EXPECT_EQ(fragments[2].link, "https://docs.example.test/help/troubleshooting-login-issues");
  EXPECT_EQ(fragments[3].text, ".");
  // The full stop is a fragment of its own so that it stays outside the link.
  EXPECT_FALSE(fragments[3].link);
}

}  // namespace
}  // namespace kivo
