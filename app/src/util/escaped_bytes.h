// The display form of bytes not known to be text, as warnings quote them: in double quotes,
// bytes 32..125 as themselves, every other byte as "\{XX}" with two upper-case hex digits.
// The tilde (126) is escaped, so "\{7E}" can never be confused with text.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace kivo::util {

struct EscapedBytes {
  std::string_view bytes;
};

// Writes the form through `write(std::string_view)`, which returns a std::expected<void, E>;
// stops at the first failure and returns it.
template <class Write>
auto write_escaped(std::string_view bytes, Write&& write) -> std::invoke_result_t<Write, std::string_view> {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (auto r = write("\""); !r) return r;
  std::size_t run = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 32 && byte <= 125) continue;
    if (i > run) {
      if (auto r = write(bytes.substr(run, i - run)); !r) return r;
    }
    const char escape[] = {'\\', '{', kHex[byte >> 4], kHex[byte & 0xF], '}'};
    if (auto r = write(std::string_view(escape, sizeof escape)); !r) return r;
    run = i + 1;
  }
  if (bytes.size() > run) {
    if (auto r = write(bytes.substr(run)); !r) return r;
  }
  return write("\"");
}

std::string escaped(std::string_view bytes);

}  // namespace kivo::util

template <>
struct fmt::formatter<kivo::util::EscapedBytes> : fmt::formatter<std::string_view> {
  auto format(const kivo::util::EscapedBytes& value, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(kivo::util::escaped(value.bytes), ctx);
  }
};
