// The block filter editor on its own (what it announces for each field and toggle) and over a
// terminal view, where the shortcut opens it for the last block and its filter reaches the block.
#include <gtest/gtest.h>

#include "assets/bundled_files.h"
#include "terminal/view/block_filter_editor.h"
#include "view_session.h"

namespace kivo::terminal::view {
namespace {

using editor::view::EditorEvent;
using editor::view::EditorView;
using testing::AppContext;
using testing::ViewContext;
using testing::ViewHandle;
using testing::ViewSession;
using K = BlockFilterEditorAction::Kind;
namespace fe = block_filter_editor_event;

// One leading plus and leading zeros are accepted; other text that is not all digits gives 0.
// 70000 does not fit the 16-bit result and also gives 0, neither clamped to 65535 nor wrapped to
// 4464.
TEST(BlockFilterEditor, ContextLineTextsCountAsDecimalNumbersElseZero) {
  struct Case {
    const char* text;
    std::uint16_t lines;
  };
  for (const Case& c : {Case{"+12", 12}, Case{"12", 12}, Case{"12a", 0}, Case{"-1", 0}, Case{"70000", 0}, Case{"", 0},
                        Case{"+", 0}, Case{"-", 0}, Case{"65535", 65535}, Case{"007", 7}}) {
    EXPECT_EQ(parse_context_lines(c.text), c.lines) << c.text;
  }
}

// Holds one editor in a window of its own and collects what it announces, in order, in events.
// Tests drive the editor through act(), type() and field_emits(), then read the outcome with
// filters(), text() or events itself.
struct EditorFixture {
  kivoui::testing::TestApp t;
  kivoui::WindowId window{};
  std::optional<ViewHandle<BlockFilterEditor>> editor;
  std::vector<BlockFilterEditorEvent> events;

  EditorFixture() {
    t.update([&](AppContext& cx) {
      const auto shared = [](auto bytes) {
        return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
      };
      BlockFilterEditorStyle style;
      // A family that fails to load becomes 0, so the fixture still gets a style to build the
      // editor with.
      style.font_family =
          cx.font_cache()
              .backend()
              .load_family_from_bytes("Hack", {shared(kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf"))})
              .value_or(0);
      auto [w, v] = cx.add_window<BlockFilterEditor>({}, [&](ViewContext& vc) { return BlockFilterEditor(style, vc); });
      window = w;
      editor = v;
      // The editor view subscribes to its own events, so no parent view is needed to hear them.
      // The callback captures this, so the fixture must stay where it was built.
      cx.update_view(*editor, [&](BlockFilterEditor&, ViewContext& vcx) {
        vcx.subscribe_to<BlockFilterEditor, BlockFilterEditorEvent>(
            vcx.view_id(), [this](BlockFilterEditor&, const BlockFilterEditorEvent& e, ViewContext&) { events.push_back(e); });
      });
    });
  }
  // Hands the action straight to the editor's handler; key bindings and dispatch play no part
  // here.
  void act(K kind) {
    t.update([&](AppContext& cx) {
      cx.update_view(*editor, [&](BlockFilterEditor& e, ViewContext& vcx) { e.handle_action(BlockFilterEditorAction(kind), vcx); });
    });
  }
  // True picks the query field, false the context lines field. This overload takes the context, so
  // it can be called inside an update that is already running; the one below opens a read of its
  // own.
  ViewHandle<EditorView> field(const AppContext& cx, bool query) {
    const auto& e = cx.read_view(*editor);
    return query ? e.query_editor() : e.context_lines_editor();
  }
  ViewHandle<EditorView> field(bool query) {
    return t.app->read([&](const AppContext& cx) { return field(cx, query); });
  }
  // Replaces the field's whole text as a single edit, which is why one call leads to one announced
  // filter in the tests.
  void type(bool query, std::string_view text) {
    t.update([&](AppContext& cx) {
      cx.update_view(field(cx, query), [&](EditorView& e, ViewContext& ecx) { e.set_buffer_text(text, ecx); });
    });
  }
  // What a field's keys would make it emit.
  void field_emits(bool query, EditorEvent event) {
    t.update([&](AppContext& cx) { cx.update_view(field(cx, query), [&](EditorView&, ViewContext& ecx) { ecx.emit(event); }); });
  }
  std::string text(bool query) {
    return t.app->read([&](const AppContext& cx) { return cx.read_view(field(cx, query)).buffer_text(cx); });
  }
  // Drains events: the exchange leaves the list empty, so a call returns just the filters
  // announced since the previous drain. Events of other kinds, such as Closed, are dropped along
  // with them.
  std::vector<BlockFilterQuery> filters() {
    std::vector<BlockFilterQuery> out;
    for (const auto& e : std::exchange(events, {})) {
      if (const auto* f = std::get_if<fe::FilterUpdated>(&e)) out.push_back(f->filter);
    }
    return out;
  }
};

EditorEvent navigate(editor::NavigationKey key) {
  EditorEvent e(EditorEvent::Kind::Navigate);
  e.navigation = key;
  return e;
}

// Seven changes give seven filters, and each carries the full state, not just the part that
// changed. In the expected values the third entry follows the regex toggle, the fourth case
// sensitivity and the fifth inversion, while the last stays true throughout.
TEST(BlockFilterEditor, EveryChangeAnnouncesTheWholeFilter) {
  EditorFixture f;
  f.type(true, "err");
  f.act(K::ToggleRegex);
  f.act(K::ToggleRegex);
  f.act(K::ToggleCaseSensitivity);
  f.act(K::ToggleInvertFilter);
  f.type(false, "2");
  f.type(false, "02");  // the same count, still an edit
  EXPECT_EQ(f.filters(), (std::vector<BlockFilterQuery>{
                             {"err", 0, false, false, false, true},
                             {"err", 0, true, false, false, true},
                             {"err", 0, false, false, false, true},
                             {"err", 0, false, true, false, true},
                             {"err", 0, false, true, true, true},
                             {"err", 2, false, true, true, true},
                             {"err", 2, false, true, true, true},
                         }));
  // Clearing empties the query and takes the focus there, even when it is empty already.
  f.act(K::ClearQuery);
  f.act(K::ClearQuery);
  // The earlier filters() call drained the list, so these two come from the two clears alone. The
  // count of 2 and both switched-on toggles survive a clear.
  EXPECT_EQ(f.filters(), (std::vector<BlockFilterQuery>{{"", 2, false, true, true, true}, {"", 2, false, true, true, true}}));
  EXPECT_EQ(f.text(true), "");
  EXPECT_EQ(f.t.app->read([&](const AppContext& cx) { return cx.focused_view(f.window); }), f.field(true).id());
  f.act(K::Close);
  f.field_emits(true, EditorEvent(EditorEvent::Kind::Escape));
  // The Close action and Escape in the query field announce one Closed each. The size is exactly
  // two because filters() emptied the list before them, and it is asserted because the next lines
  // index into it.
  ASSERT_EQ(f.events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<fe::Closed>(f.events[0]));
  EXPECT_TRUE(std::holds_alternative<fe::Closed>(f.events[1]));
}

TEST(BlockFilterEditor, UpAndDownStepTheContextLinesBetweenZeroAndNinetyNine) {
  EditorFixture f;
  using editor::NavigationKey;
  struct Case {
    const char* before;
    NavigationKey key;
    const char* after;
  };
  // Both ends clamp: 99 stays at 99 going up and 0 at 0 going down, while a typed 500 drops to 99
  // on a step up. An empty field counts as 0, so Up gives 1.
  for (const Case& c : {Case{"3", NavigationKey::Up, "4"}, Case{"99", NavigationKey::Up, "99"},
                        Case{"500", NavigationKey::Up, "99"}, Case{"0", NavigationKey::Down, "0"},
                        Case{"5", NavigationKey::Down, "4"}, Case{"", NavigationKey::Up, "1"}}) {
    SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
    f.type(false, c.before);
    // Throws away the filter announced by the typing, so that announced below holds what the step
    // alone caused.
    f.filters();
    f.field_emits(false, navigate(c.key));
    EXPECT_EQ(f.text(false), c.after);
    const auto announced = f.filters();
    // A step that leaves the number alone, as from 99 to 99, is still announced once.
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].context_lines, parse_context_lines(c.after));
  }
  // The field takes digits only; the count stays as it was.
  f.type(false, "x");
  // The last case above left "1" in the field, and the refused "x" does not replace it.
  EXPECT_EQ(f.text(false), "1");
  // Up and Down in the query field step nothing.
  f.field_emits(true, navigate(NavigationKey::Up));
  // The last drain was inside the loop, so this also proves that the refused "x" announced
  // nothing.
  EXPECT_TRUE(f.filters().empty());
}

TEST(BlockFilterEditor, OpeningShowsTheBlocksActiveFilterOrStartsAfresh) {
  EditorFixture f;
  // Opens the editor with a count and the block's filter; an absent filter means a fresh start.
  const auto open = [&](std::optional<std::size_t> count, std::optional<BlockFilterQuery> filter) {
    f.t.update([&](AppContext& cx) {
      cx.update_view(*f.editor, [&](BlockFilterEditor& e, ViewContext& vcx) { e.open(count, filter, vcx); });
    });
  };
  open(7, BlockFilterQuery{"warn", 3, true, false, true, true});
  f.t.app->read([&](const AppContext& cx) {
    const auto& e = cx.read_view(*f.editor);
    EXPECT_EQ(e.current_filter(cx), (BlockFilterQuery{"warn", 3, true, false, true, true}));
    EXPECT_EQ(e.count(), 7u);
  });
  // Filling the fields changes no filter, and an undo cannot empty them again.
  EXPECT_TRUE(f.filters().empty());
  f.t.update([&](AppContext& cx) {
    cx.update_view(f.field(cx, true), [](EditorView& e, ViewContext& ecx) {
      // Were the filling an ordinary undoable edit, this undo would bring the empty field back.
      e.handle_action(editor::view::EditorViewAction(editor::view::EditorViewAction::Kind::Undo), ecx);
    });
  });
  EXPECT_EQ(f.text(true), "warn");
  open(std::nullopt, std::nullopt);
  f.t.app->read([&](const AppContext& cx) {
    const auto& e = cx.read_view(*f.editor);
    // The previous opening left regex and inversion on, so an opening without a filter has to
    // reset the toggles and not merely leave them.
    EXPECT_FALSE(e.is_regex() || e.is_case_sensitive() || e.is_inverted());
  });
  EXPECT_EQ(f.text(false), "0");
}

// The last finished block with output, as the shell's hooks leave it.
std::size_t finish_with_output(ViewSession& f) {
  f.running("printf 'a\\nerror b\\nc\\n'");
  // Output and hooks go straight into the model here, so its lock is held until the return.
  std::lock_guard guard(f.model->lock());
  f.processor.advance(*f.model, "error b\r\nc\r\n", f.replies);
  // Taken while the running block is still the last in the list. After command_finished() and
  // precmd() the list ends with a newer block, and the same sum would give the wrong index.
  const std::size_t index = f.list->blocks().size() - 1;
  f.list->command_finished({0, "next"});
  f.list->precmd({.pwd = "/home/me"});
  return index;
}

TEST(TerminalViewBlockFilter, TheShortcutFiltersTheLastBlockAndSwitchesItsFilterOffAndOn) {
  ViewSession f;
  f.at_prompt();
  const std::size_t block = finish_with_output(f);
  const auto editor = f.read_view([](const TerminalView& v, const AppContext&) { return v.block_filter_editor(); });
  const auto open_block = [&] {
    return f.read_view([](const TerminalView& v, const AppContext&) { return v.filter_editor_block(); });
  };
  // Reads the list under the model's lock and afresh on each call, so a check after a toggle sees
  // the present state.
  const auto block_filter = [&] {
    std::lock_guard guard(f.model->lock());
    return f.list->blocks()[block].filter();
  };
  const auto toggle = [&] { f.dispatch(TerminalAction(action::ToggleBlockFilterOnSelectedOrLastBlock{})); };

  toggle();
  ASSERT_EQ(open_block(), block);
  // Opening the editor alone sets no filter on the block; one appears once text is typed.
  EXPECT_FALSE(block_filter());
  f.t.update([&](AppContext& cx) {
    cx.update_view(cx.read_view(editor).query_editor(), [](EditorView& e, ViewContext& ecx) { e.set_buffer_text("error", ecx); });
  });
  ASSERT_TRUE(block_filter());
  EXPECT_EQ(block_filter()->query, "error");
  EXPECT_TRUE(block_filter()->enabled);

  // Escape closes the editor with its query emptied; the block keeps its filter.
  f.t.update([&](AppContext& cx) {
    cx.update_view(cx.read_view(editor).query_editor(),
                   [](EditorView&, ViewContext& ecx) { ecx.emit(EditorEvent(EditorEvent::Kind::Escape)); });
  });
  EXPECT_EQ(open_block(), std::nullopt);
  EXPECT_EQ(f.t.app->read([&](const AppContext& cx) { return cx.read_view(cx.read_view(editor).query_editor()).buffer_text(cx); }), "");
  // Emptying the query on close must not reach the block as a change, or the filter would be lost
  // here.
  ASSERT_TRUE(block_filter());
  EXPECT_EQ(block_filter()->query, "error");

  // The shortcut on a filtered block switches the filter off, then on again with the editor
  // showing it.
  toggle();
  // Switching off keeps the filter and its query on the block and only clears enabled, so the next
  // toggle has something to restore.
  EXPECT_FALSE(block_filter()->enabled);
  EXPECT_EQ(open_block(), std::nullopt);
  toggle();
  EXPECT_TRUE(block_filter()->enabled);
  EXPECT_EQ(open_block(), block);
  // Escape had emptied the editor, so this text can only have come back from the block's own
  // filter.
  EXPECT_EQ(f.t.app->read([&](const AppContext& cx) { return cx.read_view(cx.read_view(editor).query_editor()).buffer_text(cx); }),
            "error");
}

}  // namespace
}  // namespace kivo::terminal::view
