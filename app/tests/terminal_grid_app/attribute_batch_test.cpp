// An SGR list handed over in one call sets the same pen as its attributes one at a time, on the
// grid, through the block list and through the terminal model (both of its screens).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/blocks/block_list.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {
namespace {

using ansi::Attr;
using K = Attr::Kind;
using kivo_terminal::model::grid::Cell;
using kivo_terminal::model::grid::Color;
using kivo_terminal::model::grid::NamedColor;

struct Session {
  Session() : channels(make_event_listener()) {
    auto owned = std::make_unique<blocks::BlockList>(
        block::BlockOptions{.size = size, .max_scroll_limit = 100},
        block::BlockEvents{.grid = {}, .terminal = {}, .wakeup = {}, .schedule = [](auto, auto) {}});
    list = owned.get();
    model = std::make_unique<TerminalModel>(channels.first, TerminalModelOptions{size}, std::move(owned), list);
    list->preexec({"ls"});
  }
  const Cell& output_pen() { return list->blocks().back().output_grid().grid().cursor().template_cell; }
  const Cell& alt_pen() { return model->alt_screen().cursor().template_cell; }

  grid::GridSize size{5, 20, 8, 16};
  decltype(make_event_listener()) channels;
  blocks::BlockList* list = nullptr;
  std::unique_ptr<TerminalModel> model;
};

Attr colour(K kind, Color c) {
  Attr a{kind};
  a.color = c;
  return a;
}

TEST(AttributeBatch, OneCallSetsTheSamePenAsOneCallPerAttribute) {
  const Color red = Color::named(NamedColor::Red);
  const Color teal = Color::rgb(0, 128, 128);
  const std::vector<std::vector<Attr>> lists = {
      {Attr{K::Bold}, colour(K::Background, red)},
      {Attr{K::Underline}, Attr{K::DoubleUnderline}, Attr{K::Italic}, colour(K::Foreground, teal)},
      {Attr{K::Bold}, Attr{K::Dim}, Attr{K::CancelBoldDim}, Attr{K::Reverse}, Attr{K::BlinkSlow}},
      {colour(K::Foreground, red), Attr{K::Strike}, Attr{K::Reset}, Attr{K::Hidden}},
  };
  for (std::size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    Session batched, single;
    batched.model->terminal_attributes(lists[i]);
    for (const Attr& a : lists[i]) single.model->terminal_attribute(a);
    EXPECT_EQ(batched.output_pen(), single.output_pen());
    EXPECT_EQ(batched.alt_pen(), single.alt_pen());
    EXPECT_EQ(batched.output_pen(), batched.alt_pen());
    EXPECT_NE(batched.output_pen(), Cell{}) << "the list changes the pen";
  }
}

}  // namespace
}  // namespace kivo::terminal::model
