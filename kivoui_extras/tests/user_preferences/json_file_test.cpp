#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "user_preferences/json_file.h"

namespace kivoui_extras::user_preferences {
namespace {

namespace fs = std::filesystem;

class JsonFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kivo-prefs-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path file() const { return folder_ / "nested" / "user_preferences.json"; }

  fs::path folder_;
};

TEST_F(JsonFileTest, WriteReadRemoveRoundTripThroughTheFile) {
  {
    JsonFileUserPreferences store(file());
    EXPECT_EQ(*store.read_value("FontSize"), std::nullopt);
    ASSERT_TRUE(store.write_value("FontSize", "13.0").has_value());  // creates the folders
    ASSERT_TRUE(store.write_value("Emoji", "\"\xF0\x9F\x98\x80 \xF0\x90\x8D\x88\"").has_value());
    ASSERT_TRUE(store.write_value("Empty", "").has_value());
    EXPECT_EQ(*store.read_value("FontSize"), "13.0");
  }
  JsonFileUserPreferences reopened(file());
  EXPECT_EQ(*reopened.read_value("Emoji"), "\"\xF0\x9F\x98\x80 \xF0\x90\x8D\x88\"");
  EXPECT_EQ(*reopened.read_value("Empty"), "");
  ASSERT_TRUE(reopened.remove_value("FontSize").has_value());
  ASSERT_TRUE(reopened.remove_value("NeverWritten").has_value());
  EXPECT_EQ(*JsonFileUserPreferences(file()).read_value("FontSize"), std::nullopt);
  EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JsonFileTest, ALinkedFileIsWrittenThroughTheLinkAndKeepsItsMode) {
  // A dotfiles manager's layout: the preferences file is a relative link into a repository,
  // itself reached through a second link.
  const fs::path dotfiles = folder_ / "dotfiles";
  fs::create_directories(dotfiles);
  fs::create_directories(file().parent_path());
  const fs::path target = dotfiles / "prefs.json";
  std::ofstream(target) << "{\"Kept\": \"1\"}";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  fs::create_symlink("prefs.json", dotfiles / "current.json");
  fs::create_symlink(fs::relative(dotfiles / "current.json", file().parent_path()), file());

  JsonFileUserPreferences store(file());
  ASSERT_TRUE(store.write_value("FontSize", "13.0").has_value());
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_TRUE(fs::is_symlink(dotfiles / "current.json"));
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  auto stored = nlohmann::json::parse(std::ifstream(target));
  EXPECT_EQ(stored["FontSize"], "13.0");
  EXPECT_EQ(stored["Kept"], "1");
  // The temporary file lies beside the target, so the rename never crosses file systems: beside
  // the link there is only the store's lock.
  std::vector<std::string> beside_link;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) beside_link.push_back(entry.path().filename());
  std::sort(beside_link.begin(), beside_link.end());
  EXPECT_EQ(beside_link, (std::vector<std::string>{file().filename().string(), file().filename().string() + ".lock"}));

  // A link to a file not there yet: the file is made where the link points, private as any new one.
  fs::remove(target);
  ASSERT_TRUE(store.write_value("Fresh", "2").has_value());
  EXPECT_TRUE(fs::is_symlink(file()));
  EXPECT_EQ(nlohmann::json::parse(std::ifstream(target))["Fresh"], "2");
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(JsonFileTest, TextThatIsNotUtf8IsRefusedAndChangesNothing) {
  JsonFileUserPreferences store(file());
  ASSERT_TRUE(store.write_value("Kept", "1").has_value());
  EXPECT_FALSE(store.write_value("Bad", "\xff\xfe").has_value());
  EXPECT_EQ(*store.read_value("Bad"), std::nullopt);
  EXPECT_EQ(*JsonFileUserPreferences(file()).read_value("Kept"), "1");
}

TEST_F(JsonFileTest, ValueOfAnotherTypeReadsAsAbsent) {
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << R"({"Number": 32, "Text": "x"})";
  JsonFileUserPreferences store(file());
  EXPECT_EQ(*store.read_value("Number"), std::nullopt);
  EXPECT_EQ(*store.read_value("Text"), "x");
}

TEST_F(JsonFileTest, CorruptFileIsMovedAsideAndStoreStartsEmpty) {
  fs::create_directories(file().parent_path());
  std::ofstream(file()) << R"({"Text": "x", )";
  JsonFileUserPreferences store(file());
  EXPECT_EQ(*store.read_value("Text"), std::nullopt);
  int moved_aside = 0;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    if (entry.path().filename().string().starts_with("user_preferences.json.corrupt-")) {
      ++moved_aside;
      std::ifstream in(entry.path());
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), R"({"Text": "x", )");
    }
  }
  EXPECT_EQ(moved_aside, 1);
  ASSERT_TRUE(store.write_value("Text", "y").has_value());
  EXPECT_EQ(*store.read_value("Text"), "y");
}

// A hand edit that breaks the file while the app runs: the broken text is kept aside, and the
// next write holds every value read before it, not only the one written.
TEST_F(JsonFileTest, FileBrokenWhileRunningKeepsTheValuesReadBefore) {
  JsonFileUserPreferences store(file());
  ASSERT_TRUE(store.write_value("Theme", "\"Light\"").has_value());
  ASSERT_TRUE(store.write_value("FontSize", "13.0").has_value());
  // A different size, so that the change is seen within the same second.
  std::ofstream(file(), std::ios::trunc) << R"({Theme: "\"Light\"", "FontSize": "13.0"})";
  ASSERT_TRUE(store.write_value("FontSize", "14.0").has_value());
  EXPECT_EQ(*store.read_value("Theme"), "\"Light\"");
  JsonFileUserPreferences reopened(file());
  EXPECT_EQ(*reopened.read_value("Theme"), "\"Light\"");
  EXPECT_EQ(*reopened.read_value("FontSize"), "14.0");
  int aside = 0;
  for (const auto& entry : fs::directory_iterator(file().parent_path()))
    aside += entry.path().filename().string().starts_with("user_preferences.json.corrupt-");
  EXPECT_EQ(aside, 1);
}

// A file nested deeper than any preference needs (an attack or a broken tool) is a corrupt file:
// moved aside at the first read, and the store goes on. A value of another tool nested a little
// is still read.
TEST_F(JsonFileTest, DeeplyNestedFileIsMovedAsideAndStoreGoesOn) {
  fs::create_directories(file().parent_path());
  std::string deep = R"({"Text": "x", "Deep": )";
  constexpr int depth = 100'000;
  for (int i = 0; i < depth; ++i) deep += R"({"a": )";
  deep += "1";
  deep += std::string(depth + 1, '}');
  std::ofstream(file()) << deep;

  JsonFileUserPreferences store(file());
  EXPECT_EQ(*store.read_value("Text"), std::nullopt);
  ASSERT_TRUE(store.write_value("Text", "y").has_value());
  EXPECT_EQ(*JsonFileUserPreferences(file()).read_value("Text"), "y");
  std::vector<fs::path> aside;
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    if (entry.path().filename().string().starts_with("user_preferences.json.corrupt-")) aside.push_back(entry.path());
  }
  ASSERT_EQ(aside.size(), 1u);
  EXPECT_EQ(fs::file_size(aside[0]), deep.size());

  std::ofstream(file(), std::ios::trunc) << R"({"Tool": {"list": [[1, 2], {"b": [3]}]}, "Text": "z"})";
  EXPECT_EQ(*JsonFileUserPreferences(file()).read_value("Text"), "z");
}

TEST_F(JsonFileTest, UnreachableFileFailsEveryOperation) {
  fs::create_directories(folder_);
  std::ofstream(folder_ / "nested") << "a file where the folder should be";
  JsonFileUserPreferences store(file());
  EXPECT_FALSE(store.write_value("A", "1").has_value());
  EXPECT_FALSE(store.read_value("A").has_value());
  EXPECT_FALSE(store.remove_value("A").has_value());
}

TEST_F(JsonFileTest, WriteIsSeenByOtherThreadsAndOtherStores) {
  JsonFileUserPreferences store(file());
  std::thread writer([&] {
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(store.write_value("K" + std::to_string(i), "v").has_value());
  });
  writer.join();
  EXPECT_EQ(*store.read_value("K49"), "v");
  JsonFileUserPreferences other(file());
  ASSERT_TRUE(other.write_value("FromOther", "1").has_value());
  EXPECT_EQ(*store.read_value("FromOther"), "1");  // reloaded when the file changed
}

std::vector<std::string> names_starting(const fs::path& folder, std::string_view prefix) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto name = entry.path().filename().string();
    if (name.starts_with(prefix)) names.push_back(name);
  }
  std::ranges::sort(names);
  return names;
}

// Writers killed with a temporary file in place leave it behind; the next store to open removes
// those, and only those: a live writer's file, other names, and what is not a regular file stay.
TEST_F(JsonFileTest, OpeningRemovesTemporaryFilesOfKilledWritersOnly) {
  const auto folder = file().parent_path();
  const std::string temporary_prefix = "user_preferences.json.tmp-";
  for (int round = 0; round < 5; ++round) {
    pid_t writer = ::fork();
    if (writer == 0) {
      JsonFileUserPreferences store(file());
      const std::string value(4 << 20, 'x');
      for (int i = 0;; ++i) (void)store.write_value("Key" + std::to_string(i % 3), value);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!(fs::exists(folder) && !names_starting(folder, temporary_prefix).empty()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::yield();
    }
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
  }
  auto abandoned = names_starting(folder, temporary_prefix);
  ASSERT_FALSE(abandoned.empty());

  // A live writer holds its temporary file locked until it is renamed into place.
  const auto live = folder / (temporary_prefix + "Live01");
  std::ofstream(live) << "in progress";
  int live_fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(live_fd, LOCK_EX), 0);
  const std::vector<std::string> kept = {
      temporary_prefix + "Fifo01", temporary_prefix + "Link01", temporary_prefix + "Live01",
      temporary_prefix + "Xyz123.bak", temporary_prefix + "short",
  };
  ASSERT_EQ(::mkfifo((folder / (temporary_prefix + "Fifo01")).c_str(), 0600), 0);
  fs::create_symlink(folder_ / "elsewhere", folder / (temporary_prefix + "Link01"));
  std::ofstream(folder_ / "elsewhere") << "not ours";
  std::ofstream(folder / (temporary_prefix + "short")) << "x";
  std::ofstream(folder / (temporary_prefix + "Xyz123.bak")) << "x";
  std::ofstream(folder / "other.json.tmp-Abc123") << "x";

  JsonFileUserPreferences store(file());
  EXPECT_EQ(names_starting(folder, temporary_prefix), kept);
  EXPECT_TRUE(fs::exists(folder / "other.json.tmp-Abc123"));
  EXPECT_TRUE(fs::exists(folder_ / "elsewhere"));
  ASSERT_TRUE(store.write_value("After", "1").has_value());
  EXPECT_EQ(*JsonFileUserPreferences(file()).read_value("After"), "1");
  ::close(live_fd);
}

// A writer killed at any point leaves the previous or the new content, never a torn file.
TEST_F(JsonFileTest, KilledWriterNeverLeavesATornFile) {
  std::mt19937 random(12345);
  for (int round = 0; round < 25; ++round) {
    pid_t writer = ::fork();
    if (writer == 0) {
      JsonFileUserPreferences store(file());
      std::string value(1000, 'x');
      for (int i = 0;; ++i) {
        value += std::to_string(i);
        (void)store.write_value("Key" + std::to_string(i % 40), value);
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 30000));
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    if (!fs::exists(file())) continue;
    std::ifstream in(file());
    auto parsed = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    ASSERT_FALSE(parsed.is_discarded()) << "round " << round;
    ASSERT_TRUE(parsed.is_object());
  }
  for (const auto& entry : fs::directory_iterator(file().parent_path())) {
    EXPECT_FALSE(entry.path().filename().string().contains("corrupt")) << entry.path();
  }
}

}  // namespace
}  // namespace kivoui_extras::user_preferences
