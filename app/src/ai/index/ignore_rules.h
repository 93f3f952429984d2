// One ".gitignore" file compiled: its patterns with git's meaning (last match wins, "!"
// re-includes, a trailing "/" matches directories only, a "/" elsewhere anchors the pattern to
// the file's folder, "*" and "?" stay within one path component, "**" spans components).
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace kivo::ai::index {

enum class IgnoreMatch { None, Ignored, Included };

class IgnoreRules {
 public:
  IgnoreRules(std::filesystem::path directory, std::string_view file_text);
  ~IgnoreRules();
  IgnoreRules(IgnoreRules&&) noexcept;

  const std::filesystem::path& directory() const { return directory_; }
  // `path` must lie under `directory()`.
  IgnoreMatch match(const std::filesystem::path& path, bool is_directory) const;

 private:
  struct Rule {
    std::unique_ptr<re2::RE2> pattern;
    bool negated;
    bool directory_only;
  };
  std::filesystem::path directory_;
  std::vector<Rule> rules_;
};

}  // namespace kivo::ai::index
