// Inline images through the processor: output written or erased over an iTerm image's anchor
// removes it; a kitty placement at the same cell stays.
#include <gtest/gtest.h>

#include "terminal_model/images_fixture.h"

namespace kivo::terminal::model {
namespace {

class ImagesUnderOutput : public ImagesFixture {
 protected:
  // An inline image at the cursor, which then moves back onto the image's anchor.
  void inline_image_at(std::string_view position) {
    feed(std::string(position) + "\x1b]1337;File=inline=1;width=1;height=1:" + std::string(kPng40x20) + "\x07");
    feed(position);
  }
  std::size_t placements() const { return grid_->image_map().point_of_placement().size(); }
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
