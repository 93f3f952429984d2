/*
 * Builds at run time, by formatting, the same wording that the header's constants spell out for
 * fixed types.
 */
#include "serialization/descriptions.h"

#include <fmt/format.h>

namespace kivo::serialization::descriptions {

std::string of_struct(std::string_view type) { return fmt::format("struct {}", type); }

std::string of_struct_variant(std::string_view type, std::string_view variant) {
  return fmt::format("struct variant {}::{}", type, variant);
}

}  // namespace kivo::serialization::descriptions
