#include "terminal/shared_session/protocol/sharer_messages.h"

#include <array>

#include "terminal/shared_session/protocol/json_write.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

using serialization::VariantContent;
using serialization::VariantInfo;
namespace sd = sharer_downstream;

constexpr std::array<std::string_view, 21> kUpstreamNames = {
    "Initialize",      "Ping",           "EndSession",        "UpdateActivePrompt",     "OrderedTerminalEvent",
    "Reconnect",       "UpdateSelection", "UpdateRole",       "UpdateUserRole",         "UpdatePendingUserRole",
    "RespondToRoleRequest", "UpdateAllRolesToReader", "UpdateInput", "RejectInputUpdate",
    "RejectCommandExecutionRequest", "RejectWriteToPtyRequest", "UpdateLinkAccessLevel", "UpdateTeamAccessLevel",
    "AddGuests",       "RemoveGuest",    "RemovePendingGuest"};
constexpr std::array<std::string_view, 21> kDownstreamNames = {
    "SessionInitialized",      "FailedToInitializeSession", "SessionTerminated",  "SessionReconnected",
    "FailedToReconnect",       "EventsProcessedAck",        "ParticipantListUpdated", "ParticipantPresenceUpdated",
    "RoleRequested",           "RoleRequestCancelled",      "ParticipantRoleChanged", "InputUpdated",
    "InputUpdateRejectedAck",  "CommandExecutionRequested", "WriteToPtyRequested", "LinkAccessLevelUpdateResponse",
    "AddGuestsResponse",       "RemoveGuestResponse",       "UpdatePendingUserRoleResponse",
    "TeamAccessLevelUpdateResponse", "Pong"};
constexpr std::array<std::string_view, 3> kEndSession = {"EndedBySharer", "InactivityLimitReached", "ExceededSizeLimit"};
constexpr std::array<std::string_view, 2> kRoleChanged = {"UpdatedBySharer", "InactivityLimitReached"};
constexpr std::array<std::string_view, 2> kRequestFailed = {"InsufficientPermissions", "StaleBuffer"};
constexpr std::array<std::string_view, 7> kFailedToReconnect = {"Invalid", "SessionNotFound", "WrongPassword",
                                                                "WrongReconnectionToken", "WrongFirebaseUid",
                                                                "NoUserQuotaRemaining", "SessionNotAccessible"};

void write_user_id(std::string& out, const UserId& id) {
  json::key(out, "anonymous_id", true);
  json::string(out, id.anonymous_id);
  json::key(out, "firebase_id_token");
  json::optional_string(out, id.firebase_id_token);
  out.push_back('}');
}

void write_optional_role(std::string& out, const std::optional<Role>& role) {
  if (role) write(out, *role);
  else out += "null";
}

template <class Enum, std::size_t N>
JsonResult<Enum> read_unit(JsonReader& reader, const std::array<std::string_view, N>& names) {
  std::array<VariantInfo, N> variants;
  for (std::size_t i = 0; i < N; ++i) variants[i] = {names[i]};
  auto index = serialization::read_tagged(reader, variants, [](std::size_t, JsonReader&) { return JsonResult<void>{}; });
  if (!index) return std::unexpected(index.error());
  return static_cast<Enum>(*index);
}

// A struct variant without members: any object, or the empty array.
JsonResult<void> read_empty_struct(JsonReader& reader, std::string_view description) {
  static constexpr std::array<std::string_view, 0> keys = {};
  return read_struct<0>(reader, description, keys, {}, [](std::size_t, JsonReader&) { return JsonResult<void>{}; });
}

template <std::size_t N, class F>
JsonResult<void> read_members(JsonReader& reader, std::string_view description, const std::array<std::string_view, N>& keys,
                              F&& read_field, std::bitset<N> optional = {}) {
  return read_struct<N>(reader, description, keys, optional, std::forward<F>(read_field));
}

JsonResult<SessionTerminatedReason> read_session_terminated_reason(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 3> variants = {
      {{"InternalServerError", VariantContent::Struct}, {"ExceededSizeLimit"}, {"NoUserQuotaRemaining", VariantContent::Struct}}};
  SessionTerminatedReason reason{SessionTerminatedReason::Kind::ExceededSizeLimit, {}};
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    if (i == 2) return read_empty_struct(r, "struct variant SessionTerminatedReason::NoUserQuotaRemaining");
    static constexpr std::array<std::string_view, 1> keys = {"details"};
    return read_members<1>(r, "struct variant SessionTerminatedReason::InternalServerError", keys,
                           [&](std::size_t, JsonReader& fr) { return into(reason.details, [&] { return fr.read_string(); }); });
  });
  if (!index) return std::unexpected(index.error());
  reason.kind = static_cast<SessionTerminatedReason::Kind>(*index);
  return reason;
}

JsonResult<FailedToInitializeSessionReason> read_failed_to_initialize_reason(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 4> variants = {{{"ScrollbackTooLarge", VariantContent::Struct},
                                                           {"NoUserQuotaRemaining", VariantContent::Struct},
                                                           {"UserNotFound"},
                                                           {"InternalServerError", VariantContent::Struct}}};
  static constexpr std::array<std::string_view, 2> quotas = {"BytesUsed", "SessionsCreated"};
  FailedToInitializeSessionReason reason{FailedToInitializeSessionReason::Kind::UserNotFound, QuotaType::BytesUsed, {}};
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    if (i == 0) return read_empty_struct(r, "struct variant FailedToInitializeSessionReason::ScrollbackTooLarge");
    if (i == 1) {
      static constexpr std::array<std::string_view, 1> keys = {"quota_type"};
      return read_members<1>(r, "struct variant FailedToInitializeSessionReason::NoUserQuotaRemaining", keys,
                             [&](std::size_t, JsonReader& fr) {
                               return into(reason.quota_type, [&] { return read_unit<QuotaType>(fr, quotas); });
                             });
    }
    static constexpr std::array<std::string_view, 1> keys = {"details"};
    return read_members<1>(r, "struct variant FailedToInitializeSessionReason::InternalServerError", keys,
                           [&](std::size_t, JsonReader& fr) { return into(reason.details, [&] { return fr.read_string(); }); });
  });
  if (!index) return std::unexpected(index.error());
  reason.kind = static_cast<FailedToInitializeSessionReason::Kind>(*index);
  return reason;
}

// `Success` (unit) or `Error` carrying one unit name of `errors`; gives the error's index.
template <std::size_t N>
JsonResult<std::optional<std::size_t>> read_success_or_error(JsonReader& reader, const std::array<std::string_view, N>& errors) {
  static constexpr std::array<VariantInfo, 2> variants = {{{"Success"}, {"Error", VariantContent::Newtype}}};
  std::optional<std::size_t> error;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t, JsonReader& r) -> JsonResult<void> {
    auto read = read_unit<std::size_t>(r, errors);
    if (!read) return std::unexpected(read.error());
    error = *read;
    return {};
  });
  if (!index) return std::unexpected(index.error());
  return error;
}

std::string struct_variant(std::size_t index) { return fmt::format("struct variant DownstreamMessage::{}", kDownstreamNames[index]); }

JsonResult<SharerDownstreamMessage> read_content(std::size_t index, JsonReader& r) {
  const std::string description = struct_variant(index);
  SharerDownstreamMessage out = sd::Pong{};
  JsonResult<void> read;
  switch (index) {
    case 0: {
      static constexpr std::array<std::string_view, 5> keys = {"session_id", "session_secret", "reconnect_token", "sharer_id",
                                                               "sharer_firebase_uid"};
      sd::SessionInitialized m;
      read = read_members<5>(r, description, keys, [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
        switch (i) {
          case 0: {
            auto text = fr.read_string();
            if (!text) return std::unexpected(text.error());
            auto uuid = platform::parse_uuid(*text);
            if (!uuid) return std::unexpected(fr.error(JsonError::Kind::InvalidValue, "UUID parsing failed: " + uuid.error()));
            m.session_id = *uuid;
            return {};
          }
          case 1: return into(m.session_secret, [&] { return fr.read_string(); });
          case 2: return into(m.reconnect_token, [&] { return fr.read_string(); });
          case 3: return into(m.sharer_id, [&] { return fr.read_string(); });
          default: return into(m.sharer_firebase_uid, [&] { return fr.read_string(); });
        }
      });
      out = std::move(m);
      break;
    }
    case 1:
    case 2:
    case 4: {
      static constexpr std::array<std::string_view, 1> keys = {"reason"};
      read = read_members<1>(r, description, keys, [&](std::size_t, JsonReader& fr) -> JsonResult<void> {
        if (index == 1) {
          auto reason = read_failed_to_initialize_reason(fr);
          if (!reason) return std::unexpected(reason.error());
          out = sd::FailedToInitializeSession{std::move(*reason)};
        } else if (index == 2) {
          auto reason = read_session_terminated_reason(fr);
          if (!reason) return std::unexpected(reason.error());
          out = sd::SessionTerminated{std::move(*reason)};
        } else {
          auto reason = read_unit<FailedToReconnectReason>(fr, kFailedToReconnect);
          if (!reason) return std::unexpected(reason.error());
          out = sd::FailedToReconnect{*reason};
        }
        return {};
      });
      break;
    }
    case 3: {
      static constexpr std::array<std::string_view, 2> keys = {"last_received_event_no", "participant_list"};
      sd::SessionReconnected m;
      read = read_members<2>(
          r, description, keys,
          [&](std::size_t i, JsonReader& fr) {
            if (i == 0) return into(m.last_received_event_no, [&] { return read_nullable(fr, read_u64); });
            return into(m.participant_list, [&] { return read_participant_list(fr); });
          },
          std::bitset<2>("01"));
      out = std::move(m);
      break;
    }
    case 5: {
      static constexpr std::array<std::string_view, 1> keys = {"latest_processed_event_no"};
      sd::EventsProcessedAck m;
      read = read_members<1>(r, description, keys, [&](std::size_t, JsonReader& fr) {
        return into(m.latest_processed_event_no, [&] { return fr.read_u64(); });
      });
      out = m;
      break;
    }
    case 6: {
      auto list = read_participant_list(r);
      if (!list) return std::unexpected(list.error());
      return sd::ParticipantListUpdated{std::move(*list)};
    }
    case 7: {
      auto update = read_participant_presence_update(r);
      if (!update) return std::unexpected(update.error());
      return sd::ParticipantPresenceUpdated{std::move(*update)};
    }
    case 8: {
      static constexpr std::array<std::string_view, 3> keys = {"participant_id", "request_id", "role"};
      sd::RoleRequested m{{}, {}, Role::Reader};
      read = read_members<3>(r, description, keys, [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
        if (i == 0) return into(m.participant_id, [&] { return fr.read_string(); });
        if (i == 1) return into(m.request_id, [&] { return fr.read_string(); });
        return into(m.role, [&] { return read_role(fr); });
      });
      out = std::move(m);
      break;
    }
    case 9: {
      static constexpr std::array<std::string_view, 2> keys = {"participant_id", "request_id"};
      sd::RoleRequestCancelled m;
      read = read_members<2>(r, description, keys, [&](std::size_t i, JsonReader& fr) {
        return into(i == 0 ? m.participant_id : m.request_id, [&] { return fr.read_string(); });
      });
      out = std::move(m);
      break;
    }
    case 10: {
      static constexpr std::array<std::string_view, 2> keys = {"participant_id", "role"};
      sd::ParticipantRoleChanged m{{}, Role::Reader};
      read = read_members<2>(r, description, keys, [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
        if (i == 0) return into(m.participant_id, [&] { return fr.read_string(); });
        return into(m.role, [&] { return read_role(fr); });
      });
      out = std::move(m);
      break;
    }
    case 11: {
      auto update = read_input_update(r);
      if (!update) return std::unexpected(update.error());
      return sd::InputUpdated{std::move(*update)};
    }
    case 12: {
      static constexpr std::array<std::string_view, 1> keys = {"id"};
      sd::InputUpdateRejectedAck m;
      read = read_members<1>(r, description, keys, [&](std::size_t, JsonReader& fr) {
        return into(m.id, [&] { return read_input_operation_id(fr); });
      });
      out = std::move(m);
      break;
    }
    case 13: {
      static constexpr std::array<std::string_view, 4> keys = {"id", "participant_id", "buffer_id", "command"};
      sd::CommandExecutionRequested m;
      read = read_members<4>(r, description, keys, [&](std::size_t i, JsonReader& fr) {
        std::string* fields[] = {&m.id, &m.participant_id, &m.buffer_id, &m.command};
        return into(*fields[i], [&] { return fr.read_string(); });
      });
      out = std::move(m);
      break;
    }
    case 14: {
      static constexpr std::array<std::string_view, 2> keys = {"id", "bytes"};
      sd::WriteToPtyRequested m;
      read = read_members<2>(r, description, keys, [&](std::size_t i, JsonReader& fr) -> JsonResult<void> {
        if (i == 0) return into(m.id, [&] { return read_write_to_pty_request_id(fr); });
        return fr.read_byte_array(m.bytes, "a sequence");
      });
      out = std::move(m);
      break;
    }
    case 15: {
      static constexpr std::array<VariantInfo, 2> variants = {{{"Ok", VariantContent::Struct}, {"Error"}}};
      LinkAccessLevelUpdateResponse response;
      auto variant = serialization::read_tagged(r, variants, [&](std::size_t, JsonReader& vr) {
        static constexpr std::array<std::string_view, 1> keys = {"role"};
        return read_members<1>(
            vr, "struct variant LinkAccessLevelUpdateResponse::Ok", keys,
            [&](std::size_t, JsonReader& fr) { return into(response.role, [&] { return read_nullable(fr, read_role); }); },
            std::bitset<1>("1"));
      });
      if (!variant) return std::unexpected(variant.error());
      response.ok = *variant == 0;
      return sd::LinkAccessLevelUpdated{response};
    }
    case 16: {
      static constexpr std::array<std::string_view, 3> errors = {"Invalid", "NotKivoUsers", "GuestAlreadyAdded"};
      auto error = read_success_or_error(r, errors);
      if (!error) return std::unexpected(error.error());
      AddGuestsResponse response;
      if (*error) response.error = static_cast<AddGuestsError>(**error);
      return sd::AddGuestsAnswered{response};
    }
    case 17:
    case 18: {
      static constexpr std::array<std::string_view, 1> errors = {"Invalid"};
      auto error = read_success_or_error(r, errors);
      if (!error) return std::unexpected(error.error());
      if (index == 17) return sd::RemoveGuestAnswered{{!error->has_value()}};
      return sd::UpdatePendingUserRoleAnswered{{!error->has_value()}};
    }
    case 19: {
      static constexpr std::array<VariantInfo, 2> variants = {{{"Success", VariantContent::Struct}, {"Error", VariantContent::Newtype}}};
      static constexpr std::array<std::string_view, 1> errors = {"Invalid"};
      TeamAccessLevelUpdateResponse response;
      auto variant = serialization::read_tagged(r, variants, [&](std::size_t i, JsonReader& vr) -> JsonResult<void> {
        if (i == 1) {
          auto error = read_unit<std::size_t>(vr, errors);
          if (!error) return std::unexpected(error.error());
          return {};
        }
        static constexpr std::array<std::string_view, 2> keys = {"team_uid", "team_acl"};
        return read_members<2>(
            vr, "struct variant TeamAccessLevelUpdateResponse::Success", keys,
            [&](std::size_t f, JsonReader& fr) -> JsonResult<void> {
              if (f == 0) return into(response.team_uid, [&] { return fr.read_string(); });
              return into(response.team_acl, [&] { return read_nullable(fr, read_team_acl_data); });
            },
            std::bitset<2>("10"));
      });
      if (!variant) return std::unexpected(variant.error());
      response.success = *variant == 0;
      return sd::TeamAccessLevelUpdated{std::move(response)};
    }
    default: {
      static constexpr std::array<std::string_view, 1> keys = {"data"};
      sd::Pong m;
      read = read_members<1>(r, description, keys, [&](std::size_t, JsonReader& fr) {
        return fr.read_byte_array(m.data, "a sequence");
      });
      out = std::move(m);
      break;
    }
  }
  if (!read) return std::unexpected(read.error());
  return out;
}

}  // namespace

std::string encode(const SharerUpstreamMessage& message) {
  std::string out;
  json::tag(out, kUpstreamNames[message.index()]);
  std::visit(
      [&](const auto& m) {
        using T = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<T, su::Initialize>) {
          json::key(out, "scrollback", true);
          write(out, m.scrollback);
          json::key(out, "active_prompt");
          write(out, m.active_prompt);
          json::key(out, "window_size");
          write(out, m.window_size);
          json::key(out, "user_id");
          write_user_id(out, m.user_id);
          json::key(out, "selection");
          write(out, m.selection);
          json::key(out, "init_block_id");
          json::string(out, m.init_block_id);
          json::key(out, "input_replica_id");
          json::string(out, m.input_replica_id);
          json::key(out, "telemetry_context");
          out += m.telemetry_context ? *m.telemetry_context : std::string("null");
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::Ping>) {
          json::key(out, "data", true);
          json::bytes(out, m.data);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::EndSession>) {
          json::key(out, "reason", true);
          json::string(out, kEndSession[static_cast<std::size_t>(m.reason)]);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::UpdateActivePrompt>) {
          write(out, m.update);
        } else if constexpr (std::is_same_v<T, su::OrderedTerminalEventMessage>) {
          write(out, m.event);
        } else if constexpr (std::is_same_v<T, su::Reconnect>) {
          json::key(out, "session_secret", true);
          json::string(out, m.session_secret);
          json::key(out, "reconnect_token");
          json::string(out, m.reconnect_token);
          json::key(out, "user_id");
          write_user_id(out, m.user_id);
          json::key(out, "latest_block_id");
          json::string(out, m.latest_block_id);
          json::key(out, "selection");
          write(out, m.selection);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::UpdateSelection>) {
          json::key(out, "selection", true);
          write(out, m.update.selection);
          json::key(out, "event_no");
          json::u64(out, m.update.event_no);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::UpdateRole> || std::is_same_v<T, su::UpdateUserRole> ||
                             std::is_same_v<T, su::UpdatePendingUserRole>) {
          if constexpr (std::is_same_v<T, su::UpdateRole>) {
            json::key(out, "participant_id", true);
            json::string(out, m.participant_id);
          } else if constexpr (std::is_same_v<T, su::UpdateUserRole>) {
            json::key(out, "user_uid", true);
            json::string(out, m.user_uid);
          } else {
            json::key(out, "email", true);
            json::string(out, m.email);
          }
          json::key(out, "role");
          write(out, m.role);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::RespondToRoleRequest>) {
          json::key(out, "participant_id", true);
          json::string(out, m.participant_id);
          json::key(out, "request_id");
          json::string(out, m.request_id);
          json::key(out, "response");
          if (const auto* approved = std::get_if<role_request_response::Approved>(&m.response)) {
            out += R"({"Approved":{"new_role":)";
            write(out, approved->new_role);
            out += "}}";
          } else {
            out += R"({"Rejected":{"reason":"RejectedBySharer"}})";
          }
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::UpdateAllRolesToReader>) {
          json::key(out, "reason", true);
          json::string(out, kRoleChanged[static_cast<std::size_t>(m.reason)]);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::UpdateInput>) {
          write(out, m.update);
        } else if constexpr (std::is_same_v<T, su::RejectInputUpdate>) {
          json::key(out, "id", true);
          write(out, m.id);
          json::key(out, "reason");
          json::string(out, "InsufficientPermissions");
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::RejectCommandExecutionRequest>) {
          json::key(out, "id", true);
          json::string(out, m.id);
          json::key(out, "participant_id");
          json::string(out, m.participant_id);
          json::key(out, "reason");
          out += rejection_reason::serialize(m.reason);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::RejectWriteToPtyRequest>) {
          json::key(out, "id", true);
          write(out, m.id);
          json::key(out, "reason");
          json::string(out, kRequestFailed[static_cast<std::size_t>(m.reason)]);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::UpdateLinkAccessLevel>) {
          json::key(out, "role", true);
          write_optional_role(out, m.role);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::UpdateTeamAccessLevel>) {
          json::key(out, "team_uid", true);
          json::string(out, m.team_uid);
          json::key(out, "role");
          write_optional_role(out, m.role);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::AddGuests>) {
          json::key(out, "emails", true);
          out.push_back('[');
          for (std::size_t i = 0; i < m.emails.size(); ++i) {
            if (i != 0) out.push_back(',');
            json::string(out, m.emails[i]);
          }
          out.push_back(']');
          json::key(out, "role");
          write(out, m.role);
          out.push_back('}');
        } else if constexpr (std::is_same_v<T, su::RemoveGuest>) {
          json::key(out, "user_uid", true);
          json::string(out, m.user_uid);
          out.push_back('}');
        } else {
          json::key(out, "email", true);
          json::string(out, m.email);
          out.push_back('}');
        }
      },
      message);
  out.push_back('}');
  return out;
}

JsonResult<SharerDownstreamMessage> decode_sharer_downstream(std::string_view text) {
  static const std::array<VariantInfo, 21> variants = [] {
    std::array<VariantInfo, 21> out;
    for (std::size_t i = 0; i < 21; ++i) {
      const bool newtype = i == 6 || i == 7 || i == 11 || (i >= 15 && i <= 19);
      out[i] = {kDownstreamNames[i], newtype ? VariantContent::Newtype : VariantContent::Struct};
    }
    return out;
  }();
  return read_message<SharerDownstreamMessage>(text, variants, read_content);
}

std::string_view variant_name(const SharerDownstreamMessage& message) { return kDownstreamNames[message.index()]; }

std::string debug_text(const FailedToInitializeSessionReason& reason) {
  using K = FailedToInitializeSessionReason::Kind;
  switch (reason.kind) {
    case K::ScrollbackTooLarge: return "ScrollbackTooLarge";
    case K::UserNotFound: return "UserNotFound";
    case K::NoUserQuotaRemaining:
      return std::string("NoUserQuotaRemaining { quota_type: ") +
             (reason.quota_type == QuotaType::BytesUsed ? "BytesUsed" : "SessionsCreated") + " }";
    case K::InternalServerError: break;
  }
  // The server's text, quoted so that the record stays one line.
  std::string text = "InternalServerError { details: \"";
  for (const char c : reason.details) {
    if (c == '"' || c == '\\') text += '\\';
    if (c == '\n') {
      text += "\\n";
      continue;
    }
    text += c;
  }
  return text + "\" }";
}

}  // namespace kivo::terminal::shared_session::protocol
