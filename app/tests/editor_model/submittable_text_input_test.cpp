/*
 * Checks when a text input with a validator reports an error and when a submit yields its text.
 * Edits and submits update one invalid flag, so the order of calls within each test matters.
 */
#include "editor/submittable_text_input.h"

#include <gtest/gtest.h>

namespace kivo::editor {
namespace {

bool is_port(std::string_view text) {
  return !text.empty() && text.size() <= 5 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

TEST(SubmittableTextInput, SubmitsOnlyValidNonEmptyText) {
  SubmittableTextInput input(is_port);
  input.edited("80x");
  EXPECT_TRUE(input.is_invalid());
  input.edited("80");
  EXPECT_FALSE(input.is_invalid());

  // Empty text fails is_port and yields nothing, but it does not raise the error.
  EXPECT_EQ(input.submit(""), std::nullopt);
  EXPECT_FALSE(input.is_invalid());
  EXPECT_EQ(input.submit("http"), std::nullopt);
  EXPECT_TRUE(input.is_invalid());
  const auto submitted = input.submit("8080");
  ASSERT_TRUE(submitted);
  EXPECT_EQ(submitted->text, "8080");
  EXPECT_TRUE(input.is_invalid());  // a successful submit leaves the state to the next edit
}

TEST(SubmittableTextInput, WithoutValidationWhileTypingOnlyARejectedSubmitShowsTheError) {
  SubmittableTextInput input(is_port, false);
  input.edited("nope");
  EXPECT_FALSE(input.is_invalid());
  EXPECT_EQ(input.submit("nope"), std::nullopt);
  EXPECT_TRUE(input.is_invalid());
  // The new text is invalid too, but with validation while typing off, an edit clears the error
  // left by the submit.
  input.edited("nope!");
  EXPECT_FALSE(input.is_invalid());
}

}  // namespace
}  // namespace kivo::editor
