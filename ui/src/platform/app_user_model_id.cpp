/*
 * Keeps one identifier string for the process and converts identifiers to UTF-16. Both the setter
 * and the converter go through the same UTF-8 decoder, the setter only for its verdict.
 */
#include "platform/app_user_model_id.h"

#include "log.h"

namespace kivoui::platform {

namespace {
// Built on first call, so it can be used early in start-up; there is no lock around it.
std::string& stored() {
  static std::string id;
  return id;
}

// Decodes UTF-8; false on a malformed sequence.
bool decode(std::string_view s, std::vector<char32_t>& out) {
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = s[i];
    // The lead byte's high bits give the length; a stray continuation byte (0x80 to 0xBF) gives 0
    // and is refused.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k < len; ++k) {
      unsigned char cc = s[i + k];
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    out.push_back(cp);
    i += len;
  }
  return true;
}
}  // namespace

std::vector<char16_t> app_user_model_id_units(std::string_view identifier) {
  std::vector<char32_t> points;
  decode(identifier, points);
  std::vector<char16_t> units;
  for (char32_t cp : points) {
    if (cp >= 0x10000) {
      // Surrogate pair: U+1F600 leaves 0xF600, whose upper bits 0x3D give 0xD83D and lower bits
      // 0x200 give 0xDE00.
      cp -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
  units.push_back(u'\0');
  return units;
}

std::expected<void, std::string> set_app_user_model_id(std::string identifier) {
  std::vector<char32_t> points;
  // Checked before the move, so a refused identifier leaves the earlier one in place.
  if (!decode(identifier, points)) return std::unexpected(std::string("the identifier is not valid UTF-8"));
  stored() = std::move(identifier);
  return {};
}

void init_app_user_model_id(std::string identifier) {
  if (auto r = set_app_user_model_id(std::move(identifier)); !r) {
    kivo::log::get("kivoui::platform::windows")->error("Unable to set Windows AppUserModel ID: {}", r.error());
  }
}

const std::string& app_user_model_id() { return stored(); }

}  // namespace kivoui::platform
