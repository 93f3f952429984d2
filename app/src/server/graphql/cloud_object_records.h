// Readers and writers of the GraphQL records that carry cloud objects: an object's metadata and
// container, the user-facing errors of object mutations, the object type, two mutation outputs,
// and the variables of an operation that takes only the request context.
//
// A record requires each listed key once (a missing key: "missing field `k`"; a repeated one in a
// response text: "duplicate field `k`") and skips the others whole. A union chosen by
// "__typename" reads an unknown name as its fallback variant, never as an error.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/graphql/response_readers.h"

namespace kivo::server::graphql {

enum class ObjectType : std::uint8_t { Folder, GenericStringObject, Notebook, Workflow, Unknown };
// Never fails: a text the client does not know is the fallback variant.
ObjectType object_type_from(std::string_view text);
// The fallback variant has no text to write.
std::expected<std::string, std::string> object_type_text(ObjectType type);

enum class SpaceType : std::uint8_t { Team, User };

namespace container {
// The top level of a team's or a user's space.
struct Space {
  std::string uid;
  SpaceType type = SpaceType::User;
  friend bool operator==(const Space&, const Space&) = default;
};
struct Folder {
  std::string folder_uid;
  friend bool operator==(const Folder&, const Folder&) = default;
};
struct Unknown {
  friend bool operator==(const Unknown&, const Unknown&) = default;
};
}  // namespace container
using ObjectContainer = std::variant<container::Space, container::Folder, container::Unknown>;

// Timestamps are the schema's time scalar, kept as the text the server sent.
struct ObjectMetadata {
  std::optional<std::string> creator_uid;
  std::optional<std::string> current_editor_uid;
  bool is_welcome_object = false;
  std::optional<std::string> last_editor_uid;
  std::string metadata_last_updated_ts;
  ObjectContainer parent;
  std::string revision_ts;
  std::optional<std::string> trashed_ts;  // absent: not in the trash
  std::string uid;
  friend bool operator==(const ObjectMetadata&, const ObjectMetadata&) = default;
};

namespace user_facing_error {
struct AccountDelinquency {
  std::string message;
  friend bool operator==(const AccountDelinquency&, const AccountDelinquency&) = default;
};
struct ObjectsLimitExceeded {
  std::int32_t limit = 0;
  ObjectType object_type = ObjectType::Unknown;
  std::string message;
  friend bool operator==(const ObjectsLimitExceeded&, const ObjectsLimitExceeded&) = default;
};
struct SharedObjectsLimitExceeded : ObjectsLimitExceeded {};
struct PersonalObjectsLimitExceeded : ObjectsLimitExceeded {};
struct GenericStringObjectUniqueKeyConflict {
  std::string message;
  friend bool operator==(const GenericStringObjectUniqueKeyConflict&, const GenericStringObjectUniqueKeyConflict&) = default;
};
struct Unknown {
  friend bool operator==(const Unknown&, const Unknown&) = default;
};
}  // namespace user_facing_error
using UserFacingError =
    std::variant<user_facing_error::AccountDelinquency, user_facing_error::SharedObjectsLimitExceeded,
                 user_facing_error::PersonalObjectsLimitExceeded,
                 user_facing_error::GenericStringObjectUniqueKeyConflict, user_facing_error::Unknown>;

struct SetUserIsOnboarded {
  nlohmann::json set_user_is_onboarded;  // the mutation's output, as read
};
struct BulkCreateGenericStringObjectsOutput {
  std::vector<nlohmann::json> objects;
};

ReadResult<ObjectType> read_object_type_value(const nlohmann::json& value);
ReadResult<ObjectContainer> read_object_container_value(const nlohmann::json& value);
ReadResult<ObjectMetadata> read_object_metadata_value(const nlohmann::json& value);
ReadResult<UserFacingError> read_user_facing_error_value(const nlohmann::json& value);
ReadResult<SetUserIsOnboarded> read_set_user_is_onboarded_value(const nlohmann::json& value);
ReadResult<BulkCreateGenericStringObjectsOutput> read_bulk_create_generic_string_objects_output_value(
    const nlohmann::json& value);

// From response text, where a repeated key can still be seen.
ReadResult<ObjectMetadata> read_object_metadata(std::string_view text);
ReadResult<SetUserIsOnboarded> read_set_user_is_onboarded(std::string_view text);
ReadResult<BulkCreateGenericStringObjectsOutput> read_bulk_create_generic_string_objects_output(std::string_view text);

// {"requestContext": ...}: compact, or indented by two blanks per level.
std::string request_context_variables(const nlohmann::json& request_context, bool indented);
// {"query", "variables", "operationName"} in that order, indented.
std::string request_context_operation_body(std::string_view query, const nlohmann::json& request_context,
                                           std::string_view operation_name);

}  // namespace kivo::server::graphql
