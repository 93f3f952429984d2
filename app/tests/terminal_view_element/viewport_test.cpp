// The viewport walk and the sticky header over a headless session of many finished commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "support/finished_commands.h"
#include "terminal/view/restored_separator.h"
#include "terminal/view/sticky_header.h"
#include "terminal/view/viewport.h"

namespace kivo::terminal::view {
namespace {

using Session = test::FinishedCommands;

// Pixels per line. It converts between the pixel sizes given to the view and the line counts kept
// by the list: an element 400 pixels high shows 400 / 20 = 20 lines.
constexpr float kLine = 20;

// Items that are not blocks are skipped, so a position in the result matches a position in items
// only while the items up to it are all blocks. The walk test below asserts that before it indexes
// by i - 1.
std::vector<std::size_t> block_indices(const std::vector<VisibleItem>& items) {
  std::vector<std::size_t> out;
  for (const auto& item : items) {
    if (const auto* b = std::get_if<visible_item::Block>(&item.kind)) out.push_back(b->block_index);
  }
  return out;
}

// Only the blocks that reach into the viewport are walked, wherever it sits, and they cover it.
TEST(ViewportState, WalksOnlyTheItemsInTheViewport) {
  Session s(2000, 30);
  // Held to the end of the test, because blocks is a reference into the list and the heights are
  // read again after the loop.
  std::lock_guard guard(s.model->lock());
  const auto& blocks = s.list->blocks();
  const kivoui::Vec2 size{800, 400};  // 20 lines
  const double total = s.list->heights().tree().summary().height;
  for (const ScrollPosition& scroll : {ScrollPosition{scroll_position::FollowsBottomOfMostRecentBlock{}},
                                       ScrollPosition{scroll_position::FixedAtPosition{ScrollTop{0}}},
                                       ScrollPosition{scroll_position::FixedAtPosition{ScrollTop{total / 2 + 0.5}}}}) {
    const ViewportState viewport(*s.list, scroll, size, kLine);
    const auto items = viewport.visible_items();
    ASSERT_FALSE(items.empty());
    // A window of 20 lines over blocks of about 32 crosses at most one block boundary, so two
    // items would normally do. The bound of three still fails at once if the walk takes in a good
    // part of the 2000 commands.
    EXPECT_LE(items.size(), 3u) << "blocks of about 32 lines in a viewport of 20";
    const double top = viewport.scroll_top();
    EXPECT_LE(items.front().top_lines, top);
    // The last item has to reach the viewport's lower edge or the list's end, whichever comes
    // first. The 1e-9 absorbs rounding in the summed heights.
    EXPECT_GE(items.back().top_lines + items.back().height_lines, std::min(total, top + 20) - 1e-9);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const auto* b = std::get_if<visible_item::Block>(&items[i].kind);
      // Stops the test before b is dereferenced, and it also keeps i in step with block_indices.
      ASSERT_NE(b, nullptr);
      EXPECT_DOUBLE_EQ(items[i].top_lines, viewport.block_top(b->block_index));
      EXPECT_DOUBLE_EQ(items[i].height_lines, blocks[b->block_index].height_in_lines());
      if (i > 0) {
        // Neighbouring items carry consecutive block indices, so the walk neither skips a block
        // nor yields one twice.
        EXPECT_EQ(b->block_index, block_indices(items)[i - 1] + 1);
      }
    }
    // Rows count from the list's top, not from the viewport's. Half a line below the first item's
    // top lies clear of the boundary with the block before it.
    EXPECT_EQ(viewport.block_at_row(items.front().top_lines + 0.5), block_indices(items).front());
  }
  // Following the bottom, the newest block that takes any room is the last item.
  std::size_t newest = blocks.size() - 1;
  while (newest > 0 && !(s.list->heights().block_top(newest + 1) > s.list->heights().block_top(newest))) --newest;
  // The loop above finds the newest block with a height by comparing its top with the top of the
  // next index. Going down from the last block, it stops at the first index where the two differ.
  const ViewportState bottom(*s.list, scroll_position::FollowsBottomOfMostRecentBlock{}, size, kLine);
  EXPECT_EQ(block_indices(bottom.visible_items()).back(), newest);
  // The loop steps back exactly once: the list's last block takes no room, so the one before it is
  // the newest that can be seen.
  EXPECT_EQ(newest, blocks.size() - 2);
  // A row above the list or past its end belongs to no block and gives nullopt; it is not clamped
  // to the first or last one.
  EXPECT_EQ(bottom.block_at_row(-1), std::nullopt);
  EXPECT_EQ(bottom.block_at_row(total + 1), std::nullopt);
}

TEST(BlockSpacing, NormalAndCompactFollowTheLineHeight) {
  const BlockSpacing normal = block_spacing(SpacingMode::Normal, 1.2f, true);
  EXPECT_FLOAT_EQ(normal.prompt_top, 1.1f);
  EXPECT_FLOAT_EQ(normal.toolbelt_top_px, 12);
  const BlockSpacing tall = block_spacing(SpacingMode::Normal, 2.4f, true);
  // The prompt's top padding is in lines and shrinks as the line height grows, so the product
  // stays the same: 1.1 * 1.2 = 1.32 and 0.55 * 2.4 = 1.32. The toolbelt's top is in pixels.
  EXPECT_FLOAT_EQ(tall.prompt_top, 0.55f);
  const BlockSpacing compact = block_spacing(SpacingMode::Compact, 1.2f, false);
  EXPECT_FLOAT_EQ(compact.prompt_top, 0.3f);
  EXPECT_FLOAT_EQ(compact.toolbelt_top_px, 6);
  EXPECT_FALSE(compact.show_dividers);
}

// A block scrolled past its top keeps its command at the element's top until its end pushes the
// header up; a block in view, a header switched off and a header too tall for the pane give none.
TEST(StickyHeader, StaysAtTheTopUntilTheBlocksEndPushesItAway) {
  Session s(3, 100);
  std::lock_guard guard(s.model->lock());
  const auto& block = s.list->blocks()[1];
  // In pixels, because block_top and the element's origin below are pixel positions in one
  // coordinate space.
  const float height = static_cast<float>(block.height_in_lines()) * kLine;
  StickyHeaderInput in;
  in.block = &block;
  in.block_index = 1;
  // The origin is not zero, so a header placed at 0 instead of at the element's top would fail the
  // checks for 100.
  in.element_origin = {0, 100};
  in.element_size = {800, 400};
  in.line_height = kLine;
  in.now = std::chrono::steady_clock::now();
  SnackbarHeaderState state;

  in.block_top = 100;  // at rest
  EXPECT_EQ(place_sticky_header(in, state), std::nullopt);
  EXPECT_FALSE(state.header_rect);

  // The block's top is at 100 - 200 = -100, ten lines above the element, while its end is still
  // far below, so nothing pushes the header yet.
  in.block_top = 100 - 10 * kLine;  // reading its output
  const auto stuck = place_sticky_header(in, state);
  ASSERT_TRUE(stuck);
  EXPECT_FLOAT_EQ(stuck->min.y, 100);
  EXPECT_GT(stuck->height(), 0);
  EXPECT_EQ(state.block_index, 1u);
  // Kept for the cases below, which are laid out relative to the header's own height.
  const float header = stuck->height();
  // The command's rows lie inside the header, so no output shows through under them.
  EXPECT_GE(header, static_cast<float>(block.section_offset({model::block::BlockSection::Kind::PaddingMiddle})) * kLine);
  EXPECT_GT(block.section_offset({model::block::BlockSection::Kind::PaddingMiddle}),
            block.section_offset({model::block::BlockSection::Kind::CommandPaddingTop}));

  // The block then ends at block_top + height = 100 + header / 2. The header's lower edge sticks
  // to that end, so its upper half lies above the element.
  in.block_top = 100 - height + header / 2;  // the block's end is half a header below the top
  const auto pushed = place_sticky_header(in, state);
  ASSERT_TRUE(pushed);
  EXPECT_FLOAT_EQ(pushed->max.y, 100 + header / 2);

  // Back to the position that gave a header before, so the switch alone decides. The header is
  // withheld, but pending_at_top remembers that one is due.
  in.block_top = 100 - 10 * kLine;
  in.pane_switch = false;
  EXPECT_EQ(place_sticky_header(in, state), std::nullopt);
  EXPECT_TRUE(state.pending_at_top);
  in.pane_switch = true;

  // The state carries over from the call before, so this also shows that a disabled header clears
  // the pending flag that pane_switch had left set.
  in.enabled = false;
  EXPECT_EQ(place_sticky_header(in, state), std::nullopt);
  EXPECT_FALSE(state.pending_at_top);
  in.enabled = true;

  // Both switches are on again and the block is where the header stuck before, so only the height
  // of one and a half headers can be the reason for none.
  in.element_size = {800, header * 1.5f};
  EXPECT_EQ(place_sticky_header(in, state), std::nullopt);
}

TEST(RestoredSeparator, TheLabelGivesTheSessionsLocalTime) {
  using namespace std::chrono;
  // Takes a wall clock time and its offset, and stores the UTC instant with the offset in seconds.
  // For 0:30 on March 4 at +2 that is 22:30 UTC on March 3 with 7200, so the label must add the
  // offset back to name the right day.
  const auto at = [](int y, unsigned m, unsigned d, int h, int min, int offset_hours) {
    const auto local = sys_days{year{y} / m / d} + hours{h} + minutes{min};
    return model::block::LocalDateTime{time_point_cast<microseconds>(local - hours{offset_hours}),
                                       offset_hours * 3600};
  };
  EXPECT_EQ(restored_separator_text(std::nullopt), "Previous session");
  EXPECT_EQ(restored_separator_text(at(2024, 3, 4, 21, 5, 0)), "Previous session from Mon Mar 4 at 9:05 PM");
  // Hour 0 is written as 12 AM, and hour 12 in the next case as 12 PM.
  EXPECT_EQ(restored_separator_text(at(2024, 3, 4, 0, 30, 2)), "Previous session from Mon Mar 4 at 12:30 AM");
  EXPECT_EQ(restored_separator_text(at(2023, 12, 31, 12, 0, -5)), "Previous session from Sun Dec 31 at 12:00 PM");
}

// Blocks restored from an earlier session are set apart by the band the viewport yields.
TEST(ViewportState, RestoredBlocksBringTheSeparatorBand) {
  auto channels = make_event_listener();
  model::block::SerializedBlock restored;
  restored.id = "restored-1";
  restored.stylized_command = "ls";
  restored.stylized_output = "a\r\nb\r\n";
  restored.did_execute = true;
  const std::vector<model::blocks::RestoredItem> items{restored};
  model::blocks::BlockList list(items, model::block::BlockOptions{.size = {20, 80, 8, 16}, .max_scroll_limit = 100},
                                model::block::BlockEvents::from_listener(channels.first, [](model::grid::GridEvent) {}));
  const ViewportState viewport(list, scroll_position::FixedAtPosition{ScrollTop{0}}, {800, 400}, kLine);
  const auto visible = viewport.visible_items();
  // Searched for by kind, since the test does not fix the band's place among the items.
  const auto band = std::find_if(visible.begin(), visible.end(), [](const VisibleItem& item) {
    return std::holds_alternative<visible_item::RestoredSeparator>(item.kind);
  });
  ASSERT_NE(band, visible.end());
  // The band carries its height in pixels while its item counts lines, and the two have to agree
  // through the line height, or the drawn band would not fill the room set aside for it.
  EXPECT_FLOAT_EQ(std::get<visible_item::RestoredSeparator>(band->kind).height,
                  static_cast<float>(band->height_lines) * kLine);
}

}  // namespace
}  // namespace kivo::terminal::view
