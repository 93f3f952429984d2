#include <gtest/gtest.h>

#include <map>

#include "../../../ui/tests/test_app.h"
#include "settings/clear_synced_setting.h"
#include "settings/ligature_settings.h"
#include "terminal/shared_session/role_change_modal.h"

namespace kivo {
namespace {

using namespace terminal::shared_session;
namespace event = role_change_event;

TEST(RoleChangeModal, HandlersAndMissingIds) {
  RoleChangeModalState viewer{7, RoleChangeModalState::Body::ViewerRequest, "req-1", std::nullopt, Role::Editor, "Ada"};
  auto cancel = role_change_modal::cancel_request(viewer);
  ASSERT_TRUE(cancel && std::holds_alternative<event::CancelRequest>(*cancel));
  EXPECT_EQ(std::get<event::CancelRequest>(*cancel).role_request_id, "req-1");

  // The request id was lost: the modal still closes.
  auto lost = viewer;
  lost.role_request_id.reset();
  auto closed = role_change_modal::cancel_request(lost);
  ASSERT_TRUE(closed && std::holds_alternative<event::Close>(*closed));
  EXPECT_FALSE(std::get<event::Close>(*closed).flag);
  auto no_pane = viewer;
  no_pane.terminal_pane_id.reset();
  EXPECT_FALSE(role_change_modal::cancel_request(no_pane));
  EXPECT_FALSE(role_change_modal::close(no_pane, close_reason::Dismissed{}));

  RoleChangeModalState sharer{7, RoleChangeModalState::Body::SharerGrant, std::nullopt, std::nullopt, Role::Editor, ""};
  EXPECT_FALSE(role_change_modal::cancel_request(sharer)) << "only the viewer's body cancels a request";
  EXPECT_FALSE(role_change_modal::grant_role(sharer, Role::Editor)) << "no participant: nothing is granted";
  sharer.participant_id = "p-2";
  auto grant = role_change_modal::grant_role(sharer, Role::Editor);
  ASSERT_TRUE(grant && std::holds_alternative<event::GrantRole>(*grant));
  EXPECT_EQ(std::get<event::GrantRole>(*grant).participant_id, "p-2");
  auto cancel_grant = role_change_modal::grant_role(sharer, std::nullopt);
  EXPECT_TRUE(cancel_grant && std::holds_alternative<event::CancelGrant>(*cancel_grant));

  auto dismissed = role_change_modal::close(viewer, close_reason::Dismissed{});
  EXPECT_TRUE(std::get<event::Close>(*dismissed).flag);
  auto with_code = role_change_modal::close(viewer, close_reason::WithTextsAndCode{"a", "b", 3});
  EXPECT_EQ(std::get<event::ClosedWithTextsAndCode>(*with_code).pane_id, 7u);

  EXPECT_EQ(role_change_modal::viewer_title(Role::Editor), "You have requested edit mode");
  EXPECT_EQ(role_change_modal::viewer_title(Role::Viewer), "You have requested view mode");
  EXPECT_EQ(role_change_modal::viewer_waiting_line("Ada"), "Waiting for Ada...");
}

// A store whose removal can be made to fail.
struct MemoryStore final : kivo_core::user_preferences::UserPreferences {
  std::map<std::string, std::string, std::less<>> values;
  bool fail = false;
  std::expected<void, std::error_code> write_value(std::string_view key, std::string_view value) override {
    values[std::string(key)] = value;
    return {};
  }
  std::expected<std::optional<std::string>, std::error_code> read_value(std::string_view key) override {
    auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  std::expected<void, std::error_code> remove_value(std::string_view key) override {
    if (fail) return std::unexpected(std::make_error_code(std::errc::io_error));
    if (auto it = values.find(key); it != values.end()) values.erase(it);
    return {};
  }
};

// Hears the ligature group's change events.
struct GroupListener {
  int changes = 0;
};

TEST(SyncedSettings, ClearingTheLocalValueEmitsTheGroupsEventOnlyOnSuccess) {
  kivoui::testing::TestApp t;
  auto store = std::make_shared<MemoryStore>();
  (void)store->write_value("LigatureRenderingEnabled", "true");
  const auto clear = settings::clear_from_local_storage_callback<settings::LigatureSettings,
                                                                 settings::LigatureRenderingEnabled>();
  kivoui::core::ModelHandle<GroupListener> listener;
  t.update([&](kivoui::core::AppContext& cx) {
    auto group = cx.add_singleton_model<settings::LigatureSettings>(
        [](kivoui::core::ModelContext<settings::LigatureSettings>&) { return settings::LigatureSettings{{true}}; });
    cx.add_singleton_model<settings::Preferences>(
        [&](kivoui::core::ModelContext<settings::Preferences>&) { return settings::Preferences{store}; });
    listener = cx.add_model<GroupListener>([](kivoui::core::ModelContext<GroupListener>&) { return GroupListener{}; });
    cx.update_model(listener, [&](GroupListener&, kivoui::core::ModelContext<GroupListener>& mc) {
      mc.subscribe<settings::LigatureSettingsChangedEvent>(
          group, [](GroupListener& l, const settings::LigatureSettingsChangedEvent&, auto&) { ++l.changes; });
    });
  });
  const auto changes = [&] {
    return t.app->read([&](const kivoui::core::AppContext& cx) { return cx.read_model(listener).changes; });
  };
  EXPECT_TRUE(t.update([&](kivoui::core::AppContext& cx) { return clear(cx).has_value(); }));
  EXPECT_FALSE(store->read_value("LigatureRenderingEnabled").value());
  EXPECT_EQ(changes(), 1);
  EXPECT_TRUE(t.app->read([&](const kivoui::core::AppContext& cx) {
    return cx.read_model(cx.get_singleton_model<settings::LigatureSettings>()).ligature_rendering_enabled.value;
  })) << "the in-memory value is not touched";

  store->fail = true;
  EXPECT_EQ(t.update([&](kivoui::core::AppContext& cx) { return clear(cx).error(); }),
            std::make_error_code(std::errc::io_error));
  EXPECT_EQ(changes(), 1) << "a failed removal emits nothing";
}

}  // namespace
}  // namespace kivo
