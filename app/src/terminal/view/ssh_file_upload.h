// Uploads of files dropped on an SSH session: one record per upload with its status, and the
// sftp command line that a new local session runs for it.
//
// The remote path and the host come from what the remote shell reports, so they are untrusted:
// the command is an argument vector run without any shell, every value with a newline, NUL or
// a leading "-" is refused, options end with "--" before the host, and the put lines reach sftp
// through a private batch file (mode 0600) instead of a here-string. Password prompts stay
// possible: batch mode's non-interactive default is turned off first.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivo::terminal::view {

enum class SshFileUploadStatus : std::uint8_t { Failed = 0, Uploaded = 1, Uploading = 2, WaitingForPassword = 3 };
std::string_view status_text(SshFileUploadStatus status);

// The put lines as sftp reads them: "put [-r] \"local\" [\"remote\"]", paths with backslashes and
// double quotes escaped; folders (not symbolic links to them) are sent recursively.
std::string sftp_batch(std::span<const std::string> local_paths, const std::optional<std::string>& remote_path);

// A file holding one upload's batch, created exclusively with mode 0600; removed when dropped.
class BatchFile {
 public:
  static std::expected<std::unique_ptr<BatchFile>, std::string> create(std::string_view batch,
                                                                      const std::filesystem::path& directory);
  ~BatchFile();
  const std::filesystem::path& path() const { return path_; }

 private:
  explicit BatchFile(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
};

// What the upload's local session runs: no shell parses any of it.
struct UploadCommand {
  std::string program = "sftp";
  std::vector<std::string> args;
};

// Refuses values sftp or its batch reader could take for something else.
std::expected<UploadCommand, std::string> upload_command(std::string_view host, const std::optional<std::string>& port,
                                                         const std::filesystem::path& batch_file);

struct SshFileUpload {
  std::vector<std::string> local_paths;
  std::string host;
  std::optional<std::string> remote_path;
  std::optional<std::string> port;
  std::uint64_t upload_id = 0;
  bool session_closed = false;
  SshFileUploadStatus status = SshFileUploadStatus::Uploading;
  std::shared_ptr<BatchFile> batch;
};

struct StartedUpload {
  std::uint64_t upload_id = 0;
  UploadCommand command;
};

class SshFileUploads {
 public:
  // `batch_directory`: the runtime folder (else the temporary folder) by default.
  explicit SshFileUploads(std::optional<std::filesystem::path> batch_directory = std::nullopt);

  std::expected<StartedUpload, std::string> start_upload(std::string host, std::vector<std::string> local_paths,
                                                         std::optional<std::string> remote_path,
                                                         std::optional<std::string> port);
  // The record goes; true when there was one.
  bool terminate(std::uint64_t upload_id);
  // Each returns whether the record exists (the view re-renders then).
  bool mark_waiting_for_password(std::uint64_t upload_id);
  bool finish_upload(std::uint64_t upload_id, std::int32_t exit_code);
  bool set_session_closed(std::uint64_t upload_id, bool closed);

  const std::unordered_map<std::uint64_t, SshFileUpload>& uploads() const { return uploads_; }

 private:
  std::filesystem::path batch_directory_;
  std::unordered_map<std::uint64_t, SshFileUpload> uploads_;
  std::uint64_t next_upload_id_ = 0;
};

}  // namespace kivo::terminal::view
