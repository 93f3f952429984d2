/*
 * Turns a layer lookup that may have found nothing into a usable reference, either the caller's
 * own layer or one static empty layer.
 */
#include "experiments/layer.h"

#include "log.h"

namespace kivo::experiments {

const Layer& empty_layer() {
  static const Layer layer{"EmptyLayer", {}, {}, 1, 1};
  return layer;
}

const Layer& layer_or_empty(const Layer* found, std::string_view experiment) {
  if (found) return *found;
  log::get("kivo::experiments")->error("No layer found for the experiment: {}", experiment);
  return empty_layer();
}

}  // namespace kivo::experiments
