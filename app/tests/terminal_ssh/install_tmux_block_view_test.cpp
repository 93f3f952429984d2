// The install-tmux block drawn with the real font backend: what it shows in each state, what its
// clickable parts dispatch, and its keys going through the real keymap and action dispatch.
#include "terminal/ssh/install_tmux_block.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "core/app_context.h"
#include "keymap/matcher.h"
#include "terminal_view/view_harness.h"

namespace kivo::terminal::ssh {
namespace {

using namespace kivoui;
namespace action = install_tmux_action;
namespace event = install_tmux_event;

constexpr Color kAccent{10, 120, 250, 255};

// Adds up bytes, spaces included, so it matches the drawn glyph count just for text that yields
// one glyph per byte. A multi-byte character or a ligature in an expected text would break the
// comparison.
std::size_t glyph_count(std::initializer_list<std::string_view> texts) {
  std::size_t n = 0;
  for (auto t : texts) n += t.size();
  return n;
}

// Takes the label from the keymap itself, so the expected counts follow its wording. The key must
// parse, since the result is dereferenced unchecked.
std::string key_label(std::string_view key) {
  return keymap::ShortcutPart::of(*keymap::Keystroke::parse(key)).back().label(false);
}

// Builds blocks the way the terminal view does, recording what they emit and ask of it.
struct Blocks {
  view::testing::ViewHarness h;
  std::vector<SshInstallTmuxBlockEvent> events;
  // Written by add_host_to_denylist and read by host_denied, so a host pushed here by a test
  // counts as denied from then on.
  std::vector<std::string> denied;

  Blocks() { h.appearance.theme.accent = kivo_core::ui::color::Fill::solid(kAccent); }

  // The callbacks capture this, so a block made here must not outlive its Blocks, and the Blocks
  // must stay where it is.
  InstallTmuxBlockContext context() {
    InstallTmuxBlockContext cx;
    cx.emit = [this](SshInstallTmuxBlockEvent e) { events.push_back(std::move(e)); };
    cx.add_host_to_denylist = [this](const std::string& host) { denied.push_back(host); };
    cx.host_denied = [this](const std::string& host) { return std::ranges::find(denied, host) != denied.end(); };
    return cx;
  }
  // With two scripts the package manager's "apt script" is the first option and the home script
  // the second; otherwise the home script stands alone. The home script has an empty middle line
  // on purpose, to show how a blank line is drawn.
  SshInstallTmuxBlock make(bool two_scripts, std::optional<std::string> host = "host-1", bool outdated = false) {
    return SshInstallTmuxBlock({"Linux", "apt", "bash", true}, "home script\n\necho home", "ssh me@host",
                               two_scripts ? std::optional<std::string>("apt script") : std::nullopt, std::move(host),
                               outdated, context(), InstallTmuxBlockLook{h.appearance, h.appearance.ui_font_family, 13});
  }
  // Wide enough that no text wraps.
  void paint(const SshInstallTmuxBlock& block) {
    h.window = {1600, 800};
    // Renders the block afresh, so a state change shows in the glyphs and boxes after another
    // paint, not before.
    h.mount(h.t.app->read([&](const core::AppContext& app) { return block.render(app); }));
    // The origin (100, 100) fixes where the block lies; the fixed click at (105, 105) relies on
    // it.
    h.frame(elements::SizeConstraint::loose({1400, 800}), {100, 100});
  }
  std::size_t icons() const {
    std::size_t n = 0;
    for (const auto& layer : h.scene->layers()) n += layer.icons.size();
    return n;
  }
  // The block actions a click at `point` dispatches, in order.
  std::vector<SshInstallTmuxBlockAction> click(Vec2 point) {
    h.send(kivoui::testing::mouse_down(point));
    h.send(kivoui::testing::mouse_up(point));
    std::vector<SshInstallTmuxBlockAction> out;
    // Without a result the click counts as dispatching nothing, which lets targets() probe any
    // box.
    if (!h.last_result) return out;
    for (const auto& queued : h.last_result->actions) {
      // Actions of other types queued by the same click are skipped. What is found is handed back,
      // not applied: a caller that wants the block to change must pass it to handle_action.
      if (const auto* typed = dynamic_cast<const InstallTmuxBlockTypedAction*>(queued.action.get())) {
        out.push_back(typed->action);
      }
    }
    return out;
  }
  // Clicks the centre of every box of the painted block and keeps, per action other than
  // Focus, the first point that dispatched it.
  std::map<std::size_t, Vec2> targets() {
    // The bounds are copied out first, so the clicks below do not run while the scene's layers are
    // being walked.
    std::vector<Rect> boxes;
    for (const auto& layer : h.scene->layers()) {
      for (const auto& r : layer.rects) boxes.push_back(r.bounds);
    }
    std::map<std::size_t, Vec2> out;
    for (const Rect& box : boxes) {
      const Vec2 centre = box.min + (box.max - box.min) * 0.5f;
      for (const auto& a : click(centre)) {
        // Focus is left out because a click anywhere on the block yields it. try_emplace keeps the
        // earliest point when several boxes dispatch the same action.
        if (!std::holds_alternative<action::Focus>(a)) out.try_emplace(a.index(), centre);
      }
    }
    return out;
  }
};

template <class A>
std::size_t index_of() {
  // The variant index of an alternative, the same key targets() files its points under; A must be
  // default constructible.
  return SshInstallTmuxBlockAction(A{}).index();
}

// Drives one block through its states with handle_action, repainting after each, and compares the
// total number of glyphs. A part that is missing or left over shifts the total, though two texts
// of equal length could not be told apart.
TEST(InstallTmuxBlockView, ShowsItsPartsForEachState) {
  Blocks b;
  const std::string_view explanation = "In order to Kivoify your SSH session, tmux must be installed. ";
  const std::string esc = key_label("escape");
  const std::string enter = key_label("enter");
  auto block = b.make(true);
  b.paint(block);
  EXPECT_EQ(b.h.glyphs().size(),
            glyph_count({"Install tmux?", "Never Kivoify this host", "ssh me@host", explanation, "Why do I need tmux?",
                         "Install with apt", "Install to ~/.kivo", "Expand to show script", "Cancel", esc, "Run", enter}));
  EXPECT_EQ(b.icons(), 2u) << "the header's drive icon and the script header's chevron";
  // The link is the only text in the accent colour.
  EXPECT_EQ(std::ranges::count_if(b.h.glyphs(), [](const scene::Glyph& g) { return g.color == kAccent; }), 19);

  block.handle_action(action::ToggleVisibility{});  // expanded: the selected option's script
  b.paint(block);
  EXPECT_EQ(b.h.glyphs().size(),
            glyph_count({"Install tmux?", "Never Kivoify this host", "ssh me@host", explanation, "Why do I need tmux?",
                         "Install with apt", "Install to ~/.kivo", "Hide", "apt script", "Cancel", esc, "Run", enter}));
  block.handle_action(action::SetInstallScriptChoice{InstallScriptChoice::Second});
  b.paint(block);
  // The empty middle line is drawn as one space, so the script adds 11 + 1 + 9 = 21 glyphs.
  EXPECT_EQ(b.h.glyphs().size(),
            glyph_count({"Install tmux?", "Never Kivoify this host", "ssh me@host", explanation, "Why do I need tmux?",
                         "Install with apt", "Install to ~/.kivo", "Hide", "home script", " ", "echo home", "Cancel",
                         esc, "Run", enter}));

  // Installing: no buttons and no denylist item; the header tells the script runs.
  block.handle_action(action::InstallTmux{});
  b.paint(block);
  // The script was expanded just before, yet neither it nor "Hide" is expected here: "Running..."
  // takes their place.
  EXPECT_EQ(b.h.glyphs().size(), glyph_count({"Install tmux?", "ssh me@host", explanation, "Why do I need tmux?",
                                              "Install with apt", "Install to ~/.kivo", "Running..."}));

  // One script, no host, an old tmux.
  auto single = b.make(false, std::nullopt, true);
  // Three differences at once: no host drops the denylist item, a single script drops both option
  // labels, and the outdated flag changes the explanation.
  b.paint(single);
  EXPECT_EQ(b.h.glyphs().size(),
            glyph_count({"Install tmux?", "ssh me@host",
                         "In order to Kivoify your SSH session, a more recent version of tmux (>=3.0) must be installed. ",
                         "Why do I need tmux?", "Expand to show script", "Cancel", esc, "Run", enter}));
  // A host the denylist already matches gets no item.
  b.denied.push_back("host-1");
  b.paint(b.make(false));
  EXPECT_EQ(b.h.glyphs().size(), glyph_count({"Install tmux?", "ssh me@host", explanation, "Why do I need tmux?",
                                              "Expand to show script", "Cancel", esc, "Run", enter}));
}

TEST(InstallTmuxBlockView, ItsPartsDispatchTheBlocksActions) {
  Blocks b;
  auto probe = b.make(true);
  b.paint(probe);
  // The clicks' actions are collected but never handled, so the block keeps its first state and
  // one paint serves all the probing.
  const auto targets = b.targets();
  for (std::size_t index : {index_of<action::Cancel>(), index_of<action::InstallTmux>(),
                            index_of<action::ToggleVisibility>(), index_of<action::OnToggleInstallScriptChoice>()}) {
    EXPECT_TRUE(targets.contains(index)) << "no part dispatches action " << index;
  }
  auto denylist = std::ranges::find_if(targets, [](const auto& t) {
    return t.first == SshInstallTmuxBlockAction(action::AddSshHostToDenylist{}).index();
  });
  ASSERT_NE(denylist, targets.end());
  // targets() keeps points and not the actions themselves, so the item is clicked again to read
  // the host it carries.
  const auto on_denylist = b.click(denylist->second);
  ASSERT_FALSE(on_denylist.empty());
  EXPECT_EQ(std::get<action::AddSshHostToDenylist>(on_denylist.front()).host, "host-1");
  // Anywhere on the block takes the focus.
  const auto anywhere = b.click({105, 105});
  // Exactly one action: the point lies 5 right of and 5 below the paint origin, where no other
  // part may answer.
  ASSERT_EQ(anywhere.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<action::Focus>(anywhere[0]));

  // The link opens the page on why tmux is needed.
  const auto glyphs = b.h.glyphs();
  const auto link = std::ranges::find_if(glyphs, [](const scene::Glyph& g) { return g.color == kAccent; });
  ASSERT_NE(link, glyphs.end());
  // Shifted right and up from the glyph's position to land on the letter itself. The press alone
  // must open the page; no release is sent.
  b.h.send(kivoui::testing::mouse_down({link->position.x + 2, link->position.y - 3}));
  ASSERT_TRUE(b.h.last_result);
  EXPECT_EQ(b.h.last_result->urls_to_open, std::vector<std::string>{std::string(kWhyTmuxDocsUrl)});
}

// A click on the option already selected changes nothing: Run still runs the script shown.
TEST(InstallTmuxBlockView, ClickingTheChosenOptionKeepsTheScriptShown) {
  Blocks b;
  auto probe = b.make(true);
  b.paint(probe);
  // Gathers every point that dispatches the choice toggle, since targets() would keep just one and
  // both options are needed here.
  std::vector<Vec2> segments;
  for (const auto& layer : b.h.scene->layers()) {
    for (const auto& r : layer.rects) {
      const Vec2 centre = r.bounds.min + (r.bounds.max - r.bounds.min) * 0.5f;
      for (const auto& a : b.click(centre)) {
        if (std::holds_alternative<action::OnToggleInstallScriptChoice>(a)) segments.push_back(centre);
      }
    }
  }
  // Boxes may share a centre or overlap, so there can be more than two points. Sorting by x makes
  // the leftmost the first option and the rightmost the second.
  ASSERT_GE(segments.size(), 2u);
  std::ranges::sort(segments, {}, &Vec2::x);
  const Vec2 first = segments.front();
  const Vec2 second = segments.back();

  struct Case {
    std::vector<Vec2> clicks;
    std::string script;
  };
  // The third case is the telling one: a plain toggle would turn the second click on the home
  // option back to "apt script".
  const Case cases[] = {
      {{first}, "apt script"},
      {{second}, "home script\n\necho home"},
      {{second, second}, "home script\n\necho home"},
      {{second, first}, "apt script"},
  };
  for (const Case& c : cases) {
    // The recorder is shared by the cases, while each gets a new block starting on the first
    // option. The points found on the probe still fit because the block is made with the same
    // arguments.
    b.events.clear();
    auto block = b.make(true);
    for (const Vec2 at : c.clicks) {
      // Painted before each click, so that the click meets the option as the previous one left it.
      b.paint(block);
      for (const auto& a : b.click(at)) block.handle_action(a);
    }
    EXPECT_EQ(block.shown_script(), c.script);
    block.handle_action(action::InstallTmux{});
    // The clicks themselves must emit nothing: both events come from InstallTmux, the script being
    // the second.
    ASSERT_EQ(b.events.size(), 2u);
    EXPECT_EQ(std::get<event::RunInstallScript>(b.events[1]).script, c.script);
  }
}

// Keys reach the focused block through the application's keymap and its action handler; the
// events go to whoever subscribed to the block, as the terminal view does.
struct Recorder {
  std::vector<SshInstallTmuxBlockEvent> events;
};

TEST(InstallTmuxBlockView, KeysGoThroughTheKeymapToTheFocusedBlock) {
  Blocks b;
  // Declared after the Blocks and so destroyed before it, as the block's callbacks point into the
  // Blocks.
  kivoui::testing::TestApp app({800, 600}, false, b.h.fonts);
  WindowId window;
  std::optional<core::ViewHandle<SshInstallTmuxBlock>> view;
  std::optional<core::ModelHandle<Recorder>> recorder;
  app.update([&](core::AppContext& cx) {
    register_install_tmux_block_actions(cx);
    cx.keymap().add_fixed_bindings(ssh_block_key_bindings());
    auto [w, v] = cx.add_window<SshInstallTmuxBlock>({}, [&](core::ViewContext&) { return b.make(true); });
    window = w;
    view = v;
    recorder = cx.add_model<Recorder>([](core::ModelContext<Recorder>&) { return Recorder{}; });
    // Subscribing takes a model handle, so one is made from the view's entity id.
    const auto emitter = core::ModelHandle<SshInstallTmuxBlock>::create(cx.ref_counts(), v.id());
    cx.update_model(*recorder, [&](Recorder&, core::ModelContext<Recorder>& mc) {
      mc.subscribe<SshInstallTmuxBlockEvent>(emitter, [](Recorder& r, const SshInstallTmuxBlockEvent& e, auto&) {
        r.events.push_back(e);
      });
    });
    cx.focus(w, v.id());
  });
  const auto key = [&](std::string_view keys) {
    return app.window(window)->callbacks.event(kivoui::testing::key_down(keys));
  };
  // Copies the recorded events and empties the recorder, so each check sees just what happened
  // since the last call.
  const auto taken = [&] {
    return app.update([&](core::AppContext& cx) {
      auto events = cx.read_model(*recorder).events;
      cx.update_model(*recorder, [](Recorder& r, auto&) { r.events.clear(); });
      return events;
    });
  };
  // The explicit reference return types matter: without them the lambdas would return a copy of
  // the block.
  const auto block = [&]() -> const SshInstallTmuxBlock& {
    return app.app->read([&](const core::AppContext& cx) -> const SshInstallTmuxBlock& { return cx.read_view(*view); });
  };

  EXPECT_TRUE(key("down"));
  EXPECT_FALSE(block().script_collapsed());
  ASSERT_EQ(taken().size(), 1u);
  // Tab moves from the package manager to the home script, left goes back and right picks the home
  // script again, which is why Enter then runs that one.
  EXPECT_TRUE(key("tab"));
  EXPECT_FALSE(block().package_manager_chosen());
  EXPECT_TRUE(key("left"));
  EXPECT_TRUE(block().package_manager_chosen());
  EXPECT_TRUE(key("right"));
  EXPECT_TRUE(key("enter"));
  auto events = taken();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<event::InstallStarted>(events[0]));
  EXPECT_EQ(std::get<event::RunInstallScript>(events[1]).script, "home script\n\necho home");
  EXPECT_EQ(block().progress(), InstallTmuxProgress::Installing);

  // While installing, Escape and Enter must emit nothing, whereas down still toggles the output
  // and Ctrl-C asks for an interrupt.
  key("escape");
  key("enter");
  EXPECT_TRUE(taken().empty());
  key("down");
  key("ctrl-c");
  events = taken();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<event::OutputVisibilityToggled>(events[0]));
  EXPECT_TRUE(std::holds_alternative<event::InterruptRequested>(events[1]));
}

TEST(InstallTmuxBlockView, TheKivoifyBlockContextBindsOnlyInterrupt) {
  keymap::Matcher matcher;
  matcher.add_fixed_bindings(ssh_block_key_bindings());
  keymap::KeymapContext kivoify;
  kivoify.add(kKivoifyBlockContext);
  const auto interrupt = matcher.push_keystroke(*keymap::Keystroke::parse("ctrl-c"), EntityId{1}, kivoify);
  ASSERT_EQ(interrupt.kind, keymap::MatchResult::Kind::matched);
  const auto* typed = dynamic_cast<const SshKivoifyBlockTypedAction*>(interrupt.action.get());
  ASSERT_TRUE(typed);
  EXPECT_EQ(typed->action, SshKivoifyBlockAction::Interrupt);
  // The test above shows these keys acting on the install block; under this context alone they
  // must match nothing.
  for (std::string_view other : {"enter", "escape", "tab", "down"}) {
    EXPECT_EQ(matcher.push_keystroke(*keymap::Keystroke::parse(other), EntityId{1}, kivoify).kind,
              keymap::MatchResult::Kind::none)
        << other;
  }
}

}  // namespace
}  // namespace kivo::terminal::ssh
