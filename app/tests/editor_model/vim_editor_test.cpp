#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../../ui/tests/test_app.h"
#include "core/app_context.h"
#include "editor/view/model/editor_model.h"
#include "editor/view/vim_events.h"
#include "text/utf8.h"
#include "vim/vim_state.h"

namespace {

using namespace kivo::editor;
using kivo::vim::VimMode;
using kivoui::core::AppContext;
using kivoui::core::ModelHandle;

// An editor with the vim parser in front of it, as the editor view wires them.
struct VimEditor {
  kivoui::testing::TestApp t;
  ModelHandle<EditorModel> model;
  kivo::vim::VimState state;
  kivo::vim::VimRegisters registers;

  explicit VimEditor(std::string text = "") {
    t.update([&](AppContext& cx) {
      model = cx.add_model<EditorModel>(
          [&](EditorContext& ecx) { return EditorModel::create(text, 4, std::nullopt, InputFilter::Any, ecx); });
    });
    if (!text.empty()) state.set_mode(VimMode::Normal);
  }
  void apply(const std::optional<kivo::vim::CountedVimEvent>& event) {
    if (!event) return;
    t.update([&](AppContext& cx) {
      cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) {
        // The editor view types insert-mode characters itself.
        if (const auto* typed = std::get_if<kivo::vim::event::InsertChar>(&event->event)) {
          std::string text;
          kivo::text::append_utf8(text, typed->c);
          m.type_text(text, false, ecx);
          return;
        }
        kivo::editor::view::handle_vim_event(m, ecx, registers, state.mode(), *event);
      });
    });
  }
  void keys(std::u32string_view keys) {
    for (char32_t c : keys) apply(state.handle_char(c));
  }
  void escape() { apply(state.handle_special_key("escape")); }
  void caret_at(std::uint64_t offset) {
    t.update([&](AppContext& cx) {
      cx.update_model(model, [&](EditorModel& m, EditorContext& ecx) { m.select_ranges({{offset, offset}}, ecx); });
    });
  }
  std::string text() {
    return t.update([&](AppContext& cx) { return cx.read_model(model).buffer_text(cx); });
  }
  std::uint64_t caret() {
    return t.update([&](AppContext& cx) { return cx.read_model(model).single_cursor_offset(cx).value_or(~0ull); });
  }
};

TEST(VimEditor, ChangeAWordAndRepeatItOnTheNext) {
  VimEditor editor;
  editor.keys(U"echo foo bar");
  editor.escape();
  editor.keys(U"0wcwbaz");
  EXPECT_EQ(editor.text(), "echo baz bar");
  editor.escape();
  editor.keys(U"w.");
  EXPECT_EQ(editor.text(), "echo baz baz");
  EXPECT_EQ(editor.caret(), 11u);
  // One undo takes back the repeated change.
  editor.keys(U"u");
  EXPECT_EQ(editor.text(), "echo baz bar");
}

TEST(VimEditor, LinesBracketsAndSmallEdits) {
  struct Case {
    std::string text;
    std::uint64_t caret;
    std::u32string keys;
    std::string expected;
    std::uint64_t expected_caret;
  };
  const std::vector<Case> cases = {
      {"a\nb\nc\nd\ne", 2, U"3dd", "a\ne", 2},
      {"a\nb\nc\nd\ne", 2, U"3ddp", "a\ne\nb\nc\nd", 4},
      {"ls\ncd", 3, U"dd", "ls", 0},
      {"(a)", 0, U"%", "(a)", 2},
      {"(a)", 0, U"d%", "", 0},
      {"echo (x y) z", 7, U"di(", "echo () z", 6},
      {"echo 'a b' z", 7, U"ci'q", "echo 'q' z", 7},
      {"echo 'a b' z", 7, U"da'", "echo  z", 5},
      {"git status", 0, U"dw", "status", 0},
      {"git status", 0, U"de", " status", 0},
      {"git status", 4, U"D", "git ", 3},
      {"git status", 4, U"yiwP", "git statusstatus", 9},
      {"abc", 0, U"3x", "", 0},
      {"abc", 0, U"5rx", "abc", 0},
      {"abc", 0, U"3rx", "xxx", 2},
      {"ab", 0, U"5~", "AB", 1},
      {"stra\u00dfe", 0, U"gUiw", "STRASSE", 0},
      // Full case mappings; toggling keeps the length, lower case ends a word with final sigma.
      {"AbC-\u00df", 0, U"g~$", "aBc-S", 0},
      {"AbC-\u00df", 0, U"gU$", "ABC-SS", 0},
      {"\u039f\u0394\u039f\u03a3 \u03a3\u0391", 0, U"gu$", "\u03bf\u03b4\u03bf\u03c2 \u03c3\u03b1", 0},
      {"\ufb01x", 0, U"gUl", "FIx", 0},
      {"a\n  b\nc", 0, U"J", "a b\nc", 1},
      {"a\nb\nc", 0, U"3J", "a b c", 3},
      {"one two", 0, U"dtw", "wo", 0},
      {"one two", 0, U"fo", "one two", 6},
      {"x", 0, U"oy", "x\ny", 3},
      {"x", 0, U"Oy", "y\nx", 1},
      {"echo (x y) z", 7, U"vi(d", "echo () z", 6},
      {"ab cd ef", 3, U"vlld", "ab ef", 3},
      // "a word" on white space takes the word after it; on a row's last word the white space
      // before it, never the next row.
      {"ab  cd ef", 2, U"daw", "ab ef", 2},
      {"ab cd\nef", 3, U"daw", "ab\nef", 1},
      // A block over rows keeps its braces on their own rows.
      {"f {\n  a\n  b\n}", 6, U"ci{x", "f {\nx\n}", 5},
      {"f { x }", 4, U"di{", "f {}", 3},
      // Before the row's first quote, the next quoted string.
      {"x 'a' y", 0, U"ci'q", "x 'q' y", 4},
      {"'a' x 'b'", 4, U"di'", "'a''b'", 3},
      {"x\n'a'", 0, U"di'", "x\n'a'", 0},
  };
  for (const Case& c : cases) {
    VimEditor editor(c.text);
    editor.caret_at(c.caret);
    editor.keys(c.keys);
    EXPECT_EQ(editor.text(), c.expected) << std::string(c.keys.begin(), c.keys.end()) << " on " << c.text;
    EXPECT_EQ(editor.caret(), c.expected_caret) << std::string(c.keys.begin(), c.keys.end()) << " on " << c.text;
  }
}

TEST(VimEditor, ACaseChangeAtSeveralCaretsConvertsEachWordItself) {
  VimEditor editor("ab cd \u00df");
  editor.t.update([&](AppContext& cx) {
    cx.update_model(editor.model, [](EditorModel& m, EditorContext& ecx) { m.select_ranges({{0, 0}, {3, 3}, {6, 6}}, ecx); });
  });
  editor.keys(U"gUiw");
  EXPECT_EQ(editor.text(), "AB CD SS");
  editor.keys(U"g~iw");
  EXPECT_EQ(editor.text(), "ab cd ss");
}

TEST(VimEditor, RegistersAndPuts) {
  VimEditor editor("ls -la");
  editor.caret_at(0);
  // A put from an empty register does nothing.
  editor.keys(U"\"qp");
  EXPECT_EQ(editor.text(), "ls -la");
  editor.keys(U"\"qyw");
  ASSERT_TRUE(editor.registers.read('q'));
  EXPECT_EQ(editor.registers.read('q')->text, "ls ");
  editor.keys(U"$\"qp");
  EXPECT_EQ(editor.text(), "ls -lals ");
  // The black hole keeps nothing and leaves the unnamed register alone.
  editor.keys(U"0\"_dw");
  EXPECT_EQ(editor.text(), "-lals ");
  EXPECT_EQ(editor.registers.read('"')->text, "ls ");
}

// "+" and "*" are the system clipboard, and the unnamed register too while the user asks for it;
// a yank's linewise kind stays only while the clipboard still holds that yank.
TEST(VimRegisters, ClipboardRegistersKeepAYanksKindOnlyWhileTheClipboardHoldsIt) {
  using kivo::vim::RegisterEntry;
  kivo::vim::VimRegisters registers;
  std::string board = "elsewhere";
  registers.set_clipboard({[&](const std::string& text) { board = text; }, [&] { return std::optional(board); }});
  registers.write('+', {"ls -la", true});
  EXPECT_EQ(board, "ls -la");
  EXPECT_EQ(registers.read('*'), (RegisterEntry{"ls -la", true}));
  board = "copied in a browser";
  EXPECT_EQ(registers.read('+'), (RegisterEntry{"copied in a browser", false}));

  registers.write('"', {"yanked", false});
  EXPECT_EQ(board, "copied in a browser");
  EXPECT_EQ(registers.read('"'), (RegisterEntry{"yanked", false}));
  registers.set_unnamed_clipboard(true);
  EXPECT_EQ(registers.read('"'), (RegisterEntry{"copied in a browser", false}));
  registers.write('"', {"a whole line", true});
  EXPECT_EQ(board, "a whole line");
  EXPECT_EQ(registers.read('"'), (RegisterEntry{"a whole line", true}));
  // Named registers stay the editor's own.
  registers.write('q', {"mine", false});
  EXPECT_EQ(board, "a whole line");
  EXPECT_EQ(registers.read('q'), (RegisterEntry{"mine", false}));
}

}  // namespace
