/*
 * Checks how the numbers and arguments of terminal control sequences turn into attributes, modes
 * and prompt markers, and how named colours turn back into SGR numbers. Most tests are tables of
 * input and expected value run through one loop. Input that is not recognised yields an empty
 * optional, or an error text for a colour with no number. In an SGR list the empty entry keeps its
 * place among the results, so the entries around it are still compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "model/ansi/control_sequence_parameters.h"

namespace kivo_terminal::model::ansi {
namespace {

using K = Attr::Kind;

// Parameters written as groups: {{0}, {1}, {31}} is "0;1;31", {{38, 2, 0, 255}} is "38:2::255".
std::vector<std::optional<Attr>> sgr(std::vector<std::vector<std::uint16_t>> groups) {
  // `groups` is held by value and lives until the return, so the parameter groups built from it
  // may refer to its storage.
  std::vector<ParamGroup> spans(groups.begin(), groups.end());
  return parse_sgr_attributes(spans);
}

std::optional<Attr> fg(Color c) { return Attr{K::Foreground, c}; }

TEST(Sgr, ParsesAttributesAndColoursInBothForms) {
  struct Case {
    std::vector<std::vector<std::uint16_t>> params;
    std::vector<std::optional<Attr>> expected;
  };
  // A semicolon colour takes its values from the groups after it: 1;38;5;196;4 gives three
  // entries, not five. In the colon form the position depends on the length: 38:2 with six values
  // skips the one after the 2, with five it does not. 300 does not fit a palette index and gives
  // one empty entry.
  const Case cases[] = {
      {{{0}, {1}, {31}}, {Attr{K::Reset}, Attr{K::Bold}, fg(Color::named(NamedColor::Red))}},
      {{{1}, {38}, {5}, {196}, {4}}, {Attr{K::Bold}, fg(Color::indexed(196)), Attr{K::Underline}}},
      {{{38}, {2}, {255}, {128}, {0}}, {fg(Color::rgb(255, 128, 0))}},
      {{{38, 2, 0, 255, 128, 0}}, {fg(Color::rgb(255, 128, 0))}},
      {{{38, 2, 255, 128, 0}}, {fg(Color::rgb(255, 128, 0))}},
      {{{38}, {5}, {300}}, {std::nullopt}},
      {{{38}, {5}}, {std::nullopt}},
      {{{38, 5, 1, 200, 0, 0}}, {fg(Color::indexed(200))}},
      {{{38, 5, 200}}, {fg(Color::indexed(200))}},
      {{{4, 3}}, {Attr{K::Underline}}},
      {{{4, 0}}, {Attr{K::CancelUnderline}}},
      {{{4, 2}}, {Attr{K::DoubleUnderline}}},
      {{{24}}, {Attr{K::CancelUnderline}}},
      {{{53}, {58}}, {std::nullopt, std::nullopt}},
      // The underline colour is not kept, and its values are not attributes: 2 is not Dim, 0 not Reset.
      {{{4}, {58}, {2}, {0}, {255}, {0}, {1}}, {Attr{K::Underline}, std::nullopt, Attr{K::Bold}}},
      {{{58}, {5}, {0}, {3}}, {std::nullopt, Attr{K::Italic}}},
      {{{58, 2, 0, 0, 255, 0}, {9}}, {std::nullopt, Attr{K::Strike}}},
      {{{97}, {104}}, {fg(Color::named(NamedColor::BrightWhite)),
                       Attr{K::Background, Color::named(NamedColor::BrightBlue)}}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(sgr(c.params), c.expected);
}

TEST(Sgr, AllocationFreeFormWritesTheSameEntries) {
  std::vector<std::vector<std::uint16_t>> groups = {{1}, {38}, {5}, {196}, {4}};
  std::vector<ParamGroup> spans(groups.begin(), groups.end());
  std::optional<Attr> out[5];
  // The five groups collapse to three entries, so only the first `n` slots are compared.
  const std::size_t n = parse_sgr_attributes(spans, out);
  EXPECT_EQ(std::vector(out, out + n), parse_sgr_attributes(spans));
}

TEST(Mode, MapsPrivateAndAnsiNumbers) {
  using MK = Mode::Kind;
  // 1049, 47 and 1047 share one kind, so the two flags after it are what tells them apart.
  EXPECT_EQ(Mode::from_primitive('?', 1049), (Mode{MK::SwapScreen, true}));
  EXPECT_EQ(Mode::from_primitive('?', 47), (Mode{MK::SwapScreen, false}));
  EXPECT_EQ(Mode::from_primitive(std::nullopt, 4), (Mode{MK::Insert}));
  EXPECT_EQ(Mode::from_primitive('?', 2026), (Mode{MK::SyncOutput}));
  EXPECT_FALSE(Mode::from_primitive('?', 9999));
  // The prefix is part of the lookup: a number without a match under its own prefix gives nothing.
  EXPECT_FALSE(Mode::from_primitive(std::nullopt, 25));
  EXPECT_EQ(Mode::from_primitive('?', 1047), (Mode{MK::SwapScreen, false, true}));
  EXPECT_FALSE(Mode::from_primitive('?', 0));
  EXPECT_FALSE(Mode::from_primitive('>', 1));
}

TEST(PromptMarker, ParsesOsc133Arguments) {
  using V = std::vector<std::string_view>;
  struct Case { V args; std::optional<PromptMarker> expected; };
  // The last `k=` wins, so `k=r` then `k=i` is a plain prompt start. "AB" shows that the whole
  // first argument must match.
  const Case cases[] = {
      {{"A"}, PromptMarker::PromptStart},
      {{"A", "x=y"}, PromptMarker::PromptStart},
      {{"B"}, PromptMarker::PromptEnd},
      {{"P"}, PromptMarker::PromptStart},
      {{"P", "k=r"}, PromptMarker::RPromptStart},
      {{"P", "k=r", "k=i"}, PromptMarker::PromptStart},
      {{"P", "k"}, std::nullopt},
      {{"P", "k="}, std::nullopt},
      {{"AB"}, std::nullopt},
      {{"C"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = parse_prompt_marker(c.args);
    EXPECT_EQ(got.has_value(), c.expected.has_value());
    if (got && c.expected) {
      EXPECT_EQ(*got, *c.expected);
    }
  }
}

TEST(NamedColorSgr, NumbersAndErrors) {
  // Dim colours share the number of their normal colour, so DimGreen gives 32.
  EXPECT_EQ(sgr_background(NamedColor::Red), 41);
  EXPECT_EQ(sgr_foreground(NamedColor::BrightRed), 91);
  EXPECT_EQ(sgr_foreground(NamedColor::DimGreen), 32);
  EXPECT_EQ(sgr_background(NamedColor::Background), 49);
  EXPECT_EQ(sgr_foreground(NamedColor::DimForeground), 39);
  EXPECT_EQ(sgr_background(NamedColor::Cursor).error(), "Cursor is not a valid background");
  EXPECT_EQ(sgr_foreground(NamedColor::Background).error(), "Background is not a valid foreground");
}

}  // namespace
}  // namespace kivo_terminal::model::ansi
