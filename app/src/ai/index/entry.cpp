/*
 * Walks a directory tree depth first into nested entries, or gives the reason why a path was left
 * out. walk_repository starts the recursion with an empty rule stack; walk_entry checks a path
 * against the rules collected so far before adding the folder's own ignore file, so a folder's
 * rules bear only on what lies below it. The stack is not popped, and is_under keeps a finished
 * sibling's rules from applying.
 */
#include "ai/index/entry.h"

#include <atomic>
#include <fstream>
#include <iterator>

#include "text/utf8.h"

namespace kivo::ai::index {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> next_file_id{0};

// Compares whole components, so "/a/b" covers "/a/b/c" but not "/a/bc".
bool is_under(const fs::path& directory, const fs::path& path) {
  auto d = directory.begin();
  auto p = path.begin();
  for (; d != directory.end(); ++d, ++p) {
    if (p == path.end() || *d != *p) return false;
  }
  return true;
}

std::optional<std::string> extension_of(const fs::path& path) {
  std::string ext = path.extension().string();
  // A name such as "notes." yields just ".", which leaves no extension to keep.
  if (ext.size() < 2 || !kivo::text::is_valid_utf8(ext)) return std::nullopt;
  return ext.substr(1);
}

void push_ignore_file(const fs::path& directory, std::vector<IgnoreRules>& stack) {
  const fs::path file = directory / ".gitignore";
  std::error_code ec;
  if (!fs::exists(fs::status(file, ec))) return;
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  stack.emplace_back(directory, text);
}

}  // namespace

WalkResult walk_entry(const fs::path& path, std::vector<IgnoreRules>& ignore_stack,
                      std::optional<std::size_t>* file_budget, std::size_t max_depth, std::size_t depth) {
  std::error_code ec;
  const bool is_directory = fs::is_directory(path, ec);
  for (const IgnoreRules& rules : ignore_stack) {
    if (is_under(rules.directory(), path) && rules.match(path, is_directory) == IgnoreMatch::Ignored) {
      return skip::Ignored{};
    }
  }
  if (path.filename() == ".git") return skip::Ignored{};
  // symlink_status does not follow the link, so a link to a folder is dropped here and cannot lead
  // the walk into a cycle.
  if (fs::is_symlink(fs::symlink_status(path, ec))) return skip::NotAFileOrDirectory{};
  if (is_directory) push_ignore_file(path, ignore_stack);
  if (depth > max_depth) return skip::TooDeep{};

  if (is_directory) {
    fs::directory_iterator listing(path, ec);
    if (ec) return skip::IoError{ec};
    DirectoryEntry directory{path, {}};
    for (; listing != fs::directory_iterator(); listing.increment(ec)) {
      WalkResult child = walk_entry(listing->path(), ignore_stack, file_budget, max_depth, depth + 1);
      if (auto* entry = std::get_if<Entry>(&child)) {
        directory.children.push_back(std::move(*entry));
      } else if (std::holds_alternative<skip::BudgetExhausted>(std::get<SkipReason>(child))) {
        // Other skip reasons, a child's IoError or TooDeep included, only leave that child out;
        // this one has to end the levels above as well.
        return skip::BudgetExhausted{};
      }
    }
    // A failed increment ends the loop just as the real end does, and ec tells the two apart.
    if (ec) return skip::IoError{ec};
    return Entry{std::move(directory)};
  }
  if (fs::is_regular_file(path, ec)) {
    if (file_budget && file_budget->has_value()) {
      // With a budget of 2, the third file to get this far ends the walk.
      if (**file_budget == 0) return skip::BudgetExhausted{};
      --**file_budget;
    }
    return Entry{FileEntry{path, next_file_id.fetch_add(1) + 1, extension_of(path)}};
  }
  return skip::NotAFileOrDirectory{};
}

WalkResult walk_repository(const fs::path& root, std::optional<std::size_t> file_budget, std::size_t max_depth) {
  std::vector<IgnoreRules> stack;
  return walk_entry(root, stack, &file_budget, max_depth, 0);
}

}  // namespace kivo::ai::index
