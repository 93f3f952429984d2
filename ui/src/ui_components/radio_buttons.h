// A group of mutually exclusive options drawn as circles with labels, in a row or a column. The
// selection lives in a `RadioButtonsState` that the owning view keeps with one mouse state per
// option; each render builds a fresh group from them.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "elements/hoverable.h"
#include "ui/style/ui_component_styles.h"

namespace kivoui::ui_components {

using kivo_core::ui::style::UiComponentStyles;

// Shared by the view and every group built from it; the lock is held for single reads and writes.
class RadioButtonsState {
 public:
  struct Selection {
    std::optional<std::size_t> current;
    std::optional<std::size_t> default_selection;
    // What the group shows: the current selection, else the default one.
    std::optional<std::size_t> displayed() const { return current ? current : default_selection; }
  };

  Selection get() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->selection;
  }
  void set_current(std::optional<std::size_t> index) const {
    std::lock_guard lock(shared_->mutex);
    shared_->selection.current = index;
  }
  void set(Selection selection) const {
    std::lock_guard lock(shared_->mutex);
    shared_->selection = selection;
  }

 private:
  struct Shared {
    std::mutex mutex;
    Selection selection;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

struct RadioOption {
  // Builds an option's element from (selected, disabled, hovered).
  using Builder = std::function<elements::ElementPtr(bool selected, bool disabled, bool hovered)>;
  std::variant<std::string, Builder> label;
  bool disabled = false;
};

class RadioButtons {
 public:
  using OnChange = std::function<void(std::optional<std::size_t> selection)>;

  // Keeps the displayed selection as the current one when it names an enabled option, else
  // clears it; stores `default_selection` as the default.
  RadioButtons(std::vector<elements::MouseStateHandle> mouse_states, std::vector<RadioOption> options,
               RadioButtonsState state, std::optional<std::size_t> default_selection, UiComponentStyles default_styles,
               UiComponentStyles selected_styles, UiComponentStyles disabled_styles, bool vertical);

  RadioButtons& with_style(const UiComponentStyles& style);
  RadioButtons& with_circle_size(float size) { circle_size_ = size; return *this; }
  RadioButtons& with_circle_top_offset(float offset) { circle_top_offset_ = offset; return *this; }
  RadioButtons& on_change(OnChange callback) { on_change_ = std::make_shared<OnChange>(std::move(callback)); return *this; }
  // Clicking the selected option clears the selection.
  RadioButtons& deselectable(bool on = true) { deselectable_ = on; return *this; }

  // The options in a column or a row; consumes the group.
  elements::ElementPtr build() &&;

 private:
  elements::ElementPtr render_option(std::size_t index, RadioOption& option);
  elements::ElementPtr render_circle(bool selected, bool disabled, bool hovered) const;
  elements::ElementPtr render_label(const std::string& text, bool disabled) const;

  UiComponentStyles default_styles_, selected_styles_, disabled_styles_;
  std::vector<elements::MouseStateHandle> mouse_states_;
  std::optional<float> circle_top_offset_;
  std::optional<float> circle_size_;
  RadioButtonsState state_;
  std::shared_ptr<OnChange> on_change_;
  bool vertical_ = false;
  bool deselectable_ = false;
  std::vector<RadioOption> options_;
};

}  // namespace kivoui::ui_components
