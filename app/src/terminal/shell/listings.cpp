/*
 * Supplies the command that lists a shell's executables and turns its output, and the shells'
 * alias texts, into names and maps. load_external_commands ties the first half together: it runs
 * the listing through the session's executor, parses the result and stores the names in the
 * session. The alias parsers differ in how they cut the text, but pass their pieces through insert
 * and alias_entry, so unquoting and the handling of bad entries are the same for the four shells
 * and for fish abbreviations.
 */
#include "terminal/shell/listings.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "log.h"
#include "terminal/shell/history_file.h"
#include "terminal/shell/lines.h"

namespace kivo::terminal::shell {

namespace {

constexpr std::string_view log_target = "kivo::terminal::shell";
constexpr std::string_view extensions[] = {".com", ".exe", ".bat", ".cmd", ".vbs", ".vbe",
                                           ".js",  ".jse", ".wsf", ".wsh", ".msc", ".cpl"};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Adds the name without its extension, then the full name: Git.EXE gives Git and Git.EXE. Matching
// is done on a lower-case copy of the same length, so the original spelling survives. A name with
// none of the extensions is added once.
void with_extension_rule(std::string_view line, std::vector<std::string>& out) {
  auto low = lower(line);
  for (auto ext : extensions) {
    if (low.ends_with(ext)) {
      out.emplace_back(line.substr(0, line.size() - ext.size()));
      break;
    }
  }
  out.emplace_back(line);
}

// Conversion leaves valid text as it is, so a difference means something was replaced.
bool is_valid_utf8(std::string_view text) { return to_valid_utf8(text) == text; }

// Splits at "\nalias " after prefixing a line feed; the piece before the first one included.
std::vector<std::string_view> alias_pieces(const std::string& text) {
  std::vector<std::string_view> pieces;
  constexpr std::string_view marker = "\nalias ";
  std::string_view rest(text);
  for (;;) {
    auto at = rest.find(marker);
    // When no marker is left, at is npos and substr takes the whole remainder as the last piece.
    pieces.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + marker.size());
  }
  return pieces;
}

// A name that occurs again replaces the earlier value; an entry that cannot be unquoted is left
// out and the others are still read.
void insert(AliasMap& map, std::string_view name, std::string_view value) {
  if (auto entry = alias_entry(name, value)) map.insert_or_assign(std::move(entry->first), std::move(entry->second));
}

}  // namespace

std::string_view executable_listing_command(ShellType shell) {
  switch (shell) {
    case ShellType::Zsh: return "builtin print -l -- ${(ok)commands}";
    // compgen -c also lists builtins, functions, aliases and keywords, so type -t is used to keep
    // the names whose type is "file".
    case ShellType::Bash:
      return "COMMANDS=($(compgen -c)); TYPES=($(type -t ${COMMANDS[@]})); for i in \"${!COMMANDS[@]}\"; do if [[ "
             "${TYPES[$i]} == \"file\" ]]; then echo ${COMMANDS[$i]}; fi; done";
    // The second form runs when the first one fails, as it does where --escape is not supported.
    case ShellType::Fish: return "complete -C --escape '' || complete -C ''";
    case ShellType::PowerShell: return "Get-Command -CommandType Application | Select-Object -ExpandProperty Name";
  }
  return "";
}

// An executor error, a failed command and output that is not UTF-8 lead to an empty list, so
// callers cannot tell these from a shell without executables.
std::vector<std::string> parse_executable_names(ShellType shell, const model::session::CommandResult& result,
                                                bool windows_names) {
  auto logger = log::get(log_target);
  if (!result) {
    logger->warn("Generator for executable names failed: {}", result.error().message);
    return {};
  }
  if (result->status == model::session::CommandExitStatus::Failure) {
    logger->warn("Generator for executable names failed");
    // The output is logged only when it is valid UTF-8, since the bytes come straight from the
    // command.
    if (is_valid_utf8(result->output)) logger->warn("{}", result->output);
    return {};
  }
  if (!is_valid_utf8(result->output)) return {};
  std::vector<std::string> names;
  for (auto line : split_lines(result->output)) {
    switch (shell) {
      case ShellType::Zsh:
      case ShellType::Bash:
        if (!windows_names) {
          names.emplace_back(line);
        } else if (!lower(line).ends_with("dll")) {
          with_extension_rule(line, names);
        }
        break;
      case ShellType::PowerShell:
        with_extension_rule(line, names);
        break;
      case ShellType::Fish: {
        auto space = line.find_first_of(" \t\v\f\r");
        // This break leaves the switch, not the loop: a line without a description is skipped and
        // reading goes on.
        if (space == std::string_view::npos) break;
        auto description = line.substr(space + 1);
        // fish completes more than executables, and the description tells them apart: "ls", a tab
        // and "command" gives ls, while a line described as a builtin is dropped.
        if (description == "command" || description == "command link" || description.starts_with("Executable")) {
          names.emplace_back(line.substr(0, space));
        }
        break;
      }
    }
  }
  return names;
}

// Walks the text once, with quote holding the kind of quotes the current character is in. Quoted
// and bare parts join into one string, so 'a b'c gives a bc.
std::expected<std::string, std::string> unescape(std::string_view text) {
  std::string out;
  enum { None, Single, Double } quote = None;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto fail = [&] {
      return std::unexpected("invalid escape at char " + std::to_string(i) + " in string " + std::string(text));
    };
    if (quote == Single) {
      if (c == '\'') quote = None; else out += c;
    } else if (c == '\\') {
      // A backslash as the last character has nothing to escape, so the whole text is refused.
      if (i + 1 == text.size()) return fail();
      char next = text[++i];
      // In double quotes the backslash stays unless the next character is special there: "a\d"
      // keeps both characters, while "a\$" loses the backslash.
      if (quote == Double && next != '"' && next != '\\' && next != '$' && next != '`' && next != '\n') out += '\\';
      // A backslash before a line feed is a line continuation, and both vanish.
      if (next != '\n') out += next;
    } else if (quote == Double) {
      if (c == '"') quote = None; else out += c;
    } else if (c == '\'') {
      quote = Single;
    } else if (c == '"') {
      quote = Double;
    } else {
      out += c;
    }
  }
  if (quote != None) return std::unexpected("invalid escape at char " + std::to_string(text.size()) + " in string " + std::string(text));
  return out;
}

std::optional<std::pair<std::string, std::string>> alias_entry(std::string_view name, std::string_view value) {
  auto key = unescape(name);
  if (!key) {
    log::get(log_target)->error("Unable to unescape key for alias: {}", key.error());
    return std::nullopt;
  }
  auto val = unescape(value);
  if (!val) {
    log::get(log_target)->error("Unable to unescape value for alias: {}", val.error());
    return std::nullopt;
  }
  return std::pair{std::move(*key), std::move(*val)};
}

AliasMap parse_aliases(ShellType shell, std::string_view text) {
  AliasMap map;
  switch (shell) {
    case ShellType::Zsh:
      for (auto line : split_lines(text)) {
        auto eq = line.find('=');
        // Splitting at the first = leaves later ones in the value: a='b=c' maps a to b=c.
        if (eq != std::string_view::npos) insert(map, line.substr(0, eq), line.substr(eq + 1));
      }
      break;
    case ShellType::Bash:
    case ShellType::Fish: {
      const char separator = shell == ShellType::Bash ? '=' : ' ';
      // The added line feed lets the marker match an alias on the very first line. The string is a
      // named local because the pieces are views into it.
      std::string prefixed = "\n" + std::string(text);
      for (auto piece : alias_pieces(prefixed)) {
        // Text that starts with "alias " yields an empty first piece, which has no separator and
        // is passed over. Pieces end at the next marker rather than at a line feed, so a value can
        // span lines.
        auto at = piece.find(separator);
        if (at != std::string_view::npos) insert(map, piece.substr(0, at), piece.substr(at + 1));
      }
      break;
    }
    case ShellType::PowerShell:
      for (auto line : split_lines(text)) {
        auto at = line.find(" -> ");
        if (at == std::string_view::npos) continue;
        auto value = line.substr(at + 4);
        // An arrow followed by blanks alone names no target, so no empty alias is stored.
        if (value.find_first_not_of(" \t\r\n") == std::string_view::npos) continue;
        insert(map, line.substr(0, at), value);
      }
      break;
  }
  return map;
}

AliasMap parse_fish_abbreviations(std::string_view text) {
  AliasMap map;
  for (auto line : split_lines(text)) {
    // The comment is cut before the search for " -- ", so dashes inside a comment are not taken
    // for the divider.
    if (auto comment = line.find(" #"); comment != std::string_view::npos) line = line.substr(0, comment);
    auto dashes = line.find(" -- ");
    if (dashes == std::string_view::npos) continue;
    auto rest = line.substr(dashes + 4);
    // After the dashes comes the name, then the expansion: "abbr -a -- gco git checkout" maps gco
    // to git checkout.
    auto space = rest.find(' ');
    if (space == std::string_view::npos) continue;
    insert(map, rest.substr(0, space), rest.substr(space + 1));
  }
  return map;
}

// Blocks in wait() until the listing has ended. A failed listing still stores an empty set, and a
// refusal by set_external_commands is only logged.
void load_external_commands(const model::session::Session& session) {
  const auto& info = session.info();
  std::optional<model::session::EnvironmentVariables> env;
  // PATH is handed over only if the session reported one; otherwise env stays empty.
  if (info.path) env = model::session::EnvironmentVariables{{"PATH", *info.path}};
  auto result = session.command_executor()
                    ->execute_command(std::string(executable_listing_command(info.shell.shell_type)), info.shell,
                                      std::nullopt, env)
                    .wait();
  auto names = parse_executable_names(info.shell.shell_type, result, false);
  if (!session.set_external_commands(std::unordered_set<std::string>(names.begin(), names.end()))) {
    log::get("kivo::terminal::model::session")->warn("External commands should only be loaded once per session.");
  }
}

}  // namespace kivo::terminal::shell
