// Identifiers of a participant's requests, edits of the shared input as they travel, presence
// updates and a team's access to a session.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "terminal/shared_session/protocol/terminal_events.h"

namespace kivo::terminal::shared_session::protocol {

struct WriteToPtyRequestId {
  std::string participant_id;
  std::uint64_t op_no = 0;
  bool operator==(const WriteToPtyRequestId&) const = default;
};
struct InputOperationId {
  std::string participant_id;
  std::string buffer_id;
  std::uint64_t op_no = 0;
  bool operator==(const InputOperationId&) const = default;
};
struct InputUpdate {
  InputOperationId id;
  // Each the UTF-8 JSON text of one edit operation, in the order they apply.
  std::vector<std::string> ops;
  bool operator==(const InputUpdate&) const = default;
};
// The one kind of presence update: a participant's new selection.
struct ParticipantPresenceUpdate {
  std::string participant_id;
  Selection selection = selection::None{};
  bool operator==(const ParticipantPresenceUpdate&) const = default;
};
struct TeamAclData {
  Role acl = Role::Reader;
  std::string uid;
  std::string name;
  bool operator==(const TeamAclData&) const = default;
};

void write(std::string& out, const WriteToPtyRequestId& id);
void write(std::string& out, const InputOperationId& id);
void write(std::string& out, const InputUpdate& update);

JsonResult<WriteToPtyRequestId> read_write_to_pty_request_id(JsonReader& reader);
JsonResult<InputOperationId> read_input_operation_id(JsonReader& reader);
JsonResult<InputUpdate> read_input_update(JsonReader& reader);
JsonResult<ParticipantPresenceUpdate> read_participant_presence_update(JsonReader& reader);
JsonResult<TeamAclData> read_team_acl_data(JsonReader& reader);

}  // namespace kivo::terminal::shared_session::protocol
