// The reason a shared-session request was turned down, as it travels in JSON.
#include <gtest/gtest.h>

#include "records/record_failures.h"
#include "terminal/shared_session/protocol_values.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

using records_test::expect_failures;
using records_test::read;
using serialization::JsonError;

TEST(RejectionReason, NamesRoundTripAndTheObjectFormIsTheDeserializersOnly) {
  for (const auto reason : {RejectionReason::InsufficientPermissions, RejectionReason::StaleBuffer}) {
    const std::string json = rejection_reason::serialize(reason);
    EXPECT_EQ(read(json, rejection_reason::read_variant_name), reason) << json;
    EXPECT_EQ(read(json, rejection_reason::deserialize_json), reason) << json;
  }
  EXPECT_EQ(rejection_reason::serialize(RejectionReason::StaleBuffer), R"("StaleBuffer")");
  EXPECT_EQ(read(R"( {"StaleBuffer": null} )", rejection_reason::deserialize_json), RejectionReason::StaleBuffer);

  expect_failures(rejection_reason::read_variant_name,
                  {{R"({"StaleBuffer": null})", JsonError::Kind::InvalidType, "expected variant identifier"},
                   {R"("Stale")", JsonError::Kind::UnknownVariant,
                    "unknown variant `Stale`, expected one of `InsufficientPermissions`, `StaleBuffer`"},
                   {"7", JsonError::Kind::InvalidType, "integer `7`"},
                   {"", JsonError::Kind::EndOfInput, "EOF"}});
  expect_failures(rejection_reason::deserialize_json,
                  {{R"({"Busy": null})", JsonError::Kind::UnknownVariant, "unknown variant `Busy`"},
                   {R"({"StaleBuffer": 1})", JsonError::Kind::InvalidType, "expected unit"}});
}

}  // namespace
}  // namespace kivo::terminal::shared_session::protocol
