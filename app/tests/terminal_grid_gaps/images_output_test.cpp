// Inline images through the processor: output written or erased over an iTerm image's anchor
// removes it; a kitty placement at the same cell stays.
#include <gtest/gtest.h>

#include <memory>

#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/terminal_model.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::model {
namespace {

using kivo_core::features::FeatureFlag;

// A 40 x 20 PNG.
constexpr std::string_view kPng40x20 =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJElEQVR4nO3NMQ0AAAwEofdvupVxCwk7uy3RrGKxWCwWi8WJB336HQ594lo5AAAA"
    "AElFTkSuQmCC";

class ImagesUnderOutput : public ::testing::Test {
 protected:
  ImagesUnderOutput() {
    kivo_core::features::set_enabled(FeatureFlag::KittyImages, true);
    kivo_core::features::set_enabled(FeatureFlag::ITermImages, true);
    auto [listener, receivers] = make_event_listener();
    receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
    auto grid = std::make_unique<grid::GridHandler>(size_, 100, [](grid::GridEvent) {}, false, true, true);
    grid_ = grid.get();
    hooks_ = std::make_unique<OneGridHooks>(*grid_);
    model_ = std::make_unique<TerminalModel>(std::move(listener), TerminalModelOptions{size_}, std::move(grid),
                                             hooks_.get());
  }
  ~ImagesUnderOutput() override {
    kivo_core::features::set_enabled(FeatureFlag::KittyImages, false);
    kivo_core::features::set_enabled(FeatureFlag::ITermImages, false);
  }
  void feed(std::string_view bytes) { processor_.advance(*model_, bytes, writer_); }
  // An inline image at the cursor, which then moves back onto the image's anchor.
  void inline_image_at(std::string_view position) {
    feed(std::string(position) + "\x1b]1337;File=inline=1;width=1;height=1:" + std::string(kPng40x20) + "\x07");
    feed(position);
  }
  std::size_t placements() const { return grid_->image_map().point_of_placement().size(); }

  const grid::GridSize size_{10, 40, 8, 16};
  std::unique_ptr<EventListenerReceivers> receivers_;
  grid::GridHandler* grid_ = nullptr;
  std::unique_ptr<OneGridHooks> hooks_;
  std::unique_ptr<TerminalModel> model_;
  ansi::Processor processor_;
  ansi::CollectingReplyWriter writer_;
};

TEST_F(ImagesUnderOutput, TextOverTheAnchorRemovesAnInlineImage) {
  inline_image_at("\x1b[2;5H");
  ASSERT_EQ(placements(), 1u);
  feed("\x1b[2;6Hx");  // beside the anchor
  EXPECT_EQ(placements(), 1u);
  feed("\x1b[2;5Hx");
  EXPECT_EQ(placements(), 0u);

  // A kitty placement at a cell survives text written over it.
  feed("\x1b[3;1H\x1b_Ga=T,f=24,s=1,v=1,i=9;" + std::string("////") + "\x1b\\");
  ASSERT_EQ(placements(), 1u);
  feed("\x1b[3;1Hy");
  EXPECT_EQ(placements(), 1u);
}

TEST_F(ImagesUnderOutput, ErasingALineRemovesTheInlineImagesOnIt) {
  struct Case {
    const char* erase;
    std::size_t left;
  };
  // Anchor at row 4, column 10 (1-based); the erase starts from the cursor at column 5.
  const Case cases[] = {{"\x1b[4;5H\x1b[K", 0}, {"\x1b[4;5H\x1b[1K", 1}, {"\x1b[4;5H\x1b[2K", 0},
                        {"\x1b[5;1H\x1b[2K", 1}};
  for (const Case& c : cases) {
    feed("\x1b[2J");
    grid_->image_map().clear();
    inline_image_at("\x1b[4;10H");
    ASSERT_EQ(placements(), 1u);
    feed(c.erase);
    EXPECT_EQ(placements(), c.left) << c.erase;
  }
}

}  // namespace
}  // namespace kivo::terminal::model
