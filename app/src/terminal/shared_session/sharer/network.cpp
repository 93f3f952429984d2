/*
 * Prepares a share and decides whether it may start, and words the messages for shares that fail
 * or are ended. create copies the chosen blocks under the terminal lock, serialises them with the
 * lock released, and adds up their size. The model is then built around that snapshot. Over the
 * limit it emits a refusal and stays unstarted; otherwise it either opens the websocket session or
 * launches the caller's own network task, joined to the model by a channel in each direction.
 */
#include "terminal/shared_session/sharer/network.h"

#include <charconv>
#include <limits>
#include <mutex>

#include "fatal.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

// Merges several lambdas into one callable, so std::visit picks the one matching the variant's
// current alternative. An alternative without a lambda fails to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};

// The first shareable block at or after `from`, else the last block.
std::size_t first_shareable_from(const SharedTerminal& terminal, std::size_t from) {
  const std::size_t count = terminal.block_count();
  for (std::size_t i = from; i < count; ++i) {
    if (terminal.is_shareable(i)) return i;
  }
  // Also the result when `from` lies past the end, and returned even if that block is not
  // shareable. The count must not be zero, or the subtraction wraps; first_shared_block checks
  // that beforehand.
  return count - 1;
}

}  // namespace

std::string limit_message(sharer_event::TerminationReason reason, std::uint64_t max_session_size) {
  using sharer_event::TerminationReason;
  switch (reason) {
    case TerminationReason::ExceededSizeLimit: {
      // Ordered from largest to smallest because the first unit that fits wins: 100000000 is below
      // 1e9 but not below 1e6, giving "100 MB", while 1500 gives "1.5 KB". Below 1e3 the plain
      // byte text stays.
      static constexpr std::pair<double, const char*> units[] = {{1e18, "EB"}, {1e15, "PB"}, {1e12, "TB"},
                                                                 {1e9, "GB"},  {1e6, "MB"},  {1e3, "KB"}};
      const double size = static_cast<double>(max_session_size);
      std::string text = std::to_string(max_session_size) + " B";
      for (const auto& [unit, name] : units) {
        if (size >= unit) {
          char buffer[64];
          // to_chars writes no terminating zero, so the string is built from the returned end
          // pointer.
          const auto end = std::to_chars(buffer, buffer + sizeof buffer, size / unit).ptr;
          text = std::string(buffer, end) + " " + name;
          break;
        }
      }
      return "Session limit (" + text + ") exceeded. Please reshare to continue.";
    }
    case TerminationReason::NoUserQuotaRemaining:
      return "Session sharing usage exceeded for the day. Please try again later.";
    case TerminationReason::InternalServerError: break;
  }
  return "Something went wrong. Please try sharing again.";
}

std::string initialize_failure_message(sharer_event::InitializeFailure reason) {
  using sharer_event::InitializeFailure;
  switch (reason) {
    case InitializeFailure::ScrollbackTooLarge: return "Scrollback exceeds limit. Try sharing again without scrollback.";
    case InitializeFailure::NoQuotaBytesUsed:
      return "Session sharing usage exceeded for the day. Please try again later.";
    case InitializeFailure::UserNotFound: return "You must be logged in to share sessions.";
    case InitializeFailure::NoQuotaSessionsCreated:
    case InitializeFailure::Other: break;
  }
  return "Something went wrong. Please try sharing again.";
}

// The caller must hold the terminal lock, since the count and the block checks have to describe
// the same moment. LastBlockOnly takes the last block without asking whether it is shareable.
std::size_t first_shared_block(const SharedTerminal& terminal, const ScrollbackStart& start) {
  if (terminal.block_count() == 0) kivo::fatal("at least one block should exist");
  const std::size_t last = terminal.block_count() - 1;
  return std::visit(Overloaded{
                        [&](const scrollback_start::LastBlockOnly&) { return last; },
                        [&](const scrollback_start::FromBlock& s) { return first_shareable_from(terminal, s.index); },
                        [&](const scrollback_start::FromBeginning&) { return first_shareable_from(terminal, 0); },
                    },
                    start);
}

std::uint64_t scrollback_size(const Scrollback& scrollback) {
  std::uint64_t total = 0;
  for (const auto& block : scrollback.blocks) {
    const std::uint64_t size = block.raw.size();
    // Compares with the room left before adding, so the sum cannot wrap. A wrapped total would
    // look small and slip under the size limit.
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                      : total + size;
  }
  return total;
}

kivoui::core::ModelHandle<SharerNetwork> SharerNetwork::create(kivoui::core::AppContext& app, SharedTerminal& terminal,
                                                                const ScrollbackStart& start, ShareDetails details,
                                                                SharerNetworkDeps deps) {
  auto [to_task, from_model] = sync::unbounded<NetworkMessage>();
  Scrollback scrollback;
  std::vector<std::function<std::string()>> copies;
  {
    std::lock_guard lock(terminal.lock());
    for (std::size_t i = first_shared_block(terminal, start); i < terminal.block_count(); ++i) {
      copies.push_back(terminal.copy_block(i));
    }
    scrollback.is_alt_screen_active = terminal.alt_screen_active();
  }
  // Serialised with the lock released: the shell's output is not held up by the JSON.
  for (const auto& copy : copies) scrollback.blocks.push_back({copy()});
  // The copies are dropped as soon as their JSON exists, instead of staying in memory beside it.
  copies.clear();
  const std::uint64_t size = sharer::scrollback_size(scrollback);
  std::string init_block_id;
  {
    // Blocks may have changed while the lock was free, so the last one is looked up afresh and the
    // count checked again.
    std::lock_guard lock(terminal.lock());
    if (terminal.block_count() == 0) kivo::fatal("at least one block should exist");
    init_block_id = terminal.block_id(terminal.block_count() - 1);
  }
  return app.add_model<SharerNetwork>([&](Context& cx) {
    SharerNetwork network(std::move(to_task));
    network.scrollback_ = std::move(scrollback);
    network.details_ = std::move(details);
    network.scrollback_size_ = size;
    network.init_block_id_ = std::move(init_block_id);
    network.scrollback_limit_ = deps.team_scrollback_limit.value_or(default_scrollback_limit);
    network.started_at_ = std::chrono::steady_clock::now();
    // A team whose limit is zero may not share at all, not even an empty scrollback.
    if (network.scrollback_limit_ == 0 || network.scrollback_limit_ < network.scrollback_size_) {
      cx.emit(SharerNetworkEvent{sharer_event::SharingRefused{network.scrollback_size_, network.scrollback_limit_}});
      // The refused model is still returned, with its size and limit readable and started() false.
      return network;
    }
    network.server_api_ = deps.server_api;
    network.auth_state_ = deps.auth_state;
    network.started_ = true;
    if (!deps.network_task) {
      network.begin_session(cx, deps);
      return network;
    }
    // The task's reports come back on the UI thread and are passed on as the model's events.
    auto [to_model, from_task] = sync::unbounded<SharerNetworkEvent>();
    cx.spawn_stream(
        std::move(from_task), [](SharerNetwork&, SharerNetworkEvent event, Context& mc) { mc.emit(std::move(event)); },
        [](SharerNetwork&, Context&) {});
    // Scrollback and details are copied because the model's accessors keep serving them; the
    // channel ends are moved, handing them to the task.
    NetworkTaskConfig config{network.scrollback_,  network.init_block_id_, network.details_, std::move(from_model),
                             std::move(to_model),  deps.server_api,        deps.auth_state};
    if (deps.network_task) {
      // Detached: nothing waits for the task; it ends with the share.
      cx.spawn(
          [task = std::move(deps.network_task), config = std::make_shared<NetworkTaskConfig>(std::move(config))] {
            // Moving out of the shared config leaves it spent, so this closure can do its work
            // only once.
            task(std::move(*config));
            return true;
          },
          [](SharerNetwork&, bool, Context&) {});
    }
    return network;
  });
}

}  // namespace kivo::terminal::shared_session::sharer
