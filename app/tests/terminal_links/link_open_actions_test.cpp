// The open items of a hovered link, over real files: the plain item's label, the "Open in Kivo"
// item for Markdown and source files, and where the click hint goes.
#include <gtest/gtest.h>

#include <fstream>

#include "terminal/view/link_open_actions.h"
#include "util/markdown_file.h"

namespace kivo::terminal::view {
namespace {

namespace fs = std::filesystem;

// Only the `src` folder and `notes.md` exist on disk; the tests use other names on purpose without
// creating them.
class LinkOpenActions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("kivo-link-open-" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "src");
    std::ofstream(dir_ / "notes.md") << "# notes\n";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Fills in just the kind and the target, and leaves the link's grid position at its defaults.
  HoveredLink path_link(const fs::path& path) {
    HoveredLink link;
    link.kind = HoveredLink::Kind::Path;
    link.target = path.string();
    return link;
  }

  fs::path dir_;
};

TEST_F(LinkOpenActions, ThePlainItemIsLabelledByTheKindOfTarget) {
  HoveredLink url;
  url.kind = HoveredLink::Kind::Url;
  url.target = dir_.string();  // a URL stays a link, whatever its text
  EXPECT_EQ(link_open_label(url), "Open Link");
  EXPECT_EQ(link_open_label(path_link(dir_ / "src")), "Open Folder");
  EXPECT_EQ(link_open_label(path_link(dir_ / "notes.md")), "Open File");
  // A path that does not exist cannot be told to be a folder, so it gets the file label.
  EXPECT_EQ(link_open_label(path_link(dir_ / "gone")), "Open File");
  // A link to a directory counts as the directory.
  fs::create_symlink(dir_ / "src", dir_ / "src-link");
  EXPECT_EQ(link_open_label(path_link(dir_ / "src-link")), "Open Folder");
}

TEST_F(LinkOpenActions, TheHintGoesToTheDefaultOpenerOfTheFile) {
  // The callback does nothing: these tests compare the handle itself and never trigger an action.
  auto target = std::make_shared<LinkActionTarget>([](const LinkOpenAction&) {});
  struct Case {
    // `code_item` says which action the item carries, and `item_takes_hint` whether the hint moves
    // to it. The two are independent: main.rs with only the Markdown default on still gets a code
    // item, but the hint stays with the caller.
    const char* name;
    bool markdown_default;
    bool code_default;
    bool code_item;
    bool item_takes_hint;
  } cases[] = {
      {"notes.md", true, false, false, true},
      {"README", true, false, false, true},
      {"notes.md", false, true, false, false},
      {"main.rs", false, true, true, true},
      {"main.rs", true, false, true, false},
      // Markdown is tested first, whatever the language table knows.
      {"CHANGELOG.Markdown", false, true, false, false},
  };
  for (const auto& c : cases) {
    // Made anew for each case, because the call takes the hint by reference and empties it when
    // the item claims it.
    std::optional<std::string> hint = link_click_hint();
    const LinkLocation location{12, 3};
    // Of the names in the table only notes.md is on disk, so the item is chosen from the name
    // without needing the file.
    const auto item = open_in_kivo_item({dir_ / c.name, 1}, location, hint, target, {c.markdown_default, c.code_default});
    ASSERT_TRUE(item) << c.name;
    EXPECT_EQ(item->label, "Open in Kivo");
    EXPECT_EQ(item->target, target);
    if (c.item_takes_hint) {
      EXPECT_EQ(item->hint, "[Ctrl + Click]") << c.name;
      EXPECT_FALSE(hint) << c.name;
    } else {
      EXPECT_FALSE(item->hint) << c.name;
      EXPECT_EQ(hint, "[Ctrl + Click]") << c.name;
    }
    if (c.code_item) {
      // The code action carries the line and column to jump to; for the Markdown action only the
      // type is checked.
      const auto* code = std::get_if<link_action::OpenCodeInKivo>(&item->action);
      ASSERT_TRUE(code) << c.name;
      EXPECT_EQ(code->location, location);
      EXPECT_EQ(code->path, (LinkPath{dir_ / c.name, 1}));
    } else {
      EXPECT_TRUE(std::holds_alternative<link_action::OpenFileInKivo>(item->action)) << c.name;
    }
  }
}

TEST_F(LinkOpenActions, FilesTheApplicationDoesNotShowGetNoItem) {
  auto target = std::make_shared<LinkActionTarget>([](const LinkOpenAction&) {});
  // These cover an unknown extension, no extension, a leading dot that does not start one, an
  // empty one after a final dot, a directory name and an image.
  for (const char* name : {"archive.tar.zz", "Makefile", ".bashrc", "name.", "..", "photo.png"}) {
    std::optional<std::string> hint = link_click_hint();
    EXPECT_FALSE(open_in_kivo_item({fs::path(name)}, {}, hint, target, {true, true})) << name;
    // Both defaults are on, yet the hint must stay with the caller when there is no item to show
    // it.
    EXPECT_TRUE(hint) << name;
  }
  // No item: the handle given is released.
  EXPECT_EQ(target.use_count(), 1);
  // The byte 0xff is never valid in UTF-8; such an extension has to count as unknown rather than
  // cause an error.
  EXPECT_FALSE(is_code_file(fs::path(std::string("x.r\xff"))));
  EXPECT_TRUE(is_code_file("a/b/lib.cpp"));
  // A trailing slash leaves an empty file name, hence no extension to look up.
  EXPECT_FALSE(is_code_file("a/b/"));
  EXPECT_TRUE(util::is_markdown_file("docs/readme"));
  // The bare name counts as Markdown in either case, but not behind a dot or with another
  // extension.
  EXPECT_FALSE(util::is_markdown_file(".README"));
  EXPECT_FALSE(util::is_markdown_file("README.txt"));
}

}  // namespace
}  // namespace kivo::terminal::view
