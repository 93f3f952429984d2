/*
 * Converts request ids, input edits, presence updates and team access between their structs and
 * JSON. Writers append to a caller's string and nest by calling one another; readers pull from a
 * shared JsonReader and nest the same way. A reader returns either a complete value or the first
 * error, never a partly filled struct.
 */
#include "terminal/shared_session/protocol/input_updates.h"

#include <array>

#include "terminal/shared_session/protocol/json_write.h"

namespace kivo::terminal::shared_session::protocol {

// The first key is passed true and the later ones are not; the closing brace is added by hand, so
// a new field must go before it.
void write(std::string& out, const WriteToPtyRequestId& id) {
  json::key(out, "participant_id", true);
  json::string(out, id.participant_id);
  json::key(out, "op_no");
  json::u64(out, id.op_no);
  out.push_back('}');
}

void write(std::string& out, const InputOperationId& id) {
  json::key(out, "participant_id", true);
  json::string(out, id.participant_id);
  json::key(out, "buffer_id");
  json::string(out, id.buffer_id);
  json::key(out, "op_no");
  json::u64(out, id.op_no);
  out.push_back('}');
}

void write(std::string& out, const InputUpdate& update) {
  json::key(out, "id", true);
  // The nested id writes its own closing brace, so only the outer object is left to close at the
  // end.
  write(out, update.id);
  json::key(out, "ops");
  out.push_back('[');
  // Commas go before every element but the first. With no operations the loop adds nothing and the
  // result is an empty array.
  for (std::size_t i = 0; i < update.ops.size(); ++i) {
    if (i != 0) out.push_back(',');
    json::bytes(out, update.ops[i]);
  }
  out += "]}";
}

JsonResult<WriteToPtyRequestId> read_write_to_pty_request_id(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"participant_id", "op_no"};
  WriteToPtyRequestId id;
  // The index passed to the lambda is the position in keys, so the order of that array and the
  // branches must change together; the last field has no test of its own.
  auto read = read_struct<2>(reader, "struct WriteToPtyRequestId", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(id.participant_id, [&] { return r.read_string(); });
    return into(id.op_no, [&] { return r.read_u64(); });
  });
  if (!read) return std::unexpected(read.error());
  return id;
}

JsonResult<InputOperationId> read_input_operation_id(JsonReader& reader) {
  static constexpr std::array<std::string_view, 3> keys = {"participant_id", "buffer_id", "op_no"};
  InputOperationId id;
  auto read = read_struct<3>(reader, "struct InputOperationId", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(id.participant_id, [&] { return r.read_string(); });
    if (i == 1) return into(id.buffer_id, [&] { return r.read_string(); });
    return into(id.op_no, [&] { return r.read_u64(); });
  });
  if (!read) return std::unexpected(read.error());
  return id;
}

JsonResult<InputUpdate> read_input_update(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"id", "ops"};
  InputUpdate update;
  auto read = read_struct<2>(reader, "struct InputUpdate", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(update.id, [&] { return read_input_operation_id(r); });
    // Reads back what the writer's json::bytes loop produced, one string per operation, keeping
    // their order.
    return into(update.ops, [&] { return serialization::read_list(r, "a sequence", read_bytes); });
  });
  if (!read) return std::unexpected(read.error());
  return update;
}

JsonResult<ParticipantPresenceUpdate> read_participant_presence_update(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"participant_id", "update"};
  // The update is a tagged value with a single variant. Another kind needs an entry here and a
  // branch on the variant index, which the inner lambda now ignores.
  static constexpr std::array<serialization::VariantInfo, 1> updates = {
      {{"Selection", serialization::VariantContent::Newtype}}};
  ParticipantPresenceUpdate update;
  // The return type is spelled out because the branches return different things, an error and an
  // empty success among them, from which none could be deduced.
  auto read = read_struct<2>(reader, "struct ParticipantPresenceUpdate", keys, {},
                             [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                               if (i == 0) return into(update.participant_id, [&] { return r.read_string(); });
                               auto index = serialization::read_tagged(r, updates, [&](std::size_t, JsonReader& vr) {
                                 return into(update.selection, [&] { return read_selection(vr); });
                               });
                               // With one variant the index itself says nothing, so only a failure
                               // is passed on.
                               if (!index) return std::unexpected(index.error());
                               return {};
                             });
  if (!read) return std::unexpected(read.error());
  return update;
}

JsonResult<TeamAclData> read_team_acl_data(JsonReader& reader) {
  static constexpr std::array<std::string_view, 3> keys = {"acl", "uid", "name"};
  TeamAclData data;
  auto read = read_struct<3>(reader, "struct TeamAclData", keys, {}, [&](std::size_t i, JsonReader& r) {
    // The role goes through read_role, so a value it refuses fails the whole struct instead of
    // leaving the default Reader.
    if (i == 0) return into(data.acl, [&] { return read_role(r); });
    if (i == 1) return into(data.uid, [&] { return r.read_string(); });
    return into(data.name, [&] { return r.read_string(); });
  });
  if (!read) return std::unexpected(read.error());
  return data;
}

}  // namespace kivo::terminal::shared_session::protocol
