// The wire of the local IPC library: frames and the two records.
//
// A frame is an 8-byte big-endian payload length N, then N payload bytes. Payloads use a compact
// little-endian encoding: a string or byte vector is a u64 length and its bytes, a UUID is a byte
// vector of length 16, a variant record starts with its index as a u32. Bytes after the last field
// are ignored. Frame lengths are capped before anything is allocated.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kivo::app_services::ipc {

using Bytes = std::vector<std::uint8_t>;

// A command line, the largest payload the application sends, is bounded by the kernel's argument
// limit (2 MiB by default); twice that leaves room for the framing and refuses absurd lengths.
inline constexpr std::uint64_t max_frame_length = 4u << 20;

struct Uuid {
  std::array<std::uint8_t, 16> bytes{};
  static Uuid random_v4();
  std::string hyphenated() const;
  friend bool operator==(const Uuid&, const Uuid&) = default;
};

struct Request {
  Uuid id;
  std::string service_id;
  Bytes bytes;
};

struct ResponseSuccess {
  Uuid request_id;
  std::string service_id;
  Bytes bytes;
};
struct ResponseError {
  Uuid request_id;
  std::string error_message;
};
using Response = std::variant<ResponseSuccess, ResponseError>;

Bytes encode(const Request& request);
Bytes encode(const Response& response);
// The error is the decoder's message ("payload ended inside a field", "UUID parsing failed: ...").
std::expected<Request, std::string> decode_request(std::span<const std::uint8_t> payload);
std::expected<Response, std::string> decode_response(std::span<const std::uint8_t> payload);

// Little-endian helpers shared with the services' own payloads.
class Writer {
 public:
  void u32(std::uint32_t value);
  void u64(std::uint64_t value);
  void bytes(std::span<const std::uint8_t> value);
  void text(std::string_view value);
  Bytes take() { return std::move(out_); }

 private:
  Bytes out_;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  std::expected<std::uint32_t, std::string> u32();
  std::expected<std::uint64_t, std::string> u64();
  std::expected<Bytes, std::string> bytes();
  // Fails on text that is not UTF-8.
  std::expected<std::string, std::string> text();
  std::size_t remaining() const { return in_.size(); }

 private:
  std::expected<std::span<const std::uint8_t>, std::string> take(std::uint64_t n);
  std::span<const std::uint8_t> in_;
};

// Why reading one frame failed.
struct ProtocolError {
  enum class Kind { Disconnected, TooLong } kind;
  int error = 0;  // errno, 0 for the end of the stream
};

// Blocking, on a stream socket; `write_frame` sends length and payload in one buffer.
std::expected<Bytes, ProtocolError> read_frame(int fd);
bool write_frame(int fd, std::span<const std::uint8_t> payload);

}  // namespace kivo::app_services::ipc
