// Compact JSON output of the protocol's records: no whitespace, every member written in order,
// absent values as null, byte strings as arrays of decimal numbers.
#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kivo::terminal::shared_session::protocol::json {

// Quotation mark, reverse solidus and the short control escapes use two characters; other
// control characters the \u00xx form; everything else, non-ASCII included, goes as it is.
inline void string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
  }
  out.append(text.substr(run));
  out.push_back('"');
}

inline void u64(std::string& out, std::uint64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

inline void i64(std::string& out, std::int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, end);
}

inline void boolean(std::string& out, bool value) { out += value ? "true" : "false"; }

inline void bytes(std::string& out, std::string_view data) {
  out.reserve(out.size() + data.size() * 4 + 2);
  out.push_back('[');
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i != 0) out.push_back(',');
    auto b = static_cast<unsigned char>(data[i]);
    if (b >= 100) {
      out.push_back(static_cast<char>('0' + b / 100));
      b %= 100;
      out.push_back(static_cast<char>('0' + b / 10));
      out.push_back(static_cast<char>('0' + b % 10));
    } else if (b >= 10) {
      out.push_back(static_cast<char>('0' + b / 10));
      out.push_back(static_cast<char>('0' + b % 10));
    } else {
      out.push_back(static_cast<char>('0' + b));
    }
  }
  out.push_back(']');
}

inline void optional_string(std::string& out, const std::optional<std::string>& text) {
  if (text) string(out, *text);
  else out += "null";
}

// `,"key":` (or `{"key":` for the first member).
inline void key(std::string& out, std::string_view name, bool first = false) {
  out.push_back(first ? '{' : ',');
  out.push_back('"');
  out.append(name);
  out += "\":";
}

// `{"Variant":` before a tagged value's content; the caller closes it with `}`.
inline void tag(std::string& out, std::string_view variant) { key(out, variant, true); }

}  // namespace kivo::terminal::shared_session::protocol::json
