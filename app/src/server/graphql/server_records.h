// Readers of the cloud-drive folder records, the signed-in user's workspace selections, a
// generated command's parameter and the server's experiment names. A record requires each of its
// keys once, in any order ("missing field `k`" names the first absent one in field order;
// "duplicate field `k`" a repeated one in response text); other keys are skipped whole. Only a
// JSON object is a record: an array is not taken as the fields in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/graphql/cloud_object_records.h"
#include "server/graphql/response_readers.h"

namespace kivo::server::graphql {

struct Folder {
  std::string name = {};
  ObjectMetadata metadata = {};
  nlohmann::json permissions = {};  // the object's permissions record, as read
  bool is_kivo_pack = false;
  friend bool operator==(const Folder&, const Folder&) = default;
};

namespace cloud_object {
// Members as read (without "__typename"), for their own readers.
struct Notebook {
  nlohmann::json members = {};
};
struct Workflow {
  nlohmann::json members = {};
};
struct GenericStringObject {
  nlohmann::json members = {};
};
// A "__typename" the union does not list: the union's fallback, not a failure.
struct Unknown {
  std::string type_name = {};
};
}  // namespace cloud_object
using CloudObject = std::variant<cloud_object::Notebook, cloud_object::Workflow, cloud_object::GenericStringObject,
                                 Folder, cloud_object::Unknown>;

struct FolderWithDescendants {
  std::vector<CloudObject> descendants = {};
  Folder folder = {};
};

enum class ServerExperimentName : std::uint8_t {
  AgentModeAnalyticsControl,
  AgentModeAnalyticsExperiment,
  AgentModeEarlyAccessExperiment,
  AgentModeHigherLimitExperiment,
  AgentModeUnlimitedRequestsControl,
  AgentModeUnlimitedRequestsExperiment,
  CloudPreferencesControl,
  CloudPreferencesGradualRolloutExperiment,
  DisableAgentModeExperiment,
  EnvVarsEarlyAccessExperiment,
  LinuxLaunchExperiment,
  OverlimitAgentModeControl,
  OverlimitAgentModeGradualRolloutExperiment,
  ReverseTrialControl,
  ReverseTrialExperiment,
  ReverseProTrialControl,
  ReverseProTrialExperiment,
  SessionSharingControl,
  SessionSharingExperiment,
  WindowsLaunchControl,
  WindowsLaunchExperiment,
  TmuxSshKivoificationControl,
  TmuxSshKivoificationExperiment,
};
inline constexpr std::size_t kServerExperimentNameCount = 23;
// "AGENT_MODE_ANALYTICS_CONTROL", the name the server sends.
std::string_view server_experiment_text(ServerExperimentName name);

// A known group, or the server's text kept whole (a newer group, or a name in another case).
struct ServerExperiment {
  std::variant<ServerExperimentName, std::string> value = {};
  friend bool operator==(const ServerExperiment&, const ServerExperiment&) = default;
};
// Never fails.
ServerExperiment server_experiment_from(std::string_view text);

// The user as `GetWorkspacesMetadataForUser` selects it.
struct WorkspacesMetadataUser {
  std::vector<nlohmann::json> workspaces = {};
  bool is_eligible_for_reverse_team_trial = false;
  std::optional<std::vector<ServerExperiment>> experiments = {};  // null: none sent
  std::vector<nlohmann::json> discoverable_teams = {};
};
// The user as `GetDiscoverableTeams` selects it.
struct DiscoverableTeamsUser {
  std::vector<nlohmann::json> discoverable_teams = {};
};

struct GeneratedCommandParameter {
  std::string description = {};
  std::string id = {};
  friend bool operator==(const GeneratedCommandParameter&, const GeneratedCommandParameter&) = default;
};

// From response text.
ReadResult<Folder> read_folder(std::string_view text);
ReadResult<DiscoverableTeamsUser> read_discoverable_teams_user(std::string_view text);
ReadResult<GeneratedCommandParameter> read_generated_command_parameter(std::string_view text);
ReadResult<ServerExperiment> read_server_experiment(std::string_view text);
// A cloud-object union member, "__typename" anywhere among its keys.
ReadResult<CloudObject> read_cloud_object(std::string_view text);

// From a value buffered first (nested in a union member, say).
ReadResult<Folder> read_folder_value(const nlohmann::json& value);
ReadResult<FolderWithDescendants> read_folder_with_descendants_value(const nlohmann::json& value);
ReadResult<CloudObject> read_cloud_object_value(const nlohmann::json& value);
ReadResult<WorkspacesMetadataUser> read_workspaces_metadata_user_value(const nlohmann::json& value);
ReadResult<DiscoverableTeamsUser> read_discoverable_teams_user_value(const nlohmann::json& value);
ReadResult<GeneratedCommandParameter> read_generated_command_parameter_value(const nlohmann::json& value);
ReadResult<ServerExperiment> read_server_experiment_value(const nlohmann::json& value);

// Key tables: the field position a key names, or nothing for a key the record skips.
std::optional<std::size_t> folder_field(std::string_view key);
std::optional<std::size_t> generic_string_object_field(std::string_view key);
std::optional<std::size_t> workflow_object_field(std::string_view key);
std::optional<std::size_t> participant_list_field(std::string_view key);
std::optional<std::size_t> workspaces_metadata_user_field(std::string_view key);

}  // namespace kivo::server::graphql
