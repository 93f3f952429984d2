// The find bar in a window of the application with the settings over a real preference file:
// the direction of each key and button in each stored input mode (the stored text read as the
// settings reader reads it), the toggles' events and telemetry, the counter and announcements.
#include <gtest/gtest.h>

#include "../settings/settings_fixture.h"
#include "assets/bundled_files.h"
#include "terminal/find/view/find.h"

namespace kivo::terminal::find {
namespace {

using kivoui::core::AppContext;
using kivoui::core::ModelContext;
using kivoui::core::ModelHandle;
using kivoui::core::ViewContext;
using kivoui::core::ViewHandle;
using K = FindAction::Kind;

struct Heard {
  std::vector<FindEvent> events;
};

// Each test writes the preference file, calls start(), then open(); the bar's events are collected
// by a listening model and its toggle callback by the fixture itself.
class FindBarTest : public settings::testing::SettingsTest {
 protected:
  struct Bar {
    kivoui::WindowId window{};
    ViewHandle<Find> view;
    ModelHandle<Heard> heard;
  };
  // Filled by the callback that open() hands to the bar. Unlike the heard events it is not emptied
  // by take(), so it holds a test's whole toggle history in order.
  std::vector<std::pair<std::string, bool>> toggles;

  Bar open() {
    return update([&](AppContext& app) {
      // Copies the bundled bytes into a shared vector, the form in which the font loader is given
      // its faces.
      const auto shared = [](auto bytes) {
        return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
      };
      FindStyle style;
      style.font_family =
          app.font_cache()
              .backend()
              .load_family_from_bytes("Hack", {shared(kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf")),
                                               shared(kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Bold.ttf"))})
              .value_or(0);
      // The find model gets no terminal, so a search has nothing to match; these tests look only
      // at what the bar itself emits and shows.
      auto model = app.add_model<TerminalFindModel>([](auto&) { return TerminalFindModel(nullptr, nullptr, nullptr); });
      auto [window, view] = app.add_window<Find>({}, [&](ViewContext& cx) {
        return Find(model, style, [this](std::string_view option, bool on) { toggles.emplace_back(option, on); }, cx);
      });
      // The listener is an entity of its own, subscribed through a handle built from the view's
      // id, because the subscription takes a model handle and the bar is a view.
      auto heard = app.add_model<Heard>([&](ModelContext<Heard>& mc) {
        mc.subscribe<FindEvent>(ModelHandle<Find>::create(app.ref_counts(), view.id()),
                                [](Heard& h, const FindEvent& e, auto&) { h.events.push_back(e); });
        return Heard{};
      });
      return Bar{window, view, heard};
    });
  }
  // Performs the actions in one update and collects in a second, so the result is what these
  // actions emitted plus anything left untaken before them.
  std::vector<FindEvent> act(const Bar& bar, std::initializer_list<K> kinds) {
    update([&](AppContext& app) {
      for (const K kind : kinds) {
        app.update_view(bar.view, [&](Find& f, ViewContext& cx) { f.handle_action(FindAction(kind), cx); });
      }
    });
    return take(bar);
  }
  // Swaps the list for an empty one, so each call returns only the events heard since the last.
  std::vector<FindEvent> take(const Bar& bar) {
    return update([&](AppContext& app) {
      return app.update_model(bar.heard, [](Heard& h, auto&) { return std::exchange(h.events, {}); });
    });
  }
  // Keeps the direction of each focus move in order and skips other events, so a comparison also
  // fixes the number of moves.
  static std::vector<bool> downs(const std::vector<FindEvent>& events) {
    std::vector<bool> out;
    for (const auto& e : events) {
      if (const auto* focus = std::get_if<find_event::FocusMatch>(&e)) out.push_back(focus->down);
    }
    return out;
  }
};

TEST_F(FindBarTest, NextMovesAwayFromTheInputInEveryStoredInputModeAndTheArrowsAsTheyPoint) {
  struct Case {
    // The stored value is a string that itself holds JSON, so a mode name needs its own inner
    // quotes to parse.
    nlohmann::json stored;  // the preference file's text for "InputMode"
    bool next_goes_down;
  } cases[] = {
      {"\"PinnedToBottom\"", false},
      {"\"PinnedToTop\"", true},
      {"\"Waterfall\"", false},
      {"{\"PinnedToTop\": null}", true},
      {"{\"PinnedToTop\": 1}", false},  // not the one-member form: the default
      {"PinnedToTop", false},           // not JSON: the default
      {"\"pinnedtotop\"", false},       // names are case-sensitive
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.dump());
    write_file({{"InputMode", c.stored}});
    start();
    const Bar bar = open();
    // F3 and Shift-F3, then the down and up buttons.
    EXPECT_EQ(downs(act(bar, {K::CmdG, K::CmdShiftG, K::Down, K::Up})),
              (std::vector<bool>{c.next_goes_down, !c.next_goes_down, true, false}));
  }
}

TEST_F(FindBarTest, F3AndShiftF3AreTheBarsKeysAndTheTogglesReportThemselves) {
  write_file({});
  start();
  const Bar bar = open();
  update([&](AppContext& app) {
    // Key events go to the window, so the bar must have the focus for its own bindings to see
    // them.
    app.focus(bar.window, bar.view.id());
    for (const bool shift : {false, true}) {
      kivoui::event::KeyDown down;
      down.keystroke.key = "f3";
      down.keystroke.shift = shift;
      app.dispatch_event(bar.window, down);
    }
  });
  // No mode is stored, so the default applies: F3 moves up and Shift-F3 down. Taking the events
  // here also leaves the list empty for the toggles below.
  EXPECT_EQ(downs(take(bar)), (std::vector<bool>{false, true}));

  // Regex is toggled twice to show that the event carries the new state, first on and then off.
  const auto events = act(bar, {K::ToggleRegexSearch, K::ToggleCaseSensitivity, K::ToggleFindInBlock, K::ToggleRegexSearch});
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(std::get<find_event::RegexToggled>(events[0]).on);
  EXPECT_TRUE(std::get<find_event::CaseSensitivityToggled>(events[1]).on);
  EXPECT_TRUE(std::get<find_event::FindInBlockToggled>(events[2]).on);
  EXPECT_FALSE(std::get<find_event::RegexToggled>(events[3]).on);
  EXPECT_EQ(toggles, (std::vector<std::pair<std::string, bool>>{
                         {"Regex", true}, {"CaseSensitive", true}, {"FindInBlock", true}, {"Regex", false}}));

  // On the alternate screen the find-in-block toggle does nothing.
  update([&](AppContext& app) {
    app.update_view(bar.view, [](Find& f, ViewContext&) { f.set_find_in_block(FindInBlockState::Unavailable); });
  });
  EXPECT_TRUE(act(bar, {K::ToggleFindInBlock}).empty());
  // Still the four earlier entries: the callback stays silent as well as the event.
  EXPECT_EQ(toggles.size(), 4u);
}

TEST_F(FindBarTest, TheCounterTheEmptyQueryAndTheAnnouncementWithoutMatches) {
  EXPECT_EQ(Find::counter_text(std::nullopt, 0), "0/0");
  // The focused index counts from zero and is shown from one, so index 2 of 12 reads 3/12.
  EXPECT_EQ(Find::counter_text(2, 12), "3/12");
  write_file({});
  start();
  const Bar bar = open();
  const auto placeholder = read([&](const AppContext& app) {
    const auto& shown = app.read_view(app.read_view(bar.view).editor()).placeholder();
    return shown ? *shown : std::string();
  });
  EXPECT_EQ(placeholder, "Find");
  // With no matches a move still has to tell a screen reader something, hence the announcement
  // read next.
  act(bar, {K::Down});
  const auto said = read([&](const AppContext& app) { return app.read_view(bar.view).last_announcement(); });
  ASSERT_TRUE(said);
  EXPECT_EQ(said->text, "No results.");
  EXPECT_EQ(said->help, std::nullopt);
  EXPECT_EQ(said->role, 14);
}

// The bar opens with its query selected; one Escape closes it all the same.
TEST_F(FindBarTest, EscapeClosesTheBarOverASelectedQuery) {
  write_file({});
  start();
  const Bar bar = open();
  // Sends one Escape to the window and tells whether a Close event was among those that followed.
  const auto escape = [&] {
    update([&](AppContext& app) {
      kivoui::event::KeyDown down;
      down.keystroke.key = "escape";
      app.dispatch_event(bar.window, down);
    });
    const auto events = take(bar);
    return std::any_of(events.begin(), events.end(),
                       [](const FindEvent& e) { return std::holds_alternative<find_event::Close>(e); });
  };
  update([&](AppContext& app) {
    app.update_view(bar.view, [](Find& f, ViewContext& cx) { f.set_query("needle", cx); });
    app.focus(bar.window, bar.view.id());
  });
  // Drops whatever setting the query and focusing emitted, so that escape() judges only its own
  // key press.
  take(bar);
  const auto selected = [&] {
    return read([&](const AppContext& app) {
      const auto& editor = app.read_view(app.read_view(bar.view).editor());
      return editor.selected_text(app).value_or("");
    });
  };
  // Without a real selection here the Escape below would prove nothing, so the test stops if it is
  // missing.
  ASSERT_EQ(selected(), "needle");
  EXPECT_TRUE(escape());
  EXPECT_EQ(read([&](const AppContext& app) { return app.read_view(bar.view).query(app); }), "needle");
}

// The launch registers the find bar's keys before it applies the user's keybinding file; the
// first find bar must not put the defaults back.
TEST_F(FindBarTest, AUserTriggerSetBeforeTheFirstFindBarStays) {
  write_file({});
  start();
  update([](AppContext& app) {
    // The order matters: registering the view type first puts the default bindings in place, the
    // custom trigger then changes one of them, and only afterwards does the first bar open.
    app.register_view_type<Find>();
    app.keymap().set_custom_trigger("find:find_next_occurrence", kivoui::keymap::Trigger::keys("ctrl-n"));
  });
  open();
  const auto triggers = read([](const AppContext& app) {
    std::vector<std::optional<kivoui::keymap::Trigger>> found;
    for (const auto& binding : app.keymap().keymap().editable_bindings()) {
      if (binding.name == "find:find_next_occurrence") found.push_back(binding.user_trigger);
    }
    return found;
  });
  // One entry under this name shows that opening the bar did not register the binding a second
  // time.
  ASSERT_EQ(triggers.size(), 1u);
  EXPECT_EQ(triggers[0], kivoui::keymap::Trigger::keys("ctrl-n"));
}

}  // namespace
}  // namespace kivo::terminal::find
