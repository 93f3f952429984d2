// An input for a list of short entries (e-mail addresses, domains): the user types into a
// one-line editor and every complete piece, ended by one of the delimiter characters, becomes an
// entry shown as a block before the editor. This is the input's state and its handling of the
// child editor's events; the view that hosts the editor and draws the blocks calls into it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::editor {

enum class WordBlockEditorEvent : std::uint8_t { NavigateOut, Changed, EscapePressed, EnterPressed };

// What a block's drawing keeps between frames (hover over its remove control).
struct WordBlockState {
  bool hovered = false;
};

struct WordBlock {
  std::string text;
  std::shared_ptr<WordBlockState> state;
};

class WordBlockEditor {
 public:
  using Validator = std::function<bool(std::string_view)>;
  // `navigation` is the child editor's navigation-out value for NavigateOut, else 0.
  using Listener = std::function<void(WordBlockEditorEvent event, std::uint8_t navigation)>;

  // `delimiters` is a list of UTF-8 characters; each ends an entry.
  WordBlockEditor(std::string delimiters, Validator validator, Listener listener = {});

  void set_validator(Validator validator);
  void add_entry(std::string_view text);
  // False (and nothing changes) for an index past the last block: a remove control can outlive
  // its block by a frame.
  bool remove_entry(std::size_t index);
  // Drops every block and the editor's text, without a Changed event.
  void clear();

  // Blocks the validator rejects, in order, then the editor's text when it is non-empty and
  // rejected.
  std::vector<std::string> invalid_entries() const;
  // Every block, in order, then the editor's text when it is non-empty.
  std::vector<std::string> all_entries() const;

  // The child editor's events. `text_edited` takes the editor's whole text and returns the text
  // the editor must show instead when complete pieces were taken out of it.
  std::optional<std::string> text_edited(std::string_view text);
  void navigated_out(std::uint8_t navigation) const;
  void enter_pressed() const;
  void escape_pressed() const;
  void backspace_on_empty();

  const std::vector<WordBlock>& entries() const { return entries_; }
  const std::string& editor_text() const { return editor_text_; }
  // Set when something repaints the view; the host clears it after drawing.
  bool needs_repaint() const { return needs_repaint_; }
  void painted() { needs_repaint_ = false; }

 private:
  bool is_delimiter(std::string_view character) const;
  void push_block(std::string_view text);
  void changed();

  std::vector<std::string> delimiters_;
  std::vector<WordBlock> entries_;
  std::string editor_text_;
  Validator validator_;
  Listener listener_;
  bool needs_repaint_ = false;
};

}  // namespace kivo::editor
