/*
 * Writes and reads the text header that stands in front of raw pixel bytes. Encoding checks the
 * byte count against the dimensions before it joins header and pixels. Decoding moves one offset
 * through prefix, layout, width and height in that order, since each field begins just after the
 * colon that ended the last, and then requires the remaining length to match. Failures come back
 * as a CustomImageError, which display() turns into a sentence. A decoded image points into the
 * caller's bytes, so those must outlive it.
 */
#include "assets/custom_image.h"

#include <fmt/format.h>

namespace kivoui::assets {

namespace {

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    // The top bits give the sequence length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14, so
    // three. A stray continuation byte such as 0x80 gets 0 and fails.
    const std::size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    // The length test above keeps these reads inside the text.
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
    i += n;
  }
  return true;
}

// Header fields come from raw bytes, so one that fails the check is replaced by a fixed phrase
// before it goes into an error message.
std::string field_text(std::string_view s) { return valid_utf8(s) ? std::string(s) : "Unable to parse utf8"; }

// Takes decimal digits only, so an empty field, a sign or a space is refused. Leading zeros pass:
// "007" gives 7.
std::expected<std::uint32_t, CustomImageError> parse_dimension(std::string_view text, const char* name) {
  std::uint64_t value = 0;
  bool ok = !text.empty();
  for (char c : text) {
    if (c < '0' || c > '9') {
      ok = false;
      break;
    }
    value = value * 10 + static_cast<unsigned>(c - '0');
    // Testing after each digit keeps the 64-bit value from overflowing on long input. 4294967295
    // passes, while 4294967296 fails on its last digit.
    if (value > 0xffffffffull) {
      ok = false;
      break;
    }
  }
  if (!ok) return std::unexpected(CustomImageError{CustomImageError::InvalidHeaderField{name, field_text(text)}});
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string CustomImageError::display() const {
  struct Visitor {
    std::string operator()(const ExpectedBytesMismatch& e) const {
      return fmt::format("The custom image's expected bytes ({}) did not match the actual number of bytes ({}).",
                         e.expected, e.actual);
    }
    std::string operator()(const InvalidHeaderField& e) const {
      return "Custom header had field " + e.field + " with an invalid value of " + e.value;
    }
    std::string operator()(const MissingHeaderField& e) const { return "Custom header had " + e.field + " field missing"; }
    std::string operator()(const MissingPrefix&) const { return "Image did not contain the 'kivo-img:' prefix."; }
  };
  // The visitor needs an overload for each alternative of the variant, so a new error kind won't
  // compile until it has a message here.
  return std::visit(Visitor{}, value);
}

std::string custom_image_header(std::uint32_t width, std::uint32_t height, bool has_alpha) {
  // 2 by 3 with alpha gives "kivo-img:rgba:2:3:". The last colon is what lets the decoder end the
  // height and find the first pixel byte.
  return fmt::format("{}{}:{}:{}:", custom_image_prefix, has_alpha ? "rgba" : "rgb", width, height);
}

std::expected<std::vector<std::uint8_t>, CustomImageError> encode_custom_image(std::vector<std::uint8_t> pixels,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height, bool has_alpha) {
  const std::uint64_t expected = std::uint64_t{width} * height * (has_alpha ? 4 : 3);
  if (pixels.size() != expected)
    return std::unexpected(CustomImageError{CustomImageError::ExpectedBytesMismatch{expected, pixels.size()}});
  const std::string header = custom_image_header(width, height, has_alpha);
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

std::expected<CustomImage, CustomImageError> decode_custom_image(std::span<const std::uint8_t> bytes) {
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!text.starts_with(custom_image_prefix)) return std::unexpected(CustomImageError{CustomImageError::MissingPrefix{}});
  std::size_t at = custom_image_prefix.size();
  // Returns the text up to the next colon and moves the offset past it. It runs three times only,
  // so colons among the pixel bytes after a complete header do no harm.
  auto next_field = [&](const char* name) -> std::expected<std::string_view, CustomImageError> {
    const std::size_t colon = text.find(':', at);
    if (colon == std::string_view::npos)
      return std::unexpected(CustomImageError{CustomImageError::MissingHeaderField{name}});
    std::string_view field = text.substr(at, colon - at);
    at = colon + 1;
    return field;
  };
  auto layout = next_field("image_type");
  if (!layout) return std::unexpected(layout.error());
  if (*layout != "rgb" && *layout != "rgba")
    return std::unexpected(CustomImageError{CustomImageError::InvalidHeaderField{"image_type", field_text(*layout)}});
  const bool alpha = *layout == "rgba";
  auto width_text = next_field("width");
  if (!width_text) return std::unexpected(width_text.error());
  auto width = parse_dimension(*width_text, "width");
  if (!width) return std::unexpected(width.error());
  auto height_text = next_field("height");
  if (!height_text) return std::unexpected(height_text.error());
  auto height = parse_dimension(*height_text, "height");
  if (!height) return std::unexpected(height.error());
  // Sizes from outside: a product past 64 bits can match no input, so it saturates.
  std::uint64_t expected = 0;
  // Width times height fits in 64 bits for any two 32-bit values; only the further factor of 3 or
  // 4 can overflow.
  if (__builtin_mul_overflow(std::uint64_t{*width} * *height, std::uint64_t{alpha ? 4u : 3u}, &expected))
    expected = UINT64_MAX;
  // The offset sits just past a colon that was found, so it is at most the size and this can't
  // wrap. A zero dimension is accepted when no pixel bytes follow.
  const std::uint64_t actual = bytes.size() - at;
  if (expected != actual)
    return std::unexpected(CustomImageError{CustomImageError::ExpectedBytesMismatch{expected, actual}});
  return CustomImage{*width, *height, alpha, bytes.subspan(at)};
}

}  // namespace kivoui::assets
