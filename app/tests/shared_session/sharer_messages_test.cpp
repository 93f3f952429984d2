// The sharer's side of the protocol: every upstream message's text, the downstream messages with
// their reason and response enums, session ids as UUIDs, and the refusal of a reader's requests.
#include <gtest/gtest.h>

#include "terminal/shared_session/platform/uuid.h"
#include "terminal/shared_session/protocol/sharer_messages.h"
#include "terminal/shared_session/sharer/sharer_events.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

// Compares whole strings, so field order, the absence of spaces and an explicit null for an unset
// optional are all pinned. Variants without fields, such as the PS1 prompt or an empty selection,
// become bare strings, while those with fields become an object with one key. Binary data is
// written as an array of unsigned numbers; the Ping sample gives its length of 2 because the
// literal begins with a zero byte, which would otherwise end it at once.
TEST(SharerUpstream, EveryMessageWrittenCompact) {
  namespace u = sharer_upstream;
  const struct {
    SharerUpstreamMessage message;
    std::string_view text;
  } golden[] = {
      {u::Initialize{{}, active_prompt::PS1{}, {24, 80}, {"a", std::nullopt}, selection::None{}, "b0", "r", std::nullopt},
       R"({"Initialize":{"scrollback":{"blocks":[],"is_alt_screen_active":false},"active_prompt":"PS1",)"
       R"("window_size":{"num_rows":24,"num_cols":80},"user_id":{"anonymous_id":"a","firebase_id_token":null},)"
       R"("selection":"None","init_block_id":"b0","input_replica_id":"r","telemetry_context":null}})"},
      {u::Ping{std::string("\x00\xff", 2)}, R"({"Ping":{"data":[0,255]}})"},
      {u::EndSession{EndSessionReason::EndedBySharer}, R"({"EndSession":{"reason":"EndedBySharer"}})"},
      {u::OrderedTerminalEventMessage{{3, event_type::Resize{{1, 2}}}},
       R"({"OrderedTerminalEvent":{"event_no":3,"event_type":{"Resize":{"window_size":{"num_rows":1,"num_cols":2}}}}})"},
      {u::Reconnect{"s", "t", {"a", "f"}, "b", selection::None{}},
       R"({"Reconnect":{"session_secret":"s","reconnect_token":"t","user_id":{"anonymous_id":"a","firebase_id_token":"f"},"latest_block_id":"b","selection":"None"}})"},
      {u::RespondToRoleRequest{"p", "q", role_request_response::Approved{Role::Executor}},
       R"({"RespondToRoleRequest":{"participant_id":"p","request_id":"q","response":{"Approved":{"new_role":"Executor"}}}})"},
      {u::RejectCommandExecutionRequest{"c", "p", RejectionReason::InsufficientPermissions},
       R"({"RejectCommandExecutionRequest":{"id":"c","participant_id":"p","reason":"InsufficientPermissions"}})"},
      {u::UpdateLinkAccessLevel{std::nullopt}, R"({"UpdateLinkAccessLevel":{"role":null}})"},
      {u::UpdateTeamAccessLevel{"t", std::nullopt}, R"({"UpdateTeamAccessLevel":{"team_uid":"t","role":null}})"},
      {u::AddGuests{{}, Role::Reader}, R"({"AddGuests":{"emails":[],"role":"Reader"}})"},
      {u::RemovePendingGuest{"a@x"}, R"({"RemovePendingGuest":{"email":"a@x"}})"},
  };
  for (const auto& g : golden) EXPECT_EQ(encode(g.message), g.text);
}

// Each row is one wire text with either the variant it must decode to or a piece of the error it
// must give. The failing rows mix up the shapes a variant may take: a bare string where fields are
// required, an object where a plain name is expected, a missing or repeated field, or an unknown
// name. An extra field such as `at` is ignored, and whitespace after the value is accepted, but a
// second value is not.
TEST(SharerDownstream, MessagesReasonsAndResponses) {
  const struct {
    std::string_view text;
    std::string_view name;  // empty: fails with `error`
    std::string_view error;
  } cases[] = {
      {R"({"SessionInitialized":{"session_id":"4c1f2a9e-0000-4000-8000-00000000000A","session_secret":"s","reconnect_token":"t","sharer_id":"p","sharer_firebase_uid":"u"}})", "SessionInitialized", ""},
      {R"({"SessionInitialized":{"session_id":"not-a-uuid","session_secret":"s","reconnect_token":"t","sharer_id":"p","sharer_firebase_uid":"u"}})", "", "UUID parsing failed"},
      {R"({"SessionTerminated":{"reason":"ExceededSizeLimit"}})", "SessionTerminated", ""},
      {R"({"SessionTerminated":{"reason":{"ExceededSizeLimit":{}}}})", "", "invalid type"},
      {R"({"SessionTerminated":{"reason":"InternalServerError"}})", "", "expected struct variant"},
      {R"({"SessionTerminated":{"reason":{"InternalServerError":{}}}})", "", "missing field `details`"},
      {R"({"SessionTerminated":{"reason":{"NoUserQuotaRemaining":{"quota_type":"BytesUsed"}}}})", "SessionTerminated", ""},
      {R"({"FailedToInitializeSession":{"reason":{"ScrollbackTooLarge":[]}}})", "FailedToInitializeSession", ""},
      {R"({"FailedToInitializeSession":{"reason":{"ScrollbackTooLarge":[1]}}})", "", "trailing elements"},
      {R"({"FailedToInitializeSession":{"reason":{"NoUserQuotaRemaining":{}}}})", "", "missing field `quota_type`"},
      {R"({"FailedToReconnect":{"reason":"wrongpassword"}})", "", "unknown variant `wrongpassword`"},
      {R"({"SessionReconnected":{"last_received_event_no":null,"participant_list":{"sharer":{"info":{"id":"s","profile_data":{"firebase_uid":"u","display_name":"n","input_replica_id":"r"},"selection":"None"}},"viewers":[],"present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]}}})", "SessionReconnected", ""},
      {R"({"SessionReconnected":{}})", "", "missing field `participant_list`"},
      {R"({"EventsProcessedAck":{"latest_processed_event_no":9,"at":"now"}})", "EventsProcessedAck", ""},
      {R"({"EventsProcessedAck":{"latest_processed_event_no":9,"latest_processed_event_no":9}})", "", "duplicate field `latest_processed_event_no`"},
      {R"({"CommandExecutionRequested":{"id":"c","participant_id":"p","buffer_id":"b","command":"ls"}})", "CommandExecutionRequested", ""},
      {R"({"WriteToPtyRequested":{"id":{"participant_id":"p","op_no":1},"bytes":[13]}})", "WriteToPtyRequested", ""},
      {R"({"LinkAccessLevelUpdateResponse":{"Ok":{}}})", "LinkAccessLevelUpdateResponse", ""},
      {R"({"LinkAccessLevelUpdateResponse":"Error"})", "LinkAccessLevelUpdateResponse", ""},
      {R"({"LinkAccessLevelUpdateResponse":"Ok"})", "", "expected struct variant"},
      {R"({"AddGuestsResponse":{"Error":"NotKivoUsers"}})", "AddGuestsResponse", ""},
      {R"({"AddGuestsResponse":"Error"})", "", "expected newtype variant"},
      {R"({"RemoveGuestResponse":{"Error":"NotKivoUsers"}})", "", "unknown variant `NotKivoUsers`"},
      {R"({"TeamAccessLevelUpdateResponse":{"Success":{"team_uid":"t","team_acl":null}}})", "TeamAccessLevelUpdateResponse", ""},
      {R"({"TeamAccessLevelUpdateResponse":{"Success":{"team_acl":null}}})", "", "missing field `team_uid`"},
      {R"("Pong")", "", "expected struct variant"},
      {R"("AddGuestsResponse")", "", "expected newtype variant"},
      {R"({"JoinedSuccessfully":{}})", "", "unknown variant `JoinedSuccessfully`"},
      {R"({"Pong":[[1,2]]})", "Pong", ""},
      {R"({"Pong":[]})", "", "invalid length 0, expected struct variant DownstreamMessage::Pong with 1 element"},
      {"{\"Pong\":{\"data\":[]}} \n", "Pong", ""},
      {R"({"Pong":{"data":[]}}{})", "", "trailing characters"},
  };
  for (const auto& c : cases) {
    // The assertions below end the whole test at the first failure, so the text being decoded is
    // attached to the report.
    SCOPED_TRACE(std::string(c.text));
    auto message = decode_sharer_downstream(c.text);
    // An empty name marks a row that must fail, so a row fills in either `name` or `error`.
    if (!c.name.empty()) {
      ASSERT_TRUE(message) << message.error().message;
      EXPECT_EQ(variant_name(*message), c.name);
    } else {
      ASSERT_FALSE(message);
      // Looks for a part of the message, so wording around it, such as a position, can change
      // without breaking the row.
      EXPECT_NE(message.error().message.find(c.error), std::string::npos) << message.error().message;
    }
  }
  // Fields may also come as an array in order: the outer brackets hold the fields and the inner
  // ones are `data`, giving the bytes 1 and 2. The result is used unchecked because the same text
  // has already decoded in the table above.
  auto pong = decode_sharer_downstream(R"({"Pong":[[1,2]]})");
  EXPECT_EQ(std::get<sharer_downstream::Pong>(*pong).data, "\x01\x02");
}

// The hyphenated form is the reference: it must survive parsing and formatting unchanged, and the
// other accepted spellings must parse to an equal value.
TEST(SessionIds, EveryUuidFormReadsTheSame) {
  const auto plain = platform::parse_uuid("4c1f2a9e-0000-4000-8000-00000000000a");
  ASSERT_TRUE(plain);
  EXPECT_EQ(platform::format_uuid(*plain), "4c1f2a9e-0000-4000-8000-00000000000a");
  // The second entry is two adjacent literals that join into 32 digits without hyphens. The others
  // are the braced form, the URN form and one with a single hyphen.
  for (std::string_view form : {"4C1F2A9E000040008000-00000000000A", "4c1f2a9e000040008000" "00000000000a",
                                "{4c1f2a9e-0000-4000-8000-00000000000a}", "urn:uuid:4c1f2a9e-0000-4000-8000-00000000000a"}) {
    auto read = platform::parse_uuid(form);
    // Only the first entry has 33 characters, 32 digits and one stray hyphen, and it must be
    // refused: hyphens are not simply skipped wherever they stand.
    if (form.size() == 33) {
      EXPECT_FALSE(read) << form;
      continue;
    }
    ASSERT_TRUE(read) << form << ": " << read.error();
    EXPECT_EQ(*read, *plain);
  }
  // In turn: empty input, a letter that is not a hex digit, a plus sign in place of a hyphen, and
  // an opening brace that is never closed.
  for (std::string_view bad : {"", "4c1f2a9e-0000-4000-8000-00000000000g", "4c1f2a9e+0000-4000-8000-00000000000a",
                               "{4c1f2a9e-0000-4000-8000-00000000000a"}) {
    EXPECT_FALSE(platform::parse_uuid(bad)) << bad;
  }
}

// The role the sharer judges a viewer's request by comes from the participant list and goes
// through the same decision the terminal manager makes; the refusal is the protocol's message.
TEST(SharerChecks, ARequestFromAReaderIsRefusedByTheSharer) {
  // Viewer v is listed as a Reader in `viewers` while `present_viewers` stays empty. The role is
  // therefore found through `viewers`, the same entry that is changed further down.
  auto list = read_text(
      R"({"sharer":{"info":{"id":"s","profile_data":{"firebase_uid":"u","display_name":"n","input_replica_id":"r"},"selection":"None"}},)"
      R"("viewers":[{"info":{"id":"v","profile_data":{"firebase_uid":"w","display_name":"m","input_replica_id":"q"},"selection":"None"},"role":"Reader","is_present":true}],)"
      R"("present_viewers":[],"absent_viewers":[],"guests":[],"pending_guests":[]})",
      read_participant_list);
  ASSERT_TRUE(list);
  auto command = decode_sharer_downstream(R"({"CommandExecutionRequested":{"id":"c","participant_id":"v","buffer_id":"b","command":"rm -rf ~"}})");
  ASSERT_TRUE(command);
  auto write = decode_sharer_downstream(R"({"WriteToPtyRequested":{"id":{"participant_id":"v","op_no":4},"bytes":[13]}})");
  ASSERT_TRUE(write);
  // These refer into the decoded messages, so `command` and `write` must outlive them.
  const auto& c = std::get<sharer_downstream::CommandExecutionRequested>(*command);
  const auto& w = std::get<sharer_downstream::WriteToPtyRequested>(*write);
  // Builds the facts anew on each call and captures the list by reference, so a role changed later
  // is seen by the next decision. The first two flags stay true throughout; only `busy` and the
  // participant vary.
  const auto facts = [&](const std::string& participant, bool busy) {
    return sharer::ViewerRequestFacts{true, true, busy, sharer::viewer_role(*list, participant)};
  };

  // Commands are judged with `busy` false and writes with `busy` true, the same settings under
  // which an Executor is allowed below. That leaves the role as the only cause of the refusals.
  const auto command_decision = sharer::decide_command_execution(facts(c.participant_id, false));
  // The pointer leads into `command_decision`, which is why the decision is kept in a named
  // variable rather than a temporary.
  const auto* command_refusal = std::get_if<sharer::viewer_request::Reject>(&command_decision);
  ASSERT_TRUE(command_refusal);
  // The request's own id and participant are echoed in the refusal, so it can be matched to what
  // was asked.
  EXPECT_EQ(encode(sharer_upstream::RejectCommandExecutionRequest{c.id, c.participant_id, command_refusal->reason}),
            R"({"RejectCommandExecutionRequest":{"id":"c","participant_id":"v","reason":"InsufficientPermissions"}})");
  const auto write_decision = sharer::decide_write_to_pty(facts(w.id.participant_id, true));
  const auto* write_refusal = std::get_if<sharer::viewer_request::Reject>(&write_decision);
  ASSERT_TRUE(write_refusal);
  // A write has its own failure type on the wire, so the shared reason is converted first. Its id
  // is a pair, and both the participant and operation number 4 must come back.
  EXPECT_EQ(encode(sharer_upstream::RejectWriteToPtyRequest{w.id, sharer::write_to_pty_failure(write_refusal->reason)}),
            R"({"RejectWriteToPtyRequest":{"id":{"participant_id":"v","op_no":4},"reason":"InsufficientPermissions"}})");

  // Someone the list lacks, or the sharer's own id, has no viewer's role: nothing runs.
  EXPECT_EQ(sharer::viewer_role(*list, "nobody"), std::nullopt);
  EXPECT_EQ(sharer::viewer_role(*list, "s"), std::nullopt);
  // An unknown role is a separate outcome from `Reject`, so a caller has to handle it on its own.
  EXPECT_TRUE(std::holds_alternative<sharer::viewer_request::UnknownRole>(
      sharer::decide_command_execution(facts("nobody", false))));

  // Nothing but the role changes here, so the two decisions turning to `Allow` show that it alone
  // held the requests back.
  list->viewers[0].role = Role::Executor;
  EXPECT_TRUE(std::holds_alternative<sharer::viewer_request::Allow>(
      sharer::decide_command_execution(facts(c.participant_id, false))));
  EXPECT_TRUE(std::holds_alternative<sharer::viewer_request::Allow>(
      sharer::decide_write_to_pty(facts(w.id.participant_id, true))));
}

// The reason is a flat struct whose quota and details are always present, but the text shows only
// what belongs to its kind. The BytesUsed filler in the ScrollbackTooLarge row must not appear,
// for example.
TEST(SharerDownstream, AFailedInitializationReadsInTheLogWithItsFields) {
  using K = FailedToInitializeSessionReason::Kind;
  // In the last row the expected text is a raw string, so its backslashes are literal: quotes and
  // the line break in the details come out escaped, which keeps the log entry on one line.
  const std::pair<FailedToInitializeSessionReason, std::string_view> cases[] = {
      {{K::ScrollbackTooLarge, QuotaType::BytesUsed, ""}, "ScrollbackTooLarge"},
      {{K::UserNotFound, QuotaType::BytesUsed, ""}, "UserNotFound"},
      {{K::NoUserQuotaRemaining, QuotaType::BytesUsed, ""}, "NoUserQuotaRemaining { quota_type: BytesUsed }"},
      {{K::NoUserQuotaRemaining, QuotaType::SessionsCreated, ""}, "NoUserQuotaRemaining { quota_type: SessionsCreated }"},
      {{K::InternalServerError, QuotaType::BytesUsed, "db \"down\"\nretry"},
       R"(InternalServerError { details: "db \"down\"\nretry" })"},
  };
  for (const auto& [reason, text] : cases) EXPECT_EQ(debug_text(reason), text);
}

}  // namespace
}  // namespace kivo::terminal::shared_session::protocol
