/*
 * Builds small trees in a temporary home and checks which files walk_repository reports, and
 * checks IgnoreRules alone on paths that need not exist. The walk returns either an Entry tree or
 * a SkipReason. files_of flattens the tree through collect into an ordered set of relative paths,
 * so the tests do not depend on the order in which the system lists a folder. The walk's second
 * argument limits the number of files and the third limits the depth.
 */
#include "ai/index/entry.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "support/real_shell.h"

namespace kivo::ai::index {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view text = "x") {
  // An ofstream does not create missing folders and would fail without a word, so the parents are
  // made first. The temporary stream closes at the end of its statement, so the text is written
  // out before a walk starts.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// Paths of every file in the tree, relative to `root`.
void collect(const Entry& entry, const fs::path& root, std::set<std::string>& out) {
  if (const auto* file = std::get_if<FileEntry>(&entry)) {
    // lexically_relative works on the text of the paths and resolves no links, so a file reached
    // through a link would show up under the link's name.
    out.insert(file->path.lexically_relative(root).generic_string());
  } else {
    for (const Entry& child : std::get<DirectoryEntry>(entry).children) collect(child, root, out);
  }
}

std::set<std::string> files_of(const WalkResult& result, const fs::path& root) {
  std::set<std::string> out;
  // A skipped walk gives an empty set, the same as a tree without files. A test that expects a
  // skip must read the SkipReason itself.
  if (const auto* entry = std::get_if<Entry>(&result)) collect(*entry, root, out);
  return out;
}

TEST(IgnoreRules, GitMeaningOfPatterns) {
  // Order matters: keep.log matches *.log first, and the later !keep.log overrules it. The last
  // pattern reaches the rules as \#hash, a literal # and not a comment.
  IgnoreRules rules("/r", "# comment\n*.log\n!keep.log\nbuild/\n/top.txt\ndocs/**/draft\na?c\n[0-9]x\n\\#hash\n");
  struct Case {
    const char* path;
    bool directory;
    IgnoreMatch match;
  };
  // None means that no pattern spoke, while Included means that a negated one did. build/ matches
  // folders only, so the same path appears with both flags. The leading slash ties top.txt to the
  // root, ** stands for zero or more folders, and ? does not match a slash, so a/c is left alone.
  for (auto [path, directory, match] : {
           Case{"/r/x.log", false, IgnoreMatch::Ignored},
           Case{"/r/sub/deep/x.log", false, IgnoreMatch::Ignored},
           Case{"/r/keep.log", false, IgnoreMatch::Included},
           Case{"/r/build", true, IgnoreMatch::Ignored},
           Case{"/r/build", false, IgnoreMatch::None},
           Case{"/r/top.txt", false, IgnoreMatch::Ignored},
           Case{"/r/sub/top.txt", false, IgnoreMatch::None},
           Case{"/r/docs/draft", false, IgnoreMatch::Ignored},
           Case{"/r/docs/a/b/draft", false, IgnoreMatch::Ignored},
           Case{"/r/abc", false, IgnoreMatch::Ignored},
           Case{"/r/a/c", false, IgnoreMatch::None},
           Case{"/r/7x", false, IgnoreMatch::Ignored},
           Case{"/r/#hash", false, IgnoreMatch::Ignored},
           Case{"/r/x.logs", false, IgnoreMatch::None},
       }) {
    EXPECT_EQ(rules.match(path, directory), match) << path;
  }
}

TEST(RepositoryWalk, IgnoreFilesGitFoldersAndLinks) {
  test::TempHome tree;
  const fs::path root = tree.path();
  write(root / ".gitignore", "*.o\n");
  write(root / "main.cpp");
  write(root / "main.o");
  write(root / ".git" / "HEAD");
  write(root / "sub" / ".git" / "config");
  write(root / "sub" / ".gitignore", "local.txt\n");
  write(root / "sub" / "local.txt");
  write(root / "sub" / "code.rs");
  write(root / "other" / "local.txt");
  // If the walk followed this link, sub/code.rs would be reported a second time as link/code.rs.
  fs::create_directory_symlink(root / "sub", root / "link");
  auto result = walk_repository(root, std::nullopt, 10);
  EXPECT_EQ(files_of(result, root),
            (std::set<std::string>{".gitignore", "main.cpp", "sub/.gitignore", "sub/code.rs", "other/local.txt"}));
  const auto& top = std::get<DirectoryEntry>(std::get<Entry>(result));
  for (const Entry& child : top.children) {
    if (const auto* file = std::get_if<FileEntry>(&child); file && file->path.filename() == "main.cpp") {
      EXPECT_EQ(file->extension, "cpp");
    }
  }
}

TEST(RepositoryWalk, BudgetAndDepth) {
  test::TempHome tree;
  const fs::path root = tree.path();
  write(root / "a");
  write(root / "b");
  write(root / "c");
  // Three files do not fit a budget of 2, and the result is a skip, not a partial tree. A budget
  // of exactly 3 is enough.
  EXPECT_TRUE(std::holds_alternative<skip::BudgetExhausted>(std::get<SkipReason>(walk_repository(root, 2, 10))));
  EXPECT_EQ(files_of(walk_repository(root, 3, 10), root).size(), 3u);
  // Added after the budget checks, which count on three files. The file sits three levels down, so
  // limits of 1 and 2 miss it and 3 reaches it.
  write(root / "d1" / "d2" / "deep");
  EXPECT_EQ(files_of(walk_repository(root, std::nullopt, 1), root), (std::set<std::string>{"a", "b", "c"}));
  EXPECT_EQ(files_of(walk_repository(root, std::nullopt, 2), root).count("d1/d2/deep"), 0u);
  EXPECT_EQ(files_of(walk_repository(root, std::nullopt, 3), root).count("d1/d2/deep"), 1u);
}

TEST(RepositoryWalk, UnreadableFolderIsDroppedNotFatal) {
  test::TempHome tree;
  const fs::path root = tree.path();
  write(root / "ok");
  write(root / "locked" / "secret");
  // The permissions go last, because a file could not be written into a folder that is already
  // closed.
  fs::permissions(root / "locked", fs::perms::none);
  // Root reads every folder through its capabilities: walk without them in a child, still as the
  // tree's owner, so it needs no other user to reach the temporary folder (which may be private).
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0) {
      __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
      // Version 3 of the header takes two data elements, each with 32 bits of every capability
      // set. Zeroed elements drop them all, and pid 0 means the calling process.
      __user_cap_data_struct none[2]{};
      // _exit ends the child without running the exit handlers or flushing the buffers copied from
      // the test process. Code 2 tells a failed capset from a wrong walk, which gives 1.
      if (::syscall(SYS_capset, &header, none) != 0) ::_exit(2);
    }
    ::_exit(files_of(walk_repository(root, std::nullopt, 10), root) == std::set<std::string>{"ok"} ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // Restored before the ASSERT, which may leave the test early, so that the temporary tree can
  // still be deleted.
  fs::permissions(root / "locked", fs::perms::owner_all);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace kivo::ai::index
