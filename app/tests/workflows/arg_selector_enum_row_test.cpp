// The enum rows of the workflow argument selector: which ids are the same enum, the highlight of
// the current enum and of a hovered row, the pencil on hover, and what each click dispatches.
#include <gtest/gtest.h>

#include "../../../ui/tests/element_harness.h"
#include "workflows/arg_selector_enum_row.h"
#include "support/hack_font.h"

namespace kivo::workflows {
namespace {

using namespace kivoui;

SyncId server(char c) {
  SyncId::Server s;
  s.id.fill(c);
  return {s};
}

TEST(EnumRow, ClientAndServerIdsNeverMatchAndAnEnumWithoutStateHasNoRow) {
  EXPECT_EQ(server('a'), server('a'));
  EXPECT_NE(server('a'), server('b'));
  EXPECT_NE((SyncId{SyncId::Client{0, 0}}), (SyncId{SyncId::Server{}}));
  EXPECT_EQ(SyncIdHash{}(SyncId{SyncId::Client{1, 2}}), SyncIdHash{}(SyncId{SyncId::Client{1, 2}}));
  EnumRowStates states;
  states[server('a')] = {"Regions", {}, {}};
  EXPECT_EQ(enum_row(states, {}, std::nullopt, SyncId{SyncId::Client{7, 7}}), nullptr);
  EXPECT_EQ(enum_row({}, {}, std::nullopt, server('a')), nullptr);
}

struct Rows {
  kivoui::testing::Harness h;
  kivo_core::ui::builder::UiBuilder ui;
  EnumRowStates states;

  Rows() {
    ui.theme.foreground = Color{200, 200, 200, 255};
    ui.theme.background = kivo_core::ui::color::Fill::solid(Color{0, 0, 0, 255});
    h.t.update([&](core::AppContext& cx) {
      ui.ui_font_family = test::load_hack_family(cx);
    });
    states[server('a')] = {"Regions", {}, {}};
  }
  Vec2 frame(const std::optional<SyncId>& selected) {
    h.mount(enum_row(states, ui, selected, server('a')));
    return h.frame(elements::SizeConstraint::loose({800, 600}));
  }
  // The highlight: the foreground, its alpha at 30 %, over the background.
  bool highlighted() const {
    using kivo_core::ui::color::Fill;
    const Color expected = Fill::blend(ui.theme.background, Fill::solid(Color{200, 200, 200, 76})).to_color();
    for (const auto& layer : h.scene->layers()) {
      for (const auto& r : layer.rects) {
        if (r.background == scene::Fill(expected)) return true;
      }
    }
    return false;
  }
  std::vector<WorkflowArgSelectorAction::Kind> clicks(Vec2 at) {
    h.send(event::MouseMoved{at});
    h.send(event::LeftMouseDown{at, {}});
    h.send(event::LeftMouseUp{at, {}});
    std::vector<WorkflowArgSelectorAction::Kind> out;
    for (const auto& queued : h.last_result->actions) {
      if (const auto* a = dynamic_cast<const WorkflowArgSelectorAction*>(queued.action.get())) {
        EXPECT_EQ(a->id, server('a'));
        out.push_back(a->kind);
      }
    }
    return out;
  }
};

TEST(EnumRow, TheCurrentEnumIsHighlightedAndAHoveredRowShowsThePencil) {
  Rows r;
  const Vec2 idle = r.frame(std::nullopt);
  EXPECT_FALSE(r.highlighted());
  r.frame(server('a'));
  EXPECT_TRUE(r.highlighted());  // with the pointer elsewhere

  r.h.send(event::MouseMoved{{5, idle.y / 2}});
  const Vec2 hovered = r.frame(std::nullopt);
  EXPECT_TRUE(r.highlighted());
  EXPECT_GT(hovered.x, idle.x);  // the pencil button follows the name
  // The row selects; the pencil, at the row's end, edits.
  EXPECT_EQ(r.clicks({5, hovered.y / 2}), (std::vector{WorkflowArgSelectorAction::Kind::SelectEnum}));
  r.frame(std::nullopt);
  const auto edit = r.clicks({hovered.x - 8 - 4, hovered.y / 2});
  EXPECT_EQ(edit, (std::vector{WorkflowArgSelectorAction::Kind::EditEnum}));
}

}  // namespace
}  // namespace kivo::workflows
