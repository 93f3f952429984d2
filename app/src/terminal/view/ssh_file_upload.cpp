/*
 * Prepares uploads through sftp and keeps a record of each one. Starting an upload checks the
 * values, writes the put commands to a private batch file and returns the arguments to run sftp
 * with, next to an id. Later calls use that id to report the password prompt, the exit code and
 * the closing of the session. The record owns the batch file, so it must stay until sftp has read
 * the file; removing the record lets the file be deleted.
 */
#include "terminal/view/ssh_file_upload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

namespace kivo::terminal::view {

namespace {

// Puts a backslash before quotes and backslashes, so a"b becomes "a\"b" and stays one argument.
// Line breaks pass through unchanged, so callers must have refused them before.
std::string sftp_quoted(std::string_view path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Looks at the path itself and does not follow a link, so a link to a directory gives false. A
// missing or unreadable path also gives false instead of throwing.
bool is_directory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(path, error));
}

// Why a value from outside cannot go on sftp's command line or into its batch, if it cannot.
std::optional<std::string> refusal(std::string_view what, std::string_view value) {
  // Must come first, since `front()` below is undefined on an empty value.
  if (value.empty()) return std::string(what) + " is empty";
  // The batch holds one command per line, so a line break inside a value would start another
  // command.
  if (value.find('\n') != std::string_view::npos || value.find('\r') != std::string_view::npos) {
    return std::string(what) + " contains a line break";
  }
  // Program arguments end at the first NUL, so the rest of the value would be lost.
  if (value.find('\0') != std::string_view::npos) return std::string(what) + " contains a NUL byte";
  // A leading dash would make the value read as an option.
  if (value.front() == '-') return std::string(what) + " starts with \"-\"";
  return std::nullopt;
}

// An empty variable counts as unset. The fallback throws when the system has no usable temporary
// directory.
std::filesystem::path default_batch_directory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
  return std::filesystem::temp_directory_path();
}

}  // namespace

std::string_view status_text(SshFileUploadStatus status) {
  switch (status) {
    case SshFileUploadStatus::Failed: return "Failed to upload";
    case SshFileUploadStatus::Uploaded: return "Uploaded";
    case SshFileUploadStatus::Uploading:
    case SshFileUploadStatus::WaitingForPassword: return "Uploading";
  }
  // Reached for a value outside the enumerators.
  return "Uploading";
}

// Writes one line per path, such as put "/a.txt" "/srv" and, for a directory, put -r "/d" "/srv".
// Without a remote path the second argument is left out and sftp uses its current remote
// directory. The last line has no line break; `BatchFile::create` adds it. Paths are not checked
// here.
std::string sftp_batch(std::span<const std::string> local_paths, const std::optional<std::string>& remote_path) {
  std::string batch;
  for (const std::string& path : local_paths) {
    if (!batch.empty()) batch += '\n';
    batch += "put ";
    if (is_directory(path)) batch += "-r ";
    batch += sftp_quoted(path);
    if (remote_path) batch += " " + sftp_quoted(*remote_path);
  }
  return batch;
}

std::expected<std::unique_ptr<BatchFile>, std::string> BatchFile::create(std::string_view batch,
                                                                        const std::filesystem::path& directory) {
  std::random_device random;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto path = directory / ("kivo-upload-" + std::to_string(random()) + std::to_string(random()) + ".batch");
    // `O_EXCL` makes the call fail if the name exists, so no existing file is overwritten. Mode
    // 0600 keeps the paths readable by the owner alone, and `O_CLOEXEC` keeps the descriptor out
    // of programs started meanwhile.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      // A taken name is worth another try with new random numbers, up to eight in all. Other
      // errors would most likely repeat, so they end the attempt at once.
      if (errno == EEXIST) continue;
      return std::unexpected("Could not create the upload's batch file: " + std::string(std::strerror(errno)));
    }
    // The owner exists before the first write, so a failed write returns through its destructor
    // and the partial file is removed.
    std::unique_ptr<BatchFile> file(new BatchFile(path));
    std::string text(batch);
    // The first line break ends the last put line, and `bye` then closes the sftp session.
    text += "\nbye\n";
    // A write may take fewer bytes than asked: if 60 of 100 are written, the next round continues
    // at 60 with the remaining 40. An interrupted call is repeated from the same place.
    for (std::size_t written = 0; written < text.size();) {
      const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ::close(fd);
        return std::unexpected("Could not write the upload's batch file: " + std::string(std::strerror(errno)));
      }
      written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return file;
  }
  return std::unexpected(std::string("Could not create the upload's batch file"));
}

BatchFile::~BatchFile() {
  std::error_code ignored;
  // The form with an error code does not throw for a failed removal, which matters in a
  // destructor. A file that is already gone is no error.
  std::filesystem::remove(path_, ignored);
}

// With port 2222 and host example the arguments are -o BatchMode=no -b FILE -P 2222 -- example.
// The port has to stand before "--", because what follows that is no longer read as options.
std::expected<UploadCommand, std::string> upload_command(std::string_view host, const std::optional<std::string>& port,
                                                         const std::filesystem::path& batch_file) {
  if (auto refused = refusal("The host", host)) return std::unexpected(*refused);
  UploadCommand command;
  // Batch mode would forbid password prompts; an earlier option wins in ssh's configuration.
  command.args = {"-o", "BatchMode=no", "-b", batch_file.string()};
  if (port) {
    if (auto refused = refusal("The port", *port)) return std::unexpected(*refused);
    command.args.insert(command.args.end(), {"-P", *port});
  }
  command.args.insert(command.args.end(), {"--", std::string(host)});
  return command;
}

SshFileUploads::SshFileUploads(std::optional<std::filesystem::path> batch_directory)
    : batch_directory_(batch_directory.value_or(default_batch_directory())) {}

std::expected<StartedUpload, std::string> SshFileUploads::start_upload(std::string host,
                                                                       std::vector<std::string> local_paths,
                                                                       std::optional<std::string> remote_path,
                                                                       std::optional<std::string> port) {
  if (local_paths.empty()) return std::unexpected(std::string("No files to upload"));
  for (const std::string& path : local_paths) {
    if (auto refused = refusal("A local path", path)) return std::unexpected(*refused);
  }
  if (remote_path) {
    if (auto refused = refusal("The remote path", *remote_path)) return std::unexpected(*refused);
  }
  auto batch = BatchFile::create(sftp_batch(local_paths, remote_path), batch_directory_);
  if (!batch) return std::unexpected(batch.error());
  auto command = upload_command(host, port, (*batch)->path());
  // The host and port are checked after the file was written. Returning here destroys `batch`,
  // which deletes the file again.
  if (!command) return std::unexpected(command.error());

  // Taken after the last check that can refuse, so a refused upload uses up no id and leaves no
  // record.
  const std::uint64_t id = next_upload_id_++;
  // The batch and the command already hold copies of these values, so they can be moved into the
  // record.
  SshFileUpload record{std::move(local_paths), std::move(host), std::move(remote_path), std::move(port), id,
                       false, SshFileUploadStatus::Uploading, std::shared_ptr<BatchFile>(std::move(*batch))};
  uploads_.insert_or_assign(id, std::move(record));
  return StartedUpload{id, std::move(*command)};
}

// Drops the record and its share of the batch file, which is deleted once no other holder is left.
// It sends nothing to a running sftp. An unknown id gives false, as in the calls below.
bool SshFileUploads::terminate(std::uint64_t upload_id) { return uploads_.erase(upload_id) > 0; }

bool SshFileUploads::mark_waiting_for_password(std::uint64_t upload_id) {
  auto found = uploads_.find(upload_id);
  if (found == uploads_.end()) return false;
  found->second.status = SshFileUploadStatus::WaitingForPassword;
  return true;
}

// The shell reports death by a signal as 128 plus its number, so 130 is Ctrl-C (2) and 141 a
// closed pipe (13). Other codes, such as 1 or 255, mean failure. The record and its batch file
// stay until `terminate`.
bool SshFileUploads::finish_upload(std::uint64_t upload_id, std::int32_t exit_code) {
  auto found = uploads_.find(upload_id);
  if (found == uploads_.end()) return false;
  // Interrupted transfers (Ctrl-C, a closed pipe) still count as done, as on Windows' Ctrl-C code.
  const bool done = exit_code == 0 || exit_code == 130 || exit_code == 141 || exit_code == -1073741510;
  found->second.status = done ? SshFileUploadStatus::Uploaded : SshFileUploadStatus::Failed;
  return true;
}

// Kept apart from the status, so closing the session does not change whether the upload counts as
// running, done or failed.
bool SshFileUploads::set_session_closed(std::uint64_t upload_id, bool closed) {
  auto found = uploads_.find(upload_id);
  if (found == uploads_.end()) return false;
  found->second.session_closed = closed;
  return true;
}

}  // namespace kivo::terminal::view
