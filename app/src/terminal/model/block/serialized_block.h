// A block as a self-contained record: what session restore, the completion report and a shared
// session's viewers receive. Its JSON form is a compact object with every key always present
// (absent values as null) in a fixed order; command and output are byte arrays of styled text.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/model/block/block.h"
#include "terminal/model/block/local_date_time.h"

namespace kivo::terminal::model::block {

struct SerializedBlockError {
  enum class Kind : std::uint8_t { Syntax, MissingField, DuplicateField, TrailingCharacters, WrongType };
  Kind kind = Kind::Syntax;
  // The key concerned, or the parser's message.
  std::string detail;
};

struct SerializedBlock {
  std::string id;
  std::string stylized_command;  // bytes: styled text with escape sequences
  std::string stylized_output;   // bytes
  std::optional<std::string> pwd;
  std::optional<std::string> git_branch;
  std::optional<std::string> virtual_env;
  std::optional<std::string> conda_env;
  std::int32_t exit_code = 0;
  bool did_execute = false;
  std::optional<LocalDateTime> completed_ts;
  std::optional<LocalDateTime> start_ts;
  // Lowercase hexadecimal of the styled, redacted prompt text.
  std::optional<std::string> ps1;
  std::optional<std::string> rprompt;
  bool honor_ps1 = false;
  bool is_background = false;
  std::optional<std::uint64_t> session_id;
  std::optional<ShellHost> shell_host;
  // Compact JSON texts of the prompt snapshot and of the AI metadata.
  std::optional<std::string> prompt_snapshot;
  std::optional<std::string> ai_metadata;

  // The output keeps at most its last 5,001 rows.
  static SerializedBlock from_block(const Block& block);
  std::string to_json() const;
  // Keys in any order, unknown keys skipped; duplicates, missing required keys, wrong types and
  // anything but whitespace after the object are errors.
  static std::expected<SerializedBlock, SerializedBlockError> from_json(std::string_view text);

  bool operator==(const SerializedBlock&) const = default;
};

std::string encode_hex(std::string_view bytes);

// A prompt snapshot as the compact JSON text a block record and a shared session carry; none
// when its chips are not valid JSON.
std::optional<std::string> prompt_snapshot_text(const PromptSnapshot& snapshot);

}  // namespace kivo::terminal::model::block
