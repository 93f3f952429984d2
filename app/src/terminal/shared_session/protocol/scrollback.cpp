#include "terminal/shared_session/protocol/scrollback.h"

#include <array>
#include <chrono>

#include <fmt/format.h>

#include "terminal/shared_session/protocol/json_write.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

using model::block::LocalDateTime;
using model::block::SerializedBlock;
using model::block::ShellHost;

constexpr std::array<std::string_view, 4> kShellTypeNames = {"Zsh", "Bash", "Fish", "PowerShell"};

JsonResult<ScrollbackBlock> read_scrollback_block(JsonReader& reader) {
  static constexpr std::array<std::string_view, 1> keys = {"raw"};
  ScrollbackBlock block;
  auto read = read_struct<1>(reader, "struct ScrollbackBlock", keys, {}, [&](std::size_t, JsonReader& r) {
    return r.read_byte_array(block.raw, "a sequence");
  });
  if (!read) return std::unexpected(read.error());
  return block;
}

JsonResult<std::optional<LocalDateTime>> read_date_time(JsonReader& reader) {
  return read_nullable(reader, [](JsonReader& r) -> JsonResult<LocalDateTime> {
    auto text = r.read_string();
    if (!text) return std::unexpected(text.error());
    auto time = LocalDateTime::parse_rfc3339(*text);
    if (!time) {
      return std::unexpected(r.error(JsonError::Kind::InvalidValue,
                                     fmt::format("invalid value: string \"{}\", expected an RFC 3339 date-time", *text)));
    }
    return *time;
  });
}

JsonResult<ShellHost> read_shell_host(JsonReader& reader) {
  static constexpr std::array<std::string_view, 3> keys = {"shell_type", "user", "hostname"};
  ShellHost host;
  auto read = read_struct<3>(reader, "struct ShellHost", keys, {}, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    if (i == 1) return into(host.user, [&] { return r.read_string(); });
    if (i == 2) return into(host.hostname, [&] { return r.read_string(); });
    auto index = serialization::read_variant_name(r, kShellTypeNames);
    if (!index) return std::unexpected(index.error());
    host.shell_type = static_cast<ShellType>(*index);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return host;
}

}  // namespace

void write(std::string& out, const Scrollback& scrollback) {
  json::key(out, "blocks", true);
  out.push_back('[');
  for (std::size_t i = 0; i < scrollback.blocks.size(); ++i) {
    if (i != 0) out.push_back(',');
    json::key(out, "raw", true);
    json::bytes(out, scrollback.blocks[i].raw);
    out.push_back('}');
  }
  out.push_back(']');
  json::key(out, "is_alt_screen_active");
  json::boolean(out, scrollback.is_alt_screen_active);
  out.push_back('}');
}

JsonResult<Scrollback> read_scrollback(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"blocks", "is_alt_screen_active"};
  Scrollback scrollback;
  auto read = read_struct<2>(reader, "struct Scrollback", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 1) return into(scrollback.is_alt_screen_active, [&] { return r.read_bool(); });
    return into(scrollback.blocks, [&] { return serialization::read_list(r, "a sequence", read_scrollback_block); });
  });
  if (!read) return std::unexpected(read.error());
  return scrollback;
}

std::string write_date_time(const LocalDateTime& time) {
  using namespace std::chrono;
  const auto local = time.utc + seconds(time.utc_offset_seconds);
  const auto day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss<microseconds> clock(local - day);
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(date.year()),
                                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                                clock.hours().count(), clock.minutes().count(), clock.seconds().count());
  const auto micros = clock.subseconds().count();
  if (micros != 0) {
    if (micros % 1000 == 0) out += fmt::format(".{:03}", micros / 1000);
    else out += fmt::format(".{:06}", micros);
  }
  const int offset = time.utc_offset_seconds;
  const int magnitude = offset < 0 ? -offset : offset;
  out += fmt::format("{}{:02}:{:02}", offset < 0 ? '-' : '+', magnitude / 3600, (magnitude / 60) % 60);
  return out;
}

std::string write_serialized_block(const SerializedBlock& block) {
  std::string out;
  out.reserve(64 + 4 * (block.stylized_command.size() + block.stylized_output.size()));
  json::key(out, "id", true);
  json::string(out, block.id);
  json::key(out, "stylized_command");
  json::bytes(out, block.stylized_command);
  json::key(out, "stylized_output");
  json::bytes(out, block.stylized_output);
  json::key(out, "pwd");
  json::optional_string(out, block.pwd);
  json::key(out, "git_branch");
  json::optional_string(out, block.git_branch);
  json::key(out, "virtual_env");
  json::optional_string(out, block.virtual_env);
  json::key(out, "conda_env");
  json::optional_string(out, block.conda_env);
  json::key(out, "exit_code");
  json::i64(out, block.exit_code);
  json::key(out, "did_execute");
  json::boolean(out, block.did_execute);
  const auto time = [&](const std::optional<LocalDateTime>& t) {
    if (t) json::string(out, write_date_time(*t));
    else out += "null";
  };
  json::key(out, "completed_ts");
  time(block.completed_ts);
  json::key(out, "start_ts");
  time(block.start_ts);
  json::key(out, "ps1");
  json::optional_string(out, block.ps1);
  json::key(out, "rprompt");
  json::optional_string(out, block.rprompt);
  json::key(out, "honor_ps1");
  json::boolean(out, block.honor_ps1);
  json::key(out, "is_background");
  json::boolean(out, block.is_background);
  json::key(out, "session_id");
  if (block.session_id) json::u64(out, *block.session_id);
  else out += "null";
  json::key(out, "shell_host");
  if (block.shell_host) {
    json::key(out, "shell_type", true);
    json::string(out, kShellTypeNames[static_cast<std::size_t>(block.shell_host->shell_type)]);
    json::key(out, "user");
    json::string(out, block.shell_host->user);
    json::key(out, "hostname");
    json::string(out, block.shell_host->hostname);
    out.push_back('}');
  } else {
    out += "null";
  }
  json::key(out, "prompt_snapshot");
  json::optional_string(out, block.prompt_snapshot);
  json::key(out, "ai_metadata");
  json::optional_string(out, block.ai_metadata);
  out.push_back('}');
  return out;
}

JsonResult<SerializedBlock> read_serialized_block(JsonReader& reader) {
  static constexpr std::array<std::string_view, 19> keys = {
      "id",          "stylized_command", "stylized_output", "pwd",       "git_branch",    "virtual_env",
      "conda_env",   "exit_code",        "did_execute",     "completed_ts", "start_ts",   "ps1",
      "rprompt",     "honor_ps1",        "is_background",   "session_id", "shell_host",   "prompt_snapshot",
      "ai_metadata"};
  // Required: id, the two byte arrays, exit_code, did_execute, honor_ps1, is_background.
  std::bitset<19> optional;
  optional.set();
  for (std::size_t i : {0, 1, 2, 7, 8, 13, 14}) optional.reset(i);
  SerializedBlock block;
  auto read = read_struct<19>(reader, "struct SerializedBlock", keys, optional,
                              [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
                                switch (i) {
                                  case 0: return into(block.id, [&] { return r.read_string(); });
                                  case 1: return r.read_byte_array(block.stylized_command, "a sequence");
                                  case 2: return r.read_byte_array(block.stylized_output, "a sequence");
                                  case 3: return into(block.pwd, [&] { return read_nullable(r, read_string); });
                                  case 4: return into(block.git_branch, [&] { return read_nullable(r, read_string); });
                                  case 5: return into(block.virtual_env, [&] { return read_nullable(r, read_string); });
                                  case 6: return into(block.conda_env, [&] { return read_nullable(r, read_string); });
                                  case 7: return into(block.exit_code, [&] { return r.read_i32(); });
                                  case 8: return into(block.did_execute, [&] { return r.read_bool(); });
                                  case 9: return into(block.completed_ts, [&] { return read_date_time(r); });
                                  case 10: return into(block.start_ts, [&] { return read_date_time(r); });
                                  case 11: return into(block.ps1, [&] { return read_nullable(r, read_string); });
                                  case 12: return into(block.rprompt, [&] { return read_nullable(r, read_string); });
                                  case 13: return into(block.honor_ps1, [&] { return r.read_bool(); });
                                  case 14: return into(block.is_background, [&] { return r.read_bool(); });
                                  case 15: return into(block.session_id, [&] { return read_nullable(r, read_u64); });
                                  case 16: return into(block.shell_host, [&] { return read_nullable(r, read_shell_host); });
                                  case 17:
                                    return into(block.prompt_snapshot, [&] { return read_nullable(r, read_string); });
                                  default:
                                    return into(block.ai_metadata, [&] { return read_nullable(r, read_string); });
                                }
                              });
  if (!read) return std::unexpected(read.error());
  return block;
}

std::string write_prompt_snapshot(const model::block::PromptSnapshot& snapshot) {
  std::string out;
  json::key(out, "chips", true);
  out += snapshot.chips_json.empty() ? std::string("[]") : snapshot.chips_json;
  json::key(out, "same_line_prompt_enabled");
  json::boolean(out, snapshot.same_line_prompt_enabled);
  json::key(out, "separator");
  json::string(out, snapshot.separator.empty() ? std::string_view("None") : std::string_view(snapshot.separator));
  out.push_back('}');
  return out;
}

JsonResult<model::block::PromptSnapshot> read_prompt_snapshot(std::string_view text) {
  return read_text(text, [](JsonReader& reader) -> JsonResult<model::block::PromptSnapshot> {
    static constexpr std::array<std::string_view, 3> keys = {"chips", "same_line_prompt_enabled", "separator"};
    static constexpr std::array<serialization::VariantInfo, 4> separators = {
        {{"None"}, {"PercentSign"}, {"DollarSign"}, {"ChevronSymbol"}}};
    model::block::PromptSnapshot snapshot;
    auto read = read_struct<3>(reader, "struct PromptSnapshot", keys, {}, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
      if (i == 1) return into(snapshot.same_line_prompt_enabled, [&] { return r.read_bool(); });
      if (i == 2) {
        auto index = serialization::read_tagged(r, separators, [](std::size_t, JsonReader&) { return JsonResult<void>{}; });
        if (!index) return std::unexpected(index.error());
        snapshot.separator = std::string(separators[*index].name);
        return {};
      }
      // The chips are the prompt's own records: checked to be an array, kept as their text.
      if (r.peek() != '[') return std::unexpected(r.invalid_type("a sequence"));
      const std::size_t start = r.offset();
      if (auto skipped = r.skip_value(); !skipped) return skipped;
      snapshot.chips_json = std::string(r.text_since(start));
      return {};
    });
    if (!read) return std::unexpected(read.error());
    return snapshot;
  });
}

JsonResult<SerializedBlock> read_serialized_block(std::string_view text) {
  return read_text(text, [](JsonReader& r) { return read_serialized_block(r); });
}

}  // namespace kivo::terminal::shared_session::protocol
