// A horizontal slider: a rounded track and a circular thumb the user drags, or moves by clicking
// the track, with a halo around the thumb while hovered. Values are continuous: the thumb's
// left edge maps linearly onto the range over the track width less one thumb. `on_change`
// reports values while the thumb is dragged, `on_change_end` the value where a drag ends or a
// click on the track put the thumb. The view keeps the shared states between renders; each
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
    // A press waiting for its release or for the drag threshold: on the thumb (with the
    // pointer's distance from the thumb's left edge) or on the track.
    std::optional<float> press_x = std::nullopt;
    bool press_on_thumb = false;
    float grab_offset = 0;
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
  // Called with the slider's name and the value.
  using ChangeHandler = std::function<void(const std::string& name, float value, EventContext&, const AppContext&)>;
  // A press on the thumb becomes a drag past this distance.
  static constexpr float drag_threshold = 5;

  std::string name;
  MouseStateHandle thumb_state;
  SliderDragState drag_state;
  ChangeHandler on_change;      // while dragging, when the value changes
  ChangeHandler on_change_end;  // where a drag ends or a track click put the thumb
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
