#include "terminal/view/path_resolver.h"

#include <fstream>

#include <gtest/gtest.h>

namespace kivo::terminal::view {
namespace {

namespace fs = std::filesystem;

class PathResolverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("kivo_path_resolver_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "src" / "lib");
    std::ofstream(root_ / "src" / "main.cpp") << "int main() {}\n";
    std::ofstream(root_ / "notes.txt") << "x";
    fs::create_directories(root_ / "home");
    std::ofstream(root_ / "home" / ".bashrc") << "";
  }
  void TearDown() override { fs::remove_all(root_); }

  PathContext context() const { return {root_, root_ / "home"}; }
  fs::path root_;
};

TEST_F(PathResolverTest, FallbacksStripDiffPrefixesAndATrailingAt) {
  struct Case {
    std::string text;
    std::uint64_t start;
    fs::path path;
    GridPoint first, last;
  };
  const std::uint64_t columns = 80;
  for (const Case& c : {
           Case{"src/main.cpp", 5, "src/main.cpp", {0, 5}, {0, 16}},
           Case{"a/src/main.cpp", 10, "src/main.cpp", {0, 12}, {0, 23}},  // the path begins after "a/"
           Case{"b/notes.txt", 0, "notes.txt", {0, 2}, {0, 10}},
           Case{"lib@", 0, "", {}, {}},  // resolved relative to the working directory only
           Case{"notes.txt@", 160, "notes.txt", {2, 0}, {2, 8}},
           Case{"src/lib/", 0, "src/lib/", {0, 0}, {0, 7}},
       }) {
    SCOPED_TRACE(c.text);
    auto result = PathResolver::resolve(columns, {{c.text, c.start}}, context());
    if (c.path.empty()) {
      EXPECT_FALSE(result);
      continue;
    }
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, (root_ / c.path).lexically_normal());
    EXPECT_EQ(result->start, c.first);
    EXPECT_EQ(result->end, c.last);
  }
}

TEST_F(PathResolverTest, FirstResolvableCandidateWinsAndRangesWrapAtTheColumnCount) {
  const auto result = PathResolver::resolve(
      10, {{"missing.txt", 0}, {"src/main.cpp", 17}, {"notes.txt", 40}}, context());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->path, root_ / "src/main.cpp");
  EXPECT_EQ(result->start, (GridPoint{1, 7}));
  EXPECT_EQ(result->end, (GridPoint{2, 8}));  // 12 cells from offset 17: 17..28
}

TEST_F(PathResolverTest, AbsoluteHomeAndUnresolvableTexts) {
  const auto absolute = (root_ / "notes.txt").string();
  auto found = PathResolver::resolve(200, {{absolute, 0}}, {std::nullopt, std::nullopt});
  ASSERT_TRUE(found);
  EXPECT_EQ(found->end, (GridPoint{0, absolute.size() - 1}));

  found = PathResolver::resolve(80, {{"~/.bashrc", 3}}, context());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->path, root_ / "home" / ".bashrc");

  for (const char* text : {"", "a/", "@", "nothing/here", "a/missing", "missing@", "~/missing"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(PathResolver::resolve(80, {{text, 0}}, context()));
  }
  // Relative text without a working directory never resolves against the process's own.
  EXPECT_FALSE(PathResolver::resolve(80, {{"notes.txt", 0}}, {std::nullopt, std::nullopt}));
}

TEST_F(PathResolverTest, MultiByteNamesCountCellsNotBytes) {
  std::ofstream(root_ / "r\xC3\xA9sum\xC3\xA9.txt") << "";
  const auto found = PathResolver::resolve(80, {{"a/r\xC3\xA9sum\xC3\xA9.txt", 0}}, context());
  ASSERT_TRUE(found);
  EXPECT_EQ(found->start, (GridPoint{0, 2}));
  EXPECT_EQ(found->end, (GridPoint{0, 11}));
  // Wide characters take two cells each, a combining mark none.
  fs::create_directory(root_ / "dir_\xE6\x97\xA5\xE6\x9C\xAC");
  const auto wide = PathResolver::resolve(80, {{"dir_\xE6\x97\xA5\xE6\x9C\xAC", 3}}, context());
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->end, (GridPoint{0, 3 + 4 + 4 - 1}));
  std::ofstream(root_ / "e\xCC\x81.md") << "";
  const auto combined = PathResolver::resolve(80, {{"e\xCC\x81.md", 0}}, context());
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->end, (GridPoint{0, 3}));
}

}  // namespace
}  // namespace kivo::terminal::view
