/*
 * Checks how SshFileUploads turns a request into an sftp command with a batch file, and how it
 * tracks the upload afterwards. start_upload either returns the command and an upload id, or
 * refuses and leaves neither record nor file. The id then leads to the record in the later calls,
 * which set its status from a password prompt or an exit code; terminate removes the record along
 * with its batch. Each test has its own temporary folder, so looking into it shows what was
 * written.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/real_shell.h"
#include "terminal/view/ssh_file_upload.h"

namespace kivo::terminal::view {
namespace {

// Stream buffer iterators keep blanks and line breaks, so the batch can be compared byte for byte.
// A file that cannot be opened reads as empty.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Uploads {
  // Must stay ahead of uploads, which is built from its path and has to be destroyed before the
  // folder.
  test::TempHome folder;
  SshFileUploads uploads{folder.path()};
};

TEST(SshFileUpload, RunsSftpWithoutAShellAndFeedsItAPrivateBatch) {
  Uploads u;
  const auto dir = u.folder.path() / "photos";
  std::filesystem::create_directory(dir);
  // The first path is full of characters a shell would expand. The second is a real directory,
  // which is what earns it the -r in the batch.
  const std::vector<std::string> paths{"/tmp/a \"quoted\" $(rm -rf ~) `id`.txt", dir.string()};
  auto started = u.uploads.start_upload("me@host", paths, "/srv/in box", "2222");
  ASSERT_TRUE(started) << started.error();
  const auto& args = started->command.args;
  EXPECT_EQ(started->command.program, "sftp");
  ASSERT_GE(args.size(), 2u);
  // The -- right before the host ends the options, so sftp takes what follows as the destination.
  EXPECT_EQ(args[args.size() - 2], "--");
  EXPECT_EQ(args.back(), "me@host");
  const auto b = std::find(args.begin(), args.end(), "-b");
  // Checked first because the batch path is read from the argument after -b.
  ASSERT_NE(b, args.end());
  const std::filesystem::path batch = *(b + 1);
  EXPECT_EQ(batch.parent_path(), u.folder.path());
  EXPECT_NE(std::find(args.begin(), args.end(), "-P"), args.end());

  struct stat info {};
  ASSERT_EQ(::stat(batch.c_str(), &info), 0);
  // The mask keeps the permission bits only; 0600 lets just the owner read and write.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Each path reaches sftp as one literal argument; only the folder is recursive.
  EXPECT_EQ(read_file(batch),
            "put \"/tmp/a \\\"quoted\\\" $(rm -rf ~) `id`.txt\" \"/srv/in box\"\n"
            "put -r \"" + dir.string() + "\" \"/srv/in box\"\nbye\n");

  // The batch goes with its record.
  EXPECT_TRUE(u.uploads.terminate(started->upload_id));
  EXPECT_FALSE(std::filesystem::exists(batch));
}

TEST(SshFileUpload, RefusesValuesThatCouldBecomeOptionsOrCommands) {
  Uploads u;
  struct Case {
    std::string host;
    std::string path;
    std::optional<std::string> remote;
    std::optional<std::string> port;
  };
  // Each case spoils one field and leaves the others valid, so the refusal can be traced to it.
  // The length of 6 is needed to keep the NUL, since a plain literal would end at "/srv".
  const Case cases[] = {
      {"-oProxyCommand=touch /tmp/x", "/tmp/f", std::nullopt, std::nullopt},
      {"me@host", "/tmp/f", "/srv\nget /etc/passwd", std::nullopt},
      {"me@host", "/tmp/f", std::string("/srv\0x", 6), std::nullopt},
      {"me@host", "-r", std::nullopt, std::nullopt},
      {"me@host", "/tmp/f", "-x", std::nullopt},
      {"me@host", "/tmp/f", std::nullopt, "-1"},
      {"me@host\nrm", "/tmp/f", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(u.uploads.start_upload(c.host, {c.path}, c.remote, c.port)) << c.host << " " << c.path;
  }
  EXPECT_TRUE(u.uploads.uploads().empty());
  // Nothing was written for the refused uploads.
  EXPECT_TRUE(std::filesystem::is_empty(u.folder.path()));
}

TEST(SshFileUpload, StatusFollowsTheUploadSession) {
  Uploads u;
  const auto first = u.uploads.start_upload("host", {"/tmp/f"}, std::nullopt, std::nullopt);
  const auto second = u.uploads.start_upload("host", {"/tmp/g"}, std::nullopt, std::nullopt);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(second->upload_id, first->upload_id + 1);
  // at() throws for an unknown id, so this works only while the record exists.
  const auto status = [&](std::uint64_t id) { return u.uploads.uploads().at(id).status; };
  EXPECT_EQ(status(first->upload_id), SshFileUploadStatus::Uploading);
  EXPECT_TRUE(u.uploads.mark_waiting_for_password(first->upload_id));
  EXPECT_EQ(status(first->upload_id), SshFileUploadStatus::WaitingForPassword);
  EXPECT_EQ(status_text(SshFileUploadStatus::WaitingForPassword), "Uploading");
  // The codes go to one record in turn, so a later code replaces an earlier result: 1 gives
  // Failed, then 130 gives Uploaded again.
  for (const auto& [code, expected] : std::vector<std::pair<int, SshFileUploadStatus>>{
           {0, SshFileUploadStatus::Uploaded}, {1, SshFileUploadStatus::Failed}, {130, SshFileUploadStatus::Uploaded},
           {141, SshFileUploadStatus::Uploaded}, {-1073741510, SshFileUploadStatus::Uploaded}}) {
    EXPECT_TRUE(u.uploads.finish_upload(first->upload_id, code));
    EXPECT_EQ(status(first->upload_id), expected) << code;
  }
  EXPECT_TRUE(u.uploads.terminate(first->upload_id));
  // The record is gone, so its id is refused, while the second upload is untouched.
  EXPECT_FALSE(u.uploads.finish_upload(first->upload_id, 0));
  EXPECT_TRUE(u.uploads.set_session_closed(second->upload_id, true));
  EXPECT_TRUE(u.uploads.uploads().at(second->upload_id).session_closed);
}

}  // namespace
}  // namespace kivo::terminal::view
