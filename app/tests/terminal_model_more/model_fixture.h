// A terminal model over one stand-alone grid, fed through the real processor, with its events
// and the model's log lines at hand.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/terminal_model.h"
#include "terminal_model_more/drained_events.h"
#include "features/feature_flag.h"
#include "terminal_grid/grid_fixture.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::model {

class ModelFixture : public ::testing::Test {
protected:
    ModelFixture() {
        auto [listener, receivers] = make_event_listener();
        receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
        auto list = std::make_unique<grid::GridHandler>(size_, 100, [](grid::GridEvent) {}, false, true, true);
        grid_ = list.get();
        hooks_ = std::make_unique<OneGridHooks>(*grid_);
        model_ = std::make_unique<TerminalModel>(std::move(listener), TerminalModelOptions{size_}, std::move(list),
                                                 hooks_.get());
    }

    void feed(std::string_view bytes) { processor_.advance(*model_, bytes, writer_); }
    std::vector<TerminalEvent> events() { return drain_events(*receivers_); }
    template <class T>
    std::vector<T> events_of() {
        return events_of_kind<T>(events());
    }

    const grid::GridSize size_{10, 40, 8, 16};
    grid::testing::LogCapture log_{"kivo::terminal::model::terminal_model"};
    std::unique_ptr<EventListenerReceivers> receivers_;
    grid::GridHandler* grid_ = nullptr;
    std::unique_ptr<OneGridHooks> hooks_;
    std::unique_ptr<TerminalModel> model_;
    ansi::Processor processor_;
    ansi::CollectingReplyWriter writer_;
};

}  // namespace kivo::terminal::model
