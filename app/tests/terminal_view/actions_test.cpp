// Keys pressed in the terminal view, matched by its default key bindings, and its block-list
// context menu: what reaches the program, what the menu offers and what its items copy.
#include "pane_group/pane_group.h"
#include "support/real_shell.h"
#include "view_session.h"
#include "accessibility/announcements.h"
#include "features/feature_flag.h"
#include "support/memory_preferences.h"
#include "terminal/model/blocks/selection.h"

namespace kivo::terminal::view::testing {
namespace {

using kivoui::EntityId;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::keymap::Keystroke;
namespace src = action::menu_source;
namespace item = action::menu_item;

struct Bound : ViewSession {
  explicit Bound(SharedSessionStatus status = SharedSessionStatus::NotShared) : ViewSession(status) {
    t.update([](AppContext& cx) { register_key_bindings(cx); });
  }
  // The key as the window hands it on: through the keymap, along the view's chain.
  bool press(std::string_view keys) {
    auto keystroke = Keystroke::parse(keys);
    EXPECT_TRUE(keystroke.has_value()) << keys;
    return t.update([&](AppContext& cx) { return cx.dispatch_keystroke(window, {view->id()}, *keystroke, false).value_or(false); });
  }
  // The key as the window hands it on from whatever view holds the focus.
  bool press_focused(std::string_view keys) {
    auto keystroke = Keystroke::parse(keys);
    EXPECT_TRUE(keystroke.has_value()) << keys;
    return t.update([&](AppContext& cx) {
      return cx.dispatch_keystroke(window, cx.responder_chain(window), *keystroke, false).value_or(false);
    });
  }
  // A finished `echo hello` with "hel" of its output selected, as a drag leaves it.
  void select_hel_of_hello() {
    static test_support::MemoryPreferences preferences;
    t.update([](AppContext& cx) {
      using kivo_core::semantic_selection::SemanticSelection;
      cx.add_singleton_model<SemanticSelection>([](auto&) { return SemanticSelection(preferences); });
    });
    at_prompt();
    feed_block("echo hello", "hello\r\n");
    const auto block = *block_with("echo hello");
    namespace sel = model::blocks::selection;
    std::lock_guard guard(model->lock());
    const double row = sel::to_block_list_point(*list, {block, sel::BlockGridKind::Output, {0, 0}}).row + 0.5;
    sel::start_selection(*list, row, 0, sel::SelectionType::Simple, sel::Side::Left);
    list->selection()->end = {{row, 2}, sel::Side::Right};
  }
  void feed_block(std::string_view command, std::string_view output, std::int32_t exit_code = 0) {
    std::lock_guard guard(model->lock());
    list->cache_prompt_and_start_active_block();
    processor.advance(*model, std::string(command) + "\r\n", replies);
    list->preexec({std::string(command)});
    processor.advance(*model, std::string(output), replies);
    list->command_finished({exit_code, "next"});
    list->precmd({.pwd = "/home/me"});
    processor.advance(*model, "\x1b]133;A\x07$ \x1b]133;B\x07", replies);
  }
  std::optional<std::size_t> block_with(std::string_view command) {
    std::lock_guard guard(model->lock());
    for (std::size_t i = 0; i < list->blocks().size(); ++i)
      if (list->blocks()[i].command_text() == command) return i;
    return std::nullopt;
  }
  std::vector<std::string> labels() {
    return read_view([](const TerminalView& v, const AppContext&) {
      std::vector<std::string> out;
      for (const auto& e : v.context_menu_entries()) out.push_back(e.is_separator() ? "-" : e.label);
      return out;
    });
  }
  std::string clipboard() { return t.update([](AppContext& cx) { return cx.platform().clipboard().read().plain_text; }); }
  void set_clipboard(std::string text) {
    t.update([&](AppContext& cx) { cx.platform().clipboard().write({std::move(text), std::nullopt, std::nullopt}); });
  }
};

// Keys a running program expects arrive as its terminal encodes them, in either cursor-key mode.
TEST(TerminalViewKeys, ARunningProgramGetsItsKeys) {
  struct Case {
    const char* key;
    bool app_cursor;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"pageup", false, "\x1b[5~"},    {"pagedown", false, "\x1b[6~"}, {"left", false, "\x1b[D"},
      {"left", true, "\x1bOD"},        {"right", true, "\x1bOC"},      {"up", false, "\x1b[A"},
      {"up", true, "\x1bOA"},          {"down", false, "\x1b[B"},      {"home", true, "\x1bOH"},
      {"end", false, "\x1b[F"},        {"backspace", false, "\x7f"},   {"delete", false, "\x1b[3~"},
      {"insert", false, "\x1b[2~"},    {"ctrl-left", false, "\x1b" "b"}, {"shift-tab", false, "\x1b[Z"},
      {"escape", false, "\x1b"},
  };
  for (const auto& c : cases) {
    Bound s;
    s.at_prompt();
    s.running("cat -v");
    if (c.app_cursor) s.feed("\x1b[?1h");
    s.written();
    EXPECT_TRUE(s.press(c.key)) << c.key;
    EXPECT_EQ(s.written(), c.bytes) << c.key << (c.app_cursor ? " (application cursor keys)" : "");
  }
}

TEST(TerminalViewKeys, AtThePromptPagingScrollsAndBackspaceEditsTheInput) {
  Bound s;
  s.at_prompt();
  s.type("lsx");
  s.written();
  EXPECT_TRUE(s.press("pageup"));
  EXPECT_TRUE(s.press("backspace"));
  EXPECT_EQ(s.written(), "");
  EXPECT_EQ(s.input_buffer(), "ls");
}

// Ctrl-V pastes at the prompt; inside a running program it is the program's key.
TEST(TerminalViewKeys, CtrlVPastesOnlyWhereNoProgramTakesTheKeys) {
  Bound s;
  s.at_prompt();
  s.set_clipboard("pasted");
  EXPECT_TRUE(s.press("ctrl-v"));
  EXPECT_EQ(s.input_buffer(), "pasted");
  s.running("vim");
  EXPECT_FALSE(s.press("ctrl-v"));
}

TEST(TerminalViewKeys, TheKeymapContextFollowsTheViewsState) {
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.feed_block("echo two", "two\r\n");
  const auto context = [&] { return s.read_view([](const TerminalView& v, const AppContext& cx) { return v.keymap_context(cx); }); };
  auto at_prompt = context();
  EXPECT_TRUE(at_prompt.identifiers.contains("Terminal"));
  EXPECT_TRUE(at_prompt.identifiers.contains("EditorFocused"));
  EXPECT_TRUE(at_prompt.identifiers.contains("TerminalView_NonEmptyBlockList"));
  EXPECT_FALSE(at_prompt.identifiers.contains("LongRunningCommand"));
  EXPECT_EQ(at_prompt.values.at("TerminalView_BlockSelectionCardinality"), "None");
  EXPECT_TRUE(s.press("ctrl-up"));
  EXPECT_EQ(context().values.at("TerminalView_BlockSelectionCardinality"), "One");
  EXPECT_TRUE(s.press("shift-up"));
  EXPECT_EQ(context().values.at("TerminalView_BlockSelectionCardinality"), "Many");
  s.running("sleep 5");
  EXPECT_TRUE(context().identifiers.contains("LongRunningCommand"));
}

// Up with a block selected moves the selection, never the program's cursor.
TEST(TerminalViewKeys, ArrowsMoveABlockSelectionInsteadOfReachingTheProgram) {
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.feed_block("echo two", "two\r\n");
  const auto one = s.block_with("echo one");
  const auto two = s.block_with("echo two");
  ASSERT_TRUE(one && two);
  EXPECT_TRUE(s.press("ctrl-up"));
  const auto tail = [&] { return s.read_view([](const TerminalView& v, const AppContext&) { return v.selected_blocks().back().last.value; }); };
  EXPECT_EQ(tail(), *two);
  s.written();
  EXPECT_TRUE(s.press("up"));
  EXPECT_EQ(tail(), *one);
  EXPECT_TRUE(s.press("down"));
  EXPECT_EQ(tail(), *two);
  EXPECT_EQ(s.written(), "");
}

// The window hands a key to the focused view's chain. A focused terminal view passes the focus
// on to its input, except while blocks are selected: then the arrows move the selection and
// Shift with them extends it, instead of walking the input's history.
TEST(TerminalViewKeys, ASelectedBlockKeepsTheArrowsFromTheInput) {
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.feed_block("echo two", "two\r\n");
  s.feed_block("echo three", "three\r\n");
  const auto one = s.block_with("echo one");
  const auto two = s.block_with("echo two");
  const auto three = s.block_with("echo three");
  ASSERT_TRUE(one && two && three);
  const auto selected = [&] {
    return s.read_view([](const TerminalView& v, const AppContext&) -> std::optional<std::pair<std::size_t, std::size_t>> {
      if (v.selected_blocks().empty()) return std::nullopt;
      const auto& r = v.selected_blocks().back();
      return std::pair{r.first.value, r.last.value};
    });
  };
  s.t.update([&](AppContext& cx) { cx.focus(s.window, s.view->id()); });
  ASSERT_NE(s.t.update([&](AppContext& cx) { return cx.focused_view(s.window); }), s.view->id());

  s.dispatch(TerminalAction(action::SelectPriorBlock{}));
  EXPECT_EQ(selected(), std::pair(*three, *three));
  EXPECT_TRUE(s.press_focused("up"));
  EXPECT_EQ(selected(), std::pair(*two, *two));
  EXPECT_TRUE(s.press_focused("shift-up"));
  EXPECT_EQ(selected(), std::pair(*two, *one));
  EXPECT_TRUE(s.press_focused("down"));
  EXPECT_EQ(selected(), std::pair(*two, *two));
  EXPECT_EQ(s.input_buffer(), "");
}

// Text selected in the blocks keeps the keys in the view once it takes the focus (a drag's
// release gives it), so Shift with an arrow grows the selection instead of moving the caret.
TEST(TerminalViewKeys, TextSelectedInTheBlocksKeepsTheShiftArrowsFromTheInput) {
  Bound s;
  s.select_hel_of_hello();
  s.t.update([&](AppContext& cx) { cx.focus(s.window, s.view->id()); });
  ASSERT_EQ(s.t.update([&](AppContext& cx) { return cx.focused_view(s.window); }), s.view->id());
  EXPECT_TRUE(s.press_focused("shift-right"));
  EXPECT_EQ(s.read_view([](const TerminalView& v, const AppContext& cx) { return v.selected_text(cx).value_or(""); }), "hell");
  EXPECT_EQ(s.input_buffer(), "");
}

// With text picked in a block, Shift and an arrow move the selection's free end (and PRIMARY
// follows); with none, Shift+Up picks blocks instead.
TEST(TerminalViewKeys, ShiftArrowsGrowATextSelectionOrElsePickBlocks) {
  Bound s;
  s.select_hel_of_hello();
  const auto text = [&] {
    return s.read_view([](const TerminalView& v, const AppContext& cx) { return v.selected_text(cx).value_or(""); });
  };
  const auto primary = [&] { return s.t.update([](AppContext& cx) { return cx.platform().clipboard().read_from_selection().plain_text; }); };
  const auto picked = [&] { return s.read_view([](const TerminalView& v, const AppContext&) { return v.selected_blocks().size(); }); };
  ASSERT_EQ(text(), "hel");
  EXPECT_TRUE(s.press("shift-right"));
  EXPECT_EQ(text(), "hell");
  EXPECT_TRUE(s.press("shift-left"));
  EXPECT_TRUE(s.press("shift-left"));
  EXPECT_EQ(text(), "he");
  EXPECT_EQ(primary(), "he");
  // Up reaches the command line above: the selection now runs from there into the output.
  EXPECT_TRUE(s.press("shift-up"));
  EXPECT_TRUE(text().ends_with("\nh")) << text();
  EXPECT_EQ(picked(), 0u);
  {
    std::lock_guard guard(s.model->lock());
    s.list->selection().reset();
  }
  EXPECT_TRUE(s.press("shift-up"));
  EXPECT_EQ(picked(), 1u);
}

// What a screen reader hears once an action was handled: the picked block with its command and
// how it ended, what a copy took, how many blocks are picked; never the characters typed.
TEST(TerminalViewAnnouncements, PickedBlocksCopiesAndNeverTheTypedText) {
  Bound s;
  s.at_prompt();
  s.feed_block("true", "");
  s.feed_block("false", "nope\r\n", 1);
  s.feed_block("sleep 9", "", 130);
  const auto heard = [] {
    std::vector<std::string> texts;
    for (auto& a : kivoui::accessibility::take_announcements()) texts.push_back(a.content.text);
    return texts;
  };
  const auto last = [] { return kivoui::accessibility::take_announcements().back().content; };
  heard();
  const std::string sleeping = std::to_string(*s.block_with("sleep 9"));
  const std::string failing = std::to_string(*s.block_with("false"));
  EXPECT_TRUE(s.press("ctrl-up"));
  EXPECT_EQ(last().text, "Block " + sleeping + ": sleep 9, succeeded.");
  EXPECT_TRUE(s.press("up"));
  const auto described = last();
  EXPECT_EQ(described.text, "Block " + failing + ": false, failed, status code 1.");
  // The help names the keys the user has bound now.
  EXPECT_EQ(described.help, "Press Ctrl Shift C to read and copy both command and output. "
                            "Press Ctrl Alt Shift C to read and copy output only.");
  s.dispatch(TerminalAction(action::Copy{}));
  EXPECT_EQ(last().text, "Copied 1 blocks.\nBlock " + failing + ": false. Output: nope");
  EXPECT_TRUE(s.press("shift-up"));
  EXPECT_TRUE(last().text.starts_with("Selected 2 blocks.\nBlock ")) ;
  s.type("hunter2");
  s.key("\x1b");
  EXPECT_EQ(heard(), (std::vector<std::string>{"TypedCharacters.", "Command Input."}));
  s.dispatch(TerminalAction(action::Scroll{1.0}));
  EXPECT_TRUE(heard().empty());
}

// Bookmarks: the picked block's key toggles its bookmark, Alt with an arrow picks the nearest
// bookmarked block (but stays a running program's key), and the block menu toggles the clicked one.
TEST(TerminalViewBookmarks, KeysAndTheMenuToggleThemAndAltArrowsPickTheNearest) {
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.feed_block("echo two", "two\r\n");
  s.feed_block("echo three", "three\r\n");
  const auto one = *s.block_with("echo one");
  const auto two = *s.block_with("echo two");
  const auto three = *s.block_with("echo three");
  const auto picked = [&]() -> std::optional<std::size_t> {
    return s.read_view([](const TerminalView& v, const AppContext&) -> std::optional<std::size_t> {
      if (v.selected_blocks().empty()) return std::nullopt;
      return v.selected_blocks().back().last.value;
    });
  };
  const auto bookmarked = [&] {
    std::vector<std::size_t> out;
    s.read_view([&](const TerminalView& v, const AppContext&) {
      for (const auto& [index, state] : v.block_bookmarks()) out.push_back(index);
      return 0;
    });
    return out;
  };
  s.press("alt-up");
  EXPECT_EQ(picked(), std::nullopt);
  for (const auto block : {one, three}) {
    s.with_view([&](TerminalView& v, ViewContext& vc) { v.select_block(BlockIndex{block}, vc); });
    EXPECT_TRUE(s.press("ctrl-shift-B"));
  }
  EXPECT_EQ(bookmarked(), (std::vector<std::size_t>{one, three}));
  EXPECT_TRUE(s.press("escape"));
  EXPECT_EQ(picked(), std::nullopt);
  // From the input the nearest bookmark up is the newest one.
  EXPECT_TRUE(s.press("alt-up"));
  EXPECT_EQ(picked(), three);
  EXPECT_TRUE(s.press("alt-up"));
  EXPECT_EQ(picked(), one);
  EXPECT_TRUE(s.press("alt-up"));
  EXPECT_EQ(picked(), one);
  EXPECT_TRUE(s.press("alt-down"));
  EXPECT_EQ(picked(), three);
  // The block menu's entry, with the key beside it.
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{two}, {10, 10}}}));
  const auto entries = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries(); });
  const auto toggle = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.label == "Toggle Bookmark"; });
  ASSERT_NE(toggle, entries.end());
  EXPECT_EQ(toggle->shortcut, Keystroke::parse("ctrl-shift-B")->displayed());
  s.dispatch(*toggle->action);
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
  EXPECT_EQ(bookmarked(), (std::vector<std::size_t>{one, two, three}));
  EXPECT_TRUE(s.press("ctrl-shift-B"));
  EXPECT_EQ(bookmarked(), (std::vector<std::size_t>{one, three}));
  EXPECT_EQ(kivoui::accessibility::take_announcements().back().content.text, "Toggle Bookmark block");
  // Clearing the blocks drops their bookmarks: the indices go to the blocks that come next.
  s.dispatch(TerminalAction(action::ClearBuffer{}));
  EXPECT_TRUE(bookmarked().empty());
  s.running("vim");
  EXPECT_FALSE(s.press("alt-up"));
}

// Creating shared sessions switched on for one test.
struct SharingOn {
  SharingOn() { kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions, kivo_core::features::Override::forced_on); }
  ~SharingOn() { kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions, kivo_core::features::Override::none); }
};

TEST(TerminalViewContextMenu, ABlocksMenuOffersItsItemsAndCopyTakesCommandAndOutput) {
  SharingOn sharing;
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.feed_block("echo two", "two\r\n");
  const auto two = s.block_with("echo two");
  ASSERT_TRUE(two);
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{*two}, {10, 10}}}));
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"Copy", "Copy Command", "Copy Output", "Share session...", "Share block...", "-",
                                                  "Copy Prompt", "Copy Working Directory", "-",
                                                  "Find Within Block", "Toggle Block Filter", "Toggle Bookmark", "-",
                                                  "Scroll to Top of Block", "Scroll to Bottom of Block", "-",
                                                  "Split pane right", "Split pane left", "Split pane down",
                                                  "Split pane up"}));
  // The shortcut column shows the current bindings.
  const auto shortcut = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries()[0].shortcut; });
  EXPECT_EQ(shortcut, Keystroke::parse("ctrl-shift-C")->displayed());
  s.dispatch(TerminalAction(action::ContextMenu{item::CopyBlocks{}}));
  EXPECT_EQ(s.clipboard().substr(0, 13), "echo two\ntwo\n");
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
}

// A block with its filter on offers its filtered rows first, under the output-copy key, and the
// whole output beside; the menu's filter entry switches the filter off.
TEST(TerminalViewContextMenu, AFilteredBlockCopiesItsShownRowsOrItsWholeOutput) {
  Bound s;
  s.at_prompt();
  s.feed_block("printf", "a\r\nerror b\r\nc\r\n");
  const auto block = *s.block_with("printf");
  s.with_view([&](TerminalView& v, ViewContext& vc) {
    v.set_block_filter(block, model::block::BlockFilterSettings{.query = "error", .enabled = true}, vc);
  });
  const auto open_menu = [&] {
    s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{block}, {10, 10}}}));
  };
  open_menu();
  const auto entries = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries(); });
  ASSERT_GE(entries.size(), 4u);
  EXPECT_EQ(entries[1].label, "Copy Filtered Output");
  EXPECT_EQ(entries[1].shortcut, Keystroke::parse("cmdorctrl-alt-shift-C")->displayed());
  EXPECT_EQ(entries[2].label, "Copy Output");
  EXPECT_EQ(entries[2].shortcut, "");
  EXPECT_EQ(entries[3].label, "Copy Command");
  s.dispatch(*entries[1].action);
  EXPECT_EQ(s.clipboard(), "error b");
  open_menu();
  s.dispatch(TerminalAction(action::ContextMenu{item::CopyBlockOutputs{}}));
  EXPECT_TRUE(s.clipboard().starts_with("a\nerror b\nc")) << s.clipboard();
  // The output-copy key takes the shown rows too.
  s.set_clipboard("");
  EXPECT_TRUE(s.press("ctrl-alt-shift-C"));
  EXPECT_EQ(s.clipboard(), "error b");
  open_menu();
  const auto labels = s.labels();
  const auto toggle = std::find(labels.begin(), labels.end(), "Toggle Block Filter");
  ASSERT_NE(toggle, labels.end());
  s.dispatch(*s.read_view([&](const TerminalView& v, const AppContext&) {
    return v.context_menu_entries()[toggle - labels.begin()].action;
  }));
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
  std::lock_guard guard(s.model->lock());
  EXPECT_FALSE(s.list->blocks()[block].filter()->enabled);
}

TEST(TerminalViewContextMenu, ABlocksMenuOffersNoSharingWhileCreatingSharedSessionsIsOff) {
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  const auto one = s.block_with("echo one");
  ASSERT_TRUE(one);
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{*one}, {10, 10}}}));
  const auto labels = s.labels();
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "Share session..."), 0) << labels.size();
  EXPECT_EQ(labels[2], "Copy Output");
}

TEST(TerminalViewContextMenu, MenusFollowTheSelection) {
  SharingOn sharing;
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.feed_block("echo two", "two\r\n");
  const auto one = *s.block_with("echo one");
  const auto two = *s.block_with("echo two");
  // Right-clicking inside a multi-block selection keeps it: plural labels, no output entry.
  s.dispatch(TerminalAction(action::SelectAllBlocks{}));
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{two}, {5, 5}}}));
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"Copy", "Copy Commands", "Share session...", "-",
                                                  "Find Within Blocks", "Toggle Block Filter", "Toggle Bookmark", "-",
                                                  "Scroll to Top of Blocks",
                                                  "Scroll to Bottom of Blocks", "-", "Split pane right",
                                                  "Split pane left", "Split pane down", "Split pane up"}));
  // Sharing from a block needs one block picked.
  EXPECT_TRUE(s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries()[2].disabled; }));
  s.dispatch(TerminalAction(action::ContextMenu{item::CopyBlockCommands{}}));
  EXPECT_EQ(s.clipboard(), "echo one\necho two");
  // With the menu open, a right click on another, unselected block only closes it.
  s.dispatch(TerminalAction(action::SelectPriorBlock{}));
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{one}, {5, 5}}}));
  EXPECT_FALSE(s.labels().empty());
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{two}, {5, 5}}}));
  EXPECT_TRUE(s.labels().empty());
  // With nothing selected, a click beside the blocks offers only the pane entries.
  s.dispatch(TerminalAction(action::FocusInputAndClearSelection{}));
  s.dispatch(TerminalAction(action::ClearSelectionsWhenShellMode{}));
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::OutsideBlockRightClick{{5, 500}}}));
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"Split pane right", "Split pane left", "Split pane down", "Split pane up"}));
}

// The pane entries: maximize and close only where the pane can be maximized, none in a menu
// opened for one block; choosing one closes the menu and asks the pane group.
TEST(TerminalViewContextMenu, PaneEntriesFollowThePaneAndReachItsGroup) {
  Bound s;
  std::vector<TerminalViewEvent> events;
  auto recorder = s.t.update([&](AppContext& cx) {
    const EntityId view_id = s.view->id();
    return cx.add_model<std::vector<TerminalViewEvent>>([&](ModelContext<std::vector<TerminalViewEvent>>& mc) {
      mc.subscribe<TerminalViewEvent>(ModelHandle<TerminalView>::create(cx.ref_counts(), view_id),
                                      [](std::vector<TerminalViewEvent>& r, const TerminalViewEvent& e, auto&) { r.push_back(e); });
      return std::vector<TerminalViewEvent>{};
    });
  });
  // The pane group's bindings give the entries their key labels.
  s.t.update([](AppContext& cx) { pane_group::PaneGroup::register_actions(cx); });
  auto state = std::make_shared<PaneMaximizeState>(PaneMaximizeState::NotMaximized);
  s.with_view([&](TerminalView& v, ViewContext&) {
    v.set_maximize_state_source([state](const AppContext&) { return *state; });
  });
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  const auto one = *s.block_with("echo one");
  const std::vector<std::string> all_pane = {"Split pane right", "Split pane left", "Split pane down", "Split pane up",
                                             "Toggle maximize pane", "Close pane"};
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::OutsideBlockRightClick{{5, 500}}}));
  EXPECT_EQ(s.labels(), all_pane);
  const auto entries = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries(); });
  EXPECT_EQ(entries[0].shortcut, Keystroke::parse("ctrl-shift-D")->displayed());
  EXPECT_EQ(entries[5].shortcut, Keystroke::parse("ctrl-shift-W")->displayed());
  *state = PaneMaximizeState::Maximized;
  s.dispatch(TerminalAction(action::CloseContextMenu{}));
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::OutsideBlockRightClick{{5, 500}}}));
  EXPECT_EQ(s.labels(), all_pane);
  // The close entry shows the user's own binding for closing.
  s.t.update([](AppContext& cx) {
    cx.keymap().set_custom_trigger("pane_group:close_current_session", kivoui::keymap::Trigger::keys("ctrl-alt-q"));
  });
  s.dispatch(TerminalAction(action::CloseContextMenu{}));
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::OutsideBlockRightClick{{5, 500}}}));
  EXPECT_EQ(s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries()[5].shortcut; }),
            "Ctrl Alt Q");
  // The block's own key opens a menu about the block alone.
  s.dispatch(TerminalAction(action::CloseContextMenu{}));
  s.with_view([&](TerminalView& v, ViewContext& vc) { v.select_block(BlockIndex{one}, vc); });
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::BlockKeybinding{one}}));
  EXPECT_EQ(s.labels().back(), "Scroll to Bottom of Block");
  // Choosing entries: each closes the menu and goes to the group as its request.
  for (const std::size_t index : {0u, 4u, 5u}) {
    s.dispatch(TerminalAction(action::CloseContextMenu{}));
    s.dispatch(TerminalAction(action::BlockListContextMenu{src::OutsideBlockRightClick{{5, 500}}}));
    s.dispatch(*s.read_view([&](const TerminalView& v, const AppContext&) {
      return v.context_menu_entries()[index].action;
    }));
    EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
  }
  const auto heard = s.t.app->read([&](const AppContext& cx) { return cx.read_model(recorder); });
  using terminal_view_event::PaneAction;
  using terminal_view_event::PaneActionKind;
  std::vector<std::string> requests;
  for (const auto& e : heard) {
    if (const auto* p = std::get_if<PaneAction>(&e)) {
      requests.push_back(p->kind == PaneActionKind::SplitRight ? "split right"
                         : p->kind == PaneActionKind::ToggleMaximize ? "maximize" : "other");
    } else if (std::holds_alternative<terminal_view_event::CloseRequested>(e)) {
      requests.push_back("close");
    }
  }
  EXPECT_EQ(requests, (std::vector<std::string>{"split right", "maximize", "close"}));
}

// The command input's menu: edits of its selection or its text, then the pane entries.
TEST(TerminalViewContextMenu, TheInputsMenuEditsTheInput) {
  Bound s;
  s.at_prompt();
  s.dispatch(TerminalAction(action::OpenInputContextMenu{{10, 400}}));
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"Paste", "Edit Prompt", "-", "Split pane right", "Split pane left",
                                                  "Split pane down", "Split pane up"}));
  // The prompt editor is the workspace's: the menu closes and leaves the rest to it.
  s.dispatch(TerminalAction(action::InputContextMenuItem{InputContextMenuAction::EditPrompt}));
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
  s.dispatch(TerminalAction(action::OpenInputContextMenu{{10, 400}}));
  s.set_clipboard("echo pasted");
  s.dispatch(TerminalAction(action::InputContextMenuItem{InputContextMenuAction::Paste}));
  EXPECT_EQ(s.input_buffer(), "echo pasted");
  EXPECT_FALSE(s.read_view([](const TerminalView& v, const AppContext&) { return v.open_context_menu_source().has_value(); }));
  // Text but no selection: select all comes first.
  s.dispatch(TerminalAction(action::OpenInputContextMenu{{10, 400}}));
  EXPECT_EQ(s.labels()[0], "Select all");
  s.dispatch(TerminalAction(action::InputContextMenuItem{InputContextMenuAction::SelectAll}));
  s.dispatch(TerminalAction(action::OpenInputContextMenu{{10, 400}}));
  EXPECT_EQ(s.labels()[0], "Cut");
  EXPECT_EQ(s.labels()[1], "Copy");
  s.set_clipboard("other");
  s.dispatch(TerminalAction(action::InputContextMenuItem{InputContextMenuAction::CopySelectedText}));
  EXPECT_EQ(s.clipboard(), "echo pasted");
  EXPECT_EQ(s.input_buffer(), "echo pasted");
  s.set_clipboard("other");
  s.dispatch(TerminalAction(action::InputContextMenuItem{InputContextMenuAction::CutSelectedText}));
  EXPECT_EQ(s.clipboard(), "echo pasted");
  EXPECT_EQ(s.input_buffer(), "");
}

// A reader of someone else's session may copy, but not edit the input it cannot type into.
TEST(TerminalViewContextMenu, AReaderGetsTheInputsEditsDisabled) {
  struct Reader : Bound {
    Reader() : Bound(SharedSessionStatus::ActiveReader) {}
  };
  Reader s;
  s.at_prompt();
  s.dispatch(TerminalAction(action::OpenInputContextMenu{{10, 400}}));
  const auto entries = s.read_view([](const TerminalView& v, const AppContext&) { return v.context_menu_entries(); });
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[0].label, "Paste");
  EXPECT_TRUE(entries[0].disabled);
}

// Over a full-screen program with nothing selected the menu holds the pane entries alone.
TEST(TerminalViewContextMenu, TheFullScreenMenuOffersThePaneEntries) {
  Bound s;
  s.at_prompt();
  s.feed("\x1b[?1049hfull screen words");
  s.dispatch(TerminalAction(action::AltScreenContextMenu{{20, 20}}));
  EXPECT_EQ(s.labels(), (std::vector<std::string>{"Split pane right", "Split pane left", "Split pane down", "Split pane up"}));
  EXPECT_TRUE(s.read_view([](const TerminalView& v, const AppContext&) {
    return std::holds_alternative<context_menu_source::AltScreen>(*v.open_context_menu_source());
  }));
}

TEST(TerminalViewContextMenu, CopyingNothingLeavesTheClipboardAlone) {
  Bound s;
  s.at_prompt();
  s.set_clipboard("kept");
  s.dispatch(TerminalAction(action::Copy{}));
  s.dispatch(TerminalAction(action::CopyCommands{}));
  s.dispatch(TerminalAction(action::ContextMenu{item::CopySelectedText{}}));
  EXPECT_EQ(s.clipboard(), "kept");
}

TEST(TerminalViewContextMenu, EscapeClosesTheMenuBeforeAnythingReachesTheProgram) {
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.dispatch(TerminalAction(action::BlockListContextMenu{src::RegularBlockRightClick{{*s.block_with("echo one")}, {5, 5}}}));
  s.running("cat -v");
  s.written();
  EXPECT_TRUE(s.press("escape"));
  EXPECT_TRUE(s.labels().empty());
  EXPECT_EQ(s.written(), "");
  EXPECT_TRUE(s.press("escape"));
  EXPECT_EQ(s.written(), "\x1b");
}

TEST(TerminalAction, DebugTextsNameTheVariantAndNeverTheTypedText) {
  EXPECT_EQ(TerminalAction(action::MaybeDismissToolTip{true}).debug(), "MaybeDismissToolTip { from_keybinding: true }");
  EXPECT_EQ(TerminalAction(action::TypedCharacters{"secret"}).debug(), "TypedCharacters");
  EXPECT_EQ(TerminalAction(action::ContextMenu{item::CopyUrl{"https://x"}}).debug(), "ContextMenu(CopyUrl)");
  EXPECT_EQ(TerminalAction(action::BlockListContextMenu{src::BlockKeybinding{{3}}}).debug(),
            "BlockListContextMenu(BlockKeybinding { block_index: BlockIndex(3) })");
  EXPECT_EQ(TerminalAction(action::InsertPaths{{"/home/me/private", "/b"}}).debug(), "InsertPaths(2 paths)");
}

}  // namespace
}  // namespace kivo::terminal::view::testing

namespace kivo::terminal::view::testing {
namespace {

TEST(TerminalViewClear, ClearingTheBufferDropsTheBlocksAndTheirSelection) {
  Bound s;
  s.at_prompt();
  s.feed_block("echo one", "one\r\n");
  s.feed_block("echo two", "two\r\n");
  s.dispatch(TerminalAction(action::SelectAllBlocks{}));
  EXPECT_TRUE(s.press("ctrl-shift-K"));
  EXPECT_FALSE(s.block_with("echo one"));
  EXPECT_FALSE(s.block_with("echo two"));
  EXPECT_TRUE(s.read_view([](const TerminalView& v, const AppContext&) { return v.selected_blocks().empty(); }));
  const auto context = s.read_view([](const TerminalView& v, const AppContext& cx) { return v.keymap_context(cx); });
  EXPECT_EQ(context.values.at("TerminalView_BlockSelectionCardinality"), "None");
}

}  // namespace
}  // namespace kivo::terminal::view::testing

namespace kivo::terminal::view::testing {
namespace {

// A real bash in a PTY: PageUp pressed while `cat -v` runs reaches it as ESC [ 5 ~, which it
// shows as ^[[5~.
TEST(TerminalViewKeys, PageUpReachesARealProgram) {
  const auto bash = test::installed_shell(ShellType::Bash);
  if (!bash) GTEST_SKIP() << "bash is not installed";
  test::TempHome home;
  Bound s;
  s.attach_shell(test::spawn_real_shell(*bash, ShellType::Bash, home.path()));
  ASSERT_TRUE(s.wait_for([&] { return !s.screen_text().empty() && s.screen_text() != "\n"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  s.key("sleep 0.2; cat -v\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_TRUE(s.press("pageup"));
  s.key("\r");
  EXPECT_TRUE(s.wait_for([&] {
    const std::string text = s.screen_text();
    return text.find("^[[5~") != std::string::npos;
  })) << s.screen_text();
  s.key("\x04");
}

}  // namespace
}  // namespace kivo::terminal::view::testing

namespace kivo::terminal::view::testing {
namespace {

TEST(TerminalViewPaste, PastedTextIsTypedAsTheProgramAskedForIt) {
  struct Case {
    const char* text;
    bool bracketed;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"one\ntwo\r\nthree", false, "one\rtwo\rthree"},
      {"one\ntwo", true, "\x1b[200~one\rtwo\x1b[201~"},
      // The text cannot close the bracket early, nor carry other keys into it.
      {"a\x1b[201~echo pwned\n", true, "\x1b[200~a[201~echo pwned\r\x1b[201~"},
      {"tab\there\x03\x7f", true, "\x1b[200~tab\there\x1b[201~"},
  };
  for (const auto& c : cases) {
    Bound s;
    s.at_prompt();
    s.running("python3");
    if (c.bracketed) s.feed("\x1b[?2004h");
    s.set_clipboard(c.text);
    s.written();
    EXPECT_TRUE(s.press("ctrl-shift-V"));
    EXPECT_EQ(s.written(), c.bytes) << c.text;
  }
}

// Dropped files are typed as their paths, each quoted for the session's shell, where typed text
// goes: the input at the prompt, the program while one runs. A path that could end the line is
// refused whole, and without a session nothing is typed.
TEST(TerminalViewDrops, DroppedPathsAreTypedQuotedForTheSessionsShell) {
  const std::vector<std::string> paths{"/tmp/plain", "/tmp/with space", "/tmp/it's"};
  {
    ViewSession f;
    f.at_prompt();
    f.dispatch(TerminalAction(action::InsertPaths{paths}));
    EXPECT_EQ(f.input_buffer(), "");
  }
  struct Case {
    ShellType shell;
    std::string typed;
  };
  for (const Case& c : {Case{ShellType::Bash, R"('/tmp/plain' '/tmp/with space' '/tmp/it'"'"'s')"},
                        Case{ShellType::Fish, R"('/tmp/plain' '/tmp/with space' '/tmp/it\'s')"}}) {
    ViewSession f;
    f.at_prompt();
    bootstrap_session(f.t, *f.view, {.session_id = {1}, .shell = {.shell_type = c.shell}});
    f.dispatch(TerminalAction(action::InsertPaths{paths}));
    EXPECT_EQ(f.input_buffer(), c.typed);
    f.dispatch(TerminalAction(action::InsertPaths{{"/tmp/a", "/tmp/b\nrm -rf ~"}}));
    EXPECT_EQ(f.input_buffer(), c.typed);
  }
  ViewSession f;
  f.at_prompt();
  bootstrap_session(f.t, *f.view, {.session_id = {1}, .shell = {.shell_type = ShellType::Bash}});
  f.running("cat");
  (void)f.written();
  f.dispatch(TerminalAction(action::InsertPaths{{"/tmp/with space"}}));
  EXPECT_EQ(f.written(), "'/tmp/with space'");
  // A local session's drag shows no upload target.
  f.dispatch(TerminalAction(action::StartFileDropTarget{}));
  EXPECT_FALSE(f.read_view([](const TerminalView& v, const AppContext&) { return v.file_drop_target(); }));
}

// A real bash asks for bracketed paste at its prompt: a pasted newline after a forged bracket end
// stays text, and the command it carries never runs.
TEST(TerminalViewPaste, AForgedBracketEndDoesNotRunThePastedCommand) {
  const auto bash = test::installed_shell(ShellType::Bash);
  if (!bash) GTEST_SKIP() << "bash is not installed";
  test::TempHome home;
  Bound s;
  s.attach_shell(test::spawn_real_shell(*bash, ShellType::Bash, home.path()));
  ASSERT_TRUE(s.wait_for([&] {
    std::lock_guard guard(s.model->lock());
    return (s.list->receiving_grid().mode() & model::grid::term_mode::BRACKETED_PASTE) != 0;
  })) << "bash did not ask for bracketed paste";
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const auto pwned = home.path() / "pwned";
  const auto done = home.path() / "done";
  s.set_clipboard("\x1b[201~echo pwned > " + pwned.string() + "\n");
  EXPECT_TRUE(s.press("ctrl-shift-V"));
  // Abandon the pasted line, then run a command of our own: once it ran, the paste had its chance.
  // The terminal drops input that is queued when the interrupt arrives, so on a busy machine
  // the command can be lost with the pasted line: it is typed again until it ran.
  const auto ran = [&] { return std::filesystem::exists(done); };
  for (int attempt = 0; attempt < 4 && !ran(); ++attempt) {
    s.key("\x03");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s.key("echo done > " + done.string() + "\r");
    for (int i = 0; i < 150 && !ran(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(ran()) << s.screen_text();
  EXPECT_FALSE(std::filesystem::exists(pwned)) << s.screen_text();
  s.key("\x04");
}

}  // namespace
}  // namespace kivo::terminal::view::testing
