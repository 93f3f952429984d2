/*
 * Holds the blocks and the unfinished text of an entry input and turns edits into blocks. Each
 * edit is split into UTF-8 characters, and pieces ended by a delimiter move into the block list
 * while the remainder stays as editor text. Changes to the blocks, text or validator mark the view
 * for repainting and, except for a clear, notify the listener. Validation never blocks an entry;
 * it is applied only when invalid entries are asked for.
 */
#include "editor/word_block_editor.h"

#include <algorithm>
#include <utility>

namespace kivo::editor {
namespace {

// Length of the UTF-8 sequence that starts with `lead`; a stray byte counts as one character.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

// The views point into `text`, which must outlive them.
std::vector<std::string_view> characters(std::string_view text) {
  std::vector<std::string_view> out;
  for (std::size_t at = 0; at < text.size();) {
    // A sequence cut off at the end of the text is shortened to the bytes that are left.
    const std::size_t length = std::min(sequence_length(static_cast<unsigned char>(text[at])), text.size() - at);
    out.push_back(text.substr(at, length));
    at += length;
  }
  return out;
}

}  // namespace

WordBlockEditor::WordBlockEditor(std::string delimiters, Validator validator, Listener listener)
    : validator_(std::move(validator)), listener_(std::move(listener)) {
  // Copies each character, since the views refer to a parameter that is gone after construction.
  for (std::string_view c : characters(delimiters)) delimiters_.emplace_back(c);
}

// Reports a change because the same entries may now be judged differently.
void WordBlockEditor::set_validator(Validator validator) {
  validator_ = std::move(validator);
  changed();
}

// Takes the text as it is: it isn't split at delimiters, and an empty string makes a block too.
void WordBlockEditor::add_entry(std::string_view text) {
  push_block(text);
  changed();
}

bool WordBlockEditor::remove_entry(std::size_t index) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  changed();
  return true;
}

void WordBlockEditor::clear() {
  entries_.clear();
  editor_text_.clear();
  needs_repaint_ = true;
}

std::vector<std::string> WordBlockEditor::invalid_entries() const {
  // Without a validator everything is valid.
  const auto valid = [&](std::string_view text) { return !validator_ || validator_(text); };
  std::vector<std::string> out;
  for (const WordBlock& block : entries_) {
    if (!valid(block.text)) out.push_back(block.text);
  }
  if (!editor_text_.empty() && !valid(editor_text_)) out.push_back(editor_text_);
  return out;
}

std::vector<std::string> WordBlockEditor::all_entries() const {
  std::vector<std::string> out;
  out.reserve(entries_.size() + 1);
  for (const WordBlock& block : entries_) out.push_back(block.text);
  if (!editor_text_.empty()) out.push_back(editor_text_);
  return out;
}

// With comma and space as delimiters, "a, b" adds block "a", keeps "b" and returns "b". For "a,"
// the result is an empty string, which tells the editor to clear itself, whereas no value means
// its text can stay.
std::optional<std::string> WordBlockEditor::text_edited(std::string_view text) {
  editor_text_ = std::string(text);
  std::optional<std::string> rest;
  const std::vector<std::string_view> chars = characters(text);
  if (std::ranges::any_of(chars, [&](std::string_view c) { return is_delimiter(c); })) {
    // Empty pieces (two delimiters in a row, as in "a, b" with comma and space) make no block.
    std::string piece;
    for (std::string_view c : chars) {
      if (is_delimiter(c)) {
        if (!piece.empty()) push_block(piece);
        piece.clear();
      } else {
        piece += c;
      }
    }
    editor_text_ = piece;
    rest = std::move(piece);
  }
  // Sent once per edit, after blocks and remaining text are both up to date, however many blocks
  // were added.
  changed();
  return rest;
}

void WordBlockEditor::navigated_out(std::uint8_t navigation) const {
  if (listener_) listener_(WordBlockEditorEvent::NavigateOut, navigation);
}

void WordBlockEditor::enter_pressed() const {
  if (listener_) listener_(WordBlockEditorEvent::EnterPressed, 0);
}

void WordBlockEditor::escape_pressed() const {
  if (listener_) listener_(WordBlockEditorEvent::EscapePressed, 0);
}

// Takes off the last block; with none left, no event is sent.
void WordBlockEditor::backspace_on_empty() {
  if (entries_.empty()) return;
  entries_.pop_back();
  changed();
}

bool WordBlockEditor::is_delimiter(std::string_view character) const {
  return std::ranges::find(delimiters_, character) != delimiters_.end();
}

// Each block gets its own shared state, so hover follows the block when others are removed.
void WordBlockEditor::push_block(std::string_view text) {
  entries_.push_back(WordBlock{std::string(text), std::make_shared<WordBlockState>()});
}

void WordBlockEditor::changed() {
  // Set before the listener runs, so a listener that checks the flag already sees it.
  needs_repaint_ = true;
  if (listener_) listener_(WordBlockEditorEvent::Changed, 0);
}

}  // namespace kivo::editor
