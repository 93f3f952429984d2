// Fonts for tests: DejaVu Sans from the system and the bundled Hack.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "assets/bundled_files.h"
#include "fonts/cache.h"
#include "text_layout/text_layout.h"

namespace kivoui::fonts::testing {

inline SharedBytes bundled_bytes(std::string_view path) {
  auto bytes = assets::bundled_file(path);
  EXPECT_TRUE(bytes.has_value()) << bytes.error();
  // The failure is already recorded above; returning an empty buffer instead of null gives callers
  // something they can still dereference.
  if (!bytes) return std::make_shared<const std::vector<std::uint8_t>>();
  return std::make_shared<const std::vector<std::uint8_t>>(bytes->begin(), bytes->end());
}

// The family ids belong to the backend inside this cache, so they must not be used with another
// one. The unique_ptr makes the struct movable but not copyable.
struct Fonts {
  std::unique_ptr<Cache> cache;
  FamilyId dejavu = 0;
  FamilyId hack = 0;

  // Uses EXPECT because ASSERT cannot return from a function with a result. A failed load is
  // reported and leaves that id at 0.
  static Fonts load() {
    Fonts f;
    f.cache = std::make_unique<Cache>(std::make_unique<FontBackend>());
    auto dejavu = f.cache->backend().load_system_family("DejaVu Sans");
    EXPECT_TRUE(dejavu.has_value()) << (dejavu ? "" : dejavu.error().message);
    f.dejavu = dejavu.value_or(0);
    auto hack = f.cache->backend().load_family_from_bytes(
        "Hack", {bundled_bytes("bundled/fonts/hack/Hack-Regular.ttf"), bundled_bytes("bundled/fonts/hack/Hack-Bold.ttf")});
    EXPECT_TRUE(hack.has_value()) << (hack ? "" : hack.error().message);
    f.hack = hack.value_or(0);
    return f;
  }

  text_layout::StyleRun run(FamilyId family, std::size_t start, std::size_t end) const {
    return {start, end, family, {}, {}};
  }
};

}  // namespace kivoui::fonts::testing
