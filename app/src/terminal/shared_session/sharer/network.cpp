#include "terminal/shared_session/sharer/network.h"

#include <limits>
#include <mutex>

#include "fatal.h"

namespace kivo::terminal::shared_session::sharer {

namespace {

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
  return count - 1;
}

}  // namespace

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
    total = size > std::numeric_limits<std::uint64_t>::max() - total ? std::numeric_limits<std::uint64_t>::max()
                                                                      : total + size;
  }
  return total;
}

SharerNetwork SharerNetwork::create(SharedTerminal& terminal, const ScrollbackStart& start, SharerNetworkDeps deps) {
  auto [to_task, from_model] = sync::unbounded<NetworkMessage>();
  Scrollback scrollback;
  {
    std::lock_guard lock(terminal.lock());
    for (std::size_t i = first_shared_block(terminal, start); i < terminal.block_count(); ++i) {
      scrollback.blocks.push_back({terminal.serialized_block(i)});
    }
    scrollback.is_alt_screen_active = terminal.alt_screen_active();
  }
  SharerNetwork network(std::move(to_task));
  network.scrollback_size_ = sharer::scrollback_size(scrollback);
  {
    std::lock_guard lock(terminal.lock());
    if (terminal.block_count() == 0) kivo::fatal("at least one block should exist");
    network.init_block_id_ = terminal.block_id(terminal.block_count() - 1);
  }
  network.scrollback_limit_ = deps.team_scrollback_limit.value_or(default_scrollback_limit);
  network.started_at_ = std::chrono::steady_clock::now();
  if (network.scrollback_limit_ < network.scrollback_size_) {
    if (deps.emit_sharing_refused) deps.emit_sharing_refused();
    return network;
  }
  network.started_ = true;
  if (deps.start_network_task) {
    deps.start_network_task(NetworkTaskConfig{std::move(scrollback), network.init_block_id_, std::move(from_model)});
  }
  return network;
}

}  // namespace kivo::terminal::shared_session::sharer
