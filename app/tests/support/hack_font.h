// The bundled Hack family loaded into an app's font cache, for tests that lay out text with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "assets/bundled_files.h"
#include "core/app_context.h"
#include "fonts/types.h"

namespace kivo::test {

inline kivoui::fonts::FamilyId load_hack_family(kivoui::core::AppContext& cx) {
  const auto bytes = kivoui::assets::bundled_file("bundled/fonts/hack/Hack-Regular.ttf");
  return cx.font_cache()
      .backend()
      .load_family_from_bytes("Hack", {std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end())})
      .value_or(0);
}

}  // namespace kivo::test
