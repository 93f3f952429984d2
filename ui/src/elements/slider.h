// A horizontal slider: a rounded track and a circular thumb the user presses or drags, with a
// halo around the thumb while hovered. The view keeps the shared states between renders; each
// render builds the elements from them.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "elements/container.h"
#include "elements/hoverable.h"

namespace kivoui::elements {

// Written by the press and drag handling, read by the build.
class SliderDragState {
 public:
  struct Value {
    bool dragging = false;
    float position = 0;  // fraction 0..1
  };
  Value get() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->value;
  }
  void set(Value v) const {
    std::lock_guard lock(shared_->mutex);
    shared_->value = v;
  }

 private:
  struct Shared {
    std::mutex mutex;
    Value value;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

struct Slider {
  // Called with the slider's name and the value under the pointer on press and while dragging.
  using ChangeHandler = std::function<void(const std::string& name, float value, EventContext&, const AppContext&)>;

  std::string name;
  MouseStateHandle thumb_state;
  SliderDragState drag_state;
  ChangeHandler on_change;
  float min = 0;
  float max = 1;
  std::optional<float> value;
  float thumb_diameter = 16;
  float track_height = 4;
  std::optional<float> width;  // absent: as wide as the constraint allows
  Color track_color = Color{128, 128, 128, 255};
  Color thumb_color = Color::white();
  Color halo_color = Color::white();  // drawn with alpha 100
  std::optional<Edges> margin;

  // The thumb's fraction of the track: the dragged one while a drag runs, else the value's.
  float thumb_fraction() const;
  ElementPtr build() const;
};

}  // namespace kivoui::elements
