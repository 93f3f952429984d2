/*
 * Encodes IPC requests and responses as bytes and moves them over a stream socket as
 * length-prefixed frames. `Writer` and `Reader` handle the fields: little-endian integers, and
 * byte strings preceded by a 64-bit length. The encode and decode functions must name the fields
 * in the same order, as nothing in the data identifies them. `read_frame` and `write_frame` put an
 * 8-byte big-endian length before the payload, so the two byte orders differ. Decoding errors come
 * back as text and socket errors as a `ProtocolError` or false.
 */
#include "app_services/ipc/protocol.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "text/utf8.h"

namespace kivo::app_services::ipc {
namespace {

constexpr std::uint64_t uuid_length = 16;

// An id travels as a byte string with its own length, so it takes 8 + 16 = 24 bytes, and any other
// length is refused before copying.
std::expected<Uuid, std::string> read_uuid(Reader& reader) {
  auto raw = reader.bytes();
  if (!raw) return std::unexpected(raw.error());
  if (raw->size() != uuid_length) {
    return std::unexpected("UUID parsing failed: invalid length: expected 16 bytes, found " +
                           std::to_string(raw->size()));
  }
  Uuid id;
  std::copy(raw->begin(), raw->end(), id.bytes.begin());
  return id;
}

// Loops because a stream socket may deliver fewer bytes than asked. On failure `error` holds
// errno, or 0 when the peer closed the connection. With `n` at 0 it succeeds without touching the
// socket, which is how an empty payload is read.
bool read_exactly(int fd, std::uint8_t* out, std::size_t n, int& error) {
  while (n > 0) {
    ssize_t got = ::recv(fd, out, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      error = got < 0 ? errno : 0;
      return false;
    }
    out += got;
    n -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

Uuid Uuid::random_v4() {
  Uuid id;
  std::size_t filled = 0;
  // getrandom may fill just part of the buffer or be interrupted, so the loop asks for the rest
  // until all 16 bytes are set.
  while (filled < id.bytes.size()) {
    ssize_t n = getrandom(id.bytes.data() + filled, id.bytes.size() - filled, 0);
    if (n > 0) filled += static_cast<std::size_t>(n);
  }
  // Marks the id as a random UUID: the high half of byte 6 becomes 4, and the top two bits of byte
  // 8 become binary 10. A byte 0xff turns into 0x4f here and into 0xbf on the next line.
  id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0f) | 0x40);
  id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3f) | 0x80);
  return id;
}

std::string Uuid::hyphenated() const {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36 characters
    // in total.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 0xf];
  }
  return out;
}

// Lowest byte first, whatever the machine's own order: 258 is written as 02 01 00 00.
void Writer::u32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
void Writer::u64(std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
// The text "ab" takes 10 bytes: the 8-byte length 2, then 61 62.
void Writer::bytes(std::span<const std::uint8_t> value) {
  u64(value.size());
  out_.insert(out_.end(), value.begin(), value.end());
}
void Writer::text(std::string_view value) {
  bytes({reinterpret_cast<const std::uint8_t*>(value.data()), value.size()});
}

// Cuts `n` bytes off the front of the input. The comparison is made in 64 bits before any cast, so
// a huge claimed length is refused rather than shortened. The result is a view into the payload,
// which must outlive it.
std::expected<std::span<const std::uint8_t>, std::string> Reader::take(std::uint64_t n) {
  if (n > in_.size()) return std::unexpected(std::string("payload ended inside a field"));
  auto out = in_.first(static_cast<std::size_t>(n));
  in_ = in_.subspan(static_cast<std::size_t>(n));
  return out;
}
std::expected<std::uint32_t, std::string> Reader::u32() {
  auto raw = take(4);
  if (!raw) return std::unexpected(raw.error());
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>((*raw)[i]) << (8 * i);
  return value;
}
std::expected<std::uint64_t, std::string> Reader::u64() {
  auto raw = take(8);
  if (!raw) return std::unexpected(raw.error());
  std::uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>((*raw)[i]) << (8 * i);
  return value;
}
// The length is checked by `take` before the copy is made, so a false length causes no large
// allocation. The returned bytes no longer depend on the payload.
std::expected<Bytes, std::string> Reader::bytes() {
  auto length = u64();
  if (!length) return std::unexpected(length.error());
  auto raw = take(*length);
  if (!raw) return std::unexpected(raw.error());
  return Bytes(raw->begin(), raw->end());
}
std::expected<std::string, std::string> Reader::text() {
  auto raw = bytes();
  if (!raw) return std::unexpected(raw.error());
  std::string value(raw->begin(), raw->end());
  if (!kivo::text::is_valid_utf8(value)) return std::unexpected(std::string("invalid UTF-8 in a string"));
  return value;
}

Bytes encode(const Request& request) {
  Writer w;
  w.bytes(request.id.bytes);
  w.text(request.service_id);
  w.bytes(request.bytes);
  return w.take();
}

Bytes encode(const Response& response) {
  Writer w;
  if (const auto* success = std::get_if<ResponseSuccess>(&response)) {
    w.u32(0);
    w.bytes(success->request_id.bytes);
    w.text(success->service_id);
    w.bytes(success->bytes);
  } else {
    const auto& error = std::get<ResponseError>(response);
    w.u32(1);
    w.bytes(error.request_id.bytes);
    w.text(error.error_message);
  }
  return w.take();
}

// Stops at the first field that fails and passes its message on. Bytes after the last field are
// ignored.
std::expected<Request, std::string> decode_request(std::span<const std::uint8_t> payload) {
  Reader r(payload);
  auto id = read_uuid(r);
  if (!id) return std::unexpected(id.error());
  auto service = r.text();
  if (!service) return std::unexpected(service.error());
  auto bytes = r.bytes();
  if (!bytes) return std::unexpected(bytes.error());
  return Request{*id, std::move(*service), std::move(*bytes)};
}

std::expected<Response, std::string> decode_response(std::span<const std::uint8_t> payload) {
  Reader r(payload);
  auto index = r.u32();
  if (!index) return std::unexpected(index.error());
  // Checked first, since the index decides how the rest is read: 0 is success, 1 is an error.
  if (*index > 1) return std::unexpected("invalid variant index " + std::to_string(*index));
  auto id = read_uuid(r);
  if (!id) return std::unexpected(id.error());
  // Both variants have a text in this place: the service id of a success, or the message of an
  // error. A success alone goes on to a byte string.
  auto text = r.text();
  if (!text) return std::unexpected(text.error());
  if (*index == 1) return Response{ResponseError{*id, std::move(*text)}};
  auto bytes = r.bytes();
  if (!bytes) return std::unexpected(bytes.error());
  return Response{ResponseSuccess{*id, std::move(*text), std::move(*bytes)}};
}

// A connection closed in the middle of a frame is reported like one closed between frames, as
// `Disconnected` with error 0.
std::expected<Bytes, ProtocolError> read_frame(int fd) {
  std::uint8_t header[8];
  int error = 0;
  if (!read_exactly(fd, header, sizeof header, error)) {
    return std::unexpected(ProtocolError{ProtocolError::Kind::Disconnected, error});
  }
  std::uint64_t length = 0;
  // Highest byte first: a header ending in 01 02 gives 1 * 256 + 2 = 258.
  for (std::uint8_t byte : header) length = (length << 8) | byte;
  // Tested before the buffer is allocated. The payload is left unread on the socket, so the caller
  // cannot continue with the next frame.
  if (length > max_frame_length) return std::unexpected(ProtocolError{ProtocolError::Kind::TooLong, 0});
  Bytes payload(static_cast<std::size_t>(length));
  if (!read_exactly(fd, payload.data(), payload.size(), error)) {
    return std::unexpected(ProtocolError{ProtocolError::Kind::Disconnected, error});
  }
  return payload;
}

// Header and payload go into one buffer and are sent until nothing is left, as a send may accept
// just a part. After false, some of the frame may already have gone out.
bool write_frame(int fd, std::span<const std::uint8_t> payload) {
  Bytes frame(8 + payload.size());
  std::uint64_t length = payload.size();
  // Fills the header from its last byte backwards: for 258, byte 7 gets 2, byte 6 gets 1 and the
  // rest 0.
  for (int i = 7; i >= 0; --i, length >>= 8) frame[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length);
  std::copy(payload.begin(), payload.end(), frame.begin() + 8);
  std::span<const std::uint8_t> rest(frame);
  while (!rest.empty()) {
    // MSG_NOSIGNAL makes a closed peer show up as an error here; otherwise SIGPIPE would by
    // default end the process.
    ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    rest = rest.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace kivo::app_services::ipc
