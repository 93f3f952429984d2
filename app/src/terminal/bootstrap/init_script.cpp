#include "terminal/bootstrap/init_script.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "fatal.h"
#include "terminal/bootstrap/script_assets.h"

namespace kivo::terminal::bootstrap {
namespace {

constexpr std::string_view kPlaceholder = "@@USING_CON_PTY_BOOLEAN@@";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > bytes.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

std::string_view without_byte_order_marks(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

std::string_view fetch(std::string_view path, std::string_view message_prefix) {
  std::optional<std::string_view> bytes = find_script_asset(path);
  if (!bytes) kivo::fatal(std::string(message_prefix) + std::string(path) + " from assets");
  return *bytes;
}

// An included body, with the placeholder filled in, cached per path.
const std::string& included_asset(const std::string& path) {
  static std::mutex lock;
  static std::map<std::string, std::string, std::less<>> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(path);
  if (it == cache.end()) {
    std::string text = replace_all(std::string(fetch(path, "failed to retrieve ")), kPlaceholder, kUsingConPty);
    it = cache.emplace(path, std::move(text)).first;
  }
  return it->second;
}

}  // namespace

std::string_view init_shell_script_path(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "bundled/bootstrap/zsh_init_shell.sh";
    case ShellType::Bash: return "bundled/bootstrap/bash_init_shell.sh";
    case ShellType::Fish: return "bundled/bootstrap/fish_init_shell.sh";
    case ShellType::PowerShell: return "bundled/bootstrap/pwsh_init_shell.ps1";
  }
  return {};
}

std::string_view init_subshell_script_path(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "bundled/bootstrap/zsh_init_subshell.sh";
    case ShellType::Bash: return "bundled/bootstrap/bash_init_subshell.sh";
    case ShellType::Fish: return "bundled/bootstrap/fish_init_subshell.sh";
    case ShellType::PowerShell: kivo::fatal("not yet implemented");
  }
  return {};
}

std::string load_init_script(std::string_view path) {
  const std::string_view bytes = fetch(path, "Failed to retrieve ");
  if (!is_utf8(bytes)) kivo::fatal("InitShell script should be utf8 encoded.");
  std::string_view text = without_byte_order_marks(bytes);
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string_view::npos || line[first] == '#') continue;
    if (!out.empty()) out += ';';
    out += line;
  }
  return out;
}

std::string render_init_script(std::string_view path) {
  return replace_all(replace_all(load_init_script(path), "'", "'\"'\"'"), kPlaceholder, kUsingConPty);
}

std::string typed_init_script(std::string_view path) {
  return replace_all(load_init_script(path), kPlaceholder, kUsingConPty);
}

std::vector<std::string> expand_include_line(std::string_view line) {
  constexpr std::string_view kInclude = "#include ";
  if (!line.starts_with(kInclude)) return {std::string(line)};
  const std::string& text = included_asset(std::string(line.substr(kInclude.size())));
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', start)) {
    lines.emplace_back(text.substr(start, at - start));
    start = at + 1;
  }
  lines.emplace_back(text.substr(start));
  return lines;
}

std::string expand_includes(std::string_view text) {
  text = without_byte_order_marks(text);
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    for (const std::string& line : expand_include_line(text.substr(start, end - start))) {
      out += line;
      out += '\n';
    }
    start = end + 1;
  }
  return out;
}

namespace {

// Where the shell's lexer stands at the end of a line.
struct LexState {
  enum class Quote { None, Single, Double, AnsiC, Backtick } quote = Quote::None;
  bool continued = false;              // the line ended in an unquoted backslash
  std::vector<std::string> heredocs = {};  // delimiters of the here-documents still to come
  std::vector<bool> heredoc_tabs = {};     // "<<-": the delimiter line may be indented by tabs
};

bool starts_word(std::string_view line, std::size_t i) {
  return i == 0 || std::string_view(" \t;&|()<>").find(line[i - 1]) != std::string_view::npos;
}

// The here-document operator at `i` ("<<" not followed by "<"): records its delimiter and
// returns the index of the word's last character.
std::size_t heredoc_operator(std::string_view line, std::size_t i, LexState& state) {
  std::size_t j = i + 2;
  bool tabs = false;
  if (j < line.size() && line[j] == '-') {
    tabs = true;
    ++j;
  }
  while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
  std::string word;
  char quote = 0;
  for (; j < line.size(); ++j) {
    const char c = line[j];
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '\\' && j + 1 < line.size()) {
      word += line[++j];
    } else if (std::string_view(" \t;&|()<>").find(c) != std::string_view::npos) {
      break;
    } else {
      word += c;
    }
  }
  state.heredocs.push_back(word);
  state.heredoc_tabs.push_back(tabs);
  return j - 1;
}

// Moves the state over one line of code.
void scan_line(std::string_view line, LexState& state) {
  using Quote = LexState::Quote;
  state.continued = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    const char next = i + 1 < line.size() ? line[i + 1] : '\0';
    switch (state.quote) {
      case Quote::Single:
        if (c == '\'') state.quote = Quote::None;
        break;
      case Quote::AnsiC:
      case Quote::Double:
      case Quote::Backtick:
        if (c == '\\') {
          ++i;
        } else if ((state.quote == Quote::AnsiC && c == '\'') || (state.quote == Quote::Double && c == '"') ||
                   (state.quote == Quote::Backtick && c == '`')) {
          state.quote = Quote::None;
        }
        break;
      case Quote::None:
        if (c == '\\') {
          if (i + 1 == line.size()) state.continued = true;
          ++i;
        } else if (c == '\'') {
          state.quote = Quote::Single;
        } else if (c == '"') {
          state.quote = Quote::Double;
        } else if (c == '`') {
          state.quote = Quote::Backtick;
        } else if (c == '$' && next == '\'') {
          state.quote = Quote::AnsiC;
          ++i;
        } else if (c == '#' && starts_word(line, i)) {
          return;  // a comment to the end of the line
        } else if (c == '<' && next == '<') {
          if (i + 2 < line.size() && line[i + 2] == '<') {
            i += 2;  // a here-string
          } else {
            i = heredoc_operator(line, i, state);
          }
        }
        break;
    }
  }
}

std::string_view without_leading_blanks(std::string_view line) {
  const std::size_t first = line.find_first_not_of(" \t");
  return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

}  // namespace

std::string compact_shell_script(std::string_view text) {
  LexState state;
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!state.heredocs.empty()) {
      // Body lines, and the delimiter line, as they stand.
      const std::string_view delimiter =
          state.heredoc_tabs.front() ? line.substr(std::min(line.find_first_not_of('\t'), line.size())) : line;
      if (delimiter == state.heredocs.front()) {
        state.heredocs.erase(state.heredocs.begin());
        state.heredoc_tabs.erase(state.heredoc_tabs.begin());
      }
      out += line;
      out += '\n';
      continue;
    }
    if (state.quote == LexState::Quote::None && !state.continued) {
      line = without_leading_blanks(line);
      if (line.empty() || line.front() == '#') continue;
    }
    scan_line(line, state);
    out += line;
    out += '\n';
  }
  if (state.quote != LexState::Quote::None || state.continued || !state.heredocs.empty()) return std::string(text);
  if (!text.ends_with('\n') && out.ends_with('\n')) out.pop_back();
  return out;
}

namespace {

const char* script_name(ShellType shell) {
  return shell == ShellType::Zsh ? "zsh.sh" : shell == ShellType::Bash ? "bash.sh" : shell == ShellType::Fish ? "fish.sh" : "pwsh.ps1";
}

}  // namespace

std::string full_script_asset(ShellType shell) {
  return expand_includes(fetch(std::string("bundled/bootstrap/") + script_name(shell), "failed to retrieve "));
}

const std::string& load_script_asset(ShellType shell) {
  static std::mutex lock;
  static std::map<ShellType, std::string> cache;
  std::lock_guard guard(lock);
  auto it = cache.find(shell);
  if (it != cache.end()) return it->second;

  std::string script = full_script_asset(shell);
  if (shell == ShellType::Bash || shell == ShellType::Zsh) {
    // The shell takes typed text a byte at a time: every byte left out of the here-document that
    // holds the body is time saved at start. The outer lines stay as they are.
    const std::size_t opener = script.find("<<'EOM'");
    const std::size_t body = opener == std::string::npos ? opener : script.find('\n', opener);
    const std::size_t closer = body == std::string::npos ? body : script.find("\nEOM\n", body);
    if (closer != std::string::npos) {
      script = script.substr(0, body + 1) +
               compact_shell_script(std::string_view(script).substr(body + 1, closer + 1 - (body + 1))) +
               script.substr(closer + 1);
    }
  }
  return cache.emplace(shell, std::move(script)).first->second;
}

const std::string& own_shell_script_asset(ShellType shell) {
  if (shell != ShellType::Bash) return load_script_asset(shell);
  static const std::string script = [] {
    const std::string& typed = load_script_asset(ShellType::Bash);
    const std::string_view reader = "\n read -r -d '' KIVO_BOOTSTRAP_VAR <<'EOM'\n";
    const std::size_t opener = typed.find(reader);
    const std::size_t body = opener == std::string::npos ? opener : opener + reader.size();
    const std::size_t closer = body == std::string::npos ? body : typed.find("\nEOM\n", body);
    if (closer == std::string::npos) kivo::fatal("the bash bootstrap has no here-document body");
    // The body without the line feed before the delimiter: `$(...)` drops trailing line feeds,
    // as the here-document's `read` dropped trailing blanks.
    const std::string_view text = std::string_view(typed).substr(body, closer - body);
    // The line editor takes a typed line a byte at a time, redrawing it after each: the line is
    // only the reader, which takes the rest with one `head -c`. The init script has turned echo
    // off (the terminal would echo it all back, which takes several times as long as the read),
    // set the history options, and nothing ran before it, so the lines around the here-document
    // have nothing to do here but turn echo on again.
    std::string rest = "command -p stty sane 2>/dev/null\nunset HISTIGNORE\n";
    rest += text;
    std::string out = " eval \"$(command -p head -c " + std::to_string(rest.size()) + ")\"\n";
    out += rest;
    return out;
  }();
  return script;
}

}  // namespace kivo::terminal::bootstrap
