// Experiment layers: experiments grouped so that a user is in at most one of a layer's
// experiments. A lookup that finds no layer answers the shared empty layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo::experiments {

struct Layer {
  std::string name;
  std::vector<std::string> experiments;
  std::unordered_map<std::string, std::uint32_t> buckets;  // experiment name to its bucket
  std::uint32_t bucket_count = 1;
  std::uint32_t version = 1;
};

// "EmptyLayer": no experiments; built once, shared read-only.
const Layer& empty_layer();

// `found` when the lookup found a layer; otherwise logs the miss for `experiment` and answers
// the empty layer.
const Layer& layer_or_empty(const Layer* found, std::string_view experiment);

}  // namespace kivo::experiments
