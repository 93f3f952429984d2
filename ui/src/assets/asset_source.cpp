/*
 * Turns an asset source into display text and a hash, and an error into one message. Both source
 * operations visit the variant: debug() needs an overload for each alternative, while
 * stable_hash() sends any type it does not name to the branch that reads `path`.
 */
#include "assets/asset_source.h"

#include <fmt/format.h>

#include "assets/sip_hash.h"

namespace kivoui::assets {

std::string AssetSource::debug() const {
  struct Visitor {
    std::string operator()(const UrlSource& s) const {
      return fmt::format("URL {{ url: \"{}\", persist_to_filesystem: {} }}", s.url, s.persist_to_filesystem);
    }
    std::string operator()(const BundledSource& s) const { return fmt::format("Bundled {{ path: \"{}\" }}", s.path); }
    std::string operator()(const LocalFileSource& s) const {
      return fmt::format("LocalFile {{ path: \"{}\" }}", s.path);
    }
    std::string operator()(const RawSource& s) const { return fmt::format("Raw {{ id: \"{}\" }}", s.id); }
  };
  return std::visit(Visitor{}, value);
}

std::uint64_t AssetSource::stable_hash() const {
  SipHasher13 h;
  // The index goes in first so that a bundled path (1) and the same local path (2) hash
  // differently. Reordering the variant's alternatives changes the hashes.
  h.write_u64(value.index());
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, UrlSource>) {
          h.write_str(s.url);
          h.write_u8(s.persist_to_filesystem ? 1 : 0);
        } else if constexpr (std::is_same_v<S, RawSource>) {
          h.write_str(s.id);
        } else {
          h.write_str(s.path);
        }
      },
      value);
  return h.finish();
}

std::string AssetError::display() const {
  std::string text = message;
  for (const auto& cause : causes) text += ": " + cause;
  return text;
}

}  // namespace kivoui::assets
