// The vocabulary of vim mode: modes, motions, text objects, operators and the events the
// keystroke parser produces for the editor to apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace kivo::vim {

enum class MotionType : std::uint8_t { Charwise, Linewise };

// Visual mode carries its motion type.
enum class VimMode : std::uint8_t { Normal, Insert, VisualCharwise, VisualLinewise, Replace };
inline bool is_visual(VimMode mode) { return mode == VimMode::VisualCharwise || mode == VimMode::VisualLinewise; }

enum class VimDirection : std::uint8_t { Backward, Forward };
enum class WordBound : std::uint8_t { Start, End };
enum class WordType : std::uint8_t { Default, BigWord };
enum class TextObjectInclusion : std::uint8_t { Around, Inner };
enum class FindCharDestination : std::uint8_t { AtChar, BeforeChar };
enum class InsertPosition : std::uint8_t { AtCursor, AfterCursor, LineFirstNonWhitespace, LineEnd, LineAbove, LineBelow };
enum class BracketEnd : std::uint8_t { Opening, Closing };
enum class BracketType : std::uint8_t { Parenthesis, CurlyBrace, SquareBracket };
enum class QuoteType : std::uint8_t { Single, Double, Backtick };
enum class CharacterMotion : std::uint8_t { Up, Down, Left, Right, WrappingLeft, WrappingRight };
enum class LineMotion : std::uint8_t { Start, FirstNonWhitespace, End };
enum class FirstNonWhitespaceMotion : std::uint8_t { Up, Down, DownMinusOne };
enum class VimOperator : std::uint8_t { Delete, Change, Yank, ToggleCase, Uppercase, Lowercase };

struct ModeTransition {
  VimMode mode = VimMode::Normal;
  InsertPosition position = InsertPosition::AtCursor;
  bool operator==(const ModeTransition&) const = default;
};
struct WordMotion {
  VimDirection direction = VimDirection::Forward;
  WordBound bound = WordBound::Start;
  WordType word_type = WordType::Default;
  bool operator==(const WordMotion&) const = default;
};
struct FindCharMotion {
  VimDirection direction = VimDirection::Forward;
  FindCharDestination destination = FindCharDestination::AtChar;
  bool is_repetition = false;
  char32_t c = 0;
  bool operator==(const FindCharMotion&) const = default;
};
struct BracketChar {
  BracketEnd end = BracketEnd::Opening;
  BracketType kind = BracketType::Parenthesis;
  bool operator==(const BracketChar&) const = default;
};
using TextObjectType = std::variant<WordType, QuoteType, BracketType>;
struct VimTextObject {
  TextObjectInclusion inclusion = TextObjectInclusion::Inner;
  TextObjectType object_type = WordType::Default;
  bool operator==(const VimTextObject&) const = default;
};

struct JumpToFirstLine {
  bool operator==(const JumpToFirstLine&) const = default;
};
struct JumpToLastLine {
  bool operator==(const JumpToLastLine&) const = default;
};
struct JumpToMatchingBracket {
  bool operator==(const JumpToMatchingBracket&) const = default;
};
struct JumpToUnmatchedBracket {
  BracketChar bracket;
  bool operator==(const JumpToUnmatchedBracket&) const = default;
};
using VimMotion = std::variant<CharacterMotion, WordMotion, LineMotion, FirstNonWhitespaceMotion, FindCharMotion,
                               JumpToFirstLine, JumpToLastLine, JumpToMatchingBracket, JumpToUnmatchedBracket>;

struct MotionOperand {
  MotionType motion_type = MotionType::Charwise;
  VimMotion motion;
  bool operator==(const MotionOperand&) const = default;
};
// The whole current line or lines, as in `dd`.
struct LineOperand {
  bool operator==(const LineOperand&) const = default;
};
using VimOperand = std::variant<MotionOperand, VimTextObject, LineOperand>;

namespace event {
struct InsertChar {
  char32_t c = 0;
  bool operator==(const InsertChar&) const = default;
};
struct Navigate {
  VimMotion motion;
  bool operator==(const Navigate&) const = default;
};
struct ReplaceChar {
  std::optional<char32_t> c;
  bool operator==(const ReplaceChar&) const = default;
};
struct ToggleCase {
  bool operator==(const ToggleCase&) const = default;
};
struct Search {
  VimDirection direction = VimDirection::Forward;
  bool operator==(const Search&) const = default;
};
struct SearchWordAtCursor {
  VimDirection direction = VimDirection::Forward;
  bool operator==(const SearchWordAtCursor&) const = default;
};
struct ExCommand {
  bool operator==(const ExCommand&) const = default;
};
struct Paste {
  VimDirection direction = VimDirection::Forward;
  char32_t register_name = '"';
  bool operator==(const Paste&) const = default;
};
struct JoinLine {
  bool operator==(const JoinLine&) const = default;
};
struct ChangeMode {
  ModeTransition new_mode;
  VimMode old_mode = VimMode::Normal;
  bool operator==(const ChangeMode&) const = default;
};
struct Undo {
  bool operator==(const Undo&) const = default;
};
struct Backspace {
  bool operator==(const Backspace&) const = default;
};
struct Escape {
  bool operator==(const Escape&) const = default;
};
struct Operation {
  VimOperator op = VimOperator::Delete;
  VimOperand operand;
  char32_t register_name = '"';
  // What was typed after a change, for repeating it.
  std::string replacement_text;
  bool operator==(const Operation&) const = default;
};
struct InsertText {
  std::string text;
  InsertPosition position = InsertPosition::AtCursor;
  bool operator==(const InsertText&) const = default;
};
struct VisualOperator {
  VimOperator op = VimOperator::Delete;
  MotionType motion_type = MotionType::Charwise;
  char32_t register_name = '"';
  bool operator==(const VisualOperator&) const = default;
};
struct VisualPaste {
  MotionType motion_type = MotionType::Charwise;
  char32_t read_register_name = '"';
  char32_t write_register_name = '"';
  bool operator==(const VisualPaste&) const = default;
};
struct VisualTextObject {
  VimTextObject object;
  bool operator==(const VisualTextObject&) const = default;
};
}  // namespace event

using VimEvent =
    std::variant<event::InsertChar, event::Navigate, event::ReplaceChar, event::ToggleCase, event::Search,
                 event::SearchWordAtCursor, event::ExCommand, event::Paste, event::JoinLine, event::ChangeMode,
                 event::Undo, event::Backspace, event::Escape, event::Operation, event::InsertText,
                 event::VisualOperator, event::VisualPaste, event::VisualTextObject>;

struct CountedVimEvent {
  VimEvent event;
  std::uint32_t count = 1;
  bool operator==(const CountedVimEvent&) const = default;
};

// Character conversions of the parser; a character outside a table stops the program.
VimOperator vim_operator_from_char(char32_t c);
WordMotion word_motion_from_char(char32_t c);
TextObjectType text_object_type_from_char(char32_t c);

// The derived debug form: "Navigate(Character(Left))", "ChangeMode { new: ModeTransition { mode:
// Insert, position: AtCursor }, old: Normal }".
std::string debug_text(const VimEvent& event);
std::string debug_text(VimMode mode);

}  // namespace kivo::vim
