/*
 * Converts terminal events, prompts, window sizes, points and selections to JSON text and back.
 * Each write overload appends to the caller's string, so larger values are built by nesting calls
 * around smaller ones. The readers pull from a JsonReader in the same nesting, fill a local value
 * and hand back either that value or the error. A variant travels under its name: the bare name
 * when it has no content, otherwise an object whose single key is the name. Writers and readers
 * share the name tables below and link them to types by position alone.
 */
#include "terminal/shared_session/protocol/terminal_events.h"

#include <array>

#include "terminal/shared_session/protocol/json_write.h"

namespace kivo::terminal::shared_session::protocol {
namespace {

using serialization::VariantContent;
using serialization::VariantInfo;

// Indexed by the alternative's position in OrderedTerminalEventType, both when writing and when
// reading. Reordering either list alone would put a payload under the wrong name, and a fifth
// alternative needs a fifth name or write would index past the end.
constexpr std::array<std::string_view, 4> kEventTypeNames = {"PtyBytesRead", "CommandExecutionStarted",
                                                             "CommandExecutionFinished", "Resize"};
// Indexed by the numeric value of GridType, so the order has to match the enumerators: position 3
// is "Output" and GridType::Output is 3.
constexpr std::array<std::string_view, 5> kGridTypeNames = {"Prompt", "Rprompt", "Command", "Output",
                                                            "PromptAndCommand"};
// Indexed by the alternative's position in Selection. None is listed too so that the later names
// keep the right index, although write spells it out itself.
constexpr std::array<std::string_view, 4> kSelectionNames = {"None", "Blocks", "BlockText", "AltScreenText"};

// The content of a struct variant with one member.
template <class Read>
JsonResult<void> read_single(JsonReader& reader, std::string_view description, std::string_view key, Read&& read) {
  const std::array<std::string_view, 1> keys = {key};
  // With a single key the position passed to the callback can only be 0, so it is dropped and read
  // gets just the reader. The empty optional set makes the key required.
  return read_struct<1>(reader, description, keys, {}, [&](std::size_t, JsonReader& r) { return read(r); });
}

}  // namespace

// Tests for Reader only, so any other role value goes out as "Executor".
void write(std::string& out, Role role) { json::string(out, role == Role::Reader ? "Reader" : "Executor"); }

// Passing true to json::key opens the object, and the closing brace is added by hand at the end.
// 24 rows and 80 columns give {"num_rows":24,"num_cols":80}.
void write(std::string& out, const WindowSize& size) {
  json::key(out, "num_rows", true);
  json::u64(out, size.num_rows);
  json::key(out, "num_cols");
  json::u64(out, size.num_cols);
  out.push_back('}');
}

// Nests three objects: the event, the tag that names the alternative, and that alternative's own
// members. Event 7 with a 24 by 80 resize becomes
// {"event_no":7,"event_type":{"Resize":{"window_size":{"num_rows":24,"num_cols":80}}}}.
void write(std::string& out, const OrderedTerminalEvent& event) {
  json::key(out, "event_no", true);
  json::u64(out, event.event_no);
  json::key(out, "event_type");
  // Leaves the tag object open after its key, so the visit below has to supply exactly one value.
  json::tag(out, kEventTypeNames[event.event_type.index()]);
  std::visit(
      [&](const auto& e) {
        using T = std::decay_t<decltype(e)>;
        // The branch is picked at compile time for each alternative, since a plain if would not
        // compile where e lacks the member being written.
        if constexpr (std::is_same_v<T, event_type::PtyBytesRead>) {
          json::key(out, "bytes", true);
          json::bytes(out, e.bytes);
        } else if constexpr (std::is_same_v<T, event_type::CommandExecutionStarted>) {
          json::key(out, "participant_id", true);
          json::string(out, e.participant_id);
        } else if constexpr (std::is_same_v<T, event_type::CommandExecutionFinished>) {
          json::key(out, "next_block_id", true);
          json::string(out, e.next_block_id);
        } else {
          // Takes whatever the earlier tests leave over, which is Resize. A new alternative
          // without a window_size member would fail to compile here instead of being written
          // wrongly.
          json::key(out, "window_size", true);
          write(out, e.window_size);
        }
      },
      event.event_type);
  // Closes, from the inside out, the alternative's members, the tag and the event. The branches
  // above leave their object open for this, while the nested WindowSize has already closed itself.
  out += "}}}";
}

void write(std::string& out, const ActivePrompt& prompt) {
  // PS1 has no content to send, so it is a bare string and must return before the tag form is
  // started.
  if (std::holds_alternative<active_prompt::PS1>(prompt)) {
    json::string(out, "PS1");
    return;
  }
  // Gives {"KivoPrompt":"text"}. The text follows the tag directly, with no member name, so one
  // brace is enough to close it.
  json::tag(out, "KivoPrompt");
  json::string(out, std::get<active_prompt::KivoPrompt>(prompt).text);
  out.push_back('}');
}

void write(std::string& out, const ActivePromptUpdate& update) {
  json::key(out, "active_prompt", true);
  write(out, update.active_prompt);
  json::key(out, "last_event_no");
  json::u64(out, update.last_event_no);
  out.push_back('}');
}

void write(std::string& out, const Point& point) {
  json::key(out, "row", true);
  json::u64(out, point.row);
  json::key(out, "col");
  json::u64(out, point.col);
  out.push_back('}');
}

void write(std::string& out, const BlockPoint& point) {
  json::key(out, "block_id", true);
  json::string(out, point.block_id);
  json::key(out, "grid_type");
  // The cast value is used as an index without a check, so grid_type has to hold one of the five
  // enumerators.
  json::string(out, kGridTypeNames[static_cast<std::size_t>(point.grid_type)]);
  json::key(out, "point");
  write(out, point.point);
  out.push_back('}');
}

void write(std::string& out, const Selection& value) {
  // None is written as the plain string "None". Returning here also keeps it away from the two
  // closing braces at the end, which would have nothing to close.
  if (std::holds_alternative<selection::None>(value)) {
    json::string(out, "None");
    return;
  }
  json::tag(out, kSelectionNames[value.index()]);
  if (const auto* blocks = std::get_if<selection::Blocks>(&value)) {
    json::key(out, "block_ids", true);
    out.push_back('[');
    for (std::size_t i = 0; i < blocks->block_ids.size(); ++i) {
      // The comma goes before every id but the first, so an empty list comes out as [] and there
      // is no trailing comma.
      if (i != 0) out.push_back(',');
      json::string(out, blocks->block_ids[i]);
    }
    out.push_back(']');
  } else {
    std::visit(
        [&](const auto& text) {
          // The visitor has to compile for all four alternatives. This test keeps the two text
          // selections, which share their member names, and leaves an empty body for None and
          // Blocks, neither of which reaches this visit at run time. The write overload for start
          // and end follows from their type, BlockPoint or Point.
          if constexpr (requires { text.is_reversed; }) {
            json::key(out, "start", true);
            write(out, text.start);
            json::key(out, "end");
            write(out, text.end);
            json::key(out, "is_reversed");
            json::boolean(out, text.is_reversed);
          }
        },
        value);
  }
  // Closes the member object and then the tag, for the Blocks branch as well as the text branch.
  out += "}}";
}

JsonResult<WindowSize> read_window_size(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"num_rows", "num_cols"};
  WindowSize size;
  auto read = read_struct<2>(reader, "struct WindowSize", keys, {}, [&](std::size_t i, JsonReader& r) {
    // Both operands are lvalues of one type, so the conditional names the field itself and the
    // number is stored in size, not in a copy. Position 0 is num_rows, as in keys.
    return into(i == 0 ? size.num_rows : size.num_cols, [&] { return r.read_u64(); });
  });
  if (!read) return std::unexpected(read.error());
  return size;
}

namespace {
// Reads the tag, then the one member belonging to that alternative. The position in variants picks
// the case below, so the two must stay in step with kEventTypeNames.
JsonResult<OrderedTerminalEventType> read_event_type(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 4> variants = {{{kEventTypeNames[0], VariantContent::Struct},
                                                           {kEventTypeNames[1], VariantContent::Struct},
                                                           {kEventTypeNames[2], VariantContent::Struct},
                                                           {kEventTypeNames[3], VariantContent::Struct}}};
  OrderedTerminalEventType value;
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    switch (i) {
      case 0: {
        event_type::PtyBytesRead e;
        auto read = read_single(r, "struct variant OrderedTerminalEventType::PtyBytesRead", "bytes",
                                [&](JsonReader& fr) { return fr.read_byte_array(e.bytes, "a sequence"); });
        // Stored before read is looked at. On a failed read the error goes back through the
        // callback's result, and the check on index then returns it in place of this value.
        value = std::move(e);
        return read;
      }
      case 1: {
        event_type::CommandExecutionStarted e;
        auto read = read_single(r, "struct variant OrderedTerminalEventType::CommandExecutionStarted",
                                "participant_id",
                                [&](JsonReader& fr) { return into(e.participant_id, [&] { return fr.read_string(); }); });
        value = std::move(e);
        return read;
      }
      case 2: {
        event_type::CommandExecutionFinished e;
        auto read = read_single(r, "struct variant OrderedTerminalEventType::CommandExecutionFinished",
                                "next_block_id",
                                [&](JsonReader& fr) { return into(e.next_block_id, [&] { return fr.read_string(); }); });
        value = std::move(e);
        return read;
      }
      // Stands for index 3, Resize, the only one left of the four variants. Written as default, it
      // also gives every path through the lambda a return.
      default: {
        event_type::Resize e;
        auto read = read_single(r, "struct variant OrderedTerminalEventType::Resize", "window_size",
                                [&](JsonReader& fr) { return into(e.window_size, [&] { return read_window_size(fr); }); });
        value = e;
        return read;
      }
    }
  });
  if (!index) return std::unexpected(index.error());
  return value;
}
}  // namespace

JsonResult<OrderedTerminalEvent> read_ordered_terminal_event(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"event_no", "event_type"};
  OrderedTerminalEvent event;
  // The callback gets a key's position in keys, not its name, so reordering keys means changing
  // the tests inside as well.
  auto read = read_struct<2>(reader, "struct OrderedTerminalEvent", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(event.event_no, [&] { return r.read_u64(); });
    return into(event.event_type, [&] { return read_event_type(r); });
  });
  if (!read) return std::unexpected(read.error());
  return event;
}

JsonResult<ActivePromptUpdate> read_active_prompt_update(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"active_prompt", "last_event_no"};
  ActivePromptUpdate update;
  auto read = read_struct<2>(reader, "struct ActivePromptUpdate", keys, {}, [&](std::size_t i, JsonReader& r) {
    if (i == 0) return into(update.active_prompt, [&] { return read_active_prompt(r); });
    return into(update.last_event_no, [&] { return r.read_u64(); });
  });
  if (!read) return std::unexpected(read.error());
  return update;
}

JsonResult<Point> read_point(JsonReader& reader) {
  static constexpr std::array<std::string_view, 2> keys = {"row", "col"};
  Point point;
  auto read = read_struct<2>(reader, "struct Point", keys, {}, [&](std::size_t i, JsonReader& r) {
    return into(i == 0 ? point.row : point.col, [&] { return r.read_u64(); });
  });
  if (!read) return std::unexpected(read.error());
  return point;
}

JsonResult<BlockPoint> read_block_point(JsonReader& reader) {
  static constexpr std::array<std::string_view, 3> keys = {"block_id", "grid_type", "point"};
  // Names without a content kind stand for variants that carry nothing, unlike the struct variants
  // listed for events and selections.
  static constexpr std::array<VariantInfo, 5> grids = {
      {{kGridTypeNames[0]}, {kGridTypeNames[1]}, {kGridTypeNames[2]}, {kGridTypeNames[3]}, {kGridTypeNames[4]}}};
  BlockPoint point;
  // The result type is spelled out because the branches return different things, among them
  // std::unexpected and an empty brace list, from which it could not be deduced.
  auto read = read_struct<3>(reader, "struct BlockPoint", keys, {}, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    if (i == 0) return into(point.block_id, [&] { return r.read_string(); });
    if (i == 2) return into(point.point, [&] { return read_point(r); });
    // Reached for position 1, grid_type, after the other two have returned. The callback reads
    // nothing since a grid type has no content; only the matched index matters.
    auto index = serialization::read_tagged(r, grids, [](std::size_t, JsonReader&) { return JsonResult<void>{}; });
    if (!index) return std::unexpected(index.error());
    // Turns a table position into the enumerator of the same value: "Command" is at 2 and becomes
    // GridType::Command.
    point.grid_type = static_cast<GridType>(*index);
    return {};
  });
  if (!read) return std::unexpected(read.error());
  return point;
}

JsonResult<Selection> read_selection(JsonReader& reader) {
  static constexpr std::array<VariantInfo, 4> variants = {{{kSelectionNames[0]},
                                                           {kSelectionNames[1], VariantContent::Struct},
                                                           {kSelectionNames[2], VariantContent::Struct},
                                                           {kSelectionNames[3], VariantContent::Struct}}};
  // None is the result unless the callback replaces it. The callback has no branch for index 0, so
  // it counts on being called only for variants that have content.
  Selection value = selection::None{};
  auto index = serialization::read_tagged(reader, variants, [&](std::size_t i, JsonReader& r) -> JsonResult<void> {
    if (i == 1) {
      selection::Blocks blocks;
      auto read = read_single(r, "struct variant Selection::Blocks", "block_ids", [&](JsonReader& fr) {
        return into(blocks.block_ids, [&] { return serialization::read_list(fr, "a sequence", read_string); });
      });
      value = std::move(blocks);
      return read;
    }
    // Shared by both text selections. Their members have the same names and order, and differ only
    // in whether an end is a BlockPoint or a Point.
    static constexpr std::array<std::string_view, 3> keys = {"start", "end", "is_reversed"};
    if (i == 2) {
      selection::BlockText text;
      auto read = read_struct<3>(r, "struct variant Selection::BlockText", keys, {}, [&](std::size_t f, JsonReader& fr) {
        if (f == 2) return into(text.is_reversed, [&] { return fr.read_bool(); });
        return into(f == 0 ? text.start : text.end, [&] { return read_block_point(fr); });
      });
      value = std::move(text);
      return read;
    }
    // What remains is index 3, whose ends are plain row and column points without a block id.
    selection::AltScreenText text;
    auto read = read_struct<3>(r, "struct variant Selection::AltScreenText", keys, {}, [&](std::size_t f, JsonReader& fr) {
      if (f == 2) return into(text.is_reversed, [&] { return fr.read_bool(); });
      return into(f == 0 ? text.start : text.end, [&] { return read_point(fr); });
    });
    value = text;
    return read;
  });
  if (!index) return std::unexpected(index.error());
  return value;
}

}  // namespace kivo::terminal::shared_session::protocol
