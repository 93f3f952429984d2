// Banners and rich views between blocks: placement by the 50 ms rule, removal by key.
#include "terminal/model/blocks/block_list.h"

namespace kivo::terminal::model::blocks {

void BlockList::insert_inline_banner(std::uint64_t id) {
  // A block that has run for 50 ms keeps its output together; the banner goes after it. A
  // command that just started would otherwise be split from its first output.
  const std::size_t position = blocks_.back().takes_typed_bytes() ? blocks_.size() : blocks_.size() - 1;
  finish_previous_background_block();
  heights_.insert_inline_banner(id, position);
  wake_up();
}

void BlockList::remove_rich_item(RichItemKey key) {
  if (heights_.remove_rich_item(key)) wake_up();
}

bool BlockList::last_rich_item_ai_status(
    const std::function<std::optional<std::uint8_t>(std::uint64_t)>& view_status) const {
  const auto last = heights_.last_rich_item(false, 0);
  if (!last) return false;
  const std::optional<std::uint8_t> status = view_status(last->second.id);
  return status == 2;
}

}  // namespace kivo::terminal::model::blocks
