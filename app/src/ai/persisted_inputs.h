// The inputs of one agent exchange as the local database keeps them (the `input` column of an
// AI query): the user's query text, or the result of an agent action the terminal carried out.
// Written as a compact JSON array; read back strictly, so a damaged row is skipped, not guessed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "serialization/json_reader.h"

namespace kivo::ai::persisted {

struct FileContext {
  std::string file_name;
  bool operator==(const FileContext&) const = default;
};
struct Cancelled {
  bool operator==(const Cancelled&) const = default;
};
struct Error {
  std::string text;
  bool operator==(const Error&) const = default;
};

namespace command_output {
struct Success {
  std::optional<std::string> command;
  std::string output;
  std::int32_t exit_code = 0;
  bool operator==(const Success&) const = default;
};
}  // namespace command_output
namespace delegate_to_code {
struct Success {
  std::string query;
  std::vector<FileContext> files;
  bool operator==(const Success&) const = default;
};
}  // namespace delegate_to_code
namespace file_edits {
struct Success {
  bool operator==(const Success&) const = default;
};
}  // namespace file_edits
namespace get_files {
struct Success {
  std::vector<FileContext> files;
  bool operator==(const Success&) const = default;
};
}  // namespace get_files
namespace suggest_plan {
struct Accepted {
  std::string plan;
  bool operator==(const Accepted&) const = default;
};
}  // namespace suggest_plan
namespace delegate_to_planner {
struct Accepted {
  std::string task;
  bool operator==(const Accepted&) const = default;
};
}  // namespace delegate_to_planner
namespace create_plan {
struct CreatePlan {
  bool operator==(const CreatePlan&) const = default;
};
struct ProceedWithoutPlan {
  bool operator==(const ProceedWithoutPlan&) const = default;
};
}  // namespace create_plan

using RequestCommandOutputResult = std::variant<command_output::Success, Cancelled>;
using DelegateToCodeResult = std::variant<delegate_to_code::Success, Error, Cancelled>;
using RequestFileEditsResult = std::variant<file_edits::Success, Cancelled>;
using GetFilesResult = std::variant<get_files::Success, Error, Cancelled>;
using SuggestPlanResult = std::variant<suggest_plan::Accepted, Cancelled>;
using DelegateToPlannerResult = std::variant<delegate_to_planner::Accepted, Cancelled>;
using SuggestCreatePlanResult = std::variant<create_plan::CreatePlan, create_plan::ProceedWithoutPlan, Cancelled>;

// The outcome of one agent action, by the kind of action.
using AgentActionResult =
    std::variant<RequestCommandOutputResult, DelegateToCodeResult, RequestFileEditsResult, GetFilesResult,
                 SuggestPlanResult, DelegateToPlannerResult, SuggestCreatePlanResult>;

struct Query {
  std::string text;
  bool operator==(const Query&) const = default;
};
struct ActionResult {
  std::string id;
  AgentActionResult result = RequestCommandOutputResult{Cancelled{}};
  bool operator==(const ActionResult&) const = default;
};
using Input = std::variant<Query, ActionResult>;

std::string write_inputs(const std::vector<Input>& inputs);
// Exactly one array, with only whitespace around it.
serialization::JsonResult<std::vector<Input>> read_inputs(std::string_view text);

}  // namespace kivo::ai::persisted
