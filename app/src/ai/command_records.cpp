/*
 * Reads two small records from JSON, each through read_struct with a key table and a callback that
 * fills a local copy. The copy is returned only when the whole record was read; otherwise the
 * error is passed on.
 */
#include "ai/command_records.h"

#include <array>

#include "terminal/shared_session/protocol/read_helpers.h"

namespace kivo::ai {

using serialization::JsonReader;
using serialization::JsonResult;
using terminal::shared_session::protocol::into;
using terminal::shared_session::protocol::read_nullable;
using terminal::shared_session::protocol::read_struct;

JsonResult<CommandInfo> read_command_info(JsonReader& reader) {
  static constexpr std::array<std::string_view, 1> keys = {"is_interactive"};
  CommandInfo info;
  // There is one key, so the index needs no check.
  auto read = read_struct<1>(reader, "struct CommandInfo", keys, {}, [&](std::size_t, JsonReader& r) {
    return into(info.is_interactive, [&] { return r.read_bool(); });
  });
  if (!read) return std::unexpected(read.error());
  return info;
}

JsonResult<GeneratedFileLocations> read_generated_file_locations(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"file_name", "line_numbers"};
  GeneratedFileLocations locations;
  // The bitset text starts with the highest bit: "10" sets bit 1, line_numbers, the optional
  // member.
  auto read = read_struct<2>(
      reader, "struct GeneratedFileLocations", keys, std::bitset<2>("10"), [&](std::size_t i, JsonReader& r) {
        if (i == 0) return into(locations.file_name, [&] { return r.read_string(); });
        return into(locations.line_numbers, [&] {
          // A null leaves no list, while "[]" gives an empty one.
          return read_nullable(r, [](JsonReader& lr) {
            return serialization::read_list(lr, "a sequence", terminal::shared_session::protocol::read_u64);
          });
        });
      });
  if (!read) return std::unexpected(read.error());
  return locations;
}

}  // namespace kivo::ai
