// The singleton that tells its subscribers when a downloaded fallback font family was loaded, so
// that text computed without it can be laid out again.
#pragma once

#include <string>

namespace kivoui::core {

struct FallbackFamilyLoaded {
  std::string family;
};

// A model without data: only its events matter.
struct FallbackFontModel {};

}  // namespace kivoui::core
