/*
 * Pins the input rules of small editor dialogs without building any view. The grace period field
 * keeps its validity between calls and the rule focus keeps which field is active, so their checks
 * depend on order. The command dialog and link checks pass everything in and judge only the
 * returned outcome.
 */
#include "editor/editor_hosts.h"

#include <gtest/gtest.h>

namespace kivo::editor::hosts {
namespace {

TEST(GracePeriodField, WholeSecondsOnlyAndReRendersOnlyWhenValidityChanges) {
  GracePeriodField field;
  // The field starts out valid, and edited reports only a flip: "300s" makes it invalid, "-3"
  // keeps it so, "+30" turns it back.
  EXPECT_FALSE(field.edited("30"));
  EXPECT_FALSE(field.edited("300"));
  EXPECT_TRUE(field.edited("300s"));
  EXPECT_FALSE(field.edited("-3"));
  EXPECT_TRUE(field.edited("+30"));
  EXPECT_EQ(field.commit("+30"), std::chrono::seconds(30));

  // The long number is 2^64, one more than an unsigned 64-bit integer holds.
  for (std::string_view bad : {"", "+", "-", "-5", "5a", "18446744073709551616", "1.5"}) {
    EXPECT_EQ(field.commit(bad), std::nullopt) << bad;
    EXPECT_FALSE(field.is_valid());
  }
  // Parses, but no duration holds it: refused rather than stored as a negative period.
  EXPECT_EQ(field.commit("18446744073709551615"), std::nullopt);
  EXPECT_FALSE(field.edited("18446744073709551615"));
  // This is 2^63 - 1, the largest count that fits, so it is still accepted.
  EXPECT_EQ(field.commit("9223372036854775807"), std::chrono::seconds::max());
  EXPECT_TRUE(field.commit("0").has_value());
  EXPECT_TRUE(field.is_valid());
}

TEST(CommandDialog, EnterNeedsTheSecondFieldAndEscapeClearsWithoutSaving) {
  EXPECT_TRUE(CommandDialog::enter("name", "").events.empty());
  EXPECT_FALSE(CommandDialog::enter("name", "").clear_fields);

  // Unlike enter, save goes through with an empty second field.
  const CommandDialogOutcome saved = CommandDialog::save("name", "");
  EXPECT_EQ(saved.events, (std::vector{CommandDialogEvent::Save, CommandDialogEvent::Close}));
  EXPECT_EQ(saved.saved, (std::pair<std::string, std::string>{"name", ""}));
  EXPECT_TRUE(saved.clear_fields);
  EXPECT_EQ(CommandDialog::enter("a", "op read x").saved->second, "op read x");

  const CommandDialogOutcome escaped = CommandDialog::escape();
  EXPECT_EQ(escaped.events, std::vector{CommandDialogEvent::Close});
  EXPECT_FALSE(escaped.saved);
  EXPECT_TRUE(escaped.clear_fields);
  EXPECT_EQ(CommandDialog::tab(0).focus_field, 1);
  EXPECT_EQ(CommandDialog::tab(1).focus_field, 0);
}

TEST(RuleEditorFocus, TabMovesBetweenTheFields) {
  RuleEditorFocus focus;
  focus.focused(true);
  EXPECT_FALSE(focus.rule_has_focus());
  // Tab flips the answer, true and then false, so the missing value below starts from a rule
  // without focus.
  EXPECT_TRUE(focus.tab());
  EXPECT_FALSE(focus.tab());
  focus.focused(std::nullopt);  // the window has no focused view recorded
  EXPECT_TRUE(focus.rule_has_focus());
  focus.focused(false);
  EXPECT_TRUE(focus.rule_has_focus());
}

TEST(LinkEditor, OnlyLinksThatMayOpenAreApplied) {
  // A missing label or address gives no result at all, which differs from a refusal.
  EXPECT_EQ(link_to_apply("", "https://x.io"), std::nullopt);
  EXPECT_EQ(link_to_apply("docs", ""), std::nullopt);
  // The scheme matches in either case, and the address comes back as typed.
  for (std::string_view good : {"https://kivo.dev/docs", "HTTP://x.io", "mailto:a@b.c", "file:///tmp/notes.md"}) {
    const auto applied = link_to_apply("docs", good);
    ASSERT_TRUE(applied && std::holds_alternative<Link>(*applied)) << good;
    EXPECT_EQ(std::get<Link>(*applied).url, good);
  }
  // An allowed scheme is not enough: the https entry with a line feed inside is refused.
  for (std::string_view bad : {"javascript:alert(1)", "ssh://host", "--help", "/usr/bin/xterm", "https://x.io/\n-e",
                               "vbscript:x", "kivo://action"}) {
    const auto applied = link_to_apply("docs", bad);
    ASSERT_TRUE(applied.has_value()) << bad;
    EXPECT_TRUE(std::holds_alternative<LinkRefused>(*applied)) << bad;
  }
}

}  // namespace
}  // namespace kivo::editor::hosts
