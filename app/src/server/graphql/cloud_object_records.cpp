/*
 * Reads cloud object answers from JSON into typed records and writes the request texts that carry
 * a request context. The functions taking a text first parse it into a tree, checking for repeated
 * keys, and then call the matching `_value` reader. Those readers also work on a tree parsed
 * elsewhere, but there a repeated key can no longer be noticed. Errors are plain strings passed up
 * unchanged, and the first one ends the read; members a reader does not ask for are ignored. An
 * unfamiliar `__typename` or object type becomes an `Unknown` value instead of an error.
 */
#include "server/graphql/cloud_object_records.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>

namespace kivo::server::graphql {
namespace {

using nlohmann::json;

std::string backquoted(std::string_view key) { return "`" + std::string(key) + "`"; }

// Names the JSON type found, not the value: a number in place of a text gives "invalid type:
// number, expected a string".
std::string invalid_type(const json& value, std::string_view expected) {
  return "invalid type: " + std::string(value.type_name()) + ", expected " + std::string(expected);
}

// The member `key` of `object`, which must be there (its value may be null).
std::expected<const json*, std::string> member(const json& object, std::string_view key) {
  // On a value that is not an object `find` returns `end()`, which would be reported as a missing
  // field. Callers check `is_object()` first so that the error names the real type. The pointer
  // returned below refers into `object` and is valid only while that tree lives.
  auto it = object.find(key);
  if (it == object.end()) return std::unexpected("missing field " + backquoted(key));
  return &*it;
}

ReadResult<std::string> text_of(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

// Accepts null as "no value"; other types than string still fail. Used through `read_member`, the
// key itself must be present.
ReadResult<std::optional<std::string>> nullable_text_of(const json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = text_of(value);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// Joins the presence check with the conversion: a missing key fails before `read` is called, and a
// null is handed to `read`, which decides whether it is allowed.
template <class T, class Read>
ReadResult<T> read_member(const json& object, std::string_view key, Read read) {
  auto found = member(object, key);
  if (!found) return std::unexpected(found.error());
  return read(**found);
}

// Every key some record of this group lists: a second occurrence of one of them in one object
// of a response text fails the read.
constexpr std::array<std::string_view, 21> listed_keys = {
    "creatorUid", "currentEditorUid", "isWelcomeObject", "lastEditorUid", "metadataLastUpdatedTs", "parent",
    "revisionTs", "trashedTs", "uid", "__typename", "type", "folderUid", "message", "limit", "objectType",
    "setUserIsOnboarded", "objects", "requestContext", "query", "variables", "operationName"};

// Parses the text while counting the keys of the objects being read. The count has to happen
// during parsing, because the finished tree holds one value per key and shows no trace of a
// repetition.
std::expected<json, std::string> parse_checked(std::string_view text) {
  // One map per object currently open, innermost last, so that equal keys in different objects do
  // not clash: `{"uid":"a","parent":{"uid":"b"}}` passes, `{"uid":"a","uid":"b"}` fails.
  std::vector<std::map<std::string, int>> seen;
  std::optional<std::string> duplicate;
  auto callback = [&](int, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::object_start) seen.emplace_back();
    if (event == json::parse_event_t::object_end && !seen.empty()) seen.pop_back();
    if (event == json::parse_event_t::key && !seen.empty() && !duplicate) {
      const auto& key = parsed.get_ref<const std::string&>();
      const bool listed = std::find(listed_keys.begin(), listed_keys.end(), key) != listed_keys.end();
      // Reacts on the second occurrence, and the `!duplicate` test above keeps the first repeated
      // key for the message. A key outside the list may repeat; the parser then keeps its last
      // value.
      if (++seen.back()[key] == 2 && listed) duplicate = key;
    }
    // Returning false would make the parser drop the value just read, so the callback only
    // observes.
    return true;
  };
  // The final `false` turns exceptions off: a syntax error gives a discarded value, tested below.
  // The duplicate is tested before it, so a text that repeats a listed key and breaks off later is
  // reported as a duplicate.
  json value = json::parse(text.begin(), text.end(), callback, false);
  if (duplicate) return std::unexpected("duplicate field " + backquoted(*duplicate));
  if (value.is_discarded()) return std::unexpected(std::string("invalid JSON"));
  return value;
}

// `record` is used only for the error text when the value is not an object. The name is returned
// unchecked; the caller chooses the variant.
ReadResult<std::string> typename_of(const json& value, std::string_view record) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, record));
  return read_member<std::string>(value, "__typename", text_of);
}

// A closed set, unlike the object types: "team" or a new name is an error and fails the container
// holding it.
ReadResult<SpaceType> space_type_of(const json& value) {
  auto text = text_of(value);
  if (!text) return std::unexpected(text.error());
  if (*text == "Team") return SpaceType::Team;
  if (*text == "User") return SpaceType::User;
  return std::unexpected("unknown variant `" + *text + "`, expected `Team` or `User`");
}

// Shared by the two limit errors, which have the same three members. They are read in the order
// limit, objectType, message, so if several are bad the error names the first of these, wherever
// it stands in the text.
template <class Limit>
ReadResult<Limit> limit_record(const json& value) {
  Limit out;
  auto limit = read_member<std::int32_t>(value, "limit", [](const json& v) -> ReadResult<std::int32_t> {
    if (!v.is_number_integer()) return std::unexpected(invalid_type(v, "i32"));
    // Unsigned numbers are compared as unsigned: read as `int64_t`, 18446744073709551615 would
    // turn into -1 and pass. With this test 2147483647 is accepted and 2147483648 refused. A
    // number with a fraction such as 5.0 has already failed as a wrong type.
    const bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= INT32_MAX
                                             : v.get<std::int64_t>() >= INT32_MIN && v.get<std::int64_t>() <= INT32_MAX;
    if (!fits) {
      return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i32");
    }
    return static_cast<std::int32_t>(v.get<std::int64_t>());
  });
  if (!limit) return std::unexpected(limit.error());
  auto type = read_member<ObjectType>(value, "objectType", read_object_type_value);
  if (!type) return std::unexpected(type.error());
  auto message = read_member<std::string>(value, "message", text_of);
  if (!message) return std::unexpected(message.error());
  out.limit = *limit;
  out.object_type = *type;
  out.message = std::move(*message);
  return out;
}

// The same value with its members kept in the order they are added (the request context comes
// from our own records; a text in it that is not UTF-8 is written with replacement characters).
nlohmann::ordered_json ordered(const json& value) {
  // Replacing bad bytes while dumping matters because the default handler throws on text that is
  // not UTF-8. The text that comes out can be parsed again and later dumped with the default
  // settings.
  return nlohmann::ordered_json::parse(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

// The parsed tree is a local and is gone when this returns, so a record built by `read` must own
// its data and may not keep pointers into the tree.
template <class Record>
ReadResult<Record> from_text(std::string_view text, ReadResult<Record> (*read)(const json&)) {
  auto value = parse_checked(text);
  if (!value) return std::unexpected(value.error());
  return read(*value);
}

}  // namespace

// Compares exactly and never fails: "Notebook" gives `Notebook`, "notebook" gives `Unknown`. The
// original text is not kept.
ObjectType object_type_from(std::string_view text) {
  if (text == "Folder") return ObjectType::Folder;
  if (text == "GenericStringObject") return ObjectType::GenericStringObject;
  if (text == "Notebook") return ObjectType::Notebook;
  if (text == "Workflow") return ObjectType::Workflow;
  return ObjectType::Unknown;
}

// The reverse of `object_type_from` for the four named types. `Unknown` has no text to go back to,
// so it gives an error and callers must handle it before sending a type. The switch has no
// default, which lets compilers warn when a new enumerator is not handled.
std::expected<std::string, std::string> object_type_text(ObjectType type) {
  switch (type) {
    case ObjectType::Folder: return "Folder";
    case ObjectType::GenericStringObject: return "GenericStringObject";
    case ObjectType::Notebook: return "Notebook";
    case ObjectType::Workflow: return "Workflow";
    case ObjectType::Unknown: break;
  }
  return std::unexpected(std::string("the variant ObjectType::Unknown cannot be serialized"));
}

ReadResult<ObjectType> read_object_type_value(const json& value) {
  auto text = text_of(value);
  if (!text) return std::unexpected(text.error());
  return object_type_from(*text);
}

// `__typename` decides which members are read: "Space" needs `uid` and `type`, "FolderContainer"
// needs `folderUid`. With another name nothing more is looked at, so such a container is accepted
// whatever else it holds.
ReadResult<ObjectContainer> read_object_container_value(const json& value) {
  auto name = typename_of(value, "internally tagged enum ObjectContainer");
  if (!name) return std::unexpected(name.error());
  if (*name == "Space") {
    auto uid = read_member<std::string>(value, "uid", text_of);
    if (!uid) return std::unexpected(uid.error());
    auto type = read_member<SpaceType>(value, "type", space_type_of);
    if (!type) return std::unexpected(type.error());
    return container::Space{std::move(*uid), *type};
  }
  if (*name == "FolderContainer") {
    auto uid = read_member<std::string>(value, "folderUid", text_of);
    if (!uid) return std::unexpected(uid.error());
    return container::Folder{std::move(*uid)};
  }
  return container::Unknown{};
}

ReadResult<ObjectMetadata> read_object_metadata_value(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct ObjectMetadata"));
  ObjectMetadata out;
  // The four members that may be null, though their keys must be present. The first entry spells
  // out `std::pair` because the list's element type is deduced from it; the targets in one loop
  // must therefore share a type, and the plain strings below have their own loop.
  for (auto [key, target] : {std::pair{"creatorUid", &out.creator_uid}, {"currentEditorUid", &out.current_editor_uid},
                             {"lastEditorUid", &out.last_editor_uid}, {"trashedTs", &out.trashed_ts}}) {
    auto text = read_member<std::optional<std::string>>(value, key, nullable_text_of);
    if (!text) return std::unexpected(text.error());
    *target = std::move(*text);
  }
  // Null is refused here, as are 0 and 1: only a JSON boolean passes.
  auto welcome = read_member<bool>(value, "isWelcomeObject", [](const json& v) -> ReadResult<bool> {
    if (!v.is_boolean()) return std::unexpected(invalid_type(v, "a boolean"));
    return v.get<bool>();
  });
  if (!welcome) return std::unexpected(welcome.error());
  out.is_welcome_object = *welcome;
  for (auto [key, target] : {std::pair{"metadataLastUpdatedTs", &out.metadata_last_updated_ts},
                             {"revisionTs", &out.revision_ts}, {"uid", &out.uid}}) {
    auto text = read_member<std::string>(value, key, text_of);
    if (!text) return std::unexpected(text.error());
    *target = std::move(*text);
  }
  // The parent may not be null, since its reader requires an object with a `__typename`.
  auto parent = read_member<ObjectContainer>(value, "parent", read_object_container_value);
  if (!parent) return std::unexpected(parent.error());
  out.parent = std::move(*parent);
  return out;
}

// Chooses the variant by `__typename`. The members of a recognized error are required, so a known
// error without its message fails the read, while an unrecognized one becomes `Unknown` and its
// message is not kept.
ReadResult<UserFacingError> read_user_facing_error_value(const json& value) {
  namespace e = user_facing_error;
  auto name = typename_of(value, "internally tagged enum UserFacingError");
  if (!name) return std::unexpected(name.error());
  if (*name == "AccountDelinquencyError" || *name == "GenericStringObjectUniqueKeyConflict") {
    auto message = read_member<std::string>(value, "message", text_of);
    if (!message) return std::unexpected(message.error());
    if (*name == "AccountDelinquencyError") return e::AccountDelinquency{std::move(*message)};
    return e::GenericStringObjectUniqueKeyConflict{std::move(*message)};
  }
  if (*name == "SharedObjectsLimitExceeded") {
    auto record = limit_record<e::SharedObjectsLimitExceeded>(value);
    if (!record) return std::unexpected(record.error());
    return std::move(*record);
  }
  if (*name == "PersonalObjectsLimitExceeded") {
    auto record = limit_record<e::PersonalObjectsLimitExceeded>(value);
    if (!record) return std::unexpected(record.error());
    return std::move(*record);
  }
  return e::Unknown{};
}

// Checks only that the key is present. Its value is passed on without a type check, so null is
// accepted as well.
ReadResult<SetUserIsOnboarded> read_set_user_is_onboarded_value(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct SetUserIsOnboarded"));
  auto found = member(value, "setUserIsOnboarded");
  if (!found) return std::unexpected(found.error());
  return SetUserIsOnboarded{**found};
}

// Requires `objects` to be an array, so null fails, while an empty array gives an empty list. The
// elements are taken over in order without being looked into; their shape is for the caller to
// check.
ReadResult<BulkCreateGenericStringObjectsOutput> read_bulk_create_generic_string_objects_output_value(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct BulkCreateGenericStringObjectsOutput"));
  auto found = member(value, "objects");
  if (!found) return std::unexpected(found.error());
  if (!(*found)->is_array()) return std::unexpected(invalid_type(**found, "a sequence"));
  BulkCreateGenericStringObjectsOutput out;
  out.objects.assign((*found)->begin(), (*found)->end());
  return out;
}

ReadResult<ObjectMetadata> read_object_metadata(std::string_view text) {
  return from_text<ObjectMetadata>(text, read_object_metadata_value);
}
ReadResult<SetUserIsOnboarded> read_set_user_is_onboarded(std::string_view text) {
  return from_text<SetUserIsOnboarded>(text, read_set_user_is_onboarded_value);
}
ReadResult<BulkCreateGenericStringObjectsOutput> read_bulk_create_generic_string_objects_output(std::string_view text) {
  return from_text<BulkCreateGenericStringObjectsOutput>(text, read_bulk_create_generic_string_objects_output_value);
}

// Gives an object with the single member `requestContext`, indented by two spaces or on one line;
// the content is the same in both forms.
std::string request_context_variables(const json& request_context, bool indented) {
  nlohmann::ordered_json variables = nlohmann::ordered_json::object();
  variables["requestContext"] = ordered(request_context);
  return indented ? variables.dump(2) : variables.dump();
}

// Members are written in the order they are added: query, variables, operationName. The context
// has its bad bytes replaced by `ordered`, but `query` and `operation_name` go in as given and
// must be valid UTF-8, because this `dump` throws otherwise.
std::string request_context_operation_body(std::string_view query, const json& request_context,
                                           std::string_view operation_name) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["query"] = std::string(query);
  nlohmann::ordered_json variables = nlohmann::ordered_json::object();
  variables["requestContext"] = ordered(request_context);
  body["variables"] = std::move(variables);
  body["operationName"] = std::string(operation_name);
  return body.dump(2);
}

}  // namespace kivo::server::graphql
