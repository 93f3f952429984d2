/*
 * Turns a block into a flat record, the record into JSON, and JSON back into a record. Command and
 * output travel as arrays of byte values and the prompts as hexadecimal, so escape sequences and
 * text that is not UTF-8 survive the trip. Reading goes from the whole to the parts: syntax,
 * duplicate keys, required keys, then each field's type. The first failure is returned and no
 * partial record gets out. The small readers at the top share one convention: an error, an empty
 * optional for a missing or null key, or the value.
 */
#include "terminal/model/block/serialized_block.h"

#include <nlohmann/json.hpp>

#include <array>
#include <unordered_set>

namespace kivo::terminal::model::block {

namespace {

using nlohmann::ordered_json;
using Kind = SerializedBlockError::Kind;
using TextOptions = grid::GridHandler::TextOptions;

// One more than a round 5,000: the row the cursor stands on after the last line feed counts too.
constexpr std::uint64_t kMaxOutputRows = 5001;

// Consulted only for spotting duplicates: a repeated key that is not listed here is ignored like
// other unknown keys. A key added to `to_json` belongs here too, or its repetition goes
// unreported.
constexpr std::array<std::string_view, 19> kKeys = {
    "id",          "stylized_command", "stylized_output", "pwd",          "git_branch",
    "virtual_env", "conda_env",        "exit_code",       "did_execute",  "completed_ts",
    "start_ts",    "ps1",              "rprompt",         "honor_ps1",    "is_background",
    "session_id",  "shell_host",       "prompt_snapshot", "ai_metadata",
};

// Indexed by the numeric value of `ShellType` when writing, and searched to get that value back
// when reading, so the order must match the enum.
constexpr std::array<std::string_view, 4> kShellTypeNames = {"Zsh", "Bash", "Fish", "PowerShell"};

// A started grid counts as having no text only once it is finished; while still open it is treated
// as having some, even if empty.
bool has_no_text(const BlockGrid& g) { return !g.started() || (g.finished() && g.is_empty()); }

// The cast keeps bytes above 127 positive: 0xC3 is written as 195, not -61, which `read_bytes`
// would refuse. Empty input gives an empty array, not null.
ordered_json bytes_json(std::string_view bytes) {
  ordered_json array = ordered_json::array();
  for (char c : bytes) array.push_back(static_cast<unsigned char>(c));
  return array;
}

template <typename T>
ordered_json optional_json(const std::optional<T>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

std::optional<std::string> prompt_snapshot_json(const PromptSnapshot& snapshot) {
  // With exceptions turned off, a failed parse yields a discarded value. Parsing first lets the
  // chips be nested as JSON instead of as a quoted string.
  const ordered_json chips = ordered_json::parse(snapshot.chips_json, nullptr, false);
  if (chips.is_discarded()) return std::nullopt;
  ordered_json out;
  out["chips"] = chips;
  out["same_line_prompt_enabled"] = snapshot.same_line_prompt_enabled;
  out["separator"] = snapshot.separator;
  return out.dump(-1, ' ', false, ordered_json::error_handler_t::strict);
}

// The plain `dump` is strict about UTF-8 and throws. Catching that here costs the record only its
// metadata, not the whole block.
std::optional<std::string> ai_metadata_json(const AiMetadata& metadata) {
  ordered_json out;
  out["action_id"] = metadata.action_id;
  out["conversation_id"] = metadata.conversation_id;
  out["conversation_phase"] = metadata.conversation_phase;
  try {
    return out.dump();
  } catch (const ordered_json::exception&) {
    return std::nullopt;  // text that is not UTF-8
  }
}

SerializedBlockError wrong_type(std::string_view key) { return {Kind::WrongType, std::string(key)}; }

// Inverse of `bytes_json`. The error names the array's key, not the position of the bad element.
std::expected<std::string, SerializedBlockError> read_bytes(const ordered_json& value, std::string_view key) {
  if (!value.is_array()) return std::unexpected(wrong_type(key));
  std::string out;
  out.reserve(value.size());
  for (const ordered_json& b : value) {
    // The parser stores non-negative integers as unsigned, so -1, 1.0 and 256 all fail here, and
    // the narrowing below loses nothing.
    if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return std::unexpected(wrong_type(key));
    out.push_back(static_cast<char>(b.get<std::uint64_t>()));
  }
  return out;
}

// The outer layer tells of an error, the inner one of absence: a missing key and an explicit null
// both give an empty optional, while a number or an object is an error.
std::expected<std::optional<std::string>, SerializedBlockError> read_text(const ordered_json& object,
                                                                         std::string_view key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::optional<std::string>{};
  if (!it->is_string()) return std::unexpected(wrong_type(key));
  return std::optional<std::string>(it->get<std::string>());
}

// A string that is not a valid time is reported as `WrongType` for its key, just like a value that
// is not a string.
std::expected<std::optional<LocalDateTime>, SerializedBlockError> read_time(const ordered_json& object,
                                                                           std::string_view key) {
  auto text = read_text(object, key);
  if (!text) return std::unexpected(text.error());
  if (!*text) return std::optional<LocalDateTime>{};
  auto parsed = LocalDateTime::parse_rfc3339(**text);
  if (!parsed) return std::unexpected(wrong_type(key));
  return parsed;
}

// The host as a whole may be absent, but once present it needs all three of its fields. Errors
// about them name the inner key, such as "user".
std::expected<std::optional<ShellHost>, SerializedBlockError> read_shell_host(const ordered_json& object) {
  const auto it = object.find("shell_host");
  if (it == object.end() || it->is_null()) return std::optional<ShellHost>{};
  const ordered_json& host = *it;
  if (!host.is_object()) return std::unexpected(wrong_type("shell_host"));
  for (std::string_view key : {"shell_type", "user", "hostname"}) {
    const auto field = host.find(key);
    if (field == host.end()) return std::unexpected(SerializedBlockError{Kind::MissingField, std::string(key)});
    if (!field->is_string()) return std::unexpected(wrong_type(key));
  }
  const std::string type = host["shell_type"].get<std::string>();
  // The match is exact, case included. The position found becomes the enum value: "Fish" is at
  // index 2.
  const auto name = std::ranges::find(kShellTypeNames, type);
  if (name == kShellTypeNames.end()) return std::unexpected(wrong_type("shell_type"));
  return ShellHost{host["user"].get<std::string>(), host["hostname"].get<std::string>(),
                   static_cast<ShellType>(name - kShellTypeNames.begin())};
}

}  // namespace

std::optional<std::string> prompt_snapshot_text(const PromptSnapshot& snapshot) { return prompt_snapshot_json(snapshot); }

std::string encode_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Unsigned, so that the shift gives an index from 0 to 15: 0xE2 splits into 14 and 2, written
    // "e2". A negative char would index outside the digits.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0xF]);
  }
  return out;
}

// Fields whose grid has no text keep their defaults: empty strings for command and output, no
// value for the prompts.
SerializedBlock SerializedBlock::from_block(const Block& block) {
  SerializedBlock out;
  out.id = block.id();
  const BlockGrid& command = block.command_grid();
  if (!has_no_text(command)) {
    out.stylized_command = block.header().command_text(TextOptions{.styled = true, .obfuscate_secrets = false});
  }
  const BlockGrid& output = block.output_grid();
  if (!has_no_text(output)) {
    const std::uint64_t n = output.content_lines();
    // Keeps the tail: with 6,000 rows it starts at row 999 and takes rows 999 to 5,999, which is
    // 5,001. The comparison comes first because the unsigned subtraction would wrap for shorter
    // output.
    const std::uint64_t first = n > kMaxOutputRows ? n - kMaxOutputRows : 0;
    // Every row, whatever an output filter shows.
    out.stylized_output = output.grid().text_in_rows(
        {first, 0}, {n - 1, output.grid().columns() - 1},
        TextOptions{.styled = true, .obfuscate_secrets = false, .force_obfuscate = false, .all_rows = true});
  }
  out.pwd = block.pwd;
  out.git_branch = block.git_branch;
  out.virtual_env = block.virtual_env;
  out.conda_env = block.conda_env;
  out.exit_code = block.exit_code();
  const BlockState state = block.state();
  // A background block is not counted as executed; it is marked by `is_background` instead.
  out.did_execute = state == BlockState::Executing || state == BlockState::DoneWithExecution || state == BlockState::Static;
  out.completed_ts = block.completed_ts();
  out.start_ts = block.start_ts();
  const TextOptions styled_redacted{.styled = true, .obfuscate_secrets = true};
  // The left prompt lives in the command grid, so that grid must have text. `Empty` means that the
  // prompt left nothing there, and the field stays absent.
  if (!has_no_text(command) && !std::holds_alternative<prompt_end::Empty>(block.header().prompt_end())) {
    out.ps1 = encode_hex(block.header().prompt_text(styled_redacted));
  }
  const BlockGrid& rprompt = block.rprompt_grid();
  if (!has_no_text(rprompt)) {
    const std::uint64_t n = rprompt.content_lines();
    std::string text = rprompt.grid().text_in_rows({0, 0}, {n - 1, rprompt.grid().columns() - 1}, styled_redacted);
    // Has to happen before encoding, after which the newline would be the digits "0a".
    grid::trim_trailing_newline(text);
    out.rprompt = encode_hex(text);
  }
  out.honor_ps1 = block.header().honor_ps1();
  out.is_background = state == BlockState::Background;
  out.session_id = block.session_id;
  out.shell_host = block.shell_host;
  // Chips that don't parse leave the field absent, and the rest of the record is still built.
  if (block.prompt_snapshot) out.prompt_snapshot = prompt_snapshot_json(*block.prompt_snapshot);
  if (block.ai_metadata) out.ai_metadata = ai_metadata_json(*block.ai_metadata);
  return out;
}

// `ordered_json` keeps insertion order, so the order of these assignments is the key order in the
// text. Absent values are assigned null explicitly to keep each key present.
std::string SerializedBlock::to_json() const {
  ordered_json j;
  j["id"] = id;
  j["stylized_command"] = bytes_json(stylized_command);
  j["stylized_output"] = bytes_json(stylized_output);
  j["pwd"] = optional_json(pwd);
  j["git_branch"] = optional_json(git_branch);
  j["virtual_env"] = optional_json(virtual_env);
  j["conda_env"] = optional_json(conda_env);
  j["exit_code"] = exit_code;
  j["did_execute"] = did_execute;
  j["completed_ts"] = completed_ts ? ordered_json(completed_ts->to_rfc3339()) : ordered_json(nullptr);
  j["start_ts"] = start_ts ? ordered_json(start_ts->to_rfc3339()) : ordered_json(nullptr);
  j["ps1"] = optional_json(ps1);
  j["rprompt"] = optional_json(rprompt);
  j["honor_ps1"] = honor_ps1;
  j["is_background"] = is_background;
  j["session_id"] = optional_json(session_id);
  if (shell_host) {
    ordered_json host;
    host["shell_type"] = kShellTypeNames[static_cast<std::size_t>(shell_host->shell_type)];
    host["user"] = shell_host->user;
    host["hostname"] = shell_host->hostname;
    j["shell_host"] = std::move(host);
  } else {
    j["shell_host"] = nullptr;
  }
  j["prompt_snapshot"] = optional_json(prompt_snapshot);
  j["ai_metadata"] = optional_json(ai_metadata);
  // Texts from the shell need not be UTF-8; replace what is not rather than fail the record.
  return j.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

std::expected<SerializedBlock, SerializedBlockError> SerializedBlock::from_json(std::string_view text) {
  std::optional<std::string> duplicate;
  std::unordered_set<std::string> seen;
  // Repeats have to be caught during the parse, since the finished object holds one value per key.
  // Returning true keeps everything parsed.
  const ordered_json::parser_callback_t track_keys = [&](int depth, ordered_json::parse_event_t event,
                                                         ordered_json& parsed) {
    // Depth 1 is the record's own object, so keys inside `shell_host` or an unknown nested value
    // are not compared with the record's keys.
    if (depth == 1 && event == ordered_json::parse_event_t::key) {
      const std::string& key = parsed.get_ref<const std::string&>();
      // Only the first repeated key is remembered. It is reported after the parse succeeds, so a
      // syntax error later in the text takes precedence.
      if (!seen.insert(key).second && !duplicate &&
          std::ranges::find(kKeys, key) != kKeys.end()) {
        duplicate = key;
      }
    }
    return true;
  };
  ordered_json j;
  try {
    j = ordered_json::parse(text.begin(), text.end(), track_keys);
  } catch (const ordered_json::parse_error& e) {
    const std::string_view message = e.what();
    // The library throws the same exception type for both cases, which leaves its message wording
    // to tell them apart. A library update that rewords it would turn trailing characters into
    // `Syntax`.
    const Kind kind =
        message.find("; expected end of input") != std::string_view::npos ? Kind::TrailingCharacters : Kind::Syntax;
    return std::unexpected(SerializedBlockError{kind, std::string(message)});
  }
  if (duplicate) return std::unexpected(SerializedBlockError{Kind::DuplicateField, *duplicate});
  // Must precede the lookups by key, which throw on other JSON types such as an array.
  if (!j.is_object()) return std::unexpected(SerializedBlockError{Kind::WrongType, "record"});
  // The keys that can't be absent. Checking them here also means that the later `j[...]` lookups
  // find an entry instead of inserting a null one. A key present with null passes this loop and
  // fails its type check below.
  for (std::string_view key : {"id", "stylized_command", "stylized_output", "exit_code", "did_execute", "honor_ps1",
                               "is_background"}) {
    if (!j.contains(key)) return std::unexpected(SerializedBlockError{Kind::MissingField, std::string(key)});
  }

  SerializedBlock out;
  if (!j["id"].is_string()) return std::unexpected(wrong_type("id"));
  out.id = j["id"].get<std::string>();
  auto command = read_bytes(j["stylized_command"], "stylized_command");
  if (!command) return std::unexpected(command.error());
  out.stylized_command = std::move(*command);
  auto output = read_bytes(j["stylized_output"], "stylized_output");
  if (!output) return std::unexpected(output.error());
  out.stylized_output = std::move(*output);

  // Optional texts, each paired with the member it fills. They are only checked to be strings: the
  // hexadecimal of the prompts and the JSON inside the snapshot and metadata are neither decoded
  // nor validated here.
  const std::pair<std::string_view, std::optional<std::string>*> texts[] = {
      {"pwd", &out.pwd},           {"git_branch", &out.git_branch},   {"virtual_env", &out.virtual_env},
      {"conda_env", &out.conda_env}, {"ps1", &out.ps1},              {"rprompt", &out.rprompt},
      {"prompt_snapshot", &out.prompt_snapshot}, {"ai_metadata", &out.ai_metadata},
  };
  for (const auto& [key, field] : texts) {
    auto value = read_text(j, key);
    if (!value) return std::unexpected(value.error());
    *field = std::move(*value);
  }

  const ordered_json& code = j["exit_code"];
  // Compared at 64 bits before narrowing, so 2147483648 is refused rather than wrapped to a
  // negative code.
  if (!code.is_number_integer() || code.get<std::int64_t>() < INT32_MIN || code.get<std::int64_t>() > INT32_MAX) {
    return std::unexpected(wrong_type("exit_code"));
  }
  out.exit_code = static_cast<std::int32_t>(code.get<std::int64_t>());
  const std::pair<std::string_view, bool*> flags[] = {
      {"did_execute", &out.did_execute}, {"honor_ps1", &out.honor_ps1}, {"is_background", &out.is_background}};
  // Strictly true or false; 0, 1 and null are type errors.
  for (const auto& [key, field] : flags) {
    if (!j[key].is_boolean()) return std::unexpected(wrong_type(key));
    *field = j[key].get<bool>();
  }
  auto completed = read_time(j, "completed_ts");
  if (!completed) return std::unexpected(completed.error());
  out.completed_ts = *completed;
  auto started = read_time(j, "start_ts");
  if (!started) return std::unexpected(started.error());
  out.start_ts = *started;
  // Absent and null both leave the id unset, while a negative or fractional number is an error.
  if (const auto it = j.find("session_id"); it != j.end() && !it->is_null()) {
    if (!it->is_number_unsigned()) return std::unexpected(wrong_type("session_id"));
    out.session_id = it->get<std::uint64_t>();
  }
  auto host = read_shell_host(j);
  if (!host) return std::unexpected(host.error());
  out.shell_host = std::move(*host);
  return out;
}

}  // namespace kivo::terminal::model::block
