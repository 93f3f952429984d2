// The plan of a user or a team as the service's GraphQL answers carry it (`billingMetadata`):
// the kind of customer, its payment standing, the tier with its typed policies and the
// subscription agreements. Read strictly: a member twice, or missing, fails the record.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "serialization/json_reader.h"
#include "server/graphql/response_readers.h"

namespace kivo::server::graphql {

// A name of the service's with an open value: a name the client does not know is kept as text.
template <class Kind>
struct OpenName {
  std::optional<Kind> known;
  std::string other;  // the text, when not known
  bool operator==(const OpenName&) const = default;
};

enum class CustomerKind : std::uint8_t { Free, Pro, Turbo, Lightspeed, Team, Business, Enterprise, Prosumer };
enum class ServiceAgreementStatusKind : std::uint8_t { Active, Canceled, PastDue, Unpaid };
using CustomerType = OpenName<CustomerKind>;
using ServiceAgreementType = OpenName<CustomerKind>;  // every kind but Free
using ServiceAgreementStatus = OpenName<ServiceAgreementStatusKind>;

struct ServiceAgreement {
  std::chrono::sys_time<std::chrono::microseconds> current_period_end{};
  ServiceAgreementStatus status;
  std::optional<std::string> stripe_subscription_id;
  ServiceAgreementType type;
  bool operator==(const ServiceAgreement&) const = default;
};

struct KivoAiPolicy {
  std::int32_t limit = 0;
  bool is_prompt_suggestions_toggleable = false;
  bool is_next_command_enabled = false;
  bool is_voice_enabled = false;
  bool operator==(const KivoAiPolicy&) const = default;
};
struct LimitPolicy {
  bool is_unlimited = false;
  std::int32_t limit = 0;
  bool operator==(const LimitPolicy&) const = default;
};
struct SessionSharingPolicy {
  bool enabled = false;
  std::int32_t max_session_bytes_size = 0;
  bool operator==(const SessionSharingPolicy&) const = default;
};
struct AiAutonomyPolicy {
  bool enabled = false;
  bool operator==(const AiAutonomyPolicy&) const = default;
};
struct DataCollectionPolicy {
  bool default_on = false;  // "default"
  bool toggleable = false;
  bool operator==(const DataCollectionPolicy&) const = default;
};

// A tier with its policies read into records; a policy the tier lacks is absent.
struct TierPolicies {
  std::string name;
  std::string description;
  std::optional<KivoAiPolicy> kivo_ai;
  std::optional<LimitPolicy> team_size;
  std::optional<LimitPolicy> shared_notebooks;
  std::optional<LimitPolicy> shared_workflows;
  std::optional<SessionSharingPolicy> session_sharing;
  std::optional<AiAutonomyPolicy> ai_autonomy;
  std::optional<DataCollectionPolicy> telemetry_data_collection;
  std::optional<DataCollectionPolicy> ugc_data_collection;
  bool operator==(const TierPolicies&) const = default;
};

struct BillingMetadata {
  CustomerType customer_type;
  DelinquencyStatus delinquency_status = delinquency::NoDelinquency{};
  TierPolicies tier;
  std::vector<ServiceAgreement> service_agreements;
};

// At the reader's position (the value of a `billingMetadata` member).
serialization::JsonResult<BillingMetadata> read_billing_metadata(serialization::JsonReader& reader);
// A whole text holding one record.
serialization::JsonResult<BillingMetadata> read_billing_metadata(std::string_view text);

}  // namespace kivo::server::graphql
