#include "terminal/ssh/util.h"

#include <array>

#include <re2/re2.h>

#include "fatal.h"
#include "terminal/shell/command_line.h"

namespace kivo::terminal::ssh::util {
namespace {

// Compiled on first use (thread-safe static initialisation) and shared afterwards.
const RE2& compiled(const char* pattern, const char* failure) {
  auto* regex = new RE2(pattern);  // Lives for the process.
  if (!regex->ok()) kivo::fatal(failure);
  return *regex;
}

// `\s` of the patterns is Unicode white space; RE2's own `\s` is ASCII only.
#define KIVO_SPACE "[\\t\\n\\v\\f\\r \\x{85}\\p{Z}]"

const RE2& comment_lines() {
  static const RE2& r = compiled("(?m)^ *#.*", "invalid regex");
  return r;
}
const RE2& leading_line_feeds() {
  static const RE2& r = compiled("^\\n*", "invalid regex");
  return r;
}
const RE2& line_feed_runs() {
  static const RE2& r = compiled("\\n+" KIVO_SPACE "*", "invalid regex");
  return r;
}

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == '/' || c == '$' || static_cast<unsigned char>(c) >= 0x80;
}

// Whether the text before a line feed ends a construct that continues on the next line: ";",
// "; ", "{", or the keyword do, then, else or in standing as a word of its own. Without the
// word test, a line like "cd /usr/bin" or "echo login" would be glued to the next command.
bool continues_on_next_line(std::string_view before) {
  if (before.ends_with(";") || before.ends_with("; ") || before.ends_with("{")) return true;
  for (std::string_view keyword : {"do", "then", "else", "in"}) {
    if (!before.ends_with(keyword)) continue;
    const std::size_t start = before.size() - keyword.size();
    if (start == 0 || !is_word_byte(before[start - 1])) return true;
  }
  return false;
}

}  // namespace

std::string script_to_one_line(std::string_view script) {
  std::string text(script);
  RE2::GlobalReplace(&text, comment_lines(), "");
  RE2::Replace(&text, leading_line_feeds(), "");
  RE2::GlobalReplace(&text, line_feed_runs(), "\n");
  std::string out;
  out.reserve(text.size() + 1);
  for (const char c : text) {
    if (c != '\n') {
      out += c;
    } else if (continues_on_next_line(out)) {
      out += ' ';
    } else {
      out += ';';
    }
  }
  out += '\n';
  return out;
}

const RE2& prompt_end_regex() {
  static const RE2& r = compiled("[$#%>❯│⟫»▶λ→] $", "invalid regex");
  return r;
}

SshLoginCheck detect_end_of_ssh_login(std::string_view output) {
  std::string_view last;
  bool any = false;
  std::string_view rest = output;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("Last login:")) return SshLoginCheck::LastLoginSeen;
    last = line;
    any = true;
  }
  if (!any) return SshLoginCheck::AwaitingUserInput;
  for (std::string_view needle : {"password", "Password", "passphrase", "yes/no", "Please type", "'yes'",
                                  "Confirm user presence"}) {
    if (last.find(needle) != std::string_view::npos) return SshLoginCheck::AwaitingUserInput;
  }
  if (last.starts_with("Enter ") || last.starts_with("Allow ")) return SshLoginCheck::AwaitingUserInput;
  if (RE2::PartialMatch(last, prompt_end_regex())) return SshLoginCheck::PromptSeen;
  return SshLoginCheck::Inconclusive;
}

std::optional<SshCommandKind> classify_ssh_command(std::string_view command) {
  static const RE2& ssh = compiled("^ssh" KIVO_SPACE "+", "interactive SSH regex invalid");
  static const RE2& gcloud = compiled("^gcloud" KIVO_SPACE "+compute" KIVO_SPACE "+ssh" KIVO_SPACE ".+",
                                      "gcloud SSH regex invalid");
  static const RE2& eb = compiled("^eb" KIVO_SPACE "+ssh" KIVO_SPACE ".+", "elastic beanstalk SSH regex invalid");
  static const RE2& doctl = compiled("^doctl" KIVO_SPACE "+compute" KIVO_SPACE "+ssh" KIVO_SPACE ".+",
                                     "digital ocean SSH regex invalid");
  if (command.starts_with("command ")) command.remove_prefix(8);
  if (RE2::PartialMatch(command, ssh)) return SshCommandKind::Ssh;
  if (RE2::PartialMatch(command, gcloud)) return SshCommandKind::Gcloud;
  if (RE2::PartialMatch(command, eb)) return SshCommandKind::ElasticBeanstalk;
  if (RE2::PartialMatch(command, doctl)) return SshCommandKind::DigitalOcean;
  return std::nullopt;
}

std::optional<SshDestination> parse_interactive_ssh_command(std::string_view command) {
  const std::optional<SshCommandKind> kind = classify_ssh_command(command);
  if (!kind) return std::nullopt;
  if (*kind != SshCommandKind::Ssh) return SshDestination{};
  if (command.starts_with("command ")) command.remove_prefix(8);
  const auto words = shell::split_posix_words(command);
  if (!words || words->empty() || words->front() != "ssh") return SshDestination{};
  // Options of ssh that take the next word as their value.
  static constexpr std::string_view with_value = "BbcDEeFIiJLlmOoPQRSw";
  SshDestination destination;
  for (std::size_t i = 1; i < words->size(); ++i) {
    const std::string& word = (*words)[i];
    if (word.starts_with('-')) {
      if (word.size() != 2) continue;
      const char option = word[1];
      if (option == 'T' || option == 'W') return std::nullopt;
      if (option == 'p') {
        if (i + 1 == words->size()) return std::nullopt;
        destination.port = (*words)[++i];
      } else if (with_value.find(option) != std::string_view::npos) {
        ++i;
      }
      continue;
    }
    // A second plain word is a command for the remote shell: no interactive login.
    if (destination.host) return std::nullopt;
    destination.host = word;
  }
  return destination;
}

}  // namespace kivo::terminal::ssh::util
