/*
 * Turns the JSON of a billing record into typed values, with a separate reader for each nested
 * record. A reader gives `read_record` its key array and a callback; the callback gets a key's
 * position in that array and stores the value into a local record, which is returned only after
 * the whole read succeeded. Key arrays and callback indexes therefore have to change together.
 * Errors travel up unchanged, so one bad policy or agreement fails the entire billing record,
 * while customer and status names outside the tables are kept as text.
 */
#include "server/graphql/billing_metadata.h"

#include <array>
#include <utility>

#include "serialization/record_reader.h"
#include "terminal/model/block/local_date_time.h"

namespace kivo::server::graphql {
namespace {

using serialization::JsonError;
using serialization::JsonReader;
using serialization::JsonResult;
using serialization::RecordForm;

// Runs `read` and moves its value into `out`, dropping the value type so that fields of different
// types can share one callback returning `JsonResult<void>`. On an error `out` keeps what it held
// before.
template <class T, class Read>
JsonResult<void> into(T& out, Read&& read) {
  auto value = read();
  if (!value) return std::unexpected(value.error());
  out = std::move(*value);
  return {};
}

// `FREE` has to stay at index 0: `read_service_agreement` leaves it out by starting its search at
// index 1. The order of the other entries does not matter, since they are found by name.
constexpr std::array<std::pair<std::string_view, CustomerKind>, 8> kCustomerKinds = {{
    {"FREE", CustomerKind::Free},
    {"PRO", CustomerKind::Pro},
    {"TURBO", CustomerKind::Turbo},
    {"LIGHTSPEED", CustomerKind::Lightspeed},
    {"TEAM", CustomerKind::Team},
    {"BUSINESS", CustomerKind::Business},
    {"ENTERPRISE", CustomerKind::Enterprise},
    {"PROSUMER", CustomerKind::Prosumer},
}};
constexpr std::array<std::pair<std::string_view, ServiceAgreementStatusKind>, 4> kAgreementStatuses = {{
    {"ACTIVE", ServiceAgreementStatusKind::Active},
    {"CANCELED", ServiceAgreementStatusKind::Canceled},
    {"PAST_DUE", ServiceAgreementStatusKind::PastDue},
    {"UNPAID", ServiceAgreementStatusKind::Unpaid},
}};

// Looks the text up in `names` from index `skip_first` on, comparing exactly. Either `known` is
// set and `other` stays empty, or `known` is empty and `other` holds the text as received: "PRO"
// gives `Pro`, while "pro" is kept as text. Only a failed string read is an error, so a new name
// from the service does not break the record.
template <class Kind, std::size_t N>
JsonResult<OpenName<Kind>> read_open_name(JsonReader& reader, const std::array<std::pair<std::string_view, Kind>, N>& names,
                                          std::size_t skip_first = 0) {
  auto text = reader.read_string();
  if (!text) return std::unexpected(text.error());
  for (std::size_t i = skip_first; i < N; ++i) {
    if (names[i].first == *text) return OpenName<Kind>{names[i].second, {}};
  }
  return OpenName<Kind>{std::nullopt, std::move(*text)};
}

// The value of a policy member: null for none, else the record.
template <class Policy, class Read>
JsonResult<std::optional<Policy>> nullable(JsonReader& reader, Read&& read) {
  // No JSON value but null starts with "n", so one character decides without consuming anything. A
  // misspelled literal also comes this way and is left to `read_null` to judge. A key that is
  // absent altogether never gets here: `read_record` reports it as missing.
  if (reader.peek() == 'n') {
    if (auto null = reader.read_null(); !null) return std::unexpected(null.error());
    return std::optional<Policy>();
  }
  auto value = read(reader);
  if (!value) return std::unexpected(value.error());
  return std::optional<Policy>(std::move(*value));
}

JsonResult<KivoAiPolicy> read_kivo_ai_policy(JsonReader& reader) {
  static constexpr std::array<std::string_view, 4> keys = {"limit", "isPromptSuggestionsToggleable",
                                                           "isNextCommandEnabled", "isVoiceEnabled"};
  KivoAiPolicy p;
  auto read = serialization::read_record(reader, "struct KivoAiPolicy", keys, RecordForm::ObjectOnly,
                                         [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                                           if (i == 0) return into(p.limit, [&] { return r.read_i32(); });
                                           // The flags follow the order of `keys` from index 1 on,
                                           // hence `i - 1`: "isNextCommandEnabled" has index 2 and
                                           // lands in `flags[1]`. A key inserted in the middle of
                                           // the array needs its target at the matching place
                                           // here.
                                           bool* flags[] = {&p.is_prompt_suggestions_toggleable,
                                                            &p.is_next_command_enabled, &p.is_voice_enabled};
                                           return into(*flags[i - 1], [&] { return r.read_bool(); });
                                         });
  if (!read) return std::unexpected(read.error());
  return p;
}

// Makes a reader for one of the policies that share the shape `isUnlimited` plus `limit`; they
// differ only in the description passed on for error texts. The lambda captures the character
// array by copy, so the returned reader owns its description and does not depend on the argument's
// lifetime.
template <std::size_t N>
auto limit_reader(const char (&description)[N]) {
  return [description](JsonReader& reader) -> JsonResult<LimitPolicy> {
    static constexpr std::array<std::string_view, 2> keys = {"isUnlimited", "limit"};
    LimitPolicy p;
    auto read = serialization::read_record(reader, description, keys, RecordForm::ObjectOnly,
                                           [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                                             if (i == 0) return into(p.is_unlimited, [&] { return r.read_bool(); });
                                             // The number is required even when `isUnlimited` is
                                             // true. Both values are stored as sent, so a caller
                                             // has to look at `is_unlimited` before using `limit`.
                                             return into(p.limit, [&] { return r.read_i32(); });
                                           });
    if (!read) return std::unexpected(read.error());
    return p;
  };
}

JsonResult<SessionSharingPolicy> read_session_sharing_policy(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"enabled", "maxSessionBytesSize"};
  SessionSharingPolicy p;
  auto read = serialization::read_record(reader, "struct SessionSharingPolicy", keys, RecordForm::ObjectOnly,
                                         [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                                           if (i == 0) return into(p.enabled, [&] { return r.read_bool(); });
                                           return into(p.max_session_bytes_size, [&] { return r.read_i32(); });
                                         });
  if (!read) return std::unexpected(read.error());
  return p;
}

JsonResult<AiAutonomyPolicy> read_ai_autonomy_policy(JsonReader& reader) {
  static constexpr std::array<std::string_view, 1> keys = {"enabled"};
  AiAutonomyPolicy p;
  // The index is ignored because with a single key it can only be 0. A second key would need a
  // branch on it, or both values would end up in `enabled`.
  auto read = serialization::read_record(reader, "struct AiAutonomyPolicy", keys, RecordForm::ObjectOnly,
                                         [&](std::size_t, JsonReader& r) { return into(p.enabled, [&] { return r.read_bool(); }); });
  if (!read) return std::unexpected(read.error());
  return p;
}

// Works like `limit_reader`, for the two data collection policies: same keys, different
// description.
template <std::size_t N>
auto data_collection_reader(const char (&description)[N]) {
  return [description](JsonReader& reader) -> JsonResult<DataCollectionPolicy> {
    static constexpr std::array<std::string_view, 2> keys = {"default", "toggleable"};
    DataCollectionPolicy p;
    auto read = serialization::read_record(reader, description, keys, RecordForm::ObjectOnly,
                                           [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                                             if (i == 0) return into(p.default_on, [&] { return r.read_bool(); });
                                             return into(p.toggleable, [&] { return r.read_bool(); });
                                           });
    if (!read) return std::unexpected(read.error());
    return p;
  };
}

// The two texts must be strings, while the eight policies may be null, which leaves their optional
// empty. Null is not the same as absent: a tier without the key "teamSizePolicy" fails, one with
// `"teamSizePolicy": null` is read.
JsonResult<TierPolicies> read_tier(JsonReader& reader) {
  static constexpr std::array<std::string_view, 10> keys = {
      "name", "description", "kivoAiPolicy", "teamSizePolicy", "sharedNotebooksPolicy", "sharedWorkflowsPolicy",
      "sessionSharingPolicy", "aiAutonomyPolicy", "telemetryDataCollectionPolicy", "ugcDataCollectionPolicy"};
  TierPolicies t;
  auto read = serialization::read_record(reader, "struct Tier", keys, RecordForm::ObjectOnly,
                                         [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    switch (i) {
      case 0: return into(t.name, [&] { return r.read_string(); });
      case 1: return into(t.description, [&] { return r.read_string(); });
      case 2: return into(t.kivo_ai, [&] { return nullable<KivoAiPolicy>(r, read_kivo_ai_policy); });
      case 3: return into(t.team_size, [&] { return nullable<LimitPolicy>(r, limit_reader("struct TeamSizePolicy")); });
      case 4:
        return into(t.shared_notebooks,
                    [&] { return nullable<LimitPolicy>(r, limit_reader("struct SharedNotebooksPolicy")); });
      case 5:
        return into(t.shared_workflows,
                    [&] { return nullable<LimitPolicy>(r, limit_reader("struct SharedWorkflowsPolicy")); });
      case 6: return into(t.session_sharing, [&] { return nullable<SessionSharingPolicy>(r, read_session_sharing_policy); });
      case 7: return into(t.ai_autonomy, [&] { return nullable<AiAutonomyPolicy>(r, read_ai_autonomy_policy); });
      case 8:
        return into(t.telemetry_data_collection, [&] {
          return nullable<DataCollectionPolicy>(r, data_collection_reader("struct TelemetryDataCollectionPolicy"));
        });
      // Stands for index 9, the last key, as `read_record` passes no index beyond the array. A key
      // appended to `keys` without its own case would also land here and be read as a data
      // collection policy.
      default:
        return into(t.ugc_data_collection, [&] {
          return nullable<DataCollectionPolicy>(r, data_collection_reader("struct UgcDataCollectionPolicy"));
        });
    }
  });
  if (!read) return std::unexpected(read.error());
  return t;
}

JsonResult<ServiceAgreement> read_service_agreement(JsonReader& reader) {
  static constexpr std::array<std::string_view, 4> keys = {"currentPeriodEnd", "status", "stripeSubscriptionId", "type"};
  ServiceAgreement a;
  auto read = serialization::read_record(reader, "struct ServiceAgreement", keys, RecordForm::ObjectOnly,
                                         [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    switch (i) {
      case 0: {
        // Read by hand rather than through `into`, because the string still has to be parsed and
        // checked before anything is stored.
        auto text = r.read_string();
        if (!text) return std::unexpected(text.error());
        auto at = terminal::model::block::LocalDateTime::parse_rfc3339(*text);
        // A date-time needs its "T" and its zone here: the service sends nothing else.
        if (!at || text->find('T') == std::string::npos) {
          return std::unexpected(r.error(JsonError::Kind::InvalidValue, "invalid RFC 3339 timestamp: " + *text));
        }
        a.current_period_end = at->utc;
        return {};
      }
      // A status outside the table does not fail the agreement; its text is kept in `other`.
      case 1: return into(a.status, [&] { return read_open_name(r, kAgreementStatuses); });
      case 2:
        return into(a.stripe_subscription_id, [&] {
          return nullable<std::string>(r, [](JsonReader& sr) { return sr.read_string(); });
        });
      // Skipping index 0 takes `FREE` out of the search, so an agreement of type "FREE" comes out
      // with `known` empty and `other` set to "FREE", whereas the same text as a customer type
      // gives `Free`.
      default: return into(a.type, [&] { return read_open_name(r, kCustomerKinds, /*skip_first=*/1); });
    }
  });
  if (!read) return std::unexpected(read.error());
  return a;
}

}  // namespace

// Consumes exactly one record and leaves the reader behind it, so it can be used in the middle of
// a larger answer. What follows the record is the caller's concern.
JsonResult<BillingMetadata> read_billing_metadata(JsonReader& reader) {
  static constexpr std::array<std::string_view, 4> keys = {"customerType", "delinquencyStatus", "tier",
                                                           "serviceAgreements"};
  BillingMetadata b;
  auto read = serialization::read_record(reader, "struct BillingMetadata", keys, RecordForm::ObjectOnly,
                                         [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    switch (i) {
      case 0: return into(b.customer_type, [&] { return read_open_name(r, kCustomerKinds); });
      // Any string is accepted at this point: `delinquency_status_from` maps it to a status and
      // has no error path here, so only a value that cannot be read as a string fails.
      case 1: {
        auto text = r.read_string();
        if (!text) return std::unexpected(text.error());
        b.delinquency_status = delinquency_status_from(*text);
        return {};
      }
      case 2: return into(b.tier, [&] { return read_tier(r); });
      default:
        // An empty array gives an empty vector. One agreement that fails to read fails the list,
        // and with it the billing record.
        return into(b.service_agreements,
                    [&] { return serialization::read_list(r, "a sequence", read_service_agreement); });
    }
  });
  if (!read) return std::unexpected(read.error());
  return b;
}

// Unlike the overload on a reader, this one fails when anything but whitespace follows the record.
// The lambda is needed because the overloaded name cannot be passed to a template parameter by
// itself.
JsonResult<BillingMetadata> read_billing_metadata(std::string_view text) {
  return serialization::read_document(text, [](JsonReader& reader) { return read_billing_metadata(reader); });
}

}  // namespace kivo::server::graphql
