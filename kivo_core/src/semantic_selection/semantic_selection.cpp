/*
 * Finds the token around a byte position with regular expressions, or supplies the characters that
 * stop a plain word selection. The object holds the mode and the allowlist, both stored as JSON
 * text, while the pattern list and default boundary set are built once and shared. The allowlist
 * is kept as text and as a decoded set, and `set_allowlist` updates the two together. Changing it
 * affects only `word_boundary_chars`; `smart_select_range` reads neither setting, so its caller
 * has to check the mode.
 */
#include "semantic_selection/semantic_selection.h"

// Must come before the include: it makes the unsuffixed PCRE2 names mean the 8-bit library, whose
// offsets count bytes.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <memory>

#include <nlohmann/json.hpp>

#include "fatal.h"

namespace kivo_core::semantic_selection {
namespace {

// Decodes well-formed UTF-8 (the JSON reader has already checked it).
CharSet characters_of(std::string_view text) {
  CharSet out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length and its low bits start the value. For C2 AB the
    // length is 2, the lead gives 2, and (2 << 6) | 0x2B is U+00AB.
    std::size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 4;
    char32_t value = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    // The second condition stops a sequence cut off at the end from reading past the text.
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.insert(value);
    i += length;
  }
  return out;
}

// The Unicode White_Space property.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool read_smart_select(user_preferences::UserPreferences& preferences) {
  auto stored = preferences.read_value(smart_select_key);
  // Both the outer result and the inner value must be present before the double dereference below.
  if (!stored || !*stored) return true;
  auto json = nlohmann::json::parse(**stored, nullptr, /*allow_exceptions=*/false);
  // With exceptions off, malformed JSON yields a discarded value, which is not a boolean and so
  // also gives the default.
  return json.is_boolean() ? json.get<bool>() : true;
}

std::string read_allowlist(user_preferences::UserPreferences& preferences) {
  auto stored = preferences.read_value(word_char_allowlist_key);
  if (stored && *stored) {
    auto json = nlohmann::json::parse(**stored, nullptr, /*allow_exceptions=*/false);
    if (json.is_string()) return json.get<std::string>();
  }
  return std::string(default_word_char_allowlist);
}

struct CodeDeleter {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
using Code = std::unique_ptr<pcre2_code, CodeDeleter>;

Code compile(std::string_view pattern, std::string_view failure) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  // Word classes, digits and boundaries are Unicode-aware; invalid UTF-8 in the text is skipped
  // over rather than failing the match.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr);
  // The patterns are fixed in the program, so a failure here cannot be recovered from at run time.
  if (!code) kivo::fatal(failure);
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // optional speed-up; the interpreter serves otherwise
  return Code(code);
}

// Order sets priority. In "-1.5e3" the number pattern takes all six bytes, where the identifier
// pattern would leave out the minus sign. The first call compiles the list under the language's
// thread-safe static initialisation; later calls share it, since matching only reads compiled
// code.
const std::array<Code, 5>& patterns() {
  static const std::array<Code, 5> compiled = {
      compile(R"((?i)[a-z][a-z\d.-]*://(([\w.-]+(:[\w.-]+)?@)?([\w-]+((\.[\w-]+)+)|(\[[:\da-f]+\]))(:\d{1,5})?)?([\w.,@?^=%&:/~+#-]*[\w@?^=%&/~+#-])?)",
              "URL regex malformed"),
      compile(R"((?i)[\w\d!#$%&'*+-/=?^`{|}~.]+@[a-z\d-]+\.[a-z\d.-]+[a-z\d-])", "email regex malformed"),
      compile(R"((?i)-?\d(\.\d+)?(e[+-]?\d+))", "scientific notation regex malformed"),
      compile(R"((?i)(~|\b[a-z]:|[\w.*-]+)?[/\\][/\\\w.*-]*)", "filepath regex malformed"),
      compile(R"((?i)\w+([.-]\w+)*)", "identifier regex"),
  };
  return compiled;
}

struct MatchDataDeleter {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

SemanticSelection::SemanticSelection(user_preferences::UserPreferences& preferences)
    : smart_select_enabled_(read_smart_select(preferences)) {
  set_allowlist(read_allowlist(preferences));
}

void SemanticSelection::set_allowlist(std::string allowlist) {
  word_char_allowlist_ = std::move(allowlist);
  // Without this, characters dropped from the allowlist would still count as word characters.
  word_chars_.clear();
  for (char32_t c : characters_of(word_char_allowlist_)) {
    // White space stays in the allowlist text but never becomes a word character.
    if (!is_white_space(c)) word_chars_.insert(c);
  }
}

void SemanticSelection::toggle_smart_select(user_preferences::UserPreferences& preferences) {
  // Flipped before the write, so the stored text is the new mode.
  smart_select_enabled_ = !smart_select_enabled_;
  (void)preferences.write_value(smart_select_key, smart_select_enabled_ ? "true" : "false");
}

void SemanticSelection::reset_word_char_allowlist(user_preferences::UserPreferences& preferences) {
  std::string serialized;
  try {
    // Quoting and escaping turn the five characters into eight, in the JSON string form
    // `read_allowlist` expects.
    serialized = nlohmann::json(std::string(default_word_char_allowlist)).dump();
  } catch (const nlohmann::json::exception&) {
    kivo::fatal("word_char_allowlist failed to serialize");
  }
  (void)preferences.write_value(word_char_allowlist_key, serialized);
  set_allowlist(std::string(default_word_char_allowlist));
}

std::optional<CharSet> SemanticSelection::word_boundary_chars() const {
  if (smart_select_enabled_) return std::nullopt;
  CharSet boundaries;
  // The default allowlist removes five of the 33 characters and leaves 28. Allowing a character
  // outside the default set changes nothing here.
  for (char32_t c : default_word_boundary_chars()) {
    if (!word_chars_.contains(c)) boundaries.insert(c);
  }
  return boundaries;
}

const CharSet& default_word_boundary_chars() {
  static const CharSet chars = characters_of("`~!@#$%^&*()-=+[{]}\\|;:'\",.<>/?\u00AB\u00BB");
  return chars;
}

// Tries each pattern in turn, walking its matches from left to right. In "see foo.bar" with
// position 5, the first four patterns find nothing; the identifier pattern passes over "see" (0 to
// 3) and returns 4 to 11. Position 3, the space, gives nothing.
std::optional<std::pair<std::size_t, std::size_t>> smart_select_range(std::string_view text,
                                                                     std::size_t position) {
  const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
  for (const auto& pattern : patterns()) {
    // Created for each pattern because its size follows the number of groups, and owned here so
    // that the early return frees it.
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(pattern.get(), nullptr));
    std::size_t offset = 0;
    std::optional<std::size_t> previous_end;
    while (offset <= text.size()) {
      int found = pcre2_match(pattern.get(), subject, text.size(), offset, 0, data.get(), nullptr);
      // Negative covers both no match and a matching error; either way the next pattern gets its
      // turn.
      if (found < 0) break;
      const PCRE2_SIZE* range = pcre2_get_ovector_pointer(data.get());
      std::size_t start = range[0];
      std::size_t end = range[1];
      if (start == end && previous_end == end) {
        offset = end + 1;  // an empty match right after the previous one does not count
        continue;
      }
      // The end is exclusive, so a position equal to the text size never matches.
      if (start <= position && position < end) return std::pair{start, end};
      if (start > position) break;  // later matches start later still
      previous_end = end;
      // Moves at least one byte each time, so the loop ends.
      offset = end > start ? end : end + 1;
    }
  }
  return std::nullopt;
}

}  // namespace kivo_core::semantic_selection
