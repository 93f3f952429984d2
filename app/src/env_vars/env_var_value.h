// The value of one environment variable of a collection: a constant text, a command whose
// output is the value, or a reference to a secret held by an outside password manager. Read
// from JSON in the external-tag form: {"Constant": "text"}, {"Command": {"name", "command"}}
// (or [name, command]), {"Secret": {"OnePassword": {...}}} / {"Secret": {"LastPass": {...}}}.
#pragma once

#include <string>
#include <variant>

#include "serialization/json_reader.h"

namespace kivo::env_vars {

struct OnePasswordSecret {
  std::string name;
  std::string reference;
  bool operator==(const OnePasswordSecret&) const = default;
};
struct LastPassSecret {
  std::string name;
  std::string reference;
  bool operator==(const LastPassSecret&) const = default;
};
using ExternalSecret = std::variant<OnePasswordSecret, LastPassSecret>;

struct EnvVarSecretCommand {
  std::string name;
  std::string command;
  bool operator==(const EnvVarSecretCommand&) const = default;
};

namespace env_var_value {
struct Constant {
  std::string value;
  bool operator==(const Constant&) const = default;
};
struct Command {
  EnvVarSecretCommand command;
  bool operator==(const Command&) const = default;
};
struct Secret {
  ExternalSecret secret;
  bool operator==(const Secret&) const = default;
};
}  // namespace env_var_value
using EnvVarValue = std::variant<env_var_value::Constant, env_var_value::Command, env_var_value::Secret>;

serialization::JsonResult<ExternalSecret> read_external_secret(serialization::JsonReader& reader);
serialization::JsonResult<EnvVarValue> read_env_var_value(serialization::JsonReader& reader);

}  // namespace kivo::env_vars
