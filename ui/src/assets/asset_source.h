// Where an asset comes from. Equality and hashing cover the variant and every field.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kivoui::assets {

struct UrlSource {
  std::string url;
  bool persist_to_filesystem = false;
  bool operator==(const UrlSource&) const = default;
};
struct BundledSource {
  std::string path;  // e.g. "bundled/svg/plus.svg"
  bool operator==(const BundledSource&) const = default;
};
struct LocalFileSource {
  std::string path;
  bool operator==(const LocalFileSource&) const = default;
};
struct RawSource {
  std::string id;
  bool operator==(const RawSource&) const = default;
};

struct AssetSource {
  std::variant<UrlSource, BundledSource, LocalFileSource, RawSource> value;

  static AssetSource url(std::string u, bool persist = false) { return {UrlSource{std::move(u), persist}}; }
  static AssetSource bundled(std::string p) { return {BundledSource{std::move(p)}}; }
  static AssetSource local_file(std::string p) { return {LocalFileSource{std::move(p)}}; }
  static AssetSource raw(std::string id) { return {RawSource{std::move(id)}}; }
  bool operator==(const AssetSource&) const = default;

  // `URL { url: "https://x", persist_to_filesystem: true }`, `Raw { id: "7" }`.
  std::string debug() const;
  // SipHash-1-3 with keys 0 over the variant and its fields.
  std::uint64_t stable_hash() const;
};

struct AssetSourceHash {
  std::size_t operator()(const AssetSource& s) const { return static_cast<std::size_t>(s.stable_hash()); }
};

// A load failure: its message and the chain of causes.
struct AssetError {
  std::string message;
  std::vector<std::string> causes;
  // The message followed by each cause after ": ".
  std::string display() const;
};

}  // namespace kivoui::assets
