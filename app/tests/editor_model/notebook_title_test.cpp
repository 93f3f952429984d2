/*
 * Checks the text shown and announced for a notebook title, the removal of Markdown escapes, and
 * the decision title_save makes about an edited title. The decision cases share one secret matcher
 * and vary the redaction flag, the source kind and the last flag.
 */
#include "editor/notebook_title.h"

#include <gtest/gtest.h>

#include "terminal/model/secrets.h"

namespace kivo::editor {
namespace {

TEST(NotebookTitle, ShownAndAnnouncedTitles) {
  EXPECT_EQ(notebook_title_or_untitled(""), "Untitled");
  EXPECT_EQ(notebook_title_or_untitled(" Plans "), " Plans ");
  EXPECT_EQ(notebook_accessibility_text(""), "Untitled notebook");
  EXPECT_EQ(notebook_accessibility_text("Plans"), "Plans notebook");
  // A backslash goes when punctuation follows it, so \_ becomes _, but the one before the letter d
  // and the one ending the text stay.
  EXPECT_EQ(unescape_markdown_punctuation(R"(a\_b \\ c\d \* end\)"), R"(a_b \ c\d * end\)");
}

TEST(NotebookTitle, SecretsAreFoundBehindMarkdownEscapesWhileRedacting) {
  const auto matcher = kivo::terminal::model::secrets::default_matcher();
  const std::string token = "ghp_" + std::string(36, 'a');
  const std::string escaped = R"(keys ghp\_)" + std::string(36, 'a');
  EXPECT_EQ(title_save("keys " + token, true, *matcher, NotebookSourceKind::Object, false), TitleSave::RefusedSecret);
  // The backslash splits the token's prefix, yet the title is still refused.
  EXPECT_EQ(title_save(escaped, true, *matcher, NotebookSourceKind::Object, false), TitleSave::RefusedSecret);
  EXPECT_EQ(title_save(escaped, false, *matcher, NotebookSourceKind::Object, false), TitleSave::Update);

  EXPECT_EQ(title_save("Plans", true, *matcher, NotebookSourceKind::None, false), TitleSave::NoNotebook);
  EXPECT_EQ(title_save("Plans", true, *matcher, NotebookSourceKind::New, true), TitleSave::Create);
  EXPECT_EQ(title_save("Plans", true, *matcher, NotebookSourceKind::New, false), TitleSave::Keep);
  // An empty title is a valid update, not a reason to keep the old one.
  EXPECT_EQ(title_save("", true, *matcher, NotebookSourceKind::Object, false), TitleSave::Update);
}

}  // namespace
}  // namespace kivo::editor
