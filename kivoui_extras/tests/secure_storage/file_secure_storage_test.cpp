#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/file_secure_storage.h"

namespace kivoui_extras::platform {
namespace {

namespace fs = std::filesystem;
using secure_storage::Error;

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class FileSecureStorageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("kivo-secrets-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
};

TEST_F(FileSecureStorageTest, RoundTripNeverStoresTheSecretInClear) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_ / "data");
  const std::string secret = "refresh-token-\xE2\x9C\x93-0123456789abcdef";
  ASSERT_TRUE(storage.write("AuthToken", secret).has_value());
  EXPECT_EQ(*storage.read("AuthToken"), secret);
  EXPECT_EQ(storage.entry_path("AuthToken"), folder_ / "data" / "dev.kivo.Kivo-AuthToken");

  for (const auto& entry : fs::recursive_directory_iterator(folder_)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(contents(entry.path()).find("refresh-token"), std::string::npos) << entry.path();
    EXPECT_EQ(entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none)
        << entry.path();
  }
  EXPECT_EQ(fs::file_size(storage.key_path()), 32u);

  ASSERT_TRUE(storage.write("AuthToken", "").has_value());  // overwrite with the empty value
  EXPECT_EQ(*storage.read("AuthToken"), "");
  ASSERT_TRUE(storage.remove("AuthToken").has_value());
  EXPECT_EQ(storage.read("AuthToken").error().kind, Error::Kind::io);
}

TEST_F(FileSecureStorageTest, MissingEntriesAndBadNamesGiveIoErrors) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  EXPECT_EQ(storage.read("Never").error().kind, Error::Kind::io);
  EXPECT_EQ(storage.remove("Never").error().kind, Error::Kind::io);
  for (std::string bad : {std::string("a/b"), std::string(".."), std::string("x..y"), std::string("nul\0byte", 8)}) {
    EXPECT_EQ(storage.write(bad, "v").error().kind, Error::Kind::io) << bad;
  }
  EXPECT_FALSE(fs::exists(folder_ / "b"));
}

TEST_F(FileSecureStorageTest, TamperedOrForeignEntryReadsAsUnknownError) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  ASSERT_TRUE(storage.write("Token", "secret value").has_value());
  auto path = storage.entry_path("Token");
  auto sealed = contents(path);
  sealed[sealed.size() - 1] ^= 0x01;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << sealed;
  auto read = storage.read("Token");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, Error::Kind::unknown);
  EXPECT_EQ(read.error().display_text(), "unknown error");

  std::ofstream(path, std::ios::binary | std::ios::trunc) << "short";
  EXPECT_EQ(storage.read("Token").error().kind, Error::Kind::unknown);

  // Sealed under another user's key: copied from a second storage folder.
  FileSecureStorage other("dev.kivo.Kivo", folder_ / "other");
  ASSERT_TRUE(other.write("Token", "secret value").has_value());
  fs::copy_file(other.entry_path("Token"), path, fs::copy_options::overwrite_existing);
  EXPECT_EQ(storage.read("Token").error().kind, Error::Kind::unknown);
}

TEST_F(FileSecureStorageTest, NonUtf8ValueGivesDecodingError) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  ASSERT_TRUE(storage.write("Bytes", "\xff\xfe").has_value());
  auto read = storage.read("Bytes");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, Error::Kind::decoding);
  EXPECT_EQ(read.error().display_text(), "failed to decode UTF-8 string from bytes");
}

TEST_F(FileSecureStorageTest, KeyFileOpenToOthersIsRefused) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  ASSERT_TRUE(storage.write("Token", "v").has_value());
  ::chmod(storage.key_path().c_str(), 0644);
  EXPECT_FALSE(storage.read("Token").has_value());
  EXPECT_FALSE(storage.write("Token", "v2").has_value());
}

}  // namespace
}  // namespace kivoui_extras::platform
