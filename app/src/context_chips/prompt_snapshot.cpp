/*
 * Freezes the current prompt into plain data and converts it to and from JSON. to_json writes one
 * object with everything in it, while to_block_snapshot keeps only the chip list as JSON text and
 * passes the same-line switch and the separator's name beside it; from_block_snapshot reads that
 * second form back. Both writers share chips_json and dump, and a failure in either step yields no
 * result instead of a partial one.
 */
#include "context_chips/prompt_snapshot.h"

#include <nlohmann/json.hpp>

#include "context_chips/current_prompt.h"
#include "log.h"
#include "settings/json_codec.h"
#include "terminal/model/block/block.h"

namespace kivo::context_chips {
namespace {

using nlohmann::ordered_json;

// One kind that cannot be encoded makes the whole list fail, so a stored prompt does not lose a
// chip unnoticed.
std::optional<ordered_json> chips_json(const std::vector<ChipResult>& chips) {
  ordered_json out = ordered_json::array();
  for (const auto& c : chips) {
    auto kind = kivo_core::settings::json::Codec<ContextChipKind>::encode(c.kind);
    if (!kind) return std::nullopt;
    ordered_json entry;
    // The codec returns JSON text; parsing it nests the kind as a value, where assigning the text
    // would store a quoted string.
    entry["kind"] = ordered_json::parse(*kind, nullptr, false);
    // A chip without a value is written with null, so it keeps its place in the list;
    // from_block_snapshot reads null back as no value.
    entry["value"] = c.value ? ordered_json(*c.value) : ordered_json(nullptr);
    entry["on_click_values"] = c.on_click_values;
    out.push_back(std::move(entry));
  }
  return out;
}

// `dump` throws when a string is not valid UTF-8, and a chip's value may hold such bytes. The
// exception ends here and the caller gets no text.
std::optional<std::string> dump(const ordered_json& j) {
  try {
    return j.dump();
  } catch (const ordered_json::exception&) {
    return std::nullopt;
  }
}

}  // namespace

// Goes through the configured kinds, so each of them has an entry in the configured order, even
// without a state. A hidden chip loses its value but keeps its on-click values. The same-line
// switch and the separator come from `current`, not from `prompt`.
PromptSnapshot PromptSnapshot::from_current_prompt(const CurrentPrompt& current, const Prompt& prompt) {
  PromptSnapshot snapshot;
  snapshot.chips.reserve(prompt.chips.size());
  for (const auto& kind : prompt.chips) {
    ChipResult result{kind, std::nullopt, {}};
    if (const auto* state = current.state(kind)) {
      if (state->visible) result.value = state->value;
      if (state->on_click_values) result.on_click_values = *state->on_click_values;
    }
    snapshot.chips.push_back(std::move(result));
  }
  snapshot.same_line_prompt_enabled = current.same_line_prompt_enabled();
  snapshot.separator = current.separator();
  log::get("kivo::context_chips::prompt_snapshot")->debug("Current prompt snapshot: {}", snapshot.debug_text());
  return snapshot;
}

std::string PromptSnapshot::plain_text() const {
  std::vector<std::pair<ContextChipKind, std::optional<std::string>>> pairs;
  pairs.reserve(chips.size());
  for (const auto& c : chips) pairs.emplace_back(c.kind, c.value);
  return join_chip_texts(pairs);
}

// Gives the first value found for the kind. A kind that is absent and one that has no value look
// the same to the caller.
std::optional<std::string> PromptSnapshot::chip_value(const ContextChipKind& kind) const {
  for (const auto& c : chips) {
    if (c.kind == kind && c.value) return c.value;
  }
  return std::nullopt;
}

std::optional<std::string> PromptSnapshot::to_json() const {
  auto list = chips_json(chips);
  if (!list) return std::nullopt;
  ordered_json out;
  out["chips"] = std::move(*list);
  out["same_line_prompt_enabled"] = same_line_prompt_enabled;
  // The enumerator's number is the index into the names, so both lists must keep the same order.
  out["separator"] = std::string(variant_names(separator)[static_cast<std::size_t>(separator)]);
  return dump(out);
}

std::optional<terminal::model::block::PromptSnapshot> PromptSnapshot::to_block_snapshot() const {
  auto list = chips_json(chips);
  if (!list) return std::nullopt;
  auto text = dump(*list);
  if (!text) return std::nullopt;
  return terminal::model::block::PromptSnapshot{std::move(*text), same_line_prompt_enabled,
                                                std::string(variant_names(separator)[static_cast<std::size_t>(separator)])};
}

// Strict about structure, lenient about values: text that is not an array, an entry that is no
// object, or a kind that is missing or cannot be decoded rejects the whole snapshot. A value of
// another type is read as none, and on-click values that are not strings are skipped.
std::optional<PromptSnapshot> PromptSnapshot::from_block_snapshot(const terminal::model::block::PromptSnapshot& kept) {
  // With exceptions off, malformed text parses to a discarded value, which is not an array and so
  // fails the next test.
  const auto list = nlohmann::json::parse(kept.chips_json, nullptr, false);
  if (!list.is_array()) return std::nullopt;
  PromptSnapshot snapshot;
  snapshot.chips.reserve(list.size());
  for (const auto& entry : list) {
    if (!entry.is_object() || !entry.contains("kind")) return std::nullopt;
    auto kind = kivo_core::settings::json::Codec<ContextChipKind>::decode(entry["kind"]);
    if (!kind) return std::nullopt;
    ChipResult result{*kind, std::nullopt, {}};
    if (const auto value = entry.find("value"); value != entry.end() && value->is_string()) {
      result.value = value->get<std::string>();
    }
    if (const auto values = entry.find("on_click_values"); values != entry.end() && values->is_array()) {
      for (const auto& v : *values)
        if (v.is_string()) result.on_click_values.push_back(v.get<std::string>());
    }
    snapshot.chips.push_back(std::move(result));
  }
  snapshot.same_line_prompt_enabled = kept.same_line_prompt_enabled;
  const auto names = variant_names(PromptSeparator{});
  // The reverse of the name lookup: "DollarSign" is found at index 2 and becomes the enumerator
  // with that number. An unknown name leaves the separator at its default.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == kept.separator) snapshot.separator = static_cast<PromptSeparator>(i);
  return snapshot;
}

std::string PromptSnapshot::debug_text() const {
  std::string list = "[";
  // The qualifier is needed because the member debug_text hides the free function that formats one
  // chip.
  for (std::size_t i = 0; i < chips.size(); ++i) list += (i ? ", " : "") + context_chips::debug_text(chips[i]);
  list += "]";
  return "PromptSnapshot { chips: " + list + ", same_line_prompt_enabled: " + (same_line_prompt_enabled ? "true" : "false") +
         ", separator: " + std::string(variant_names(separator)[static_cast<std::size_t>(separator)]) + " }";
}

}  // namespace kivo::context_chips
