/*
 * Builds one sftp command line by quoting twice, innermost first: each path for sftp's batch
 * reader, then the joined batch for the local shell.
 */
#include "terminal/ssh/file_upload.h"

namespace kivo::terminal::ssh {
namespace {

std::string shell_single_quoted(std::string_view text) {
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      // A single-quoted word cannot hold a quote, so this closes it, adds an escaped quote and
      // reopens it: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  out += '\'';
  return out;
}

std::string sftp_quoted(std::string_view path) {
  std::string out = "\"";
  for (const char c : path) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

std::string file_upload_command(std::string_view destination, std::optional<std::string_view> port,
                                std::span<const std::string> local_paths) {
  std::string batch;
  for (const std::string& path : local_paths) {
    if (!batch.empty()) batch += '\n';
    batch += "put " + sftp_quoted(path);
  }
  std::string command = "sftp ";
  if (port) command += "-P " + shell_single_quoted(*port) + " ";
  // The port and destination are shell words of their own.
  command += shell_single_quoted(destination) + " <<< " + shell_single_quoted(batch);
  return command;
}

}  // namespace kivo::terminal::ssh
