/*
 * Reads folders, cloud objects, the two user records, command parameters and experiment names.
 * Object records given as text pass through from_text, which walks the keys to catch repeats, then
 * parses the text and calls the reader for the parsed value. Those value readers mostly share one
 * course: members_of locates the known members, the present ones are read in field order, and
 * check_present comes last, so a wrong type is reported ahead of a missing key. The key arrays
 * define the field positions that all these steps and the lookups at the end rely on.
 */
#include "server/graphql/server_records.h"

#include <algorithm>
#include <array>
#include <functional>
#include <span>

#include "serialization/json_reader.h"

namespace kivo::server::graphql {
namespace {

using nlohmann::json;
using serialization::JsonReader;

std::string backquoted(std::string_view key) { return "`" + std::string(key) + "`"; }

// Arrays are named "sequence" and objects "map"; other types keep the library's name, so a null
// where text is needed gives "invalid type: null, expected a string".
std::string invalid_type(const json& value, std::string_view expected) {
  const std::string found = value.is_array() ? "sequence" : value.is_object() ? "map" : std::string(value.type_name());
  return "invalid type: " + found + ", expected " + std::string(expected);
}

std::string missing(std::string_view key) { return "missing field " + backquoted(key); }

// The position found is the field's number for the whole file. An empty result means the record
// does not list the key; callers treat that as a key to skip, not as an error.
std::optional<std::size_t> position_of(std::span<const std::string_view> keys, std::string_view key) {
  auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) return std::nullopt;
  return static_cast<std::size_t>(it - keys.begin());
}

// The order is relied on in three places: read_folder_value unpacks the members by position,
// check_folder_member takes position 1 to be "metadata", and the first missing key is reported in
// this order.
constexpr std::array<std::string_view, 4> kFolderKeys = {"name", "metadata", "permissions", "isKivoPack"};
constexpr std::array<std::string_view, 2> kFolderWithDescendantsKeys = {"descendants", "folder"};
constexpr std::array<std::string_view, 4> kGenericStringObjectKeys = {"format", "metadata", "permissions",
                                                                      "serializedModel"};
constexpr std::array<std::string_view, 3> kWorkflowKeys = {"data", "metadata", "permissions"};
// Used here for the key lookup alone, so a change of order changes the numbers
// participant_list_field returns.
constexpr std::array<std::string_view, 6> kParticipantListKeys = {"sharer", "viewers",        "present_viewers",
                                                                  "absent_viewers", "guests", "pending_guests"};
// read_workspaces_metadata_user_value unpacks its members in this order.
constexpr std::array<std::string_view, 4> kWorkspacesUserKeys = {"workspaces", "isEligibleForReverseTeamTrial",
                                                                 "experiments", "discoverableTeams"};
constexpr std::array<std::string_view, 1> kDiscoverableTeamsUserKeys = {"discoverableTeams"};
// Must stay parallel to the array of target pointers in read_generated_command_parameter_value.
constexpr std::array<std::string_view, 2> kParameterKeys = {"description", "id"};

// A name's index is the numeric value of its ServerExperimentName, and both conversions below cast
// between the two. A name inserted or moved here without the same change in the enum would
// silently shift the others.
constexpr std::array<std::string_view, kServerExperimentNameCount> kExperimentNames = {
    "AGENT_MODE_ANALYTICS_CONTROL",
    "AGENT_MODE_ANALYTICS_EXPERIMENT",
    "AGENT_MODE_EARLY_ACCESS_EXPERIMENT",
    "AGENT_MODE_HIGHER_LIMIT_EXPERIMENT",
    "AGENT_MODE_UNLIMITED_REQUESTS_CONTROL",
    "AGENT_MODE_UNLIMITED_REQUESTS_EXPERIMENT",
    "CLOUD_PREFERENCES_CONTROL",
    "CLOUD_PREFERENCES_GRADUAL_ROLLOUT_EXPERIMENT",
    "DISABLE_AGENT_MODE_EXPERIMENT",
    "ENV_VARS_EARLY_ACCESS_EXPERIMENT",
    "LINUX_LAUNCH_EXPERIMENT",
    "OVERLIMIT_AGENT_MODE_CONTROL",
    "OVERLIMIT_AGENT_MODE_GRADUAL_ROLLOUT_EXPERIMENT",
    "REVERSE_TRIAL_CONTROL",
    "REVERSE_TRIAL_EXPERIMENT",
    "REVERSE_PRO_TRIAL_CONTROL",
    "REVERSE_PRO_TRIAL_EXPERIMENT",
    "SESSION_SHARING_CONTROL",
    "SESSION_SHARING_EXPERIMENT",
    "WINDOWS_LAUNCH_CONTROL",
    "WINDOWS_LAUNCH_EXPERIMENT",
    "TMUX_SSH_KIVOIFICATION_CONTROL",
    "TMUX_SSH_KIVOIFICATION_EXPERIMENT",
};

// The record's object, its known members by field position (null pointer: absent).
template <std::size_t N>
ReadResult<std::array<const json*, N>> members_of(const json& value, std::string_view record,
                                                  const std::array<std::string_view, N>& keys) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, record));
  // Value-initialized, so each pointer starts as null.
  std::array<const json*, N> found{};
  for (std::size_t i = 0; i < N; ++i) {
    auto it = value.find(keys[i]);
    // The pointers lead into `value` and hold only while it lives unchanged. A member written as
    // JSON null still gets a pointer, so it counts as present and its type is judged by the
    // reader.
    found[i] = it == value.end() ? nullptr : &*it;
  }
  return found;
}

// After the present fields were read: the first absent one in field order.
template <std::size_t N>
ReadResult<void> check_present(const std::array<const json*, N>& found, const std::array<std::string_view, N>& keys) {
  // Run it after the present members are read. For a folder {"name": 5}, the reader has already
  // failed on the type of `name`; for {"name": "a"}, this loop reports `metadata`.
  for (std::size_t i = 0; i < N; ++i) {
    if (!found[i]) return std::unexpected(missing(keys[i]));
  }
  return {};
}

ReadResult<std::string> text_of(const json& value) {
  if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
  return value.get<std::string>();
}

ReadResult<bool> bool_of(const json& value) {
  // Nothing is converted: the number 1 or the text "true" is refused.
  if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
  return value.get<bool>();
}

ReadResult<std::vector<json>> objects_of(const json& value, std::string_view element) {
  if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
  std::vector<json> out;
  out.reserve(value.size());
  for (const json& item : value) {
    // Elements need only be objects; their members are copied unchecked. `element` serves the
    // error text, and one wrong element fails the whole list.
    if (!item.is_object()) return std::unexpected(invalid_type(item, element));
    out.push_back(item);
  }
  return out;
}

// Response text: walks the record's own object once to see every key as written, so a repeated
// key is caught (a parsed tree keeps only one), and hands each known member's text to `nested`
// for the records inside it. Then the parsed value is read as usual.
template <class Record, std::size_t N>
ReadResult<Record> from_text(std::string_view text, std::string_view record,
                             const std::array<std::string_view, N>& keys,
                             ReadResult<Record> (*read_value)(const json&),
                             const std::function<ReadResult<void>(std::size_t, std::string_view)>& nested = {}) {
  JsonReader reader(text);
  if (auto begun = reader.begin_object(record); !begun) return std::unexpected(begun.error().message);
  // Indexed by position in `keys`, so repeats of unlisted keys are not recorded.
  std::array<bool, N> seen{};
  for (bool first = true;; first = false) {
    auto key = reader.next_key(first);
    if (!key) return std::unexpected(key.error().message);
    if (!*key) break;
    // Remembers where the value starts; after skip_value, text_since returns the stretch from here
    // to the reader's present position.
    const std::size_t start = reader.offset();
    // The value is passed over before the key is looked up, because unlisted members must be
    // skipped too and their syntax still counts.
    if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(skipped.error().message);
    auto field = position_of(keys, **key);
    if (!field) continue;
    // Comes before the nested check, so a second occurrence is refused without looking into its
    // value.
    if (seen[*field]) return std::unexpected("duplicate field " + backquoted(**key));
    seen[*field] = true;
    // An empty function, the default, means that no member's inner keys are checked.
    if (nested) {
      if (auto checked = nested(*field, reader.text_since(start)); !checked) return std::unexpected(checked.error());
    }
  }
  if (auto end = reader.finish(); !end) return std::unexpected(end.error().message);
  // The walk kept no values, so the whole text is parsed again into a tree for `read_value`. By
  // now each listed key is known to occur at most once in the outer object.
  const json value = json::parse(text.begin(), text.end(), nullptr, false);
  if (value.is_discarded()) return std::unexpected(std::string("invalid JSON"));
  return read_value(value);
}

// A nested record's text, checked for its own repeated keys.
template <class Record>
ReadResult<void> checked(const ReadResult<Record>& result) {
  // Passes on the error alone and drops the record that was read; the value that is kept comes
  // from the later pass over the parsed tree.
  if (!result) return std::unexpected(result.error());
  return {};
}

ReadResult<void> check_folder_member(std::size_t field, std::string_view text) {
  // Position 1 is "metadata" in kFolderKeys. Text that does not open an object, such as null, is
  // let through here, and read_folder_value later passes that same member to the metadata reader
  // for parsed values.
  if (field == 1 && text.starts_with('{')) return checked(read_object_metadata(text));
  return {};
}

}  // namespace

std::string_view server_experiment_text(ServerExperimentName name) {
  return kExperimentNames[static_cast<std::size_t>(name)];
}

// Compares exactly and does not fail: "LINUX_LAUNCH_EXPERIMENT" is found at index 10 and becomes
// the enum value 10, while an unlisted name is kept as its own text.
ServerExperiment server_experiment_from(std::string_view text) {
  for (std::size_t i = 0; i < kExperimentNames.size(); ++i) {
    if (kExperimentNames[i] == text) return {static_cast<ServerExperimentName>(i)};
  }
  return {std::string(text)};
}

ReadResult<Folder> read_folder_value(const json& value) {
  auto found = members_of(value, "struct Folder", kFolderKeys);
  if (!found) return std::unexpected(found.error());
  // Pointers in the order of kFolderKeys, null where the key is absent. Each is tested before use,
  // and absence is left to check_present at the end.
  const auto& [name, metadata, permissions, pack] = *found;
  Folder folder;
  if (name) {
    auto text = text_of(*name);
    if (!text) return std::unexpected(text.error());
    folder.name = std::move(*text);
  }
  if (metadata) {
    auto read = read_object_metadata_value(*metadata);
    if (!read) return std::unexpected(read.error());
    folder.metadata = std::move(*read);
  }
  if (permissions) {
    // Only checked to be an object; the members are kept as they came, unlike the metadata, which
    // is read into its own record.
    if (!permissions->is_object()) return std::unexpected(invalid_type(*permissions, "struct ObjectPermissions"));
    folder.permissions = *permissions;
  }
  if (pack) {
    auto flag = bool_of(*pack);
    if (!flag) return std::unexpected(flag.error());
    folder.is_kivo_pack = *flag;
  }
  // Must stay last. Before this point a folder with absent keys is still partly filled with
  // default values, and this check keeps it from being returned.
  if (auto present = check_present(*found, kFolderKeys); !present) return std::unexpected(present.error());
  return folder;
}

// The tag decides the alternative. Only a folder is read into a typed record here; notebooks,
// workflows and generic string objects keep their members as JSON, so a missing key in one of them
// is not noticed at this point.
ReadResult<CloudObject> read_cloud_object_value(const json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "internally tagged enum CloudObject"));
  auto type = value.find("__typename");
  if (type == value.end()) return std::unexpected(missing("__typename"));
  auto name = text_of(*type);
  if (!name) return std::unexpected(name.error());
  // The input is const, so the tag is removed from a copy and the kept members hold just the
  // record's own fields.
  json members = value;
  members.erase("__typename");
  if (*name == "Folder") {
    auto folder = read_folder_value(members);
    if (!folder) return std::unexpected(folder.error());
    return CloudObject(std::move(*folder));
  }
  if (*name == "Notebook") return CloudObject(cloud_object::Notebook{std::move(members)});
  if (*name == "Workflow") return CloudObject(cloud_object::Workflow{std::move(members)});
  if (*name == "GenericStringObject") return CloudObject(cloud_object::GenericStringObject{std::move(members)});
  // Keeps the type's name and drops the members. This is a success, so an unfamiliar object does
  // not fail the list it belongs to.
  return CloudObject(cloud_object::Unknown{std::move(*name)});
}

ReadResult<FolderWithDescendants> read_folder_with_descendants_value(const json& value) {
  auto found = members_of(value, "struct FolderWithDescendants", kFolderWithDescendantsKeys);
  if (!found) return std::unexpected(found.error());
  const auto& [descendants, folder] = *found;
  FolderWithDescendants out;
  if (descendants) {
    if (!descendants->is_array()) return std::unexpected(invalid_type(*descendants, "a sequence"));
    // Order is kept, and an object of unknown type still takes its place in the list. An object
    // that cannot be read fails the whole record.
    for (const json& item : *descendants) {
      auto object = read_cloud_object_value(item);
      if (!object) return std::unexpected(object.error());
      out.descendants.push_back(std::move(*object));
    }
  }
  // Read after the descendants, so when both are faulty the descendant's error is the one
  // returned.
  if (folder) {
    auto read = read_folder_value(*folder);
    if (!read) return std::unexpected(read.error());
    out.folder = std::move(*read);
  }
  if (auto present = check_present(*found, kFolderWithDescendantsKeys); !present) {
    return std::unexpected(present.error());
  }
  return out;
}

// The sole error is a value that is no string; an unlisted name is carried as text.
ReadResult<ServerExperiment> read_server_experiment_value(const json& value) {
  auto text = text_of(value);
  if (!text) return std::unexpected(text.error());
  return server_experiment_from(*text);
}

ReadResult<WorkspacesMetadataUser> read_workspaces_metadata_user_value(const json& value) {
  auto found = members_of(value, "struct User", kWorkspacesUserKeys);
  if (!found) return std::unexpected(found.error());
  const auto& [workspaces, eligible, experiments, teams] = *found;
  WorkspacesMetadataUser user;
  if (workspaces) {
    auto read = objects_of(*workspaces, "struct Workspace");
    if (!read) return std::unexpected(read.error());
    user.workspaces = std::move(*read);
  }
  if (eligible) {
    auto flag = bool_of(*eligible);
    if (!flag) return std::unexpected(flag.error());
    user.is_eligible_for_reverse_team_trial = *flag;
  }
  // A null is accepted for this member alone: "experiments": null leaves the field at its default
  // and still passes check_present, because the key exists. An empty array instead assigns an
  // empty list, and leaving the key out is an error.
  if (experiments && !experiments->is_null()) {
    if (!experiments->is_array()) return std::unexpected(invalid_type(*experiments, "a sequence"));
    std::vector<ServerExperiment> list;
    for (const json& item : *experiments) {
      auto experiment = read_server_experiment_value(item);
      if (!experiment) return std::unexpected(experiment.error());
      list.push_back(std::move(*experiment));
    }
    user.experiments = std::move(list);
  }
  if (teams) {
    auto read = objects_of(*teams, "struct DiscoverableTeamData");
    if (!read) return std::unexpected(read.error());
    user.discoverable_teams = std::move(*read);
  }
  if (auto present = check_present(*found, kWorkspacesUserKeys); !present) return std::unexpected(present.error());
  return user;
}

// The same course as the workspaces reader with a single key; its errors also call the record
// "struct User".
ReadResult<DiscoverableTeamsUser> read_discoverable_teams_user_value(const json& value) {
  auto found = members_of(value, "struct User", kDiscoverableTeamsUserKeys);
  if (!found) return std::unexpected(found.error());
  DiscoverableTeamsUser user;
  if (const json* teams = (*found)[0]) {
    auto read = objects_of(*teams, "struct DiscoverableTeamData");
    if (!read) return std::unexpected(read.error());
    user.discoverable_teams = std::move(*read);
  }
  if (auto present = check_present(*found, kDiscoverableTeamsUserKeys); !present) {
    return std::unexpected(present.error());
  }
  return user;
}

ReadResult<GeneratedCommandParameter> read_generated_command_parameter_value(const json& value) {
  auto found = members_of(value, "struct GeneratedCommandParameter", kParameterKeys);
  if (!found) return std::unexpected(found.error());
  GeneratedCommandParameter parameter;
  // Targets in the order of kParameterKeys, so that index i means the same field in both arrays.
  std::array<std::string*, 2> fields = {&parameter.description, &parameter.id};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // An absent field is passed over for now. With {"id": 5} the wrong type of `id` is therefore
    // reported, not the missing `description`.
    if (!(*found)[i]) continue;
    auto text = text_of(*(*found)[i]);
    if (!text) return std::unexpected(text.error());
    *fields[i] = std::move(*text);
  }
  if (auto present = check_present(*found, kParameterKeys); !present) return std::unexpected(present.error());
  return parameter;
}

ReadResult<Folder> read_folder(std::string_view text) {
  // The extra check reads the metadata's text on its own, because a key repeated inside it would
  // be lost in the parsed tree.
  return from_text<Folder>(text, "struct Folder", kFolderKeys, read_folder_value, check_folder_member);
}

ReadResult<DiscoverableTeamsUser> read_discoverable_teams_user(std::string_view text) {
  return from_text<DiscoverableTeamsUser>(text, "struct User", kDiscoverableTeamsUserKeys,
                                          read_discoverable_teams_user_value);
}

ReadResult<GeneratedCommandParameter> read_generated_command_parameter(std::string_view text) {
  return from_text<GeneratedCommandParameter>(text, "struct GeneratedCommandParameter", kParameterKeys,
                                              read_generated_command_parameter_value);
}

// The text is a bare JSON string, quotes included, not an object, so it is read directly without
// from_text.
ReadResult<ServerExperiment> read_server_experiment(std::string_view text) {
  JsonReader reader(text);
  auto name = reader.read_string();
  if (!name) return std::unexpected(name.error().message);
  if (auto end = reader.finish(); !end) return std::unexpected(end.error().message);
  return server_experiment_from(*name);
}

ReadResult<CloudObject> read_cloud_object(std::string_view text) {
  // The first pass lists the tag alone: a repeated "__typename" is caught here, but repeated keys
  // of the chosen record are not.
  constexpr std::array<std::string_view, 1> kTag = {"__typename"};
  auto object = from_text<CloudObject>(text, "internally tagged enum CloudObject", kTag, read_cloud_object_value);
  // Errors and the other alternatives are returned as they are. A folder is read again from the
  // same text, in which read_folder skips "__typename" as an unlisted key, and that second result
  // is the one returned.
  if (!object || !std::holds_alternative<Folder>(*object)) return object;
  // A folder member read once more from its text, where its own repeated keys show.
  auto folder = read_folder(text);
  if (!folder) return std::unexpected(folder.error());
  return CloudObject(std::move(*folder));
}

// These lookups give other readers the same field numbers as the arrays above: "isKivoPack" is 3
// and an unlisted key is empty.
std::optional<std::size_t> folder_field(std::string_view key) { return position_of(kFolderKeys, key); }
std::optional<std::size_t> generic_string_object_field(std::string_view key) {
  return position_of(kGenericStringObjectKeys, key);
}
std::optional<std::size_t> workflow_object_field(std::string_view key) { return position_of(kWorkflowKeys, key); }
// "sharer" is 0 and "pending_guests" is 5; the match is exact, so "pendingGuests" is not found.
std::optional<std::size_t> participant_list_field(std::string_view key) {
  return position_of(kParticipantListKeys, key);
}
std::optional<std::size_t> workspaces_metadata_user_field(std::string_view key) {
  return position_of(kWorkspacesUserKeys, key);
}

}  // namespace kivo::server::graphql
