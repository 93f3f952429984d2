// A viewer's own terminal model, as a joined pane holds it, and the lines it shows.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/terminal_model.h"
#include "terminal_model/one_grid_hooks.h"

namespace kivo::terminal::shared_session::testing {

// Builds a terminal model over a single grid, in the state of a viewer that has not joined yet,
// and reads the grid back as text. The constructor notes the grid's address before ownership
// passes to the TerminalModel, and lines() reads through that pointer, so it holds only while the
// model keeps the grid. The hooks are handed over as a bare pointer too, hence their place before
// `terminal`.
struct ViewerModel {
  explicit ViewerModel(std::size_t history_rows = 10000) {
    model::TerminalModelOptions options{size};
    options.shared_session_status = model::SharedSessionStatus::ViewPending;
    auto list = std::make_unique<model::grid::GridHandler>(size, history_rows, [](model::grid::GridEvent) {}, false,
                                                           true, true);
    grid = list.get();
    hooks = std::make_unique<model::OneGridHooks>(*list);
    terminal = std::make_shared<model::TerminalModel>(channels.first, std::move(options), std::move(list), hooks.get());
  }
  // The non-empty lines of the whole grid, trailing blanks dropped.
  std::vector<std::string> lines(bool styled = false) const {
    model::grid::GridHandler::TextOptions options;
    options.all_rows = true;
    options.styled = styled;
    // The grid is reached through the raw pointer, past the model, so the lock has to be taken
    // here.
    std::lock_guard guard(terminal->lock());
    const std::string text = grid->text_in_rows({0, 0}, {grid->total_rows() - 1, size.columns - 1}, options);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // Blank lines are left out everywhere: "a \n\nb" gives "a", "b", so an index is not a row
      // number.
      if (!line.empty()) out.push_back(line);
      start = end + 1;
    }
    return out;
  }
  model::grid::GridSize size{24, 80, 8, 16};
  std::pair<EventListener, EventListenerReceivers> channels = make_event_listener();
  std::unique_ptr<model::OneGridHooks> hooks;
  model::grid::GridHandler* grid = nullptr;
  std::shared_ptr<model::TerminalModel> terminal;
};

}  // namespace kivo::terminal::shared_session::testing
