// A terminal model over one stand-alone grid, fed through the real processor, with its events
// and the model's log lines at hand.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal_model_more/drained_events.h"
#include "features/feature_flag.h"
#include "terminal_grid/grid_fixture.h"
#include "terminal_model/one_grid_model_fixture.h"

namespace kivo::terminal::model {

class ModelFixture : public OneGridModelFixture {
protected:
    std::vector<TerminalEvent> events() { return drain_events(*receivers_); }
    template <class T>
    std::vector<T> events_of() {
        return events_of_kind<T>(events());
    }

    grid::testing::LogCapture log_{"kivo::terminal::model::terminal_model"};
};

}  // namespace kivo::terminal::model
