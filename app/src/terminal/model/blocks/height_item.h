// Items and summary of the block list's height index: everything that takes vertical space in
// a session's scrollback, in display order. Heights are f64 numbers of lines.
#pragma once

#include <cstdint>
#include <variant>

#include "cursor.h"
#include "lib.h"

namespace kivo::terminal::model::blocks {

// Totals for a run of items, added field by field as runs are joined. The zero defaults make an
// empty run neutral.
struct BlockHeightSummary {
  std::uint64_t item_count = 0;
  double height = 0;
  std::uint64_t block_count = 0;

  BlockHeightSummary& operator+=(const BlockHeightSummary& other) {
    item_count += other.item_count;
    height += other.height;
    block_count += other.block_count;
    return *this;
  }
  bool operator==(const BlockHeightSummary&) const = default;
};

namespace height_item {
struct RichContent {
  std::uint64_t id = 0;
  double height = 0;
  bool flag = false;
};
// Carries no id: a block is identified by its ordinal among the `Block` items, so their order must
// match the block list.
struct Block {
  double height = 0;
};
struct Gap {
  double height = 0;
};
struct RestoredSessionSeparator {
  double height = 1.5;
};
struct InlineBanner {
  std::uint64_t id = 0;
  double height = 2.5;
};
struct TextItem {
  std::uint64_t id = 0;
  double height = 0;
};
}  // namespace height_item

// One entry of the tree, holding exactly one of the alternatives.
struct BlockHeightItem {
  using Summary = BlockHeightSummary;
  std::variant<height_item::RichContent, height_item::Block, height_item::Gap,
               height_item::RestoredSessionSeparator, height_item::InlineBanner, height_item::TextItem>
      kind;

  double height() const {
    // The visitor needs a `height` member in every alternative, including one added later.
    return std::visit([](const auto& k) { return k.height; }, kind);
  }
  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
  Summary summary() const {
    // A block of 3 lines gives {1, 3, 1}, a gap of 10 lines {1, 10, 0}.
    return {1, height(), std::holds_alternative<height_item::Block>(kind) ? 1u : 0u};
  }
};

// The three types below are seek dimensions, each summing one field of the summary. Before the
// last of Block 3, Gap 10, Block 2 they read 2 items, 1 block and 13 lines.
struct ItemCount {
  std::uint64_t value = 0;
  void add_summary(const BlockHeightSummary& s) { value += s.item_count; }
  auto operator<=>(const ItemCount&) const = default;
};
// Does not advance over other items, so several tree positions can share one count and the seek
// bias decides between them.
struct BlockCount {
  std::uint64_t value = 0;
  void add_summary(const BlockHeightSummary& s) { value += s.block_count; }
  auto operator<=>(const BlockCount&) const = default;
};
struct Height {
  double value = 0;
  void add_summary(const BlockHeightSummary& s) { value += s.height; }
  auto operator<=>(const Height&) const = default;
};

using HeightTree = sum_tree::Tree<BlockHeightItem>;

}  // namespace kivo::terminal::model::blocks
