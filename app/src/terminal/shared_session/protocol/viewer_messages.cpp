/*
 * Builds the JSON text a viewer sends and parses the text it receives. Going out, encode writes
 * the message's name as a tag and then lets a visitor add the content. Coming in,
 * decode_viewer_downstream matches the tag against a table of twenty names, and read_content uses
 * the matched index to choose a payload reader, many of which come from the headers for events,
 * participants and input. Names, content kinds, switch cases and variant alternatives are tied
 * together only by position, so a change to one has to be made in all of them.
 */
#include "terminal/shared_session/protocol/viewer_messages.h"

#include <array>

#include "terminal/shared_session/protocol/json_write.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

using serialization::VariantContent;
using serialization::VariantInfo;
namespace d = viewer_downstream;

// In the order of ViewerUpstreamMessage, as encode and variant_name look names up by the variant's
// index.
constexpr std::array<std::string_view, 9> kUpstreamNames = {
    "Initialize", "Ping", "UpdateSelection", "RequestRole", "CancelRoleRequest", "UpdateInput", "ExecuteCommand",
    "WriteToPty", "Reauthenticated"};
// In the order of ViewerDownstreamMessage and of the cases in read_content. These are the names in
// the JSON, which for two messages differ from the C++ type: OrderedTerminalEventMessage is
// "OrderedTerminalEvent" and RoleRequestResponseMessage is "RoleRequestResponse".
constexpr std::array<std::string_view, 20> kDownstreamNames = {"JoinedSuccessfully",
                                                               "RejoinedSuccessfully",
                                                               "FailedToJoin",
                                                               "SessionEnded",
                                                               "ActivePromptUpdated",
                                                               "OrderedTerminalEvent",
                                                               "ParticipantListUpdated",
                                                               "ParticipantPresenceUpdated",
                                                               "RoleRequestInFlight",
                                                               "RoleRequestResponse",
                                                               "ParticipantRoleChanged",
                                                               "InputUpdated",
                                                               "InputUpdateRejected",
                                                               "CommandExecutionRequestInFlight",
                                                               "CommandExecutionRequestFailed",
                                                               "WriteToPtyRequestFailed",
                                                               "ViewerRemoved",
                                                               "LinkAccessLevelUpdated",
                                                               "TeamAccessLevelUpdated",
                                                               "Pong"};
// Struct variants; the others carry one value.
constexpr std::array<bool, 20> kDownstreamIsStruct = {true,  true,  true,  true,  false, false, false,
                                                      false, false, false, true,  false, true,  false,
                                                      true,  true,  true,  true,  true,  true};

// Writes a complete object and closes it, so it can follow any key. The token becomes part of the
// output, which makes text holding a user id as sensitive as the token itself.
void write_user_id(std::string& out, const UserId& id) {
  json::key(out, "anonymous_id", true);
  json::string(out, id.anonymous_id);
  json::key(out, "firebase_id_token");
  json::optional_string(out, id.firebase_id_token);
  out.push_back('}');
}

// A unit enum read from its name or {"Name":null}.
template <class Enum, std::size_t N>
JsonResult<Enum> read_unit(JsonReader& reader, const std::array<std::string_view, N>& names) {
  // Rebuilt on each call from the plain names, with no content kind given, so one template serves
  // enums of any size.
  std::array<VariantInfo, N> variants;
  for (std::size_t i = 0; i < N; ++i) variants[i] = {names[i]};
  auto index = serialization::read_tagged(reader, variants, [](std::size_t, JsonReader&) { return JsonResult<void>{}; });
  if (!index) return std::unexpected(index.error());
  // The matched position becomes the enumerator, so names must list the enumerators of Enum in
  // declaration order. With kRequestFailed, "StaleBuffer" is at 1 and becomes
  // WriteToPtyRequestFailedReason::StaleBuffer.
  return static_cast<Enum>(*index);
}

// This table and the five after it follow the declaration order of the reason enums in the header,
// as read_unit casts positions to values.
constexpr std::array<std::string_view, 6> kFailedToJoin = {"Invalid",
                                                           "SessionNotFound",
                                                           "WrongPassword",
                                                           "InternalServerError",
                                                           "MaxNumberOfParticipantsReached",
                                                           "SessionNotAccessible"};
constexpr std::array<std::string_view, 4> kSessionEnded = {"InternalServerError", "EndedBySharer",
                                                           "InactivityLimitReached", "ExceededSizeLimit"};
constexpr std::array<std::string_view, 2> kRoleChanged = {"UpdatedBySharer", "InactivityLimitReached"};
// Used for WriteToPtyRequestFailed only. A failed command execution has its reason read by
// rejection_reason::deserialize_json instead.
constexpr std::array<std::string_view, 2> kRequestFailed = {"InsufficientPermissions", "StaleBuffer"};
constexpr std::array<std::string_view, 1> kInputRejected = {"InsufficientPermissions"};
constexpr std::array<std::string_view, 1> kViewerRemoved = {"LostAccess"};

std::string struct_variant(std::string_view variant) {
  return fmt::format("struct variant DownstreamMessage::{}", variant);
}

// A struct variant whose members are all required but for those in `optional`.
template <std::size_t N, class ReadField>
JsonResult<void> read_variant_struct(JsonReader& reader, std::size_t index, const std::array<std::string_view, N>& keys,
                                     ReadField&& read_field, std::bitset<N> optional = {}) {
  // The string made by struct_variant is a temporary that lives until read_struct returns, so the
  // description stays valid during the read. The index also chooses the name shown in it, which
  // keeps it the same as the tag.
  return read_struct<N>(reader, struct_variant(kDownstreamNames[index]), keys, optional,
                        std::forward<ReadField>(read_field));
}

// Reads the content that follows the tag, with index being the position in kDownstreamNames.
// Struct messages go through read_variant_struct with their own keys; the others pass the reader
// straight to one value reader. Each case must agree with kDownstreamIsStruct, which tells the tag
// reader the kind of content to expect.
JsonResult<ViewerDownstreamMessage> read_content(std::size_t index, JsonReader& r) {
  switch (index) {
    case 0: {
      // The positions here are the case numbers in the callback below, with default standing for
      // 8, input_replica_id.
      static constexpr std::array<std::string_view, 9> keys = {
          "scrollback", "active_prompt",       "latest_event_no", "window_size",     "participant_list",
          "viewer_id",  "viewer_firebase_uid", "init_block_id",   "input_replica_id"};
      d::JoinedSuccessfully m;
      auto read = read_variant_struct<9>(
          r, index, keys,
          [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
            switch (i) {
              case 0: return into(m.scrollback, [&] { return read_scrollback(fr); });
              case 1: return into(m.active_prompt, [&] { return read_active_prompt(fr); });
              // Accepts null as well as a number, and either null or a missing key leaves
              // latest_event_no empty. A value of 0 is kept as a real number.
              case 2: return into(m.latest_event_no, [&] { return read_nullable(fr, read_u64); });
              case 3: return into(m.window_size, [&] { return read_window_size(fr); });
              case 4: return into(m.participant_list, [&] { return read_participant_list(fr); });
              case 5: return into(m.viewer_id, [&] { return fr.read_string(); });
              case 6: return into(m.viewer_firebase_uid, [&] { return fr.read_string(); });
              case 7: return into(m.init_block_id, [&] { return fr.read_string(); });
              default: return into(m.input_replica_id, [&] { return fr.read_string(); });
            }
          },
          std::bitset<9>("000000100"));
      if (!read) return std::unexpected(read.error());
      return m;
    }
    case 1: {
      static constexpr std::array<std::string_view, 1> keys = {"participant_list"};
      d::RejoinedSuccessfully m;
      auto read = read_variant_struct<1>(r, index, keys, [&](std::size_t, JsonReader& fr) {
        return into(m.participant_list, [&] { return read_participant_list(fr); });
      });
      if (!read) return std::unexpected(read.error());
      return m;
    }
    // Four messages share one shape, a single reason, and differ only in the enum it is read into.
    // The index is tested again inside the callback to choose the enum and the message type.
    case 2:
    case 3:
    case 15:
    case 16: {
      static constexpr std::array<std::string_view, 1> keys = {"reason"};
      // Starts as an empty JoinedSuccessfully, the first alternative. It never leaves in that
      // state: reason is required, so a successful read means the callback has assigned the real
      // message.
      ViewerDownstreamMessage out;
      // The result type is written out because the branches return std::unexpected while the end
      // returns an empty brace list.
      auto read = read_variant_struct<1>(r, index, keys, [&](std::size_t, JsonReader& fr) -> JsonResult<void> {
        if (index == 2) {
          auto reason = read_unit<FailedToJoinReason>(fr, kFailedToJoin);
          if (!reason) return std::unexpected(reason.error());
          out = d::FailedToJoin{*reason};
        } else if (index == 3) {
          auto reason = read_unit<SessionEndedReason>(fr, kSessionEnded);
          if (!reason) return std::unexpected(reason.error());
          out = d::SessionEnded{*reason};
        } else if (index == 15) {
          auto reason = read_unit<WriteToPtyRequestFailedReason>(fr, kRequestFailed);
          if (!reason) return std::unexpected(reason.error());
          out = d::WriteToPtyRequestFailed{*reason};
        } else {
          auto reason = read_unit<ViewerRemovedReason>(fr, kViewerRemoved);
          if (!reason) return std::unexpected(reason.error());
          out = d::ViewerRemoved{*reason};
        }
        return {};
      });
      if (!read) return std::unexpected(read.error());
      return out;
    }
    // The content is the update itself, with no member name around it, so the reader goes directly
    // to the shared function and the result is wrapped in the message type.
    case 4: {
      auto update = read_active_prompt_update(r);
      if (!update) return std::unexpected(update.error());
      return d::ActivePromptUpdated{std::move(*update)};
    }
    case 5: {
      auto event = read_ordered_terminal_event(r);
      if (!event) return std::unexpected(event.error());
      return d::OrderedTerminalEventMessage{std::move(*event)};
    }
    case 6: {
      auto list = read_participant_list(r);
      if (!list) return std::unexpected(list.error());
      return d::ParticipantListUpdated{std::move(*list)};
    }
    case 7: {
      auto update = read_participant_presence_update(r);
      if (!update) return std::unexpected(update.error());
      return d::ParticipantPresenceUpdated{std::move(*update)};
    }
    // Both messages carry one bare string, so they share the read and the index decides which type
    // wraps it.
    case 8:
    case 13: {
      auto id = r.read_string();
      if (!id) return std::unexpected(id.error());
      if (index == 8) return d::RoleRequestInFlight{std::move(*id)};
      return d::CommandExecutionRequestInFlight{std::move(*id)};
    }
    case 9: {
      auto response = read_role_request_response(r);
      if (!response) return std::unexpected(response.error());
      return d::RoleRequestResponseMessage{*response};
    }
    case 10: {
      static constexpr std::array<std::string_view, 3> keys = {"participant_id", "reason", "role"};
      // The two enum members have no default of their own, so they get starting values here. All
      // three keys are required, so a successful read has replaced them.
      d::ParticipantRoleChanged m{{}, ParticipantRoleChangedReason::UpdatedBySharer, Role::Reader};
      auto read = read_variant_struct<3>(r, index, keys, [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
        if (i == 0) return into(m.participant_id, [&] { return fr.read_string(); });
        if (i == 1) return into(m.reason, [&] { return read_unit<ParticipantRoleChangedReason>(fr, kRoleChanged); });
        return into(m.role, [&] { return read_role(fr); });
      });
      if (!read) return std::unexpected(read.error());
      return m;
    }
    // Uses the same InputUpdate payload that a viewer sends in UpdateInput.
    case 11: {
      auto update = read_input_update(r);
      if (!update) return std::unexpected(update.error());
      return d::InputUpdated{std::move(*update)};
    }
    case 12: {
      static constexpr std::array<std::string_view, 2> keys = {"id", "reason"};
      // InsufficientPermissions is only a starting value, though it is also the one name
      // kInputRejected accepts.
      d::InputUpdateRejected m{{}, InputUpdateRejectedReason::InsufficientPermissions};
      auto read = read_variant_struct<2>(r, index, keys, [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
        if (i == 0) return into(m.id, [&] { return read_input_operation_id(fr); });
        return into(m.reason, [&] { return read_unit<InputUpdateRejectedReason>(fr, kInputRejected); });
      });
      if (!read) return std::unexpected(read.error());
      return m;
    }
    case 14: {
      static constexpr std::array<std::string_view, 2> keys = {"id", "reason"};
      d::CommandExecutionRequestFailed m{{}, RejectionReason::InsufficientPermissions};
      auto read = read_variant_struct<2>(r, index, keys, [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
        if (i == 0) return into(m.id, [&] { return fr.read_string(); });
        // The reason type comes from a shared header with its own reader, so no name table in this
        // file takes part.
        return into(m.reason, [&] { return rejection_reason::deserialize_json(fr); });
      });
      if (!read) return std::unexpected(read.error());
      return m;
    }
    case 17: {
      static constexpr std::array<std::string_view, 1> keys = {"role"};
      d::LinkAccessLevelUpdated m;
      auto read = read_variant_struct<1>(
          r, index, keys,
          [&](std::size_t, JsonReader& fr) { return into(m.role, [&] { return read_nullable(fr, read_role); }); },
          std::bitset<1>("1"));
      if (!read) return std::unexpected(read.error());
      return m;
    }
    case 18: {
      static constexpr std::array<std::string_view, 2> keys = {"team_uid", "team_acl"};
      d::TeamAccessLevelUpdated m;
      // The bit string is read from the right, so "10" marks position 1, team_acl, as optional,
      // while team_uid at position 0 stays required.
      auto read = read_variant_struct<2>(
          r, index, keys,
          [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
            if (i == 0) return into(m.team_uid, [&] { return fr.read_string(); });
            return into(m.team_acl, [&] { return read_nullable(fr, read_team_acl_data); });
          },
          std::bitset<2>("10"));
      if (!read) return std::unexpected(read.error());
      return m;
    }
    // Index 19, Pong. An alternative added to the tables without a case of its own would also end
    // up here and be parsed as a Pong.
    default: {
      static constexpr std::array<std::string_view, 1> keys = {"data"};
      d::Pong m;
      auto read = read_variant_struct<1>(r, index, keys, [&](std::size_t, JsonReader& fr) {
        return fr.read_byte_array(m.data, "a sequence");
      });
      if (!read) return std::unexpected(read.error());
      return m;
    }
  }
}

}  // namespace

// Opens the tag object, lets one branch write exactly one value, then closes the tag. A ping is an
// object inside the tag, while a role request for Executor is just {"RequestRole":"Executor"}.
std::string encode(const ViewerUpstreamMessage& message) {
  std::string out;
  json::tag(out, kUpstreamNames[message.index()]);
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        namespace u = viewer_upstream;
        // All five keys are written even when their values are absent, so the object keeps one
        // shape for first joins and for later ones.
        if constexpr (std::is_same_v<T, u::Initialize>) {
          json::key(out, "viewer_id", true);
          json::optional_string(out, m.viewer_id);
          json::key(out, "user_id");
          write_user_id(out, m.user_id);
          json::key(out, "last_received_event_no");
          // Tests whether a number is present, not whether it is nonzero: 0 is written as 0, and
          // only an empty optional becomes null.
          if (m.last_received_event_no) json::u64(out, *m.last_received_event_no);
          else out += "null";
          json::key(out, "latest_block_id");
          json::optional_string(out, m.latest_block_id);
          json::key(out, "telemetry_context");
          // Inserted without quoting or escaping because it is JSON already. It has to be one
          // complete value, or the whole message stops being valid JSON.
          out += m.telemetry_context ? *m.telemetry_context : std::string("null");
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, u::Ping>) {
          json::key(out, "data", true);
          json::bytes(out, m.data);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, u::UpdateSelection>) {
          json::key(out, "selection", true);
          // Uses the Selection overload from the terminal events code, which writes a whole value.
          // With nothing selected at event 4 the content is {"selection":"None","event_no":4}.
          write(out, m.update.selection);
          json::key(out, "event_no");
          json::u64(out, m.update.event_no);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, u::RequestRole>) {
          // The role is the tag's direct content, so this branch opens no object and adds no
          // brace. The same holds for CancelRoleRequest and UpdateInput.
          write(out, m.role);
        } else if constexpr (std::is_same_v<T, u::CancelRoleRequest>) {
          json::string(out, m.request_id);
        } else if constexpr (std::is_same_v<T, u::UpdateInput>) {
          write(out, m.update);
        } else if constexpr (std::is_same_v<T, u::ExecuteCommand>) {
          json::key(out, "buffer_id", true);
          json::string(out, m.buffer_id);
          json::key(out, "command");
          json::string(out, m.command);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, u::WriteToPty>) {
          json::key(out, "request_id", true);
          write(out, m.request_id);
          json::key(out, "bytes");
          json::bytes(out, m.bytes);
          // Ends the member object only; the tag around it is closed once for all branches after
          // the visit.
          out.push_back('}');
        } else {
          // Reauthenticated is what the earlier tests leave over. The user id is nested under its
          // own key, so there are two objects to close here, one of them inside write_user_id.
          json::key(out, "user_id", true);
          write_user_id(out, m.user_id);
          out.push_back('}');
        }
      },
      message);
  // Closes the tag opened before the visit.
  out.push_back('}');
  return out;
}

// Takes one whole message text and returns the message or the error. read_message gets the table
// for recognising the tag and read_content for parsing what follows it.
JsonResult<ViewerDownstreamMessage> decode_viewer_downstream(std::string_view text) {
  namespace d = viewer_downstream;
  // Built on the first call and reused afterwards. Initialisation of a local static is thread-safe
  // in C++, so first calls from several threads do not race.
  static const std::array<VariantInfo, 20> variants = [] {
    std::array<VariantInfo, 20> out;
    for (std::size_t i = 0; i < 20; ++i) {
      // Joins the two parallel tables. Entry 3, SessionEnded, gets Struct, while entry 4,
      // ActivePromptUpdated, gets Newtype, meaning a single value without member names.
      out[i] = {kDownstreamNames[i], kDownstreamIsStruct[i] ? VariantContent::Struct : VariantContent::Newtype};
    }
    return out;
  }();
  return read_message<ViewerDownstreamMessage>(text, variants, read_content);
}

// Returns only the name, never the content, and the view stays valid after the message is gone
// because it points into a constant table.
std::string_view variant_name(const ViewerDownstreamMessage& message) { return kDownstreamNames[message.index()]; }
std::string_view variant_name(const ViewerUpstreamMessage& message) { return kUpstreamNames[message.index()]; }

}  // namespace kivo::terminal::shared_session::protocol
