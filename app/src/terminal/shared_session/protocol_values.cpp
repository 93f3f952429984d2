/*
 * Reads the small enums and variants of the shared-session protocol from JSON, and writes one enum
 * back. Each tagged reader hands read_tagged a table of variant names and gets back the index of
 * the matched one, which becomes the enum value or selects the alternative. Content is read inside
 * the callback given to read_tagged, which stores it in a local of the enclosing function; that
 * local is returned only once an index has arrived. Errors are handed up as they come. Table order
 * is therefore part of the logic and must agree with the enum values and field numbers used here.
 */
#include "terminal/shared_session/protocol_values.h"

#include <array>

#include "serialization/descriptions.h"
#include "serialization/record_reader.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

namespace d = serialization::descriptions;
using serialization::RecordForm;
using serialization::VariantContent;
using serialization::VariantInfo;

// A tagged value of a type whose variants have no content, as its enum.
template <class Enum, std::size_t N>
JsonResult<Enum> read_unit_enum(JsonReader& reader, const std::array<VariantInfo, N>& variants) {
  // There is no content to read, so the callback just reports success and the result rests on the
  // index alone.
  auto index = serialization::read_tagged(reader, variants, [](std::size_t, JsonReader&) { return JsonResult<void>{}; });
  if (!index) return std::unexpected(index.error());
  // The table position is taken as the enum value: "Executor" sits at index 1 and Role::Executor
  // is 1. Reordering a table without renumbering its enum would still compile but yield wrong
  // values.
  return static_cast<Enum>(*index);
}

// The content of a struct variant with one field.
template <class Value, class Read>
JsonResult<void> read_one_field(JsonReader& reader, std::string_view description, std::string_view key, Value& out,
                                Read read) {
  // With a single key there is no field number to tell apart, so the callback ignores it. For an
  // approval, both {"new_role": "Reader"} and ["Reader"] fit this form.
  const std::array<std::string_view, 1> keys = {key};
  return serialization::read_record(reader, description, keys, RecordForm::ObjectOrArray,
                                    [&](std::size_t, JsonReader& r) -> JsonResult<void> {
                                      auto value = read(r);
                                      if (!value) return std::unexpected(value.error());
                                      // Written only after a successful read; on failure the
                                      // caller's object keeps its earlier value.
                                      out = *value;
                                      return {};
                                    });
}

}  // namespace

JsonResult<Role> read_role(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {{{"Reader"}, {"Executor"}}};
  return read_unit_enum<Role>(reader, variants);
}

JsonResult<RoleRequestRejectionReason> read_rejection_reason(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 1> variants = {{{"RejectedBySharer"}}};
  return read_unit_enum<RoleRequestRejectionReason>(reader, variants);
}

namespace rejection_reason {
namespace {
// Serves both directions: the readers turn a position into a reason and serialize turns a reason
// into a position, so the order must follow the enum values.
constexpr std::array<std::string_view, 2> names = {"InsufficientPermissions", "StaleBuffer"};
}  // namespace

JsonResult<RejectionReason> read_variant_name(JsonReader& reader) {
  auto index = serialization::read_variant_name(reader, names);
  if (!index) return std::unexpected(index.error());
  return static_cast<RejectionReason>(*index);
}

JsonResult<RejectionReason> deserialize_json(JsonReader& reader) {
  // Built from the shared list, so a renamed reason changes here, in the string-only reader and in
  // serialize together.
  static constexpr std::array<VariantInfo, 2> variants = {{{names[0]}, {names[1]}}};
  return read_unit_enum<RejectionReason>(reader, variants);
}

std::string serialize(RejectionReason reason) {
  // A value beyond the list makes at() throw std::out_of_range. The name is quoted without
  // escaping, which holds as long as the names are plain letters.
  return "\"" + std::string(names.at(static_cast<std::size_t>(reason))) + "\"";
}
}  // namespace rejection_reason

JsonResult<Bias> read_bias(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {{{"Left"}, {"Right"}}};
  return read_unit_enum<Bias>(reader, variants);
}

JsonResult<RoleRequestResponse> read_role_request_response(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {
      {{"Approved", VariantContent::Struct}, {"Rejected", VariantContent::Struct}}};
  RoleRequestResponse value;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    if (i == 0) {
      role_request_response::Approved approved;
      auto read = read_one_field(r, d::kRoleRequestApproved, "new_role", approved.new_role, read_role);
      // Set even when the field could not be read: the error travels back in read, and value is
      // returned only if read_tagged yields an index.
      value = approved;
      return read;
    }
    role_request_response::Rejected rejected;
    auto read = read_one_field(r, d::kRoleRequestRejected, "reason", rejected.reason, read_rejection_reason);
    value = rejected;
    return read;
  });
  if (!index) return std::unexpected(index.error());
  return value;
}

JsonResult<ActivePrompt> read_active_prompt(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 2> variants = {{{"PS1"}, {"KivoPrompt", VariantContent::Newtype}}};
  // Starts out as PS1, the first alternative, so the variant without content needs no assignment;
  // the callback only has to deal with the prompt text.
  ActivePrompt value;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t, JsonReader& r) -> JsonResult<void> {
    auto text = r.read_string();
    if (!text) return std::unexpected(text.error());
    value = active_prompt::KivoPrompt{std::move(*text)};
    return {};
  });
  if (!index) return std::unexpected(index.error());
  return value;
}

JsonResult<Anchor> read_anchor(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 3> variants = {
      {{"Start"}, {"End"}, {"Middle", VariantContent::Struct}}};
  static constexpr std::array<std::string_view, 3> middle_keys = {"insertion_id", "offset", "bias"};
  // Declared outside the callback so that the fields, which arrive one call at a time, gather in
  // one object that outlives the read.
  anchor::Middle middle;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t, JsonReader& r) {
    return serialization::read_record(r, d::kAnchorMiddle, middle_keys, RecordForm::ObjectOrArray,
                                      [&](std::size_t field, JsonReader& fr) -> JsonResult<void> {
                                        // Field numbers are positions in middle_keys, so 2 is the
                                        // bias and the other two are plain numbers. The content
                                        // [7, 3, "Right"] gives insertion_id 7, offset 3 and
                                        // Bias::Right.
                                        if (field == 2) {
                                          auto bias = read_bias(fr);
                                          if (!bias) return std::unexpected(bias.error());
                                          middle.bias = *bias;
                                          return {};
                                        }
                                        auto number = fr.read_u64();
                                        if (!number) return std::unexpected(number.error());
                                        (field == 0 ? middle.insertion_id : middle.offset) = *number;
                                        return {};
                                      });
  });
  if (!index) return std::unexpected(index.error());
  // The cases repeat the order of the variants table; index 2, the only one left, returns the
  // fields gathered above.
  switch (*index) {
    case 0: return anchor::Start{};
    case 1: return anchor::End{};
    default: return middle;
  }
}

}  // namespace kivo::terminal::shared_session::protocol
