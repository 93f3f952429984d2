// The drop target around the terminal's content: drops inside give their paths in order, drags
// moving in and out show and hide the target, and what the content handles stays the content's.
#include <gtest/gtest.h>

#include "../../../ui/tests/element_harness.h"
#include "elements/empty.h"
#include "terminal/view/file_drop_target.h"

namespace kivo::terminal::view {
namespace {

using namespace kivoui;

struct DropHarness {
  kivoui::testing::Harness h;
  std::vector<FileDropAction> dispatched;

  DropHarness() {
    h.mount(std::make_unique<FileDropTarget>(std::make_unique<elements::Spacer>(Vec2{200, 100}),
                                             [this](elements::EventContext&, FileDropAction a) {
                                               dispatched.push_back(std::move(a));
                                             }));
    h.frame(elements::SizeConstraint::loose({800, 600}), {10, 10});
  }
};

TEST(FileDropTarget, DropsInsideGiveTheirPathsInOrderAndDropsOutsideNothing) {
  DropHarness d;
  EXPECT_TRUE(d.h.send(event::DragAndDropFiles{{"/tmp/a b.txt", "/tmp/c"}, {50, 50}}));
  // On the far corner, borders included.
  EXPECT_TRUE(d.h.send(event::DragAndDropFiles{{"/tmp/d"}, {210, 110}}));
  // Outside, or with no paths: handled, nothing dispatched.
  EXPECT_TRUE(d.h.send(event::DragAndDropFiles{{"/tmp/e"}, {500, 500}}));
  EXPECT_TRUE(d.h.send(event::DragAndDropFiles{{}, {50, 50}}));
  EXPECT_EQ(d.dispatched, (std::vector<FileDropAction>{file_drop::InsertPaths{{"/tmp/a b.txt", "/tmp/c"}},
                                                       file_drop::InsertPaths{{"/tmp/d"}}}));
}

TEST(FileDropTarget, ADragShowsTheTargetInsideAndHidesItOutsideOrWhenItEnds) {
  DropHarness d;
  d.h.send(event::DragFiles{{50, 50}});
  d.h.send(event::DragFiles{{400, 50}});
  d.h.send(event::DragFileExit{});
  d.h.send(event::DragFiles{{60, 60}});
  EXPECT_EQ(d.dispatched,
            (std::vector<FileDropAction>{file_drop::StartFileDropTarget{}, file_drop::StopFileDropTarget{},
                                         file_drop::StopFileDropTarget{}, file_drop::StartFileDropTarget{}}));
  // Other events are the content's.
  EXPECT_FALSE(d.h.send(event::MouseMoved{{50, 50}}));
  EXPECT_EQ(d.dispatched.size(), 4u);
}

}  // namespace
}  // namespace kivo::terminal::view
