// Service, settings and shared-session records from untrusted JSON: every reader over
// arbitrary bytes, which must fail cleanly (no crash, no unbounded recursion).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <cstdlib>

#include "ai/llm_usage_metadata.h"
#include "ai/persisted_inputs.h"
#include "env_vars/env_var_value.h"
#include "serialization/record_reader.h"
#include "server/graphql/billing_metadata.h"
#include "server/graphql/mutation_results.h"
#include "server/graphql/server_records.h"
#include "settings/thin_strokes.h"
#include "terminal/shared_session/protocol_values.h"
#include "workspaces/team_records.h"

namespace {

using kivo::serialization::JsonReader;

// Runs one reader over a whole document and drops the result, so a refused text counts as a normal
// outcome. Being a template, it takes plain reader functions and lambdas alike.
template <class Read>
void run(std::string_view text, Read read) {
  (void)kivo::serialization::read_document(text, read);
}

}  // namespace

// The first byte chooses the reader and the rest is its text, so changing the text leaves the
// choice alone.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // With no first byte there is nothing to choose by, and size - 1 would wrap round to a huge
  // length.
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  namespace protocol = kivo::terminal::shared_session::protocol;
  // The remainder runs from 0 to 11 and default takes 11: a first byte of 23 lands there. Another
  // case needs a larger divisor to be reached.
  switch (data[0] % 12) {
    case 0: run(text, [](JsonReader& r) { return kivo::serialization::read_list(r, "a sequence", kivo::workspaces::read_team); }); break;
    case 1: run(text, kivo::workspaces::read_email_invite); break;
    case 2: run(text, protocol::read_role_request_response); break;
    case 3: run(text, protocol::read_active_prompt); break;
    case 4: run(text, protocol::read_anchor); break;
    case 5: run(text, kivo::settings::read_use_thin_strokes); break;
    case 6: run(text, kivo::env_vars::read_env_var_value); break;
    case 7: {
      // What reads must write and read back the same.
      namespace persisted = kivo::ai::persisted;
      auto inputs = persisted::read_inputs(text);
      // Only accepted text has to survive the round trip; a refusal ends the case quietly.
      if (inputs) {
        auto again = persisted::read_inputs(persisted::write_inputs(*inputs));
        if (!again || *again != *inputs) std::abort();
      }
      break;
    }
    case 8: (void)kivo::server::graphql::read_billing_metadata(text); break;
    // The input's whole length, first byte included, picks the mutation: a size of 20 gives 20 %
    // 19 = 1.
    case 9:
      (void)kivo::server::graphql::read_mutation_data(
          static_cast<kivo::server::graphql::Mutation>(size % 19), text);
      break;
    case 10: {
      namespace graphql = kivo::server::graphql;
      (void)graphql::read_folder(text);
      (void)graphql::read_cloud_object(text);
      (void)graphql::read_discoverable_teams_user(text);
      (void)graphql::read_generated_command_parameter(text);
      (void)graphql::read_server_experiment(text);
      break;
    }
    default: run(text, kivo::ai::read_llm_usage_metadata); break;
  }
  return 0;
}
