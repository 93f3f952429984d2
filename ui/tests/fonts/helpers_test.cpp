/*
 * Checks two small helpers: which characters separate words, and writing a file together with its
 * missing parent directories.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "assets/write_file.h"
#include "text_layout/word_separator.h"

namespace kivoui {
namespace {

TEST(WordSeparator, WhiteSpacePunctuationAndGuillemets) {
  const std::pair<char32_t, bool> cases[] = {
      {U'_', false}, {U'-', true},      {U'a', false},     {U'é', false},     {U'中', false},
      {U'1', false}, {U'\u3000', true}, {U'\u00AB', true}, {U'\u00BB', true}, {U' ', true},
      {U'\t', true}, {U'/', true},      {U'~', true},      {U'\x01', false},  {U'\u2009', true},
  };
  // The code point is printed as a number because several cases are blank or control characters.
  for (auto [ch, expected] : cases) EXPECT_EQ(text_layout::is_word_separator(ch), expected) << std::uint32_t(ch);
}

TEST(WriteFileCreatingParents, CreatesDirectoriesAndTruncates) {
  // The process id keeps test processes running side by side out of each other's directory.
  const auto root = std::filesystem::temp_directory_path() / ("kivo-write-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  const auto path = root / "a" / "b" / "c.txt";
  const std::string longer(20000, 'x');  // more than one 8 KiB piece
  ASSERT_TRUE(assets::write_file_creating_parents(path, {reinterpret_cast<const std::uint8_t*>(longer.data()), longer.size()}));
  const std::string shorter = "new";
  // Without truncation the file would keep its 20000 bytes and merely begin with "new".
  ASSERT_TRUE(assets::write_file_creating_parents(path, {reinterpret_cast<const std::uint8_t*>(shorter.data()), 3}));
  std::ifstream in(path);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "new");
  // The parent named here is a regular file, so no directory can be created in its place.
  EXPECT_FALSE(assets::write_file_creating_parents(path / "under-a-file", {}));
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kivoui
