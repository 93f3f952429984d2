/*
 * Feeds small JSON and YAML inputs to the record readers and checks the values and errors they
 * give. JSON text goes through read or, where it must fail, expect_failures; an already parsed
 * JSON value and YAML have entry points of their own. Together the cases fix which spellings of a
 * record are accepted, how strict keys and number ranges are, and what happens to unknown fields.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/llm_usage_metadata.h"
#include "env_vars/env_var_value.h"
#include "serialization/field_keys.h"
#include "record_failures.h"
#include "serialization/record_reader.h"
#include "workflows/export_argument.h"

namespace kivo {
namespace {

using serialization::JsonError;

using records_test::expect_failures;
using records_test::Failure;
using records_test::read;

TEST(EnvVarValue, ReadsTheThreeKinds) {
  using namespace env_vars;
  EXPECT_EQ(read(R"({"Constant": "abc"})", read_env_var_value), EnvVarValue(env_var_value::Constant{"abc"}));
  // The command can be written as an object or as an array in field order, so ["n", "c"] means
  // name n and command c.
  const EnvVarValue command = env_var_value::Command{{"n", "c"}};
  EXPECT_EQ(read(R"({"Command": {"name": "n", "command": "c"}})", read_env_var_value), command);
  EXPECT_EQ(read(R"({"Command": ["n", "c"]})", read_env_var_value), command);
  // Keys match by name, not position: reference comes first in the text, yet token still ends up
  // as the name.
  EXPECT_EQ(read(R"({"Secret": {"OnePassword": {"reference": "op://v/i", "name": "token"}}})", read_env_var_value),
            EnvVarValue(env_var_value::Secret{OnePasswordSecret{"token", "op://v/i"}}));
  EXPECT_EQ(read(R"({"Secret": {"LastPass": {"name": "k", "reference": "r"}}})", read_env_var_value),
            EnvVarValue(env_var_value::Secret{LastPassSecret{"k", "r"}}));
}

TEST(EnvVarValue, Failures) {
  // The value must be an object with exactly one known key: a bare "Constant" lacks its payload, a
  // second key is a syntax error, and names are case-sensitive. Command takes an array if its
  // length is right, but OnePasswordSecret refuses one.
  expect_failures(env_vars::read_env_var_value,
                  {{R"("Constant")", JsonError::Kind::InvalidType, "unit variant, expected newtype variant"},
                   {R"("Other")", JsonError::Kind::UnknownVariant, "unknown variant `Other`"},
                   {R"({"constant": "x"})", JsonError::Kind::UnknownVariant,
                    "unknown variant `constant`, expected one of `Constant`, `Command`, `Secret`"},
                   {R"({"Constant": "a", "Command": {"name": "n", "command": "c"}})", JsonError::Kind::Syntax,
                    "expected value"},
                   {R"({"Command": ["n"]})", JsonError::Kind::InvalidLength,
                    "expected struct EnvVarSecretCommand with 2 elements"},
                   {R"({"Command": {"name": "n"}})", JsonError::Kind::MissingField, "missing field `command`"},
                   {R"({"Secret": "OnePassword"})", JsonError::Kind::InvalidType, "expected newtype variant"},
                   {R"({"Secret": {"Bitwarden": {}}})", JsonError::Kind::UnknownVariant,
                    "expected one of `OnePassword`, `LastPass`"},
                   {R"({"Secret": {"OnePassword": ["a", "b"]}})", JsonError::Kind::InvalidType,
                    "invalid type: sequence, expected struct OnePasswordSecret"}});
}

TEST(LlmUsageMetadata, ReadsTheMultiplier) {
  EXPECT_EQ(read(R"({"requestMultiplier": 3, "other": [1, 2]})", ai::read_llm_usage_metadata), ai::LlmUsageMetadata{3});
  // Both ends of the 32-bit range still pass. One step beyond, 2147483648 or -2147483649 is
  // InvalidValue in the list below, while a number of the wrong form, 1.5, is InvalidType.
  EXPECT_EQ(read(R"({"requestMultiplier": -2147483648})", ai::read_llm_usage_metadata)->request_multiplier, INT32_MIN);
  EXPECT_EQ(read(R"({"requestMultiplier": 2147483647})", ai::read_llm_usage_metadata)->request_multiplier, INT32_MAX);
  // A repeated known key is an error and does not replace the first value, whereas an unknown key,
  // such as other above, is ignored.
  expect_failures(ai::read_llm_usage_metadata,
                  {{"{}", JsonError::Kind::MissingField, "missing field `requestMultiplier`"},
                   {R"({"requestMultiplier": 3, "requestMultiplier": 4})", JsonError::Kind::DuplicateField,
                    "duplicate field `requestMultiplier`"},
                   {R"({"requestMultiplier": 2147483648})", JsonError::Kind::InvalidValue, "integer `2147483648`"},
                   {R"({"requestMultiplier": -2147483649})", JsonError::Kind::InvalidValue, "integer `-2147483649`"},
                   {R"({"requestMultiplier": 1.5})", JsonError::Kind::InvalidType, "floating point `1.5`"},
                   {R"({"requestMultiplier": "3"})", JsonError::Kind::InvalidType, "string \"3\", expected i32"},
                   {"[3]", JsonError::Kind::InvalidType, "expected struct LlmUsageMetadata"}});
}

TEST(LlmUsageMetadata, ReadsFromAParsedValue) {
  using nlohmann::json;
  EXPECT_EQ(ai::llm_usage_metadata_from_value(json::parse(R"({"x": {}, "requestMultiplier": 7})")),
            ai::LlmUsageMetadata{7});
  EXPECT_EQ(ai::llm_usage_metadata_from_value(json::parse(R"({"requestMultiplier": -2147483648})"))->request_multiplier,
            INT32_MIN);
  struct Case {
    std::string_view input;
    JsonError::Kind kind;
  };
  // The same bad inputs as for text, minus the repeated key: a parsed object holds each key once,
  // so that case cannot reach this reader.
  for (const Case& c : {Case{"{}", JsonError::Kind::MissingField},
                        Case{R"({"requestMultiplier": 2147483648})", JsonError::Kind::InvalidValue},
                        Case{R"({"requestMultiplier": -2147483649})", JsonError::Kind::InvalidValue},
                        Case{R"({"requestMultiplier": 1.5})", JsonError::Kind::InvalidType},
                        Case{R"({"requestMultiplier": "3"})", JsonError::Kind::InvalidType},
                        Case{"[3]", JsonError::Kind::InvalidType}}) {
    auto value = ai::llm_usage_metadata_from_value(json::parse(c.input));
    ASSERT_FALSE(value) << c.input;
    EXPECT_EQ(value.error().kind, c.kind) << c.input;
    EXPECT_EQ(value.error().text(), value.error().message) << "no position for a parsed value";
  }
}

TEST(FieldKeys, ExactKeysNameFieldsAndOthersAreSkipped) {
  namespace keys = serialization::field_keys;
  // A known key yields its field's number in the table and any other key nullopt, so an unknown
  // key cannot be mistaken for field 0.
  EXPECT_EQ(keys::field_of(keys::kWorkflowCommand, "environment_variables"), 9u);
  EXPECT_EQ(keys::field_of(keys::kLLMInfo, "usage_metadata"), 2u);
  EXPECT_EQ(keys::field_of(keys::kChangelog, "author"), std::nullopt);
  EXPECT_EQ(keys::field_of(keys::kChannelChangelogs, "Stable"), std::nullopt);
}

TEST(ExportArgument, KeepsOtherKeysForTheRemainingFields) {
  auto argument = workflows::read_export_argument(YAML::Load(R"(
name: branch
description: The branch to check out
arg_type: Enum
enum:
  values: [main, dev]
)"));
  ASSERT_TRUE(argument) << argument.error();
  EXPECT_EQ(argument->name, "branch");
  EXPECT_EQ(argument->description, "The branch to check out");
  EXPECT_EQ(argument->default_value, std::nullopt);
  // Keys the reader does not take itself stay in rest with their nested content, so arg_type and
  // enum are left there, but name and description are not.
  ASSERT_EQ(argument->rest.size(), 2u);
  EXPECT_EQ(argument->rest["arg_type"].as<std::string>(), "Enum");
  EXPECT_EQ(argument->rest["enum"]["values"][1].as<std::string>(), "dev");

  // name is required, whereas a missing default above only gives nullopt. The input after this one
  // fails because it is a list and not a mapping.
  EXPECT_EQ(workflows::read_export_argument(YAML::Load("description: x")).error(), "missing field `name`");
  EXPECT_FALSE(workflows::read_export_argument(YAML::Load("[a, b]")));
}

}  // namespace
}  // namespace kivo
