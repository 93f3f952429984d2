// SipHash-1-3 (one compression round, three finalisation rounds) with a 128-bit key.
//
// Used with keys 0 where the hash names something that outlives the process (the cache files of
// downloaded assets), and with random keys for in-memory tables.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kivoui::assets {

class SipHasher13 {
 public:
  explicit SipHasher13(std::uint64_t k0 = 0, std::uint64_t k1 = 0);
  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text) { write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); }
  void write_u8(std::uint8_t v) { write(std::span<const std::uint8_t>(&v, 1)); }
  void write_u64(std::uint64_t v);
  // A text as its bytes and one 0xFF byte, so that ("ab", "c") and ("a", "bc") differ.
  void write_str(std::string_view text) {
    write(text);
    write_u8(0xff);
  }
  std::uint64_t finish() const;

 private:
  void compress(std::uint64_t m);
  std::uint64_t v0_, v1_, v2_, v3_;
  std::uint64_t tail_ = 0;
  unsigned tail_len_ = 0;
  std::uint64_t length_ = 0;
};

}  // namespace kivoui::assets
