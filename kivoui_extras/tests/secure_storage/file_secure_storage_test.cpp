/*
 * Exercises the file back-end of the secret storage on real files in a temporary folder. The tests
 * write entries through the storage, then damage, replace or reopen the files behind its back and
 * check which error kind the next call gives. Failures to reach or accept a file are `io`, content
 * that cannot be unsealed is `unknown`, and unsealed bytes that are not UTF-8 are `decoding`.
 * Calls that could block on a FIFO run on a second thread with a time limit, so a failure is
 * reported instead of hanging the run.
 */
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_secure_storage.h"

namespace kivoui_extras::platform {
namespace {

namespace fs = std::filesystem;
using secure_storage::Error;

// Reads the raw bytes on disk, past the storage; a file that cannot be opened gives an empty
// string.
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
  // Holds a multi-byte UTF-8 character, so the round trip covers more than ASCII.
  const std::string secret = "refresh-token-\xE2\x9C\x93-0123456789abcdef";
  ASSERT_TRUE(storage.write("AuthToken", secret).has_value());
  EXPECT_EQ(*storage.read("AuthToken"), secret);
  EXPECT_EQ(storage.entry_path("AuthToken"), folder_ / "data" / "dev.kivo.Kivo-AuthToken");

  // Walks the whole folder, so the key file is held to the same rules as the entry: no clear text,
  // and no permission bit for group or others.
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
  // A removed entry is an error, which keeps it apart from the empty value read just before.
  EXPECT_EQ(storage.read("AuthToken").error().kind, Error::Kind::io);
}

TEST_F(FileSecureStorageTest, MissingEntriesAndBadNamesGiveIoErrors) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  EXPECT_EQ(storage.read("Never").error().kind, Error::Kind::io);
  EXPECT_EQ(storage.remove("Never").error().kind, Error::Kind::io);
  // The last name gives its length, 3 + 1 + 4 = 8, because a string built from the literal alone
  // would end at the NUL. Two dots are refused even inside a name, as "x..y" shows.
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
  // Flips a single bit of the last byte; the length stays the same, so only a check of the content
  // can notice.
  sealed[sealed.size() - 1] ^= 0x01;
  // The temporary stream is destroyed at the end of the statement, which flushes the file before
  // the read.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << sealed;
  auto read = storage.read("Token");
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error().kind, Error::Kind::unknown);
  EXPECT_EQ(read.error().display_text(), "unknown error");

  std::ofstream(path, std::ios::binary | std::ios::trunc) << "short";
  EXPECT_EQ(storage.read("Token").error().kind, Error::Kind::unknown);

  // Sealed under another user's key: copied from a second storage folder.
  FileSecureStorage other("dev.kivo.Kivo", folder_ / "other");
  // Service, entry name and value are the same as before, so only the key differs.
  ASSERT_TRUE(other.write("Token", "secret value").has_value());
  fs::copy_file(other.entry_path("Token"), path, fs::copy_options::overwrite_existing);
  EXPECT_EQ(storage.read("Token").error().kind, Error::Kind::unknown);
}

TEST_F(FileSecureStorageTest, NonUtf8ValueGivesDecodingError) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  // Writing accepts arbitrary bytes; the encoding is checked only when the value is read as text.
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
  // The same storage object has already used this key, so the refusal shows that the file's mode
  // is checked again on later use.
  EXPECT_FALSE(storage.read("Token").has_value());
  EXPECT_FALSE(storage.write("Token", "v2").has_value());
}

TEST_F(FileSecureStorageTest, KeyFileThatIsAFifoIsRefusedAtOnce) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  ASSERT_TRUE(storage.write("Token", "v").has_value());
  fs::remove(storage.key_path());
  ASSERT_EQ(::mkfifo(storage.key_path().c_str(), 0600), 0);
  // Opening a FIFO for reading normally waits for a writer, hence the second thread.
  auto using_key = std::async(std::launch::async, [&] {
    return std::pair(storage.read("Token").has_value(), storage.write("Token", "v2").has_value());
  });
  // The future of `std::async` waits in its destructor, so a stuck thread must be released before
  // `FAIL` returns. Opening the write end lets a waiting reader go on, and closing it gives end of
  // file. The loop repeats this because the read and the write can each get stuck; with no reader
  // waiting, the non-blocking open simply fails.
  if (using_key.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    // Release the reader and then the writer stuck on the FIFO so the test can end.
    while (using_key.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      ::close(::open(storage.key_path().c_str(), O_WRONLY | O_NONBLOCK));
    }
    FAIL() << "reading or writing waited on the key";
  }
  EXPECT_EQ(using_key.get(), std::pair(false, false));
}

// On Linux the value is in KiB and is a high-water mark that does not fall again, so a difference
// of two calls shows growth past the earlier peak, even if the memory was freed since.
long peak_resident_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// What is planted under an entry's name instead of a sealed file (by another program or a broken
// copy) is refused at once: the read neither waits nor takes memory in its size, and the
// storage goes on.
TEST_F(FileSecureStorageTest, EntryThatIsNoPlainFileOrTooLargeIsRefusedAtOnce) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  ASSERT_TRUE(storage.write("Genuine", "secret value").has_value());
  const auto genuine = storage.entry_path("Genuine");
  struct Planted {
    const char* key;
    std::function<void(const fs::path&)> plant;
  };
  // The link leads to a valid sealed entry, so following it would reach well-formed content; it
  // must still be refused with `io`, like the others.
  const std::vector<Planted> cases = {
      {"Link", [&](const fs::path& at) { fs::create_symlink(genuine, at); }},
      {"Fifo", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
      {"Folder", [](const fs::path& at) { fs::create_directory(at); }},
      {"Huge", [](const fs::path& at) {
         std::ofstream(at).close();
         fs::resize_file(at, std::uintmax_t{2} << 30);  // sparse: takes no disk
       }},
  };
  const long peak_before = peak_resident_kib();
  for (const auto& planted : cases) {
    planted.plant(storage.entry_path(planted.key));
    // Runs on its own thread so that a read waiting on the FIFO shows up as a timeout.
    auto reading = std::async(std::launch::async, [&] { return storage.read(planted.key); });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Release a reader stuck on the FIFO so the test can end.
      ::close(::open(storage.entry_path(planted.key).c_str(), O_WRONLY | O_NONBLOCK));
      FAIL() << planted.key << ": the read waited";
    }
    auto read = reading.get();
    ASSERT_FALSE(read.has_value()) << planted.key;
    EXPECT_EQ(read.error().kind, Error::Kind::io) << planted.key;
  }
  // The limit is 64 MiB in KiB, far below the 2 GiB of the "Huge" entry, so reading that file into
  // memory would exceed it.
  EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024);
  EXPECT_EQ(*storage.read("Genuine"), "secret value");
}

TEST_F(FileSecureStorageTest, ValueTooLargeToReadBackIsRefusedWhenWritten) {
  FileSecureStorage storage("dev.kivo.Kivo", folder_);
  ASSERT_TRUE(storage.write("Token", "kept").has_value());
  // 1 << 20 is 1,048,576 bytes and is refused, while the 1,000,000 bytes written below are
  // accepted, so the limit lies between them.
  auto refused = storage.write("Token", std::string(1 << 20, 'x'));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().code, std::errc::file_too_large);
  // The refusal comes before the old entry is touched, so the earlier value survives.
  EXPECT_EQ(*storage.read("Token"), "kept");
  const std::string largest(1000 * 1000, 'y');
  ASSERT_TRUE(storage.write("Large", largest).has_value());
  EXPECT_EQ(*storage.read("Large"), largest);
}

}  // namespace
}  // namespace kivoui_extras::platform
