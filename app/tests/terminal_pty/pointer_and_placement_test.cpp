/*
 * Checks small placement rules: which half of a cell the pointer is over, whether rich content
 * goes above or below the last block, and which experiment layer a lookup returns. The functions
 * under test get their whole input as arguments; the one thing carried between calls is the latch
 * that the caller owns and passes by reference.
 */
#include <gtest/gtest.h>

#include "experiments/layer.h"
#include "terminal/rich_content_position.h"
#include "terminal/size_info.h"

namespace kivo::terminal {
namespace {

using namespace std::chrono_literals;
using model::block::BlockState;
using enum RichContentPosition;

TEST(CellSide, HalfOfTheCellUnderThePointer) {
  const SizeInfo size{805, 10, 5};  // the grid ends at 795
  struct Case {
    float x;
    Side side;
  };
  // Offsets count from the padding of 5: x = 10 is 5 into a 10 wide cell and still Left, while 11
  // is 6 in and Right. At 795 the offset is a multiple of 10, yet the end of the grid makes it
  // Right.
  for (auto [x, side] : {Case{14, Side::Right}, Case{10, Side::Left}, Case{11, Side::Right}, Case{796, Side::Right},
                         Case{795, Side::Right}, Case{804, Side::Right}, Case{2, Side::Left}, Case{-3, Side::Left},
                         Case{5, Side::Left}}) {
    EXPECT_EQ(size.cell_side(x), side) << x;
  }
}

TEST(RichContentPosition, FiftyMillisecondRuleWithItsLatch) {
  bool latch = false;
  // A prompt only, or a command that started 10 ms ago: above it.
  EXPECT_EQ(rich_content_position({BlockState::BeforeExecution, std::nullopt}, latch, true), BeforeLastBlock);
  EXPECT_EQ(rich_content_position({BlockState::Executing, 10ms}, latch, true), BeforeLastBlock);
  EXPECT_FALSE(latch);
  // Not asked to follow long-running blocks: above, but the latch is set all the same.
  EXPECT_EQ(rich_content_position({BlockState::Executing, 60ms}, latch, false), BeforeLastBlock);
  EXPECT_TRUE(latch);
  // Latched: every later item follows the block, whatever the instant says.
  EXPECT_EQ(rich_content_position({BlockState::Executing, std::nullopt}, latch, true), AfterLastBlock);
  EXPECT_EQ(rich_content_position({BlockState::Executing, 1ms}, latch, false), BeforeLastBlock);

  bool fresh = false;
  // The limit is inclusive: exactly 50 ms already counts as long-running.
  EXPECT_EQ(rich_content_position({BlockState::Executing, 50ms}, fresh, true), AfterLastBlock);
  bool clock_back = false;
  EXPECT_EQ(rich_content_position({BlockState::Executing, elapsed_since(std::chrono::steady_clock::now() + 1h,
                                                                       std::chrono::steady_clock::now())},
                                  clock_back, true),
            AfterLastBlock);

  bool unused = false;
  // For a static block the third field decides, and neither value touches the latch.
  EXPECT_EQ(rich_content_position({BlockState::Static, std::nullopt, false}, unused, true), AfterLastBlock);
  EXPECT_EQ(rich_content_position({BlockState::Static, std::nullopt, true}, unused, true), BeforeLastBlock);
  EXPECT_EQ(rich_content_position({BlockState::DoneWithExecution, 10s}, unused, true), BeforeLastBlock);
  EXPECT_FALSE(unused);
}

TEST(ExperimentLayers, MissingLayerIsTheSharedEmptyOne) {
  const auto& missing = experiments::layer_or_empty(nullptr, "NewOnboarding");
  // Addresses are compared because the function returns a reference to a shared or caller-owned
  // layer, not a copy.
  EXPECT_EQ(&missing, &experiments::empty_layer());
  EXPECT_EQ(missing.name, "EmptyLayer");
  EXPECT_TRUE(missing.experiments.empty());
  const experiments::Layer found{"L", {"NewOnboarding"}, {}, 2, 3};
  EXPECT_EQ(&experiments::layer_or_empty(&found, "NewOnboarding"), &found);
}

}  // namespace
}  // namespace kivo::terminal
