/*
 * Compares, byte for byte, the JSON that serialize_variants appends for fixed lists and for
 * commands, and checks that text that is not UTF-8 makes it fail without touching the output
 * string.
 */
#include "workflows/workflow_enum.h"

#include <gtest/gtest.h>

namespace kivo::workflows {
namespace {

TEST(WorkflowEnumVariants, AreWrittenAsCompactByteStableJson) {
  struct Case {
    WorkflowEnumVariants variants;
    std::string written;
  };
  const Case cases[] = {
      {StaticVariants{}, R"({"Static":[]})"},
      {StaticVariants{{"one"}}, R"({"Static":["one"]})"},
      {StaticVariants{{"a", "", "a"}}, R"({"Static":["a","","a"]})"},
      {DynamicVariants{""}, R"({"Dynamic":""})"},
      {DynamicVariants{"git branch --format=\"%(refname)\""}, R"({"Dynamic":"git branch --format=\"%(refname)\""})"},
      {StaticVariants{{"line\nnext\tcol\x1b[0m", "C:\\dir"}}, R"({"Static":["line\nnext\tcol\u001b[0m","C:\\dir"]})"},
      {StaticVariants{{"a/b", "caf\xc3\xa9", "\x7f", "\b\f\r"}}, "{\"Static\":[\"a/b\",\"caf\xc3\xa9\",\"\x7f\",\"\\b\\f\\r\"]}"},
  };
  for (const Case& c : cases) {
    // The output already holds text, so the comparison also shows that the JSON is added after it
    // and does not replace it.
    std::string out = "\"variants\":";
    ASSERT_TRUE(serialize_variants(c.variants, out).has_value());
    EXPECT_EQ(out, "\"variants\":" + c.written);
  }
}

TEST(WorkflowEnumVariants, TextThatIsNotUtf8FailsAndAppendsNothing) {
  std::string out = "{";
  // The valid "ok" stands before the bad byte, so writing entries straight to the output would
  // leave part of a list behind.
  EXPECT_FALSE(serialize_variants(StaticVariants{{"ok", "\xff"}}, out).has_value());
  EXPECT_FALSE(serialize_variants(DynamicVariants{"\xc3"}, out).has_value());
  EXPECT_EQ(out, "{");
}

}  // namespace
}  // namespace kivo::workflows
