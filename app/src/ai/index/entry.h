// The codebase index's tree of a repository's files, leaving out what git ignores, ".git"
// folders and symbolic links, within a depth limit and an optional file budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "ai/index/ignore_rules.h"

namespace kivo::ai::index {

struct FileEntry {
  std::filesystem::path path;
  std::uint64_t id;                     // unique within the process
  std::optional<std::string> extension;  // without the dot; absent when none or not UTF-8
};

struct DirectoryEntry {
  std::filesystem::path path;
  std::vector<std::variant<FileEntry, DirectoryEntry>> children;  // in listing order
};

using Entry = std::variant<FileEntry, DirectoryEntry>;

namespace skip {
struct BudgetExhausted {};
struct Ignored {};
struct IoError {
  std::error_code error;
};
struct NotAFileOrDirectory {};
struct TooDeep {};
}  // namespace skip
using SkipReason = std::variant<skip::BudgetExhausted, skip::Ignored, skip::IoError, skip::NotAFileOrDirectory, skip::TooDeep>;

using WalkResult = std::variant<Entry, SkipReason>;

// One step of the walk for `path`. `ignore_stack` collects every ".gitignore" met and is shared by
// the whole walk; a rule applies only under its own folder. `file_budget` counts the files still
// allowed (none: unlimited); running out anywhere ends the whole walk with BudgetExhausted.
WalkResult walk_entry(const std::filesystem::path& path, std::vector<IgnoreRules>& ignore_stack,
                      std::optional<std::size_t>* file_budget, std::size_t max_depth, std::size_t depth);

WalkResult walk_repository(const std::filesystem::path& root, std::optional<std::size_t> file_budget,
                           std::size_t max_depth);

}  // namespace kivo::ai::index
