#include "vim/vim.h"

#include "fatal.h"
#include "text/utf8.h"

namespace kivo::vim {

namespace {

std::string char_text(char32_t c) {
  std::string out;
  kivo::text::append_utf8(out, c);
  return out;
}

[[noreturn]] void refuse(std::string_view message, char32_t c) { kivo::fatal(std::string(message) + char_text(c)); }

const char* name(MotionType v) { return v == MotionType::Charwise ? "Charwise" : "Linewise"; }
const char* name(VimDirection v) { return v == VimDirection::Backward ? "Backward" : "Forward"; }
const char* name(WordBound v) { return v == WordBound::Start ? "Start" : "End"; }
const char* name(WordType v) { return v == WordType::Default ? "Default" : "BigWord"; }
const char* name(TextObjectInclusion v) { return v == TextObjectInclusion::Around ? "Around" : "Inner"; }
const char* name(FindCharDestination v) { return v == FindCharDestination::AtChar ? "AtChar" : "BeforeChar"; }
const char* name(BracketEnd v) { return v == BracketEnd::Opening ? "Opening" : "Closing"; }
const char* name(InsertPosition v) {
  static constexpr const char* kNames[] = {"AtCursor", "AfterCursor", "LineFirstNonWhitespace",
                                           "LineEnd",  "LineAbove",   "LineBelow"};
  return kNames[static_cast<int>(v)];
}
const char* name(BracketType v) {
  static constexpr const char* kNames[] = {"Parenthesis", "CurlyBrace", "SquareBracket"};
  return kNames[static_cast<int>(v)];
}
const char* name(QuoteType v) {
  static constexpr const char* kNames[] = {"Single", "Double", "Backtick"};
  return kNames[static_cast<int>(v)];
}
const char* name(CharacterMotion v) {
  static constexpr const char* kNames[] = {"Up", "Down", "Left", "Right", "WrappingLeft", "WrappingRight"};
  return kNames[static_cast<int>(v)];
}
const char* name(LineMotion v) {
  static constexpr const char* kNames[] = {"Start", "FirstNonWhitespace", "End"};
  return kNames[static_cast<int>(v)];
}
const char* name(FirstNonWhitespaceMotion v) {
  static constexpr const char* kNames[] = {"Up", "Down", "DownMinusOne"};
  return kNames[static_cast<int>(v)];
}
const char* name(VimOperator v) {
  static constexpr const char* kNames[] = {"Delete", "Change", "Yank", "ToggleCase", "Uppercase", "Lowercase"};
  return kNames[static_cast<int>(v)];
}

std::string quoted(char32_t c) {
  if (c == '\'') return "'\\''";
  if (c == '\\') return "'\\\\'";
  return "'" + char_text(c) + "'";
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

std::string text(const ModeTransition& t) {
  return std::string("ModeTransition { mode: ") + debug_text(t.mode) + ", position: " + name(t.position) + " }";
}

std::string text(const BracketChar& b) {
  return std::string("BracketChar { end: ") + name(b.end) + ", kind: " + name(b.kind) + " }";
}

std::string text(const TextObjectType& type) {
  return std::visit(
      [](auto v) -> std::string {
        if constexpr (std::is_same_v<decltype(v), WordType>) return std::string("Word(") + name(v) + ")";
        if constexpr (std::is_same_v<decltype(v), QuoteType>) return std::string("Quote(") + name(v) + ")";
        if constexpr (std::is_same_v<decltype(v), BracketType>) return std::string("Block(") + name(v) + ")";
      },
      type);
}

std::string text(const VimTextObject& o) {
  return std::string("VimTextObject { inclusion: ") + name(o.inclusion) + ", object_type: " + text(o.object_type) +
         " }";
}

std::string text(const VimMotion& motion) {
  return std::visit(
      [](const auto& m) -> std::string {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, CharacterMotion>) return std::string("Character(") + name(m) + ")";
        if constexpr (std::is_same_v<M, LineMotion>) return std::string("Line(") + name(m) + ")";
        if constexpr (std::is_same_v<M, FirstNonWhitespaceMotion>) {
          return std::string("FirstNonWhitespace(") + name(m) + ")";
        }
        if constexpr (std::is_same_v<M, WordMotion>) {
          return std::string("Word(WordMotion { direction: ") + name(m.direction) + ", bound: " + name(m.bound) +
                 ", word_type: " + name(m.word_type) + " })";
        }
        if constexpr (std::is_same_v<M, FindCharMotion>) {
          return std::string("FindChar(FindCharMotion { direction: ") + name(m.direction) +
                 ", destination: " + name(m.destination) + ", is_repetition: " + (m.is_repetition ? "true" : "false") +
                 ", c: " + quoted(m.c) + " })";
        }
        if constexpr (std::is_same_v<M, JumpToFirstLine>) return "JumpToFirstLine";
        if constexpr (std::is_same_v<M, JumpToLastLine>) return "JumpToLastLine";
        if constexpr (std::is_same_v<M, JumpToMatchingBracket>) return "JumpToMatchingBracket";
        if constexpr (std::is_same_v<M, JumpToUnmatchedBracket>) return "JumpToUnmatchedBracket(" + text(m.bracket) + ")";
      },
      motion);
}

std::string text(const VimOperand& operand) {
  return std::visit(
      [](const auto& o) -> std::string {
        using O = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<O, MotionOperand>) {
          return std::string("Motion { motion_type: ") + name(o.motion_type) + ", motion: " + text(o.motion) + " }";
        }
        if constexpr (std::is_same_v<O, VimTextObject>) return "TextObject(" + text(o) + ")";
        if constexpr (std::is_same_v<O, LineOperand>) return "Line";
      },
      operand);
}

}  // namespace

VimOperator vim_operator_from_char(char32_t c) {
  switch (c) {
    case 'd': case 'D': case 'x': case 'X': return VimOperator::Delete;
    case 'c': case 'C': case 's': case 'S': return VimOperator::Change;
    case 'y': case 'Y': return VimOperator::Yank;
    case '~': return VimOperator::ToggleCase;
    case 'U': return VimOperator::Uppercase;
    case 'u': return VimOperator::Lowercase;
    default: refuse("invalid char for VimOperator: ", c);
  }
}

WordMotion word_motion_from_char(char32_t c) {
  const WordType type = (c >= 'A' && c <= 'Z') ? WordType::BigWord : WordType::Default;
  switch (c) {
    case 'w': case 'W': return {VimDirection::Forward, WordBound::Start, type};
    case 'e': case 'E': return {VimDirection::Forward, WordBound::End, type};
    case 'b': case 'B': return {VimDirection::Backward, WordBound::Start, type};
    default: kivo::fatal("could not match character " + char_text(c) + " with a word motion");
  }
}

TextObjectType text_object_type_from_char(char32_t c) {
  switch (c) {
    case 'w': return WordType::Default;
    case 'W': return WordType::BigWord;
    case '\'': return QuoteType::Single;
    case '"': return QuoteType::Double;
    case '`': return QuoteType::Backtick;
    case '(': case ')': case 'b': return BracketType::Parenthesis;
    case '{': case '}': case 'B': return BracketType::CurlyBrace;
    case '[': case ']': return BracketType::SquareBracket;
    default: refuse("Invalid char for TextObjectType: ", c);
  }
}

std::string debug_text(VimMode mode) {
  switch (mode) {
    case VimMode::Normal: return "Normal";
    case VimMode::Insert: return "Insert";
    case VimMode::VisualCharwise: return "Visual(Charwise)";
    case VimMode::VisualLinewise: return "Visual(Linewise)";
    case VimMode::Replace: return "Replace";
  }
  return "Normal";
}

std::string debug_text(const VimEvent& event) {
  using namespace event;
  return std::visit(
      [](const auto& e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, InsertChar>) return "InsertChar(" + quoted(e.c) + ")";
        if constexpr (std::is_same_v<E, Navigate>) return "Navigate(" + text(e.motion) + ")";
        if constexpr (std::is_same_v<E, ReplaceChar>) {
          return e.c ? "ReplaceChar(Some(" + quoted(*e.c) + "))" : std::string("ReplaceChar(None)");
        }
        if constexpr (std::is_same_v<E, ToggleCase>) return "ToggleCase";
        if constexpr (std::is_same_v<E, Search>) return std::string("Search(") + name(e.direction) + ")";
        if constexpr (std::is_same_v<E, SearchWordAtCursor>) {
          return std::string("SearchWordAtCursor(") + name(e.direction) + ")";
        }
        if constexpr (std::is_same_v<E, ExCommand>) return "ExCommand";
        if constexpr (std::is_same_v<E, Paste>) {
          return std::string("Paste { direction: ") + name(e.direction) + ", register_name: " +
                 quoted(e.register_name) + " }";
        }
        if constexpr (std::is_same_v<E, JoinLine>) return "JoinLine";
        if constexpr (std::is_same_v<E, ChangeMode>) {
          return "ChangeMode { new: " + text(e.new_mode) + ", old: " + debug_text(e.old_mode) + " }";
        }
        if constexpr (std::is_same_v<E, Undo>) return "Undo";
        if constexpr (std::is_same_v<E, Backspace>) return "Backspace";
        if constexpr (std::is_same_v<E, Escape>) return "Escape";
        if constexpr (std::is_same_v<E, Operation>) {
          return std::string("Operation { operator: ") + name(e.op) + ", operand: " + text(e.operand) +
                 ", register_name: " + quoted(e.register_name) + ", replacement_text: " + quoted(e.replacement_text) +
                 " }";
        }
        if constexpr (std::is_same_v<E, InsertText>) {
          return "InsertText { text: " + quoted(e.text) + ", position: " + name(e.position) + " }";
        }
        if constexpr (std::is_same_v<E, VisualOperator>) {
          return std::string("VisualOperator { operator: ") + name(e.op) + ", motion_type: " + name(e.motion_type) +
                 ", register_name: " + quoted(e.register_name) + " }";
        }
        if constexpr (std::is_same_v<E, VisualPaste>) {
          return std::string("VisualPaste { motion_type: ") + name(e.motion_type) +
                 ", read_register_name: " + quoted(e.read_register_name) +
                 ", write_register_name: " + quoted(e.write_register_name) + " }";
        }
        if constexpr (std::is_same_v<E, VisualTextObject>) return "VisualTextObject(" + text(e.object) + ")";
      },
      event);
}

}  // namespace kivo::vim
