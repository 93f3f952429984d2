// A terminal model over one stand-alone grid with kitty and iTerm images switched on, fed through
// the real processor.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/reply_writer.h"
#include "terminal/model/terminal_model.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::model {

// A 40 x 20 PNG.
inline constexpr std::string_view kPng40x20 =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJElEQVR4nO3NMQ0AAAwEofdvupVxCwk7uy3RrGKxWCwWi8WJB336HQ594lo5AAAA"
    "AElFTkSuQmCC";

class ImagesFixture : public ::testing::Test {
 protected:
  ImagesFixture() {
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::KittyImages, true);
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ITermImages, true);
    auto [listener, receivers] = make_event_listener();
    receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
    auto grid = std::make_unique<grid::GridHandler>(size_, 100, [](grid::GridEvent) {}, false, true, true);
    grid_ = grid.get();
    hooks_ = std::make_unique<OneGridHooks>(*grid_);
    model_ = std::make_unique<TerminalModel>(std::move(listener), TerminalModelOptions{size_}, std::move(grid),
                                             hooks_.get());
  }
  ~ImagesFixture() override {
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::KittyImages, false);
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ITermImages, false);
  }

  void feed(std::string_view bytes) { processor_.advance(*model_, bytes, writer_); }

  const grid::GridSize size_{10, 40, 8, 16};
  std::unique_ptr<EventListenerReceivers> receivers_;
  grid::GridHandler* grid_ = nullptr;
  std::unique_ptr<OneGridHooks> hooks_;
  std::unique_ptr<TerminalModel> model_;
  ansi::Processor processor_;
  ansi::CollectingReplyWriter writer_;
};

}  // namespace kivo::terminal::model
