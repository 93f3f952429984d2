// The workspace's share-session menu over the app's registry of shared sessions: what it offers
// for the focused pane, and what its items do, with real bash panes shared to a local server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "features/feature_flag.h"
#include "pane_group/terminal_pane.h"
#include "settings/declare.h"
#include "settings/input_mode.h"
#include "settings/tab_settings.h"
#include "shared_session/local_server.h"
#include "terminal/model/terminal_model.h"
#include "terminal/shared_session/manager.h"
#include "terminal/shared_session/pane_share.h"
#include "workspace/workspace_harness.h"

namespace kivo::terminal::shared_session {
namespace {

using namespace std::chrono_literals;
using kivo::testing::Harness;
using kivoui::core::AppContext;
using pane_group::PaneGroup;
using pane_group::TerminalPane;
using workspace::ShareSessionMenuItem;
using workspace::Workspace;
using workspace::WorkspaceAction;
using Kind = Workspace::ShareMenuEntry::Kind;

// The harness's pump, then one frame, so that what it waited for is painted.
template <class F>
bool pump_until(Harness& h, F&& done, std::chrono::milliseconds limit = 10s) {
  if (!h.pump_until(std::forward<F>(done), limit)) return false;
  h.frame();
  return true;
}

// The menu as the user reads it: labels, "-" for a separator, a heading in brackets.
std::vector<std::string> menu_text(const Harness& h) {
  std::vector<std::string> out;
  for (const auto& e : h.workspace().share_session_menu()) {
    out.push_back(e.kind == Kind::Separator ? "-" : e.kind == Kind::Label ? "[" + e.label + "]" : e.label);
  }
  return out;
}

std::optional<ShareSessionMenuItem> item_named(const Harness& h, std::string_view label) {
  for (const auto& e : h.workspace().share_session_menu())
    if (e.kind == Kind::Item && e.label == label) return e.item;
  return std::nullopt;
}

void choose(Harness& h, std::string_view label) {
  const auto item = item_named(h, label);
  ASSERT_TRUE(item) << label;
  h.dispatch(WorkspaceAction(WorkspaceAction::ShareSessionMenuItemSelected{*item}));
}

const Manager& registry(const Harness& h) {
  return h.app->read([](const AppContext& cx) -> const Manager& { return cx.read_model(cx.get_singleton_model<Manager>()); });
}

std::vector<std::string> toasts(const Harness& h) {
  return h.app->read([&](const AppContext& cx) {
    std::vector<std::string> out;
    for (const auto& t : cx.read_view(h.workspace().toast_stack()).toasts()) out.push_back(t.toast.message);
    return out;
  });
}

std::string variant_of(const std::string& text) {
  const auto j = nlohmann::json::parse(text, nullptr, false);
  return j.is_object() && !j.empty() ? j.begin().key() : "";
}

// Each share gets its own session: connection n is session ...00n.
std::string session_id(std::size_t n) { return "4c1f2a9e-0000-4000-8000-00000000000" + std::to_string(n); }

std::vector<std::string> answer_initialize(std::size_t connection, const std::string&, const std::string& text) {
  if (variant_of(text) != "Initialize") return {};
  return {R"({"SessionInitialized":{"session_id":")" + session_id(connection) +
          R"(","session_secret":"s","reconnect_token":"rt","sharer_id":"sharer-p","sharer_firebase_uid":"u"}})"};
}

struct SharedPanes : ::testing::Test {
  void SetUp() override {
    kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions,
                                      kivo_core::features::Override::forced_on);
  }
  void TearDown() override {
    kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions,
                                      kivo_core::features::Override::none);
  }
  const TerminalPane& focused(std::size_t tab) {
    const PaneGroup& group = h.group(tab);
    return dynamic_cast<const TerminalPane&>(*group.pane(group.focused_pane())->content);
  }
  model::SharedSessionStatus status(const TerminalPane& pane) {
    return h.app->read([&](const AppContext& cx) { return cx.read_model(pane.manager()).shared_session_status(); });
  }
  // Shares the tab's pane once its shell is at a prompt; true once the server created the session.
  bool share(std::size_t tab) {
    const TerminalPane& pane = focused(tab);
    if (!pump_until(h, [&] { return h.app->read([&](const AppContext& cx) { return cx.read_model(pane.manager()).shell_ready(); }); }))
      return false;
    SharingServer to;
    to.server_url = [base = server.url()](const std::string& path) { return std::optional<std::string>(base + path); };
    to.access_token = [] { return std::optional<std::string>("token"); };
    h.app->update([&](AppContext& cx) { share_terminal_pane(cx, pane.manager(), share_scope::ActiveBlock{}, to); });
    return pump_until(h, [&] {
      return h.app->read([&](const AppContext& cx) { return registry(h).is_shared(cx, pane.view().id()); });
    });
  }

  testing::LocalSessionServer server{answer_initialize};
  Harness h{true};
};

std::string clipboard(const Harness& h) {
  return h.app->read([](const AppContext& cx) { return const_cast<AppContext&>(cx).platform().clipboard().read().plain_text; });
}

TEST_F(SharedPanes, TheFocusedShareOffersItsLinkAndStopsTheOthersFollowAndStopAllEndsEvery) {
  h.open();
  h.dispatch(WorkspaceAction(WorkspaceAction::AddTab{}));
  ASSERT_EQ(h.workspace().tabs().size(), 2u);
  h.app->update([](AppContext& cx) { cx.platform().clipboard().write({"before", std::nullopt, std::nullopt}); });
  ASSERT_TRUE(share(0));
  ASSERT_TRUE(share(1));

  // Starting a share leaves the clipboard alone: each share's toast offers its link.
  EXPECT_EQ(clipboard(h), "before");
  ASSERT_EQ(toasts(h), (std::vector<std::string>{"Session shared", "Session shared"}));
  const auto stack = h.workspace().toast_stack();
  const auto [first_id, first_label] = h.app->read([&](const AppContext& cx) {
    const auto& first = cx.read_view(stack).toasts().front();
    return std::pair{first.id, first.toast.button ? first.toast.button->label : std::string()};
  });
  EXPECT_EQ(first_label, "Copy link");
  h.app->update([&](AppContext& cx) {
    cx.update_view(stack, [&](workspace::DismissibleToastStack& s, kivoui::core::ViewContext& scx) {
      s.press_button(first_id, scx);
    });
  });
  h.app->run_until_idle();
  EXPECT_NE(clipboard(h).find(session_id(0) + "?pwd="), std::string::npos) << clipboard(h);
  EXPECT_EQ(toasts(h), (std::vector<std::string>{"Session shared", "Sharing link copied"}));
  h.app->update([&](AppContext& cx) {
    cx.update_view(stack, [](workspace::DismissibleToastStack& s, kivoui::core::ViewContext& scx) { s.clear(scx); });
  });
  h.dispatch(WorkspaceAction(WorkspaceAction::ActivateTab{0}));
  const TerminalPane& first = focused(0);
  const TerminalPane& second = focused(1);
  const std::string second_title = h.app->read([&](const AppContext& cx) { return second.title(cx); });

  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  EXPECT_TRUE(h.workspace().share_session_menu_open());
  EXPECT_EQ(menu_text(h), (std::vector<std::string>{"Copy link", "Stop sharing", "-", "Share new session", "-",
                                                    "Stop sharing all", "-", "[Other shared sessions]", second_title}));

  // The link of the focused pane's own session, exactly, and one toast.
  choose(h, "Copy link");
  EXPECT_FALSE(h.workspace().share_session_menu_open());
  const std::string link = h.app->read([](const AppContext& cx) {
    return const_cast<AppContext&>(cx).platform().clipboard().read().plain_text;
  });
  const std::string marker = session_id(0) + "?pwd=";
  const auto at = link.find(marker);
  ASSERT_NE(at, std::string::npos) << link;
  EXPECT_TRUE(link.substr(0, at).ends_with("/session/") || link.substr(0, at).ends_with("://shared_session/")) << link;
  const std::string pwd = link.substr(at + marker.size());
  ASSERT_EQ(pwd.size(), 36u) << link;
  EXPECT_EQ(pwd[14], '4');
  EXPECT_EQ(toasts(h), std::vector<std::string>{"Sharing link copied"});

  // Going to the other session switches to its tab and pane.
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  choose(h, second_title);
  EXPECT_EQ(h.workspace().active_tab_index(), 1u);
  EXPECT_TRUE(h.app->read([&](const AppContext& cx) { return cx.view_contains_focus(h.window, second.view().id()); }));

  // Stop all: the server hears both ends, nothing is left shared.
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  choose(h, "Stop sharing all");
  ASSERT_TRUE(pump_until(h, [&] {
    const auto all = server.received();
    return std::count_if(all.begin(), all.end(), [](const std::string& m) { return m.find("EndedBySharer") != std::string::npos; }) == 2;
  }));
  EXPECT_EQ(status(first), model::SharedSessionStatus::NotShared);
  EXPECT_EQ(status(second), model::SharedSessionStatus::NotShared);
  EXPECT_TRUE(h.app->read([&](const AppContext& cx) { return registry(h).shared_sessions(cx).empty(); }));

  // Unshared, the focused pane is offered for sharing again; nothing else remains to stop.
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  EXPECT_EQ(menu_text(h), (std::vector<std::string>{"Share current session", "Share new session"}));
}

// Closing a shared tab asks first. The closed tab waits to be reopened with its shell running,
// but its share ends at once: the viewers stop seeing a tab the user closed. Reopened, it is back
// unshared.
TEST_F(SharedPanes, AClosedTabStopsSharingAtOnceWhileItWaitsToBeReopened) {
  h.open();
  h.dispatch(WorkspaceAction(WorkspaceAction::AddTab{}));
  ASSERT_TRUE(share(1));
  const auto manager = focused(1).manager();
  const auto shared = [&] { return h.app->read([&](const AppContext& cx) { return cx.read_model(manager).shared_session_status(); }); };
  ASSERT_NE(shared(), model::SharedSessionStatus::NotShared);
  // Closing asks first, naming the share.
  h.dispatch(WorkspaceAction(WorkspaceAction::CloseTab{1}));
  const auto& warning = h.workspace().close_warning();
  ASSERT_TRUE(warning);
  EXPECT_EQ(h.app->read([&](const AppContext& cx) { return cx.read_view(*warning).body_text(); }),
            "You are sharing 1 session in this tab.");
  ASSERT_TRUE(h.key("enter"));
  ASSERT_TRUE(pump_until(h, [&] { return h.workspace().tabs().size() == 1u; }));
  EXPECT_EQ(shared(), model::SharedSessionStatus::NotShared);
  EXPECT_TRUE(pump_until(h, [&] {
    const auto all = server.received();
    return std::any_of(all.begin(), all.end(), [](const std::string& m) { return m.find("EndedBySharer") != std::string::npos; });
  }));
  EXPECT_TRUE(h.app->read([&](const AppContext& cx) { return registry(h).shared_sessions(cx).empty(); }));
  h.dispatch(WorkspaceAction(WorkspaceAction::ReopenClosedSession{}));
  ASSERT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(focused(1).manager().id(), manager.id());
  EXPECT_EQ(shared(), model::SharedSessionStatus::NotShared);
}

TEST_F(SharedPanes, ItemsWhoseViewOrShareHasGoneDoNothing) {
  h.open();
  h.dispatch(WorkspaceAction(WorkspaceAction::AddTab{}));
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  const auto share_item = item_named(h, "Share current session");
  ASSERT_TRUE(share_item);
  // The pane whose share the item offers closes before the item is chosen; its tab waits on the
  // undo-close stack with the view still alive.
  const auto closed = h.workspace().tabs().at(1).pane_group;
  h.dispatch(WorkspaceAction(WorkspaceAction::CloseActiveTab{}));
  ASSERT_TRUE(pump_until(h, [&] { return h.workspace().tabs().size() == 1; }));
  h.dispatch(WorkspaceAction(WorkspaceAction::ShareSessionMenuItemSelected{*share_item}));
  EXPECT_FALSE(h.app->read([&](const AppContext& cx) { return cx.read_view(closed).share_session_modal_pane().has_value(); }));
  EXPECT_FALSE(h.active_group().share_session_modal_pane().has_value());
  // The same item for a pane that is still there opens its dialog.
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  choose(h, "Share current session");
  EXPECT_TRUE(h.active_group().share_session_modal_pane().has_value());
  h.key("escape");

  // Copying the link of a pane that is not shared puts nothing on the clipboard and shows nothing.
  const auto view = focused(0).view().id();
  h.app->update([](AppContext& cx) { cx.platform().clipboard().write({"before", std::nullopt, std::nullopt}); });
  h.dispatch(WorkspaceAction(WorkspaceAction::ShareSessionMenuItemSelected{{ShareSessionMenuItem::CopyLink{view}}}));
  h.dispatch(WorkspaceAction(WorkspaceAction::ShareSessionMenuItemSelected{{ShareSessionMenuItem::StopSharingSession{view}}}));
  EXPECT_EQ(h.app->read([](const AppContext& cx) { return const_cast<AppContext&>(cx).platform().clipboard().read().plain_text; }),
            "before");
  EXPECT_TRUE(toasts(h).empty());
  EXPECT_EQ(server.connections(), 0u);
}

// A bar that hides until hovered stays while the share menu hangs off it; under a waterfall input
// scrolled to the very top (where the input is) it takes its own row instead of floating.
TEST_F(SharedPanes, AnOpenShareMenuKeepsAHidingBarAndAWaterfallInputAtTheTopGivesItItsRow) {
  namespace tabs = workspace::tab_settings;
  namespace input = kivo::settings::input_mode;
  using Display = Workspace::TabBarDisplay;
  using kivo_core::settings::set_setting;
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::FullScreenZenMode,
                                    kivo_core::features::Override::forced_on);
  h.open();
  const auto display = [&] { return h.app->read([&](const AppContext& cx) { return h.workspace().tab_bar_display(cx); }); };
  const auto set_mode = [&](input::InputMode mode) {
    h.app->update([&](AppContext& cx) { ASSERT_TRUE((set_setting<input::InputModeSettings, input::InputModeState>(cx, mode))); });
    h.frame();
  };
  h.app->update([&](AppContext& cx) {
    ASSERT_TRUE((set_setting<tabs::TabSettings, tabs::WorkspaceDecorationVisibilitySetting>(
        cx, tabs::WorkspaceDecorationVisibility::OnHover)));
  });
  set_mode(input::InputMode::PinnedToBottom);
  EXPECT_EQ(display(), Display::Hidden);
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  EXPECT_EQ(display(), Display::Overlay);

  set_mode(input::InputMode::Waterfall);
  const TerminalPane& pane = focused(0);
  ASSERT_TRUE(pump_until(h, [&] { return h.app->read([&](const AppContext& cx) { return cx.read_model(pane.manager()).shell_ready(); }); }));
  EXPECT_EQ(display(), Display::Inline);
  // Output enough to scroll: the input moves down and the bar may float again.
  h.app->update([&](AppContext& cx) {
    cx.update_model(pane.manager(), [](local_tty::TerminalManager& m, auto&) { m.execute_command("seq 1 300"); });
  });
  EXPECT_TRUE(pump_until(h, [&] { return display() == Display::Overlay; }));

  h.dispatch(WorkspaceAction(WorkspaceAction::CloseShareSessionMenu{}));
  EXPECT_EQ(display(), Display::Hidden);
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::FullScreenZenMode,
                                    kivo_core::features::Override::none);
}

// Panes that are not terminals (the harness's stand-ins) and no shares anywhere.
TEST(ShareMenu, WithoutATerminalOrAnyShareItOffersANewSessionAndStopAllDoesNothing) {
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions,
                                    kivo_core::features::Override::forced_on);
  Harness h;
  h.open();
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  EXPECT_EQ(menu_text(h), std::vector<std::string>{"Share new session"});
  EXPECT_TRUE(h.workspace().share_session_menu_open());

  // Stop all with nothing shared: the menu closes, the pane has the keys, nothing else changes.
  h.dispatch(WorkspaceAction(WorkspaceAction::ShareSessionMenuItemSelected{{ShareSessionMenuItem::StopSharingAll{}}}));
  EXPECT_FALSE(h.workspace().share_session_menu_open());
  EXPECT_EQ(h.workspace().tabs().size(), 1u);
  EXPECT_EQ(h.focused_terminal(), "T1");

  // A click beside the menu closes it and gives the keys back to the pane.
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  h.dispatch(WorkspaceAction(WorkspaceAction::CloseShareSessionMenu{}));
  EXPECT_FALSE(h.workspace().share_session_menu_open());
  EXPECT_EQ(h.focused_terminal(), "T1");

  // "Share new session" is a new tab, focused.
  h.dispatch(WorkspaceAction(WorkspaceAction::OpenShareSessionMenu{}));
  choose(h, "Share new session");
  EXPECT_EQ(h.workspace().tabs().size(), 2u);
  EXPECT_EQ(h.focused_terminal(), "T2");

  // The binding exists for lookups only while creating shared sessions is on.
  const auto enabled = [&] {
    return h.app->read([](const AppContext& cx) {
      for (const auto& b : cx.keymap().keymap().editable_bindings())
        if (b.name == "workspace:share_new_session") return b.is_enabled();
      return false;
    });
  };
  EXPECT_TRUE(enabled());
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions,
                                    kivo_core::features::Override::forced_off);
  EXPECT_FALSE(enabled());
  kivo_core::features::set_override(kivo_core::features::FeatureFlag::CreatingSharedSessions,
                                    kivo_core::features::Override::none);
}

}  // namespace
}  // namespace kivo::terminal::shared_session
