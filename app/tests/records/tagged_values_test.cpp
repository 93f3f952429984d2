/*
 * Checks how tagged enum values are read from JSON: a variant without data is a bare string or an
 * object holding null, and one with data is an object whose single key names it. Good inputs go
 * through read and bad ones through expect_failures, so both the accepted spellings and the error
 * kinds are pinned. A struct payload may be an object or an array in field order.
 */
#include <gtest/gtest.h>

#include "record_failures.h"
#include "serialization/record_reader.h"
#include "settings/thin_strokes.h"
#include "terminal/shared_session/protocol_values.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

using serialization::JsonError;
using serialization::JsonReader;

using records_test::expect_failures;
using records_test::Failure;
using records_test::read;

TEST(TaggedValues, ActivePrompt) {
  EXPECT_EQ(read(R"("PS1")", read_active_prompt), ActivePrompt(active_prompt::PS1{}));
  EXPECT_EQ(read(R"({"PS1": null})", read_active_prompt), ActivePrompt(active_prompt::PS1{}));
  // Spaces around the tokens are skipped, and the UTF-8 text comes through unchanged.
  EXPECT_EQ(read(R"( { "KivoPrompt" : "λ> " } )", read_active_prompt),
            ActivePrompt(active_prompt::KivoPrompt{"λ> "}));
  // The kind depends on what is wrong: KivoPrompt without its text and PS1 with a 1 are
  // InvalidType, a second key or an outer array is Syntax, and a missing closing brace is
  // EndOfInput.
  expect_failures(read_active_prompt,
                  {{R"("KivoPrompt")", JsonError::Kind::InvalidType, "unit variant, expected newtype variant"},
                   {R"({"PS1": null, "KivoPrompt": "x"})", JsonError::Kind::Syntax, "expected value"},
                   {R"({"PS1": null)", JsonError::Kind::EndOfInput, "EOF while parsing an object"},
                   {R"({"PS1": 1})", JsonError::Kind::InvalidType, "integer `1`, expected unit"},
                   {R"(["PS1"])", JsonError::Kind::Syntax, "expected value"},
                   {R"({"ps1": null})", JsonError::Kind::UnknownVariant, "expected one of `PS1`, `KivoPrompt`"}});
}

TEST(TaggedValues, RoleRequestResponse) {
  using role_request_response::Approved;
  using role_request_response::Rejected;
  EXPECT_EQ(read(R"({"Approved": {"new_role": "Executor"}})", read_role_request_response),
            RoleRequestResponse(Approved{Role::Executor}));
  EXPECT_EQ(read(R"({"Approved": ["Reader"]})", read_role_request_response), RoleRequestResponse(Approved{Role::Reader}));
  // The unknown note is skipped along with its nested content, and the role is itself a tagged
  // value, so {"Executor": null} reads like "Executor".
  EXPECT_EQ(read(R"({"Approved": {"note": [1, {}], "new_role": {"Executor": null}}})", read_role_request_response),
            RoleRequestResponse(Approved{Role::Executor}));
  EXPECT_EQ(read(R"({"Rejected": {"reason": "RejectedBySharer"}})", read_role_request_response),
            RoleRequestResponse(Rejected{}));
  // The array form needs the exact length: no element is InvalidLength and so is a second one. A
  // wrong type differs by depth: 7 in place of the payload is InvalidType, but 1 in place of the
  // role is Syntax.
  expect_failures(
      read_role_request_response,
      {{R"("Approved")", JsonError::Kind::InvalidType, "unit variant, expected struct variant"},
       {R"({"Approved": {}})", JsonError::Kind::MissingField, "missing field `new_role`"},
       {R"({"Approved": {"new_role": "Reader", "new_role": "Reader"}})", JsonError::Kind::DuplicateField,
        "duplicate field `new_role`"},
       {R"({"Approved": []})", JsonError::Kind::InvalidLength,
        "invalid length 0, expected struct variant RoleRequestResponse::Approved with 1 element"},
       {R"({"Rejected": []})", JsonError::Kind::InvalidLength,
        "expected struct variant RoleRequestResponse::Rejected with 1 element"},
       {R"({"Approved": ["Reader", "Executor"]})", JsonError::Kind::InvalidLength, "trailing elements"},
       {R"({"Approved": 7})", JsonError::Kind::InvalidType,
        "invalid type: integer `7`, expected struct variant RoleRequestResponse::Approved"},
       {R"({"Rejected": {"reason": "Busy"}})", JsonError::Kind::UnknownVariant,
        "unknown variant `Busy`, expected one of `RejectedBySharer`"},
       {R"({"Approved": {"new_role": 1}})", JsonError::Kind::Syntax, "expected value"}});
}

TEST(TaggedValues, Anchor) {
  EXPECT_EQ(read(R"("Start")", read_anchor), Anchor(anchor::Start{}));
  EXPECT_EQ(read(R"("End")", read_anchor), Anchor(anchor::End{}));
  EXPECT_EQ(read(R"({"Middle": {"insertion_id": 4, "offset": 9, "bias": "Right"}})", read_anchor),
            Anchor(anchor::Middle{4, 9, Bias::Right}));
  // The array order is insertion_id, offset, bias, so 4 and 9 land in the same fields as in the
  // object form above.
  EXPECT_EQ(read(R"({"Middle": [4, 9, "Left"]})", read_anchor), Anchor(anchor::Middle{4, 9, Bias::Left}));
  // Start and End stand alone, but Middle needs its payload; [4, 9] lacks the bias and is refused
  // with the length found, 2.
  expect_failures(read_anchor, {{R"("Middle")", JsonError::Kind::InvalidType, "expected struct variant"},
                                {R"("Begin")", JsonError::Kind::UnknownVariant, "expected one of `Start`, `End`, `Middle`"},
                                {R"({"Middle": [4, 9]})", JsonError::Kind::InvalidLength,
                                 "invalid length 2, expected struct variant Anchor::Middle with 3 elements"}});
}

TEST(TaggedValues, ThinStrokes) {
  using settings::UseThinStrokes;
  EXPECT_EQ(read(R"("Never")", settings::read_use_thin_strokes), UseThinStrokes::Never);
  EXPECT_EQ(read(R"("Always")", settings::read_use_thin_strokes), UseThinStrokes::Always);
  EXPECT_EQ(read(R"({"OnHighDpiDisplays": null})", settings::read_use_thin_strokes), UseThinStrokes::OnHighDpiDisplays);
  // Names are case-sensitive, so never is unknown; the number 2 cannot name a variant at all and
  // is Syntax, not UnknownVariant.
  expect_failures(settings::read_use_thin_strokes,
                  {{R"("never")", JsonError::Kind::UnknownVariant,
                    "expected one of `Never`, `OnLowDpiDisplays`, `OnHighDpiDisplays`, `Always`"},
                   {"2", JsonError::Kind::Syntax, "expected value"}});
}

}  // namespace
}  // namespace kivo::terminal::shared_session::protocol
