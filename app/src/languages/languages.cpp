/*
 * Maps a file extension or language name to a shared, immutable Language entry. The extension
 * lists are constants, table() wraps them into entries on its first call, and
 * language_for_extension scans those entries in order and returns the first match. Callers asking
 * for the same language receive the same object, so its entries can be compared by pointer.
 */
#include "languages/languages.h"

#include <array>
#include <vector>

#include "util/ascii_case.h"

namespace kivo::languages {
namespace {

using util::equal_ignoring_ascii_case;

// Extensions are written without the dot and in lower case, and are compared exactly. Each
// Language keeps only a span over its array, so these must have static storage; a local array
// would leave the span dangling.
constexpr std::array<std::string_view, 1> kRust = {"rs"};
constexpr std::array<std::string_view, 1> kGo = {"go"};
constexpr std::array<std::string_view, 2> kPython = {"py", "pyi"};
constexpr std::array<std::string_view, 4> kJavaScript = {"js", "mjs", "cjs", "jsx"};
constexpr std::array<std::string_view, 3> kTypeScript = {"ts", "mts", "tsx"};
// "h" is listed here and not under C++, so a header with that extension counts as C, while "hpp",
// "hh" and "hxx" give C++.
constexpr std::array<std::string_view, 2> kC = {"c", "h"};
constexpr std::array<std::string_view, 6> kCpp = {"cpp", "cc", "cxx", "hpp", "hh", "hxx"};
constexpr std::array<std::string_view, 1> kCSharp = {"cs"};
constexpr std::array<std::string_view, 1> kJava = {"java"};
constexpr std::array<std::string_view, 2> kKotlin = {"kt", "kts"};
constexpr std::array<std::string_view, 1> kSwift = {"swift"};
constexpr std::array<std::string_view, 2> kRuby = {"rb", "rake"};
constexpr std::array<std::string_view, 1> kPhp = {"php"};
// The names of these shells double as extensions, so looking up "bash" or "zsh" finds Shell.
constexpr std::array<std::string_view, 4> kShell = {"sh", "bash", "zsh", "fish"};
constexpr std::array<std::string_view, 2> kPowerShell = {"ps1", "psm1"};
constexpr std::array<std::string_view, 1> kLua = {"lua"};
constexpr std::array<std::string_view, 2> kYaml = {"yaml", "yml"};
constexpr std::array<std::string_view, 1> kToml = {"toml"};
constexpr std::array<std::string_view, 2> kJson = {"json", "jsonc"};
constexpr std::array<std::string_view, 2> kHtml = {"html", "htm"};
constexpr std::array<std::string_view, 3> kCss = {"css", "scss", "less"};
constexpr std::array<std::string_view, 1> kSql = {"sql"};
constexpr std::array<std::string_view, 2> kScala = {"scala", "sc"};
constexpr std::array<std::string_view, 3> kElixir = {"ex", "exs", "heex"};
constexpr std::array<std::string_view, 1> kHaskell = {"hs"};
constexpr std::array<std::string_view, 1> kDart = {"dart"};
constexpr std::array<std::string_view, 1> kZig = {"zig"};
constexpr std::array<std::string_view, 1> kXml = {"xml"};

const std::vector<std::shared_ptr<const Language>>& table() {
  // The lambda runs once, and the language makes this initialisation thread-safe. The vector is
  // const afterwards, so concurrent lookups need no lock.
  static const auto languages = [] {
    std::vector<std::shared_ptr<const Language>> out;
    // `name` is stored as a view, so pass a string literal, which lives as long as the program.
    auto add = [&](std::string_view name, std::span<const std::string_view> extensions) {
      out.push_back(std::make_shared<const Language>(Language{name, extensions}));
    };
    add("Rust", kRust);
    add("Go", kGo);
    add("Python", kPython);
    add("JavaScript", kJavaScript);
    add("TypeScript", kTypeScript);
    add("C", kC);
    add("C++", kCpp);
    add("C#", kCSharp);
    add("Java", kJava);
    add("Kotlin", kKotlin);
    add("Swift", kSwift);
    add("Ruby", kRuby);
    add("PHP", kPhp);
    add("Shell", kShell);
    add("PowerShell", kPowerShell);
    add("Lua", kLua);
    add("YAML", kYaml);
    add("TOML", kToml);
    add("JSON", kJson);
    add("HTML", kHtml);
    add("CSS", kCss);
    add("SQL", kSql);
    add("Scala", kScala);
    add("Elixir", kElixir);
    add("Haskell", kHaskell);
    add("Dart", kDart);
    add("Zig", kZig);
    add("XML", kXml);
    return out;
  }();
  return languages;
}

}  // namespace

std::shared_ptr<const Language> language_for_extension(std::string_view text) {
  if (text.empty()) return nullptr;
  for (const auto& language : table()) {
    // An entry's extensions and name are both tried before the next entry, so a new extension or
    // name that repeats an earlier one would never be reached. "YAML" fails as an extension but
    // matches the name without regard to case; "YML" matches neither and gives null.
    for (std::string_view extension : language->extensions) {
      if (extension == text) return language;
    }
    if (equal_ignoring_ascii_case(language->name, text)) return language;
  }
  return nullptr;
}

}  // namespace kivo::languages
