// A terminal model over one stand-alone grid, fed through the real processor.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/terminal_model.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::model {

// Owns a model with its hooks, channels and reply writer, so a derived test can feed bytes and
// then look at the grid, the events or the replies.
class OneGridModelFixture : public ::testing::Test {
 protected:
  OneGridModelFixture() {
    auto [listener, receivers] = make_event_listener();
    receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
    auto grid = std::make_unique<grid::GridHandler>(size_, 100, [](grid::GridEvent) {}, false, true, true);
    // The raw pointer is taken before the unique_ptr moves into the model, and it is usable only
    // while model_ lives.
    grid_ = grid.get();
    hooks_ = std::make_unique<OneGridHooks>(*grid_);
    model_ = std::make_unique<TerminalModel>(std::move(listener), TerminalModelOptions{size_}, std::move(grid),
                                             hooks_.get());
  }

  void feed(std::string_view bytes) { processor_.advance(*model_, bytes, writer_); }

  const grid::GridSize size_{10, 40, 8, 16};
  std::unique_ptr<EventListenerReceivers> receivers_;
  grid::GridHandler* grid_ = nullptr;
  // Declared before model_ and therefore destroyed after it, because the model is given only a
  // plain pointer to the hooks.
  std::unique_ptr<OneGridHooks> hooks_;
  std::unique_ptr<TerminalModel> model_;
  ansi::Processor processor_;
  ansi::CollectingReplyWriter writer_;
};

}  // namespace kivo::terminal::model
