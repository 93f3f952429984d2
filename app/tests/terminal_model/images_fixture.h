// A terminal model over one stand-alone grid with kitty and iTerm images switched on, fed through
// the real processor.
#pragma once

#include <string_view>

#include "features/feature_flag.h"
#include "terminal_model/one_grid_model_fixture.h"

namespace kivo::terminal::model {

// A 40 x 20 PNG.
inline constexpr std::string_view kPng40x20 =
    "iVBORw0KGgoAAAANSUhEUgAAACgAAAAUCAIAAABwJOjsAAAAJElEQVR4nO3NMQ0AAAwEofdvupVxCwk7uy3RrGKxWCwWi8WJB336HQ594lo5AAAA"
    "AElFTkSuQmCC";

// On before the model is built, off once it is gone.
struct ImageFlagsOn {
  ImageFlagsOn() {
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::KittyImages, true);
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ITermImages, true);
  }
  ~ImageFlagsOn() {
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::KittyImages, false);
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::ITermImages, false);
  }
};

class ImagesFixture : private ImageFlagsOn, public OneGridModelFixture {};

}  // namespace kivo::terminal::model
