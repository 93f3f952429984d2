/*
 * Checks an editor that cuts typed or pasted text into entries at delimiters and keeps the
 * unfinished rest as its text. text_edited takes the field's full text and returns the text to put
 * there instead, or nothing when no delimiter was found. A recorder gathers the reported events,
 * so the tests see both the entries and what was announced.
 */
#include "editor/word_block_editor.h"

#include <gtest/gtest.h>

namespace kivo::editor {
namespace {

using Strings = std::vector<std::string>;

// Text with an '@' counts as valid. The callback holds `this`, so a Fixture must stay where it was
// built.
struct Fixture {
  std::vector<WordBlockEditorEvent> events;
  WordBlockEditor editor{", ;", [](std::string_view text) { return text.find('@') != std::string_view::npos; },
                         [this](WordBlockEditorEvent event, std::uint8_t) { events.push_back(event); }};
};

TEST(WordBlockEditor, DelimitersTurnCompletePiecesIntoBlocks) {
  Fixture f;
  EXPECT_EQ(f.editor.text_edited("alpha"), std::nullopt);
  EXPECT_TRUE(f.editor.entries().empty());
  EXPECT_EQ(f.editor.text_edited("alpha "), "");
  EXPECT_EQ(f.editor.all_entries(), (Strings{"alpha"}));
  EXPECT_EQ(f.events.size(), 2u);  // Changed on each edit, split or not

  // A paste of several entries, with runs of delimiters.
  EXPECT_EQ(f.editor.text_edited("beta,gamma;;  d@x.io, e"), "e");
  // Runs of delimiters make no empty entries, and the unfinished e is listed too.
  EXPECT_EQ(f.editor.all_entries(), (Strings{"alpha", "beta", "gamma", "d@x.io", "e"}));
  EXPECT_EQ(f.editor.editor_text(), "e");
  EXPECT_EQ(f.editor.invalid_entries(), (Strings{"alpha", "beta", "gamma", "e"}));
  EXPECT_NE(f.editor.entries()[0].state, f.editor.entries()[1].state);

  WordBlockEditor unicode{"\xe2\x80\xa2", {}};
  // The literal is split because a b right after \xa2 would be read as another hex digit.
  EXPECT_EQ(unicode.text_edited("a\xe2\x80\xa2" "b\xc3\xa9"), "b\xc3\xa9");
  EXPECT_EQ(unicode.all_entries(), (Strings{"a", "b\xc3\xa9"}));
  EXPECT_TRUE(unicode.invalid_entries().empty());
}

TEST(WordBlockEditor, BackspaceRemovalAndClear) {
  Fixture f;
  f.editor.add_entry("a@b");
  f.editor.add_entry("c");
  f.events.clear();

  f.editor.backspace_on_empty();
  EXPECT_EQ(f.editor.all_entries(), (Strings{"a@b"}));
  EXPECT_FALSE(f.editor.remove_entry(1));
  EXPECT_TRUE(f.editor.remove_entry(0));
  f.editor.backspace_on_empty();
  // The bad index and the backspace without entries report nothing.
  EXPECT_EQ(f.events, (std::vector{WordBlockEditorEvent::Changed, WordBlockEditorEvent::Changed}));

  f.editor.add_entry("x");
  f.editor.text_edited("y");
  f.events.clear();
  // Drops the pending repaint, so the later check sees the one clear asks for.
  f.editor.painted();
  f.editor.clear();
  EXPECT_TRUE(f.editor.all_entries().empty());
  EXPECT_TRUE(f.events.empty());
  EXPECT_TRUE(f.editor.needs_repaint());

  f.editor.enter_pressed();
  f.editor.escape_pressed();
  f.editor.set_validator([](std::string_view) { return false; });
  EXPECT_EQ(f.events, (std::vector{WordBlockEditorEvent::EnterPressed, WordBlockEditorEvent::EscapePressed,
                                   WordBlockEditorEvent::Changed}));
}

}  // namespace
}  // namespace kivo::editor
