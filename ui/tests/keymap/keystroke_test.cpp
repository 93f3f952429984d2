/*
 * Checks how key presses are read from text and written back in several forms: canonical text,
 * display text, JSON, shortcut chips and spoken names. Most tests parse a text or build a
 * Keystroke with the key helper, then compare the result with a literal. The canonical text is the
 * form that must parse back to an equal keystroke.
 */
#include "keymap/keystroke.h"

#include <gtest/gtest.h>

namespace kivoui::keymap {
namespace {

// The flags follow the member order of Keystroke, which is also the order of the JSON members.
// They are all plain bools, so a swapped pair still compiles: key("Z", true, false, true) is ctrl
// and shift, not ctrl and alt.
Keystroke key(std::string k, bool ctrl = false, bool alt = false, bool shift = false, bool cmd = false,
              bool meta = false) {
  return Keystroke{ctrl, alt, shift, cmd, meta, std::move(k)};
}

TEST(Keystroke, ParsesToCanonicalAndDisplayTexts) {
  struct Case {
    const char* text;
    Keystroke parsed;
    const char* canonical;
    const char* displayed;
  };
  // Modifiers may come in another order, after the key or twice, and the canonical text still has
  // one form: "space-ctrl" gives "ctrl-space" and "ctrl-ctrl-a" gives "ctrl-a". In "ctrl--" the
  // first dash separates and the second is the key.
  const Case cases[] = {
      {"cmdorctrl-shift-Z", key("Z", true, false, true), "ctrl-shift-Z", "Ctrl Shift Z"},
      {"shift-ctrl-left", key("left", true, false, true), "ctrl-shift-left", "Ctrl Shift ←"},
      {"ctrl-shift-up", key("up", true, false, true), "ctrl-shift-up", "Ctrl Shift ↑"},
      {"alt-right", key("right", false, true), "alt-right", "Alt →"},
      {"shift-tab", key("tab", false, false, true), "shift-tab", "Shift Tab"},
      {"ctrl--", key("-", true), "ctrl--", "Ctrl -"},
      {"-", key("-"), "-", "-"},
      {"ctrl-space", key(" ", true), "ctrl-space", "Ctrl Space"},
      {"space-ctrl", key(" ", true), "ctrl-space", "Ctrl Space"},
      {"é", key("é"), "é", "é"},
      {"ctrl-ctrl-a", key("a", true), "ctrl-a", "Ctrl A"},
      {"meta-cmd-alt-pageup", key("pageup", false, true, false, true, true), "alt-cmd-meta-pageup",
       "Alt Logo Meta Pageup"},
      {"f20", key("f20"), "f20", "F20"},
      {"numpadenter", key("numpadenter"), "numpadenter", "Numpadenter"},
  };
  for (const Case& c : cases) {
    auto parsed = Keystroke::parse(c.text);
    // The error is read only when the check fails, since the message is not evaluated otherwise.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    EXPECT_EQ(*parsed, c.parsed) << c.text;
    EXPECT_EQ(parsed->normalized(), c.canonical) << c.text;
    EXPECT_EQ(parsed->displayed(), c.displayed) << c.text;
    // The canonical text reads back to the same keystroke.
    EXPECT_EQ(Keystroke::parse(parsed->normalized()), parsed) << c.text;
  }
}

TEST(Keystroke, ParseErrors) {
  // An empty key after a dash is an unknown key, while modifiers alone leave the key unset. Two
  // keys, as in "a-b", spoil the whole keystroke, and "f21" lies just past the last function key
  // that is accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"ctrl-", "Unknown key ``"},
      {"ctrl-shift", "Invalid keystroke: key is unset"},
      {"a-b", "Invalid keystroke `a-b`"},
      {"ctrl-Enter", "Unknown key `Enter`"},
      {"ab", "Unknown key `ab`"},
      {"f21", "Unknown key `f21`"},
      {"", "Unknown key ``"},
  };
  for (auto [text, error] : cases) {
    auto parsed = Keystroke::parse(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error(), error) << text;
  }
}

TEST(Keystroke, NoCaseFolding) {
  EXPECT_NE(*Keystroke::parse("shift-Z"), *Keystroke::parse("shift-z"));
  EXPECT_FALSE(is_named_key("PageUp"));
  // The parser accepts "space" but stores it as a blank, so the word itself is no key name.
  EXPECT_FALSE(is_named_key("space"));
  EXPECT_FALSE(is_named_key("numpad"));
  EXPECT_TRUE(is_named_key("f20"));
}

TEST(Keystroke, SequencesSplitAtAnyWhiteSpace) {
  auto two = parse_keystroke_sequence("ctrl-k ctrl-c");
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[1], key("c", true));
  // Runs of white space count as one separator, the no-break space included, and blanks at either
  // end add no empty keystroke.
  EXPECT_EQ(parse_keystroke_sequence("  ctrl-k \t\u00a0 ctrl-c  "), two);
  EXPECT_TRUE(parse_keystroke_sequence(" \n ").empty());
  EXPECT_EQ(persisted_trigger_text(&two), "ctrl-k ctrl-c");
  EXPECT_EQ(persisted_trigger_text(nullptr), "none");
}

// One bad part stops the process, with no error to handle, so text that may be invalid belongs in
// Keystroke::parse, which returns its error.
TEST(KeystrokeDeathTest, BadCompiledInSequenceStops) {
  EXPECT_DEATH(parse_keystroke_sequence("ctrl-k ctrl-"), "Key Binding should be valid");
}

TEST(Keystroke, JsonRoundTripKeepsMemberOrder) {
  Keystroke k = key("x", true, false, true);
  EXPECT_EQ(k.to_json(), R"({"ctrl":true,"alt":false,"shift":true,"cmd":false,"meta":false,"key":"x"})");
  EXPECT_EQ(Keystroke::from_json(k.to_json()), k);
  // Missing members are refused and not filled with defaults.
  EXPECT_FALSE(Keystroke::from_json(R"({"ctrl":true})"));
}

TEST(ShortcutPart, ChipCapsAndLabels) {
  // Chips have an order of their own, with Shift and Meta ahead of Alt, unlike the canonical text,
  // where alt precedes meta. The key comes last, so back() is the key's chip.
  auto parts = ShortcutPart::of(key("escape", true, true, true, true, true));
  std::vector<std::string> labels;
  for (const auto& p : parts) labels.push_back(p.label(false));
  EXPECT_EQ(labels, (std::vector<std::string>{"Ctrl", "Shift", "Meta", "Alt", "Logo", "ESC"}));
  EXPECT_EQ(parts.back().label(true), "esc");
  EXPECT_EQ((ShortcutPart{ShortcutPart::Kind::key, "a"}.label(true)), "A");  // one byte keeps its case
  EXPECT_EQ((ShortcutPart{ShortcutPart::Kind::key, " "}.label(true)), "space");
  EXPECT_EQ((ShortcutPart{ShortcutPart::Kind::key, "up"}.label(true)), "↑");
}

// Capitals and some symbols are put into words; a text with no such wording, like "#", or of more
// than one byte comes back unchanged.
TEST(SpokenKeyName, OneByteTextsOnly) {
  EXPECT_EQ(spoken_key_name("A"), "capital A");
  EXPECT_EQ(spoken_key_name("a"), "a");
  EXPECT_EQ(spoken_key_name("{"), "left brace");
  EXPECT_EQ(spoken_key_name("#"), "#");
  EXPECT_EQ(spoken_key_name("AB"), "AB");
}

}  // namespace
}  // namespace kivoui::keymap
