/*
 * Finds secrets in text and keeps track of those found in a grid. A scan goes through a cheap byte
 * check, then a combined pattern set, then the single patterns that hit, and ends with an
 * overlap-free list of byte ranges. The current matcher is shared through a pointer and replaced
 * as a whole, so a scan already holding one finishes on it undisturbed. The index keeps three maps
 * over the same secrets, which its insert and remove methods update together.
 */
#include "terminal/model/secrets.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <re2/re2.h>
#include <re2/set.h>

#include "fatal.h"
#include "log.h"

namespace kivo::terminal::model::secrets {

// The order and content matter beyond matching: SecretMatcher::build compares its input with this
// list to decide whether the byte check may be used.
const std::vector<std::string>& default_patterns() {
  // Vendor prefixes and domains are the ones their owners document for these token kinds.
  static const std::vector<std::string> patterns = {
      R"(\b((25[0-5]|(2[0-4]|1\d|[1-9]|)\d)\.?\b){4}\b)",
      R"(\b((([0-9A-Fa-f]{1,4}:){1,6}:)|(([0-9A-Fa-f]{1,4}:){7}))([0-9A-Fa-f]{1,4})\b)",
      R"(\bxapp-[0-9]+-[A-Za-z0-9_]+-[0-9]+-[a-f0-9]+\b)",
      R"(\b(\+\d{1,2}\s)?\(?\d{3}\)?[\s.-]\d{3}[\s.-]\d{4}\b)",
      R"(\b(AKIA|ASIA|AGPA|AIDA|AROA|AIPA|ANPA|ANVA|A3T)[A-Z0-9]{12,}\b)",
      R"(\b((([a-zA-z0-9]{2}[-:]){5}([a-zA-z0-9]{2}))|(([a-zA-z0-9]{2}:){5}([a-zA-z0-9]{2})))\b)",
      R"(\bAIza[0-9A-Za-z\-_]{35}\b)",
      R"(\b[0-9]+-[0-9A-Za-z_]{32}\.apps\.googleusercontent\.com\b)",
      R"(\bghp_[A-Za-z0-9_]{36}\b)",
      R"(\bgithub_pat_[A-Za-z0-9_]{82}\b)",
      R"(\bgho_[A-Za-z0-9_]{36}\b)",
      R"(\bghu_[A-Za-z0-9_]{36}\b)",
      R"(\bghs_[A-Za-z0-9_]{36}\b)",
      R"(\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\b)",
      R"(\b(?:r|s)k_(test|live)_[0-9a-zA-Z]{24}\b)",
      R"(\b([a-z0-9-]){1,30}(\.firebaseapp\.com)\b)",
      R"(\b(ey[a-zA-z0-9_\-=]{10,}\.){2}[a-zA-z0-9_\-=]{10,}\b)",
  };
  return patterns;
}

namespace detail {

bool may_hold_built_in_secret_long(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
#if defined(__SSE2__)
  const auto holds = [](const char* at) {
    return holds_needed_byte(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  };
  if (end - p >= 16) {
    // The loop stops with one to sixteen bytes left, so the final load always has something to
    // cover and stays inside the text. For 40 bytes the loads start at 0, 16 and 24.
    for (; end - p > 16; p += 16) {
      if (holds(p)) return true;
    }
    return holds(end - 16);  // the last sixteen bytes, overlapping the ones already seen
  }
#endif
  // With SSE2 this handles only texts under sixteen bytes; without it, the whole text. The tests
  // must accept the same bytes as needed_bytes.
  for (; p < end; ++p) {
    const char c = *p;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ':' || c == '-' || c == '_' || c == '.') return true;
  }
  return false;
}

}  // namespace detail

SecretMatcher::~SecretMatcher() = default;

std::expected<std::shared_ptr<const SecretMatcher>, std::string> SecretMatcher::build(
    const std::vector<std::string>& patterns) {
  RE2::Options options;
  options.set_log_errors(false);
  // The constructor is private, so make_shared cannot be used.
  std::shared_ptr<SecretMatcher> m(new SecretMatcher());
  m->set_ = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
  for (const std::string& p : patterns) {
    std::string error;
    // The set numbers patterns in the order added, and patterns_ grows in step, so an index
    // reported by the set also selects the compiled pattern in patterns_.
    if (m->set_->Add(p, &error) < 0) return std::unexpected(error);
    auto re = std::make_unique<RE2>(p, options);
    if (!re->ok()) return std::unexpected(re->error());
    m->patterns_.push_back(std::move(re));
  }
  // A set must be compiled after the last Add and before the first Match.
  if (!m->set_->Compile()) return std::unexpected(std::string("pattern set too large"));
  // Custom patterns may match text with none of the needed bytes, so any addition to the list
  // turns the shortcut off.
  m->built_in_only_ = patterns == default_patterns();
  return m;
}

std::vector<std::pair<std::size_t, std::size_t>> SecretMatcher::find_all(std::string_view text) const {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  std::vector<int> hits;
  // Most lines on a screen (blank ones, prose) hold none of the bytes the built-in patterns need.
  if (built_in_only_ && !may_hold_built_in_secret(text)) return found;
  if (text.empty() || !set_->Match(re2::StringPiece(text.data(), text.size()), &hits)) return found;
  for (int i : hits) {
    const RE2& re = *patterns_[static_cast<std::size_t>(i)];
    std::size_t pos = 0;
    re2::StringPiece match;
    const re2::StringPiece haystack(text.data(), text.size());
    // The whole text is passed with a moving start position, so the match offsets stay relative to
    // the text and need no correction.
    while (pos <= text.size() && re.Match(haystack, pos, text.size(), RE2::UNANCHORED, &match, 1)) {
      const auto begin = static_cast<std::size_t>(match.data() - text.data());
      const std::size_t end = begin + match.size();
      if (end > begin) found.emplace_back(begin, end);
      // An empty match is not recorded, but the position must still move by one or the loop would
      // never end.
      pos = end > begin ? end : begin + 1;
    }
  }
  // Leftmost first, the longest of those starting together; later overlapping matches lose.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  });
  std::vector<std::pair<std::size_t, std::size_t>> merged;
  for (const auto& m : found) {
    // Ranges are half-open, so one may begin where the last ended. From (0,5), (0,8), (6,10) and
    // (8,9), sorting puts (0,8) first, (0,5) and (6,10) fall inside it, and (0,8) and (8,9)
    // remain.
    if (merged.empty() || m.first >= merged.back().second) merged.push_back(m);
  }
  return merged;
}

namespace {

struct Globals {
  std::shared_mutex custom_lock;
  std::vector<std::string> custom;
  std::shared_mutex matcher_lock;
  std::shared_ptr<const SecretMatcher> matcher;
};

Globals& globals() {
  static Globals g;
  return g;
}

std::shared_ptr<const SecretMatcher> build_default() {
  auto built = SecretMatcher::build(default_patterns());
  // The built-in patterns are fixed, so a failure here is a programming error and not something a
  // caller could handle.
  if (!built) kivo::fatal("should be able to construct regex DFA");
  return *built;
}

}  // namespace

std::shared_ptr<const SecretMatcher> default_matcher() {
  Globals& g = globals();
  {
    std::shared_lock lock(g.matcher_lock);
    if (g.matcher) return g.matcher;
  }
  std::unique_lock lock(g.matcher_lock);
  // Checked again because another thread may have built the matcher between the release of the
  // shared lock and this one.
  if (!g.matcher) g.matcher = build_default();
  return g.matcher;
}

void set_custom_secret_regexes(const std::vector<std::string>& patterns) {
  Globals& g = globals();
  std::unique_lock list_lock(g.custom_lock);
  g.custom = patterns;
  std::unique_lock matcher_lock(g.matcher_lock);
  // Ensures a matcher is in place even if the combined build below fails.
  if (!g.matcher) g.matcher = build_default();
  std::vector<std::string> all = default_patterns();
  all.insert(all.end(), g.custom.begin(), g.custom.end());
  auto built = SecretMatcher::build(all);
  if (!built) {
    kivo::log::get("kivo::terminal::model::secrets")
        ->error("Failed to construct new RegexDFA with user's custom secrets: {}", built.error());
    return;
  }
  g.matcher = *built;
}

SecretHandle next_handle() {
  static std::atomic<SecretHandle> counter{0};
  // Relaxed order is enough: handles only have to differ, and no other data is published through
  // the counter.
  return counter.fetch_add(1, std::memory_order_relaxed);
}

void SecretIndex::clear() {
  secrets_.clear();
  by_start_.clear();
  by_text_.clear();
}

// Position lookups find nothing after this, while handles, texts and revealed states survive.
void SecretIndex::clear_ranges() { by_start_.clear(); }

void SecretIndex::insert(SecretHandle handle, Secret secret) {
  by_start_[secret.start] = handle;
  // The text is used as a key before the secret is moved from on the next line.
  by_text_[secret.text].insert(handle);
  secrets_.emplace(handle, std::move(secret));
}

std::pair<Point, Point> SecretIndex::remove_overlapping(Point start, Point end) {
  std::vector<SecretHandle> gone;
  for (const auto& [handle, s] : secrets_) {
    // Both ends are inclusive, so sharing one cell counts as overlap. The test uses the range as
    // passed in, since widening starts only after collection: on one row, columns 5 to 8 against a
    // secret at 3 to 5 give 3 to 8.
    if (s.start <= end && s.end >= start) gone.push_back(handle);
  }
  for (SecretHandle h : gone) {
    const Secret& s = secrets_.at(h);
    start = std::min(start, s.start);
    end = std::max(end, s.end);
    by_start_.erase(s.start);
    auto it = by_text_.find(s.text);
    if (it != by_text_.end()) {
      it->second.erase(h);
      if (it->second.empty()) by_text_.erase(it);
    }
    // Erased last, because s refers into this map.
    secrets_.erase(h);
  }
  return {start, end};
}

std::set<std::string> SecretIndex::revealed_texts() const {
  std::set<std::string> texts;
  for (const auto& [_, s] : secrets_) {
    if (s.is_revealed) texts.insert(s.text);
  }
  return texts;
}

std::optional<std::pair<SecretHandle, const Secret*>> SecretIndex::at(Point p) const {
  // The only candidate is the last secret starting at or before the point. With secrets at columns
  // 2 to 6 and 10 to 12, column 7 steps back to the first, whose end lies before it, so the answer
  // is none.
  auto it = by_start_.upper_bound(p);
  if (it == by_start_.begin()) return std::nullopt;
  --it;
  auto found = secrets_.find(it->second);
  if (found == secrets_.end() || found->second.end < p) return std::nullopt;
  return std::pair{it->second, &found->second};
}

std::expected<void, SecretError> SecretIndex::reveal(SecretHandle handle) {
  auto it = secrets_.find(handle);
  if (it == secrets_.end()) return std::unexpected(SecretError{});
  it->second.is_revealed = true;
  // Revealing applies to every secret with the same text, so repeated copies show together.
  for (SecretHandle other : by_text_[it->second.text]) {
    auto o = secrets_.find(other);
    if (o == secrets_.end()) {
      kivo::log::get("kivo::terminal::model::grid::grid_handler::secrets")->warn("{}", SecretError{}.message());
      continue;
    }
    o->second.is_revealed = true;
  }
  return {};
}

std::expected<void, SecretError> SecretIndex::obfuscate(SecretHandle handle) {
  auto it = secrets_.find(handle);
  if (it == secrets_.end()) return std::unexpected(SecretError{});
  // Only this one secret is hidden again; others with the same text keep their state.
  it->second.is_revealed = false;
  return {};
}

}  // namespace kivo::terminal::model::secrets
