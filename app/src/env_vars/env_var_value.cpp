/*
 * Decodes environment variable values by pairing a constexpr table of variant names with a lambda
 * that receives the index of the name found. read_tagged matches the tag, the lambda reads the
 * content into a local captured by reference, and that local is returned only once the index
 * result holds no error. read_env_var_value passes the content of "Secret" to
 * read_external_secret, which repeats the scheme one level down. Both use read_text_pair for
 * two-string records, and errors are handed up unchanged.
 */
#include "env_vars/env_var_value.h"

#include <array>

#include "serialization/descriptions.h"
#include "serialization/record_reader.h"

namespace kivo::env_vars {
namespace {

namespace d = serialization::descriptions;
using serialization::JsonReader;
using serialization::JsonResult;
using serialization::RecordForm;
using serialization::VariantContent;
using serialization::VariantInfo;

// A record of two text fields.
JsonResult<void> read_text_pair(JsonReader& reader, std::string_view description,
                                const std::array<std::string_view, 2>& keys, RecordForm form, std::string& first,
                                std::string& second) {
  // Index `i` follows the order of `keys`: with {"name", "command"}, 0 fills `first` with the name
  // and 1 fills `second` with the command. Swapping the keys without swapping the output arguments
  // would exchange the two texts.
  return serialization::read_record(reader, description, keys, form, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    auto text = r.read_string();
    if (!text) return std::unexpected(text.error());
    (i == 0 ? first : second) = std::move(*text);
    return {};
  });
}

}  // namespace

JsonResult<ExternalSecret> read_external_secret(JsonReader& reader) {
  // The order here is tied to the lambda below, which takes index 0 as OnePassword and the other
  // one as LastPass.
  static constexpr std::array<VariantInfo, 2> variants = {
      {{"OnePassword", VariantContent::Newtype}, {"LastPass", VariantContent::Newtype}}};
  static constexpr std::array<std::string_view, 2> keys = {"name", "reference"};
  ExternalSecret secret;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    if (i == 0) {
      OnePasswordSecret one;
      auto read = read_text_pair(r, d::kOnePasswordSecret, keys, RecordForm::ObjectOnly, one.name, one.reference);
      // Assigned before `read` is examined; a partly filled secret stays in the local, because the
      // function returns it only after a successful index.
      secret = std::move(one);
      return read;
    }
    LastPassSecret last;
    auto read = read_text_pair(r, d::kLastPassSecret, keys, RecordForm::ObjectOnly, last.name, last.reference);
    secret = std::move(last);
    return read;
  });
  if (!index) return std::unexpected(index.error());
  return secret;
}

JsonResult<EnvVarValue> read_env_var_value(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 3> variants = {{{"Constant", VariantContent::Newtype},
                                                           {"Command", VariantContent::Newtype},
                                                           {"Secret", VariantContent::Newtype}}};
  static constexpr std::array<std::string_view, 2> command_keys = {"name", "command"};
  EnvVarValue value;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    switch (i) {
      case 0: {
        auto text = r.read_string();
        if (!text) return std::unexpected(text.error());
        value = env_var_value::Constant{std::move(*text)};
        return {};
      }
      case 1: {
        EnvVarSecretCommand command;
        // Unlike the secrets, a command may also come as an array, so the order of `command_keys`
        // matters for that form too.
        auto read = read_text_pair(r, d::kEnvVarSecretCommand, command_keys, RecordForm::ObjectOrArray, command.name,
                                   command.command);
        value = env_var_value::Command{std::move(command)};
        return read;
      }
      default: {
        auto secret = read_external_secret(r);
        if (!secret) return std::unexpected(secret.error());
        value = env_var_value::Secret{std::move(*secret)};
        return {};
      }
    }
  });
  if (!index) return std::unexpected(index.error());
  return value;
}

}  // namespace kivo::env_vars
