// The languages the application can show itself (the code pane's highlighting), looked up by a
// file extension or a language name. A table of names only: the grammars come with the code pane.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace kivo::languages {

struct Language {
  std::string_view name = {};                         // "Rust"
  std::span<const std::string_view> extensions = {};  // "rs"
};

// The shared entry of a known language: `text` is one of its extensions (case as written) or its
// name (any case). None for anything else, and for an empty text.
std::shared_ptr<const Language> language_for_extension(std::string_view text);

}  // namespace kivo::languages
