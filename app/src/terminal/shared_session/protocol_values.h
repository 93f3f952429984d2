// Small values of the shared-session protocol as they travel in JSON, in the external-tag form:
// a variant without content is its name as a string (or an object {"Name": null}); a variant
// with content is an object whose only key is the variant name. Struct content is an object of
// its fields or an array of the field values in field order.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "serialization/json_reader.h"

namespace kivo::terminal::shared_session::protocol {

using serialization::JsonReader;
using serialization::JsonResult;

// A participant's role in a session as the protocol names it.
enum class Role : std::uint8_t { Reader = 0, Executor = 1 };
enum class RoleRequestRejectionReason : std::uint8_t { RejectedBySharer = 0 };
// Why the server turned down a participant's request.
enum class RejectionReason : std::uint8_t { InsufficientPermissions = 0, StaleBuffer = 1 };

namespace role_request_response {
struct Approved {
  Role new_role = Role::Reader;
  bool operator==(const Approved&) const = default;
};
struct Rejected {
  RoleRequestRejectionReason reason = RoleRequestRejectionReason::RejectedBySharer;
  bool operator==(const Rejected&) const = default;
};
}  // namespace role_request_response
// The sharer's answer to a viewer's role request.
using RoleRequestResponse = std::variant<role_request_response::Approved, role_request_response::Rejected>;

namespace active_prompt {
struct PS1 {
  bool operator==(const PS1&) const = default;
};
struct KivoPrompt {
  std::string text;
  bool operator==(const KivoPrompt&) const = default;
};
}  // namespace active_prompt
// Which prompt the sharer's input shows.
using ActivePrompt = std::variant<active_prompt::PS1, active_prompt::KivoPrompt>;

enum class Bias : std::uint8_t { Left = 0, Right = 1 };

namespace anchor {
struct Start {
  bool operator==(const Start&) const = default;
};
struct End {
  bool operator==(const End&) const = default;
};
struct Middle {
  std::uint64_t insertion_id = 0;
  std::uint64_t offset = 0;
  Bias bias = Bias::Left;
  bool operator==(const Middle&) const = default;
};
}  // namespace anchor
// A position in the replicated input buffer.
using Anchor = std::variant<anchor::Start, anchor::End, anchor::Middle>;

JsonResult<Role> read_role(JsonReader& reader);
JsonResult<RoleRequestRejectionReason> read_rejection_reason(JsonReader& reader);
JsonResult<RoleRequestResponse> read_role_request_response(JsonReader& reader);
JsonResult<ActivePrompt> read_active_prompt(JsonReader& reader);
JsonResult<Bias> read_bias(JsonReader& reader);
JsonResult<Anchor> read_anchor(JsonReader& reader);

namespace rejection_reason {
// Only the string form; the object form is the caller's.
JsonResult<RejectionReason> read_variant_name(JsonReader& reader);
// The string form, or an object with the name as its single key.
JsonResult<RejectionReason> deserialize_json(JsonReader& reader);
// The name as a JSON string.
std::string serialize(RejectionReason reason);
}  // namespace rejection_reason

}  // namespace kivo::terminal::shared_session::protocol
