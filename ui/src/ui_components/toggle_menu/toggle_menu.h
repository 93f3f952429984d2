// A row of options of which one is selected.
//
// The selection lives in a `ToggleMenuState` shared with the menu's event handlers and kept by
// the owning view across renders: the current selection, else the default one, is highlighted.
// The state also keeps each option's mouse state, so hovering survives re-renders. The lock is
// held only for single reads and writes. UI thread only, apart from the state.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "elements/hoverable.h"
#include "ui/builder/ui_builder.h"

namespace kivoui::ui_components {

class ToggleMenuState {
 public:
  struct Selection {
    std::optional<std::size_t> current;
    std::optional<std::size_t> default_selection;
  };

  ToggleMenuState() : shared_(std::make_shared<Shared>()) {}

  Selection get() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->selection;
  }
  void select(std::size_t index) const {
    std::lock_guard lock(shared_->mutex);
    shared_->selection.current = index;
  }

 private:
  friend class ToggleMenu;
  struct Shared {
    std::mutex mutex;
    Selection selection;
    std::vector<elements::MouseStateHandle> option_mouse_states;
  };
  elements::MouseStateHandle option_mouse_state(std::size_t index) const;

  std::shared_ptr<Shared> shared_;
};

// A segmented control: a rounded row of equally wide text options, one of them selected.
class ToggleMenu {
 public:
  // Called when an option that is not selected is clicked, before it becomes the selection.
  using OnSelect = std::function<void(std::size_t index, elements::EventContext&, const elements::AppContext&)>;

  // Keeps the state's current selection, else takes the default one, as the current selection;
  // an index outside the options is dropped. Stores the caller's default selection.
  //
  // Styles: `first` the menu box and the option text, `second` (its background) the selected
  // option, `third` (its background) a hovered one.
  ToggleMenu(std::vector<std::string> labels, OnSelect on_select, kivo_core::ui::builder::ThreeStyles styles,
             ToggleMenuState state, std::optional<std::size_t> default_selection);

  // The option to highlight: the current selection, else the default one. An index outside the
  // options stops the program.
  std::optional<std::size_t> highlighted() const;

  // No clicks, no hover fill and no pointing hand; the selection still shows.
  ToggleMenu& disabled(bool on = true) { disabled_ = on; return *this; }

  // The options in a row; clicking an unselected one selects it and repaints the view.
  elements::ElementPtr build() const;

  const std::vector<std::string>& labels() const { return labels_; }
  const ToggleMenuState& state() const { return state_; }

 private:
  std::vector<std::string> labels_;
  std::shared_ptr<const OnSelect> on_select_;
  kivo_core::ui::builder::ThreeStyles styles_;
  ToggleMenuState state_;
  bool disabled_ = false;
};

}  // namespace kivoui::ui_components
