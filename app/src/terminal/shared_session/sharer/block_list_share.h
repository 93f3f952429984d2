// What a share reads of a live session: its block list, behind the terminal model's lock.
#pragma once

#include <functional>

#include "terminal/model/blocks/block_list.h"
#include "terminal/shared_session/sharer/network.h"

namespace kivo::terminal::shared_session::sharer {

class BlockListShare final : public SharedTerminal {
 public:
  BlockListShare(sync::FairMutex& lock, const model::blocks::BlockList& blocks, std::function<bool()> alt_screen_active)
      : lock_(lock), blocks_(blocks), alt_screen_active_(std::move(alt_screen_active)) {}

  sync::FairMutex& lock() override { return lock_; }
  std::size_t block_count() const override { return blocks_.blocks().size(); }
  // What viewers may see: blocks the user ran or restored, not the bootstrap's, the in-band
  // commands' or hidden ones.
  bool is_shareable(std::size_t block) const override;
  std::string serialized_block(std::size_t block) const override;
  std::function<std::string()> copy_block(std::size_t block) const override;
  std::string block_id(std::size_t block) const override { return blocks_.blocks()[block].id(); }
  bool alt_screen_active() const override { return alt_screen_active_ && alt_screen_active_(); }
  bool last_block_long_running() const override;

 private:
  sync::FairMutex& lock_;
  const model::blocks::BlockList& blocks_;
  std::function<bool()> alt_screen_active_;
};

}  // namespace kivo::terminal::shared_session::sharer
