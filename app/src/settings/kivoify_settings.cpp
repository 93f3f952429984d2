// Decides which command lines count as subshells and which SSH hosts are denylisted, using fixed
// patterns run by RE2 and the user's own run by PCRE2 under limits. Edits rewrite a stored list of
// texts; a change event then has recompile_patterns rebuild the compiled list that the queries
// search. register_group subscribes that handler, so a group built without it keeps the lists its
// constructor compiled until recompile_patterns is called. The group's queries trim their text
// before matching. The width macro must come before pcre2.h, which uses it to choose the 8-bit
// functions.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "settings/kivoify_settings.h"

#include <pcre2.h>
#include <re2/re2.h>

#include <array>
#include <cctype>
#include <optional>

#include "errors/report_error.h"
#include "fatal.h"
#include "features/feature_flag.h"
#include "log.h"
#include "terminal/ssh/util.h"

namespace kivo::terminal::kivoify::settings {

// ---- User patterns -------------------------------------------------------------------------

namespace {

// A search over this many backtracking steps, this deep or this much memory gives up: no match.
constexpr std::uint32_t match_limit = 100'000;
constexpr std::uint32_t depth_limit = 1'000;
constexpr PCRE2_SIZE heap_limit_kib = 1'024;
// Applies when a pattern is compiled, not when it is searched: deeper nesting of parentheses makes
// it an error entry.
constexpr std::uint32_t parens_nest_limit = 64;

struct MatchContext {
  pcre2_match_context* context = pcre2_match_context_create(nullptr);
  pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
  MatchContext() {
    pcre2_set_match_limit(context, match_limit);
    pcre2_set_depth_limit(context, depth_limit);
    pcre2_set_heap_limit(context, heap_limit_kib);
  }
  ~MatchContext() {
    pcre2_match_data_free(data);
    pcre2_match_context_free(context);
  }
};

// A search writes into the match data, so threads cannot share it. One per thread is reused
// instead of allocating for each search.
MatchContext& match_context() {
  thread_local MatchContext context;
  return context;
}

std::string pcre2_message(int code) {
  // Zeroed first, so the string read below ends inside the buffer whatever the call writes.
  std::array<PCRE2_UCHAR, 256> buffer{};
  pcre2_get_error_message(code, buffer.data(), buffer.size());
  return std::string(reinterpret_cast<const char*>(buffer.data()));
}

}  // namespace

// Owns the compiled pattern. Copies of a UserPattern share it through the shared pointer, and the
// last one frees it.
struct UserPattern::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

// Failure is returned in the object, not thrown: code_ stays null and error_ holds the reason. A
// pattern of 1025 bytes is turned away before PCRE2 sees it.
UserPattern UserPattern::compile(std::string_view pattern) {
  UserPattern out;
  if (pattern.size() > max_user_pattern_length) {
    out.error_ = "pattern longer than " + std::to_string(max_user_pattern_length) + " bytes";
    return out;
  }
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  pcre2_set_max_pattern_length(context, max_user_pattern_length);
  pcre2_set_parens_nest_limit(context, parens_nest_limit);
  int error = 0;
  PCRE2_SIZE offset = 0;
  // UTF matches by code point, UCP gives \w, \d and \b their Unicode meaning, and
  // MATCH_INVALID_UTF lets text with broken UTF-8 be searched instead of failing with an error.
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, context);
  pcre2_compile_context_free(context);
  if (!code) {
    out.error_ = pcre2_message(error) + " at offset " + std::to_string(offset);
    return out;
  }
  // The result is ignored because pcre2_match falls back to its interpreter when no JIT code
  // exists.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // a speed-up only; the match limit holds either way
  auto held = std::make_shared<Code>();
  held->code = code;
  out.code_ = std::move(held);
  return out;
}

// The search is not anchored: the pattern "prod" also matches "my-prod-2". A user who wants a
// whole match has to write ^ and $.
bool UserPattern::matches(std::string_view text) const {
  if (!code_) return false;
  MatchContext& m = match_context();
  const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, m.data, m.context);
  // The match data holds one offset pair, so a pattern that sets a capture group, such as (a)b on
  // "ab", matches yet returns 0. No match and an exceeded limit are both negative.
  return rc >= 0;
}

// ---- Built-in patterns ---------------------------------------------------------------------
//
// Written for RE2 (linear time) with the Unicode classes spelled out: RE2's own \w, \s and \b are
// ASCII-only. W is a word character, S white space, N anything else than white space.

namespace {

#define KIVO_W "[\\p{L}\\p{N}_]"
#define KIVO_S "[\\t-\\r\\x{85}\\p{Z}]"
#define KIVO_N "[^\\t-\\r\\x{85}\\p{Z}]"
// Stands in for a closing \b by taking one non-word character or the end of the text: "aws-vault
// exec dev" fits, "aws-vault executor" does not.
#define KIVO_END_OF_WORD "(?:[^\\p{L}\\p{N}_]|$)"

// The patterns are part of the program, so one that does not compile ends it with the given
// message; RE2's own logging is off.
std::unique_ptr<RE2> builtin(const char* pattern, const char* failure) {
  RE2::Options options;
  options.set_log_errors(false);
  auto re = std::make_unique<RE2>(pattern, options);
  if (!re->ok()) kivo::fatal(failure);
  return re;
}

const RE2& poetry_shell_regex() {
  static const auto re = builtin("^poetry" KIVO_S "+shell", "Poetry subshell regex invalid");
  return *re;
}
const RE2& pipenv_shell_regex() {
  static const auto re = builtin("^pipenv" KIVO_S "+shell", "pipenv subshell regex invalid");
  return *re;
}

const std::array<const RE2*, 7>& subshell_command_regexes() {
  // Takes a shell name alone, with or without a path: "/usr/bin/zsh" matches, "bash -c ls" does
  // not, because the name must end the line.
  static const auto direct = builtin("^/?((?:" KIVO_W "|[.-])+/)*(bash|zsh|fish)$", "Direct shell regex invalid");
  static const auto docker_run =
      builtin("^docker" KIVO_S "+run" KIVO_S "+.*?['\"]?(bash|zsh|fish)['\"]?$", "docker run regex invalid");
  static const auto docker_exec =
      builtin("^docker" KIVO_S "+exec" KIVO_S "+.*?['\"]?(bash|zsh|fish)['\"]?$", "docker exec regex invalid");
  static const auto aws_vault = builtin("^aws-vault" KIVO_S "+exec" KIVO_END_OF_WORD, "aws-vault regex invalid");
  // Only words starting with a dash may stand before activate: "flox -v activate" matches, "flox
  // -d dir activate" does not.
  static const auto flox =
      builtin("^flox" KIVO_S "+(-" KIVO_N "+" KIVO_S "+)*activate" KIVO_END_OF_WORD, "flox activate regex invalid");
  // The pointers stay valid because each pattern is a function-local static that lives until the
  // program exits.
  static const std::array<const RE2*, 7> list = {direct.get(),         docker_run.get(), docker_exec.get(),
                                                 &poetry_shell_regex(), &pipenv_shell_regex(), aws_vault.get(),
                                                 flox.get()};
  return list;
}

const RE2& wsl_regex() {
  // The name must be followed by white space or the end, which keeps "wslpath" out.
  static const auto re = builtin("^wsl(\\.exe)?($|" KIVO_S ")", "wsl regex must compile");
  return *re;
}
const RE2& wsl_ignore_regex() {
  static const auto re = builtin(
      " --(default-user|enable-wsl1|export|help|import|import-in-place|inbox|install|list|mount|no-distribution|"
      "no-launch|set-default|shutdown|status|terminate|uninstall|unmount|unregister|update|version|web-download)",
      "wsl ignore regex invalid");
  return *re;
}

#undef KIVO_W
#undef KIVO_S
#undef KIVO_N
#undef KIVO_END_OF_WORD

// UTF-8 length of a white-space character at `at`, else 0.
std::size_t space_at(std::string_view text, std::size_t at) {
  // `at` must lie inside the text; it is read without a check.
  const auto c = static_cast<unsigned char>(text[at]);
  if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
  // Bytes past the end read as 0, which no sequence below contains, so a character cut short is
  // not taken for white space.
  auto next = [&](std::size_t i) { return at + i < text.size() ? static_cast<unsigned char>(text[at + i]) : 0u; };
  if (c == 0xC2 && (next(1) == 0x85 || next(1) == 0xA0)) return 2;
  if (c == 0xE1 && next(1) == 0x9A && next(2) == 0x80) return 3;  // U+1680
  if (c == 0xE2 && next(1) == 0x80 && ((next(2) >= 0x80 && next(2) <= 0x8A) || next(2) == 0xA8 || next(2) == 0xA9 ||
                                       next(2) == 0xAF)) {
    return 3;  // U+2000-200A, U+2028, U+2029, U+202F
  }
  if (c == 0xE2 && next(1) == 0x81 && next(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && next(1) == 0x80 && next(2) == 0x80) return 3;  // U+3000
  return 0;
}

}  // namespace

// The result is a view into the caller's text and lives no longer than it.
std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const std::size_t n = space_at(text, 0);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    // The last character starts at most 3 bytes before the end.
    std::size_t trimmed = 0;
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
      const std::size_t at = text.size() - back;
      // The length must equal the distance to the end, or a space further back would cut real
      // text: in "x ab" the third byte from the end is a space, but its length is 1, not 3. A
      // trailing U+3000 gives 0 at one and two bytes back and 3 at three, so it is removed whole.
      if (space_at(text, at) == back) {
        trimmed = back;
        break;
      }
    }
    if (trimmed == 0) break;
    text.remove_suffix(trimmed);
  }
  return text;
}

// Expects trimmed text: the patterns start with ^, so a leading space keeps "bash" from matching.
bool matches_builtin_subshell_pattern(std::string_view command) {
  for (const RE2* re : subshell_command_regexes()) {
    if (RE2::PartialMatch(command, *re)) return true;
  }
  return false;
}

// "wsl -d Ubuntu" opens a shell; "wsl --list --verbose" only manages WSL, and the ignore pattern
// finds its option anywhere in the line.
bool is_wsl_subshell_command(std::string_view command) {
  return RE2::PartialMatch(command, wsl_regex()) && !RE2::PartialMatch(command, wsl_ignore_regex());
}

bool is_poetry_shell(std::string_view command) { return RE2::PartialMatch(command, poetry_shell_regex()); }
bool is_pipenv_shell(std::string_view command) { return RE2::PartialMatch(command, pipenv_shell_regex()); }

// ---- The group -----------------------------------------------------------------------------

namespace {

void report(const std::expected<void, kivo::settings::SettingsError>& result) {
  if (!result) kivo_core::errors::report_error({result.error().display(), {}}, KivoifySettings::log_target);
}

// A pattern that matches exactly `text`: every ASCII character that is not a letter or digit is
// escaped (a backslash makes any of those literal), and both ends are anchored.
std::string literal_pattern(std::string_view text) {
  std::string out = "^";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // "db-1.lan" becomes "^db\-1\.lan$". Bytes from 0x80 up are parts of UTF-8 characters and pass
    // through whole.
    if (u < 0x80 && !std::isalnum(u)) out += '\\';
    out += c;
  }
  out += '$';
  return out;
}

// Patterns that fail to compile keep their place, so entry i here belongs to text i and a row can
// show its error.
std::vector<UserPattern> compile_all(const std::vector<std::string>& patterns) {
  std::vector<UserPattern> out;
  out.reserve(patterns.size());
  for (const auto& pattern : patterns) out.push_back(UserPattern::compile(pattern));
  return out;
}

bool any_matches(const std::vector<UserPattern>& patterns, std::string_view text) {
  for (const auto& pattern : patterns) {
    if (pattern.matches(text)) return true;
  }
  return false;
}

}  // namespace

kivoui::core::ModelHandle<KivoifySettings> KivoifySettings::register_group(kivoui::core::AppContext& app) {
  auto group = app.add_singleton_model<KivoifySettings>([](auto& cx) { return KivoifySettings(cx.app); });
  app.update_model(group, [&](KivoifySettings&, Context& cx) {
    // Subscribed before register_settings runs, so a change announced during registration already
    // reaches the handler.
    cx.subscribe<Event>(group, [](KivoifySettings& self, const Event& event, auto&) { self.recompile_patterns(event); });
  });
  register_settings(app, group);
  return group;
}

// Run by the constructors, so the compiled lists agree with the texts before any event arrives.
void KivoifySettings::recompile_all() {
  added_regexes_ = compile_all(get<AddedSubshellCommands>());
  ssh_host_regexes_ = compile_all(get<SshHostsDenylist>());
}

// Rebuilds only the list that changed. SubshellCommandsDenylist has no compiled form because its
// entries are compared as plain text.
void KivoifySettings::recompile_patterns(const Event& event) {
  if (event.is<AddedSubshellCommands>()) added_regexes_ = compile_all(get<AddedSubshellCommands>());
  if (event.is<SshHostsDenylist>()) ssh_host_regexes_ = compile_all(get<SshHostsDenylist>());
}

template <class S>
void KivoifySettings::append(std::string_view text, Context& cx) {
  // set takes the whole new list, so the edit is made on a copy. Observers are notified even if
  // storing fails.
  auto list = get<S>();
  list.emplace_back(trim_unicode_space(text));
  report(set<S>(std::move(list), cx));
  cx.notify();
}

template <class S>
void KivoifySettings::remove(std::size_t index, std::string_view shown, Context& cx) {
  auto list = get<S>();
  // If a row showed "b" at index 1 of [a, b, c] and "a" has since gone, index 1 now holds "c"; the
  // texts differ and nothing is removed.
  if (index >= list.size() || list[index] != shown) {
    // The list changed since the row was drawn; removing by position would drop another entry.
    kivo::log::get(log_target)->warn("Not removing {} entry {}: the list no longer holds it there", S::storage_key, index);
    cx.notify();
    return;
  }
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
  report(set<S>(std::move(list), cx));
  cx.notify();
}

void KivoifySettings::add_subshell_command(std::string_view command, Context& cx) { append<AddedSubshellCommands>(command, cx); }
void KivoifySettings::remove_added_subshell_command(std::size_t index, std::string_view shown, Context& cx) {
  remove<AddedSubshellCommands>(index, shown, cx);
}
void KivoifySettings::denylist_subshell_command(std::string_view command, Context& cx) {
  append<SubshellCommandsDenylist>(command, cx);
}
void KivoifySettings::remove_denylisted_subshell_command(std::size_t index, std::string_view shown, Context& cx) {
  remove<SubshellCommandsDenylist>(index, shown, cx);
}
void KivoifySettings::denylist_ssh_host(std::string_view host, Context& cx) { append<SshHostsDenylist>(host, cx); }
void KivoifySettings::never_kivoify_host(std::string_view host, Context& cx) {
  // Trimming has to come before escaping: append's own trim sees only the anchored pattern and
  // cannot reach blanks inside the anchors.
  append<SshHostsDenylist>(literal_pattern(trim_unicode_space(host)), cx);
}
void KivoifySettings::remove_denylisted_ssh_host(std::size_t index, std::string_view shown, Context& cx) {
  remove<SshHostsDenylist>(index, shown, cx);
}

// Unlike the list edits, the toggles hand a failure to the caller instead of reporting it.
std::expected<bool, kivo::settings::SettingsError> KivoifySettings::toggle_enable_ssh_tmux_wrapper(Context& cx) {
  return toggle<EnableSshTmuxWrapper>(cx);
}
std::expected<bool, kivo::settings::SettingsError> KivoifySettings::toggle_use_legacy_ssh_wrapper(Context& cx) {
  return toggle<UseLegacySshWrapper>(cx);
}

bool KivoifySettings::is_subshell_command(std::string_view command) const {
  command = trim_unicode_space(command);
  return matches_builtin_subshell_pattern(command) || is_wsl_subshell_command(command) ||
         any_matches(added_regexes_, command);
}

// Compares whole texts, not patterns: an entry "bash" does not cover "/bin/bash".
bool KivoifySettings::is_denylisted_subshell_command(std::string_view command) const {
  command = trim_unicode_space(command);
  for (const auto& entry : get<SubshellCommandsDenylist>()) {
    if (entry == command) return true;
  }
  return false;
}

bool KivoifySettings::is_kivoify_candidate(std::string_view command, bool include_ssh) const {
  namespace ssh = terminal::ssh::util;
  command = trim_unicode_space(command);
  // Drops the shell's `command` prefix so that the command behind it is judged: "command bash" is
  // treated as "bash".
  if (command.size() >= 8 && command.starts_with("command ")) command.remove_prefix(8);
  if (is_subshell_command(command)) return true;
  const std::optional<ssh::SshCommandKind> kind = ssh::classify_ssh_command(command);
  // Plain ssh is left to the last test, where it counts only with include_ssh.
  if (!kivo_core::features::is_enabled(kivo_core::features::FeatureFlag::SSHTmuxWrapper) && kind &&
      *kind != ssh::SshCommandKind::Ssh) {
    return true;
  }
  return include_ssh && ssh::parse_interactive_ssh_command(command).has_value();
}

bool KivoifySettings::is_denylisted_ssh_host(std::string_view host) const {
  return any_matches(ssh_host_regexes_, trim_unicode_space(host));
}

}  // namespace kivo::terminal::kivoify::settings
