/*
 * Computes SipHash-1-3 over bytes fed in pieces. write() gathers bytes into eight-byte words for
 * compress(), and finish() mixes in the remainder. Only the byte sequence matters, not how the
 * calls split it.
 */
#include "assets/sip_hash.h"

#include <bit>

namespace kivoui::assets {

namespace {

inline void round(std::uint64_t& v0, std::uint64_t& v1, std::uint64_t& v2, std::uint64_t& v3) {
  v0 += v1; v1 = std::rotl(v1, 13); v1 ^= v0; v0 = std::rotl(v0, 32);
  v2 += v3; v3 = std::rotl(v3, 16); v3 ^= v2;
  v0 += v3; v3 = std::rotl(v3, 21); v3 ^= v0;
  v2 += v1; v1 = std::rotl(v1, 17); v1 ^= v2; v2 = std::rotl(v2, 32);
}

}  // namespace

SipHasher13::SipHasher13(std::uint64_t k0, std::uint64_t k1)
    : v0_(k0 ^ 0x736f6d6570736575ull), v1_(k1 ^ 0x646f72616e646f6dull), v2_(k0 ^ 0x6c7967656e657261ull),
      v3_(k1 ^ 0x7465646279746573ull) {}

void SipHasher13::compress(std::uint64_t m) {
  v3_ ^= m;
  round(v0_, v1_, v2_, v3_);
  v0_ ^= m;
}

void SipHasher13::write(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t b : bytes) {
    tail_ |= std::uint64_t{b} << (8 * tail_len_);
    if (++tail_len_ == 8) {
      compress(tail_);
      tail_ = 0;
      tail_len_ = 0;
    }
  }
  length_ += bytes.size();
}

// Least significant byte first, so the result does not depend on the host's byte order.
void SipHasher13::write_u64(std::uint64_t v) {
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(v >> (8 * i));
  write(bytes);
}

std::uint64_t SipHasher13::finish() const {
  std::uint64_t v0 = v0_, v1 = v1_, v2 = v2_, v3 = v3_;
  // The tail holds at most seven bytes, leaving the top one for the length modulo 256: "abc" gives
  // 0x0300000000636261. Working on copies lets writing continue afterwards.
  const std::uint64_t b = (length_ & 0xff) << 56 | tail_;
  v3 ^= b;
  round(v0, v1, v2, v3);
  v0 ^= b;
  v2 ^= 0xff;
  for (int i = 0; i < 3; ++i) round(v0, v1, v2, v3);
  return v0 ^ v1 ^ v2 ^ v3;
}

}  // namespace kivoui::assets
