/*
 * Calls the role change modal's functions on plain state values and checks the event each one
 * returns, with nothing drawn. An empty result means that there is nothing to emit. The body kind,
 * the ids present in the state and the argument together decide which event comes back, so the
 * tests change one of them at a time.
 */
#include <gtest/gtest.h>

#include "../../../ui/tests/test_app.h"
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
  // A copy is changed, so viewer keeps its request id and pane id for the checks further down.
  lost.role_request_id.reset();
  auto closed = role_change_modal::cancel_request(lost);
  ASSERT_TRUE(closed && std::holds_alternative<event::Close>(*closed));
  // The flag is false on this path, while a close with Dismissed below sets it.
  EXPECT_FALSE(std::get<event::Close>(*closed).flag);
  auto no_pane = viewer;
  // Without a pane id neither cancelling nor closing gives an event, even though the request id is
  // still there.
  no_pane.terminal_pane_id.reset();
  EXPECT_FALSE(role_change_modal::cancel_request(no_pane));
  EXPECT_FALSE(role_change_modal::close(no_pane, close_reason::Dismissed{}));

  RoleChangeModalState sharer{7, RoleChangeModalState::Body::SharerGrant, std::nullopt, std::nullopt, Role::Editor, ""};
  EXPECT_FALSE(role_change_modal::cancel_request(sharer)) << "only the viewer's body cancels a request";
  EXPECT_FALSE(role_change_modal::grant_role(sharer, Role::Editor)) << "no participant: nothing is granted";
  // The same call that returned nothing above now gives a grant: the participant id was all it
  // lacked.
  sharer.participant_id = "p-2";
  auto grant = role_change_modal::grant_role(sharer, Role::Editor);
  ASSERT_TRUE(grant && std::holds_alternative<event::GrantRole>(*grant));
  EXPECT_EQ(std::get<event::GrantRole>(*grant).participant_id, "p-2");
  // An empty role stands for the sharer's refusal and gives CancelGrant, not an empty result.
  auto cancel_grant = role_change_modal::grant_role(sharer, std::nullopt);
  EXPECT_TRUE(cancel_grant && std::holds_alternative<event::CancelGrant>(*cancel_grant));

  auto dismissed = role_change_modal::close(viewer, close_reason::Dismissed{});
  EXPECT_TRUE(std::get<event::Close>(*dismissed).flag);
  // The close reason picks the type of the event: this one carries its texts and code in
  // ClosedWithTextsAndCode, with pane id 7 taken from the state.
  auto with_code = role_change_modal::close(viewer, close_reason::WithTextsAndCode{"a", "b", 3});
  EXPECT_EQ(std::get<event::ClosedWithTextsAndCode>(*with_code).pane_id, 7u);

  EXPECT_EQ(role_change_modal::viewer_title(Role::Editor), "You have requested edit mode");
  EXPECT_EQ(role_change_modal::viewer_title(Role::Viewer), "You have requested view mode");
  EXPECT_EQ(role_change_modal::viewer_waiting_line("Ada"), "Waiting for Ada...");
}

}  // namespace
}  // namespace kivo
