/*
 * Turns a text position into the range a double click selects and makes that range the selection.
 * Word edges are looked up in both directions from the offset; with smart selection on, the
 * surrounding run of non-blank text goes to the matcher, whose result may widen the word. Buffer
 * offsets count characters while the matcher works in bytes of that run, so small UTF-8 helpers
 * convert between the two.
 */
#include "editor/view/model/word_selection.h"

#include <algorithm>
#include <string>

#include "core/app_context.h"
#include "editor/view/model/buffer/word_boundaries.h"
#include "editor/view/model/editor_model.h"
#include "fatal.h"
#include "log.h"
#include "semantic_selection/semantic_selection.h"

namespace kivo::editor {
namespace {

using buffer::SeparatorClass;
using buffer::WordEdges;

// Falls back to the offset itself when no edge lies that way, so a caller gets at worst an empty
// range.
std::uint64_t edge(const buffer::Buffer& buffer, std::uint64_t offset, WordEdges::Direction direction,
                   const SeparatorClass& separators) {
  WordEdges edges(buffer, offset, direction, true, separators);
  return edges.next().value_or(offset);
}

// UTF-8 continuation bytes have the form 10xxxxxx; skipping them leaves one byte per character.
bool is_continuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::uint64_t chars_in(std::string_view text) {
  return static_cast<std::uint64_t>(std::ranges::count_if(text, [](char c) { return !is_continuation(c); }));
}

// Gives the text's size when it has no such character. In "aéb", character 2 is at byte 3, because
// é takes bytes 1 and 2.
std::size_t byte_of_char(std::string_view text, std::uint64_t chars) {
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    if (!is_continuation(text[at]) && chars-- == 0) break;
  }
  return at;
}

}  // namespace

buffer::CharRange word_selection_range(const buffer::Buffer& buffer, std::uint64_t offset,
                                       const kivo_core::semantic_selection::SemanticSelection& semantic) {
  offset = std::min(offset, buffer.len());
  std::u32string extra;
  SeparatorClass word;
  if (!semantic.smart_select_enabled()) {
    if (auto boundaries = semantic.word_boundary_chars()) extra.assign(boundaries->begin(), boundaries->end());
    word = SeparatorClass{SeparatorClass::Kind::WhiteSpaceAnd, extra};
  }
  buffer::CharRange range{edge(buffer, offset, WordEdges::Direction::BackwardToStarts, word),
                          edge(buffer, offset, WordEdges::Direction::ForwardToEnds, word)};
  if (!semantic.smart_select_enabled()) return range;

  // The run of non-white-space around the offset holds any match the word can grow to.
  const SeparatorClass white_space{SeparatorClass::Kind::WhiteSpace, {}};
  const std::uint64_t token_start = edge(buffer, offset, WordEdges::Direction::BackwardToStarts, white_space);
  const std::uint64_t token_end = edge(buffer, offset, WordEdges::Direction::ForwardToEnds, white_space);
  // An empty run has nothing to match.
  if (token_end <= token_start) return range;
  const std::string token = buffer.text_in_range(token_start, token_end);
  const std::size_t at = byte_of_char(token, offset - token_start);
  const auto match = kivo_core::semantic_selection::smart_select_range(token, at);
  // The match is half-open and must contain the byte at the offset. An offset at the very end of
  // the run can't be inside one, so the plain word is returned there.
  if (!match || match->first > at || at >= match->second || match->second > token.size()) return range;
  // Byte positions become character counts before they are added to the run's start: with a run
  // "aé/b" at 10, a match ending at byte 5 ends at 10 + 4 = 14.
  range.start = std::min(range.start, token_start + chars_in(std::string_view(token).substr(0, match->first)));
  range.end = std::max(range.end, token_start + chars_in(std::string_view(token).substr(0, match->second)));
  return range;
}

void EditorModel::select_word_at(DisplayPoint point, const kivo_core::semantic_selection::SemanticSelection& semantic,
                                 EditorContext& cx) {
  const Buffer& buffer = active_buffer(cx.app);
  auto offset = active_display_map(cx.app).to_buffer_offset(buffer, point);
  // A point that can't be mapped selects at the end of the buffer instead of dropping the click.
  if (!offset) {
    log::get("kivo::editor::view")->warn("Should be able to get anchor {}", offset.error());
    offset = buffer.len();
  }
  const buffer::CharRange range = word_selection_range(buffer, *offset, semantic);
  // The range is captured by value and the buffer is fetched again inside the command, so nothing
  // refers to this function's locals.
  selections_command([range](EditorModel& model, EditorContext& cx) {
    const Buffer& buffer = model.active_buffer(cx.app);
    auto word = buffer.selection_from_offsets(range.start, std::max(range.start, range.end));
    if (!word) kivo::fatal("Should be able to get anchor");
    buffer::SelectionSet state;
    state.selections = {*word};
    state.pending = buffer::PendingSelection{*word, *word, true, buffer::SelectionMode::Words};
    model.change_selection_state(std::move(state), cx);
  }, cx);
}

}  // namespace kivo::editor
