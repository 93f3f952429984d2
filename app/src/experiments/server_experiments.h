// Server experiments: the experiment names the service assigns to the user. A name that enters
// the set switches the defaults of some feature flags (overrides stay untouched); only the agent
// mode's opt-out undoes its effect when it leaves. UI thread.
#pragma once

#include <expected>
#include <set>
#include <string>
#include <string_view>

namespace kivo::experiments {

// The fourteen names, as the service sends them ("SESSION_SHARING_EXPERIMENT", ...).
std::expected<std::string, std::string> parse_server_experiment(std::string_view text);

// The singleton `kivo::server::experiments::model::ServerExperiments`. The set would be stored in
// the local database so that the next start applies it before the service answers; the database
// is not kept yet, so every start begins empty.
class ServerExperiments {
 public:
  void apply_from_server(std::set<std::string> experiments);
  const std::set<std::string>& current() const { return current_; }

 private:
  std::set<std::string> current_;
};

}  // namespace kivo::experiments
