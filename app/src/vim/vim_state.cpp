#include "vim/vim_state.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "core/app_context.h"
#include "fatal.h"
#include "text/utf8.h"

namespace kivo::vim {

namespace {

using namespace event;

constexpr char32_t kBackspace = 0x08;

// A typed count: none when absent or too large for 32 bits, else held to the limit.
std::optional<std::uint32_t> parse_count(const std::optional<std::string>& digits) {
  if (!digits) return std::nullopt;
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
  if (error != std::errc() || end != digits->data() + digits->size()) return std::nullopt;
  return std::min(value, kMaxVimCount);
}

void append_digit(std::optional<std::string>& digits, char32_t c) {
  if (!digits) digits.emplace();
  digits->push_back(static_cast<char>(c));
}

bool is_bracket_char(char32_t c) {
  return c == '(' || c == ')' || c == '{' || c == '}' || c == '[' || c == ']';
}

BracketType bracket_type(char32_t c) {
  switch (c) {
    case '(': case ')': return BracketType::Parenthesis;
    case '{': case '}': return BracketType::CurlyBrace;
    case '[': case ']': return BracketType::SquareBracket;
    default: {
      std::string text;
      kivo::text::append_utf8(text, c);
      kivo::fatal("Invalid char for BracketType: " + text);
    }
  }
}

JumpToUnmatchedBracket unmatched(char32_t prefix, char32_t c) {
  return {BracketChar{prefix == '[' ? BracketEnd::Closing : BracketEnd::Opening, bracket_type(c)}};
}

bool is_text_object_char(char32_t c) {
  switch (c) {
    case 'w': case 'W': case '\'': case '"': case '`': case '(': case ')': case '[': case ']': case '{': case '}':
    case 'b': case 'B':
      return true;
    default:
      return false;
  }
}

MotionType motion_type_of(VimMode mode) {
  return mode == VimMode::VisualLinewise ? MotionType::Linewise : MotionType::Charwise;
}

void pop_last_char(std::string& text) {
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((byte & 0xC0) != 0x80) return;
  }
}

}  // namespace

void VimState::reset() {
  keys_.clear();
  count_.reset();
  operand_count_.reset();
  register_name_ = '"';
  pending_inclusion_.reset();
  pending_action_.reset();
}

std::optional<CountedVimEvent> VimState::emit(VimEvent event, char32_t typed) {
  const auto typed_count = parse_count(count_);
  std::uint32_t count;
  if (typed == '.' || std::holds_alternative<ReplaceChar>(event)) {
    count = typed_count ? *typed_count : (last_repeatable_ ? last_repeatable_->count : 1);
  } else {
    const std::uint64_t product =
        std::uint64_t{typed_count.value_or(1)} * std::uint64_t{parse_count(operand_count_).value_or(1)};
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(product, kMaxVimCount));
  }
  reset();
  const bool repeatable = std::visit(
      [](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, Operation>) return e.op == VimOperator::Delete || e.op == VimOperator::Change;
        return std::is_same_v<E, ReplaceChar> || std::is_same_v<E, ToggleCase> || std::is_same_v<E, Paste> ||
               std::is_same_v<E, JoinLine> || std::is_same_v<E, InsertText>;
      },
      event);
  if (repeatable) {
    last_repeatable_ = CountedVimEvent{event, count};
  } else if (const auto* change = std::get_if<ChangeMode>(&event)) {
    if (change->new_mode.mode == VimMode::Insert) {
      last_repeatable_ = CountedVimEvent{InsertText{"", change->new_mode.position}, count};
    } else if (change->new_mode.mode == VimMode::Replace) {
      last_repeatable_ = CountedVimEvent{ReplaceChar{std::nullopt}, count};
    }
  }
  return CountedVimEvent{std::move(event), count};
}

std::optional<CountedVimEvent> VimState::operation(VimOperator op, VimOperand operand, char32_t typed) {
  if (op == VimOperator::Change) mode_ = VimMode::Insert;
  return emit(Operation{op, std::move(operand), register_name_, {}}, typed);
}

std::optional<VimMotion> VimState::shared_motion(char32_t c, bool change_operator) {
  switch (c) {
    case 'h': return CharacterMotion::Left;
    case 'j': return CharacterMotion::Down;
    case 'k': return CharacterMotion::Up;
    case 'l': return CharacterMotion::Right;
    case kBackspace: return CharacterMotion::WrappingLeft;
    case ' ': return CharacterMotion::WrappingRight;
    case 'w': case 'W': case 'e': case 'E': case 'b': case 'B': {
      WordMotion motion = word_motion_from_char(c);
      // `cw` changes to the end of the word, as `ce` does.
      if (change_operator) motion.bound = motion.direction == VimDirection::Forward ? WordBound::End : WordBound::Start;
      return motion;
    }
    case '^': return LineMotion::FirstNonWhitespace;
    case '$': return LineMotion::End;
    case '-': return FirstNonWhitespaceMotion::Up;
    case '+': return FirstNonWhitespaceMotion::Down;
    case '_': return FirstNonWhitespaceMotion::DownMinusOne;
    case 'G': return JumpToLastLine{};
    case '%': return JumpToMatchingBracket{};
    default: return std::nullopt;
  }
}

void VimState::set_pending(char32_t c) {
  switch (c) {
    case 'd': case 'c': case 'y': pending_action_ = pending::OperatorPrefix{vim_operator_from_char(c), {}}; return;
    case 'g': pending_action_ = pending::G{}; return;
    case 'f': pending_action_ = pending::FindChar{VimDirection::Forward, FindCharDestination::AtChar}; return;
    case 'F': pending_action_ = pending::FindChar{VimDirection::Backward, FindCharDestination::AtChar}; return;
    case 't': pending_action_ = pending::FindChar{VimDirection::Forward, FindCharDestination::BeforeChar}; return;
    case 'T': pending_action_ = pending::FindChar{VimDirection::Backward, FindCharDestination::BeforeChar}; return;
    case '[': case ']': pending_action_ = pending::Bracket{c}; return;
    case '"': pending_action_ = pending::Register{}; return;
    default: {
      std::string text;
      kivo::text::append_utf8(text, c);
      kivo::fatal("Invalid char for PendingAction: " + text);
    }
  }
}

std::optional<CountedVimEvent> VimState::repeated_find(bool reverse, bool as_operand, VimOperator op, char32_t typed) {
  if (!last_find_) {
    reset();
    return std::nullopt;
  }
  auto [c, direction, destination] = *last_find_;
  if (reverse) direction = direction == VimDirection::Forward ? VimDirection::Backward : VimDirection::Forward;
  const FindCharMotion motion{direction, destination, true, c};
  if (as_operand) return operation(op, MotionOperand{MotionType::Charwise, motion}, typed);
  return emit(Navigate{motion}, typed);
}

std::optional<CountedVimEvent> VimState::handle_char(char32_t c) {
  kivo::text::append_utf8(keys_, c);
  switch (mode_) {
    case VimMode::Insert:
      if (last_repeatable_) {
        if (auto* insert = std::get_if<InsertText>(&last_repeatable_->event)) {
          kivo::text::append_utf8(insert->text, c);
        } else if (auto* change = std::get_if<Operation>(&last_repeatable_->event);
                   change != nullptr && change->op == VimOperator::Change) {
          kivo::text::append_utf8(change->replacement_text, c);
        }
      }
      return emit(InsertChar{c}, c);
    case VimMode::Replace:
      mode_ = VimMode::Normal;
      return emit(ReplaceChar{c}, c);
    case VimMode::Normal:
      if (pending_action_) {
        if (auto* prefix = std::get_if<pending::OperatorPrefix>(&*pending_action_)) {
          return operator_pending(*prefix, c);
        }
        return other_pending(c);
      }
      return normal(c);
    case VimMode::VisualCharwise:
    case VimMode::VisualLinewise:
      return visual(c);
  }
  return std::nullopt;
}

std::optional<CountedVimEvent> VimState::normal(char32_t c) {
  const VimMode old = mode_;
  const auto change_mode = [&](VimMode mode, InsertPosition position) {
    mode_ = mode;
    return emit(ChangeMode{{mode, position}, old}, c);
  };
  if (c == '0') {
    if (count_) {
      append_digit(count_, c);
      return std::nullopt;
    }
    return emit(Navigate{LineMotion::Start}, c);
  }
  if (auto motion = shared_motion(c, false)) return emit(Navigate{*motion}, c);
  const auto charwise = [](VimMotion motion) { return MotionOperand{MotionType::Charwise, motion}; };
  switch (c) {
    case ';': return repeated_find(false, false, VimOperator::Delete, c);
    case ',': return repeated_find(true, false, VimOperator::Delete, c);
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      append_digit(count_, c);
      return std::nullopt;
    case 'd': case 'c': case 'y': case 'g': case 'f': case 'F': case 't': case 'T': case '[': case ']': case '"':
      set_pending(c);
      return std::nullopt;
    case 'x': return operation(VimOperator::Delete, charwise(CharacterMotion::Right), c);
    case 'X': return operation(VimOperator::Delete, charwise(CharacterMotion::Left), c);
    case 's': return operation(VimOperator::Change, charwise(CharacterMotion::Right), c);
    case 'S': return operation(VimOperator::Change, LineOperand{}, c);
    case 'D': return operation(VimOperator::Delete, charwise(LineMotion::End), c);
    case 'C': return operation(VimOperator::Change, charwise(LineMotion::End), c);
    case 'Y': return operation(VimOperator::Yank, LineOperand{}, c);
    case 'p': return emit(Paste{VimDirection::Forward, register_name_}, c);
    case 'P': return emit(Paste{VimDirection::Backward, register_name_}, c);
    case 'i': return change_mode(VimMode::Insert, InsertPosition::AtCursor);
    case 'a': return change_mode(VimMode::Insert, InsertPosition::AfterCursor);
    case 'I': return change_mode(VimMode::Insert, InsertPosition::LineFirstNonWhitespace);
    case 'A': return change_mode(VimMode::Insert, InsertPosition::LineEnd);
    case 'o': return change_mode(VimMode::Insert, InsertPosition::LineBelow);
    case 'O': return change_mode(VimMode::Insert, InsertPosition::LineAbove);
    case 'v': return change_mode(VimMode::VisualCharwise, InsertPosition::AtCursor);
    case 'V': return change_mode(VimMode::VisualLinewise, InsertPosition::AtCursor);
    case 'r': return change_mode(VimMode::Replace, InsertPosition::AtCursor);
    case 'u': return emit(Undo{}, c);
    case '~': return emit(ToggleCase{}, c);
    case 'J': return emit(JoinLine{}, c);
    case '/': return emit(Search{VimDirection::Forward}, c);
    case '?': return emit(Search{VimDirection::Backward}, c);
    case '*': return emit(SearchWordAtCursor{VimDirection::Forward}, c);
    case '#': return emit(SearchWordAtCursor{VimDirection::Backward}, c);
    case ':': return emit(ExCommand{}, c);
    case '.':
      if (!last_repeatable_) return std::nullopt;
      return emit(last_repeatable_->event, c);
    default:
      reset();
      return std::nullopt;
  }
}

std::optional<CountedVimEvent> VimState::operator_pending(pending::OperatorPrefix prefix, char32_t c) {
  using Prefix = pending::OperatorPrefix;
  if (prefix.operand) {
    const auto* find = std::get_if<Prefix::FindChar>(&*prefix.operand);
    if (find != nullptr) {
      last_find_ = std::tuple{c, find->direction, find->destination};
      return operation(prefix.op,
                       MotionOperand{MotionType::Charwise, FindCharMotion{find->direction, find->destination, false, c}},
                       c);
    }
    if (std::holds_alternative<Prefix::G>(*prefix.operand)) {
      if (c == 'g') return operation(prefix.op, MotionOperand{MotionType::Linewise, JumpToFirstLine{}}, c);
      if (c == 'e' || c == 'E') {
        const WordMotion motion{VimDirection::Backward, WordBound::End, c == 'E' ? WordType::BigWord : WordType::Default};
        return operation(prefix.op, MotionOperand{MotionType::Charwise, motion}, c);
      }
    } else if (const auto* object = std::get_if<Prefix::TextObject>(&*prefix.operand)) {
      if (is_text_object_char(c)) {
        return operation(prefix.op, VimTextObject{object->inclusion, text_object_type_from_char(c)}, c);
      }
    } else if (const auto* bracket = std::get_if<Prefix::Bracket>(&*prefix.operand)) {
      if (is_bracket_char(c)) return operation(prefix.op, MotionOperand{MotionType::Charwise, unmatched(bracket->c, c)}, c);
    }
    reset();
    return std::nullopt;
  }

  if (c == '0') {
    if (operand_count_) {
      append_digit(operand_count_, c);
      return std::nullopt;
    }
    return operation(prefix.op, MotionOperand{MotionType::Charwise, LineMotion::Start}, c);
  }
  if (auto motion = shared_motion(c, prefix.op == VimOperator::Change)) {
    const bool linewise = c == 'j' || c == 'k' || c == '-' || c == '+' || c == '_' || c == 'G';
    return operation(prefix.op, MotionOperand{linewise ? MotionType::Linewise : MotionType::Charwise, *motion}, c);
  }
  const auto store = [&](Prefix::Operand operand) -> std::optional<CountedVimEvent> {
    std::get<Prefix>(*pending_action_).operand = operand;
    return std::nullopt;
  };
  switch (c) {
    case ';': return repeated_find(false, true, prefix.op, c);
    case ',': return repeated_find(true, true, prefix.op, c);
    case 'd': case 'c': case 'y': {
      const bool repeats = (c == 'd' && prefix.op == VimOperator::Delete) ||
                           (c == 'c' && prefix.op == VimOperator::Change) ||
                           (c == 'y' && prefix.op == VimOperator::Yank);
      if (repeats) return operation(prefix.op, LineOperand{}, c);
      reset();
      return std::nullopt;
    }
    case 'f': return store(Prefix::FindChar{VimDirection::Forward, FindCharDestination::AtChar});
    case 'F': return store(Prefix::FindChar{VimDirection::Backward, FindCharDestination::AtChar});
    case 't': return store(Prefix::FindChar{VimDirection::Forward, FindCharDestination::BeforeChar});
    case 'T': return store(Prefix::FindChar{VimDirection::Backward, FindCharDestination::BeforeChar});
    case 'g': return store(Prefix::G{});
    case 'a': return store(Prefix::TextObject{TextObjectInclusion::Around});
    case 'i': return store(Prefix::TextObject{TextObjectInclusion::Inner});
    case '[': case ']': return store(Prefix::Bracket{c});
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      append_digit(operand_count_, c);
      return std::nullopt;
    default:
      reset();
      return std::nullopt;
  }
}

std::optional<CountedVimEvent> VimState::other_pending(char32_t c) {
  const PendingAction action = *pending_action_;
  if (std::holds_alternative<pending::G>(action)) {
    if (c == 'g') return emit(Navigate{JumpToFirstLine{}}, c);
    if (c == 'e' || c == 'E') {
      return emit(Navigate{WordMotion{VimDirection::Backward, WordBound::End,
                                      c == 'E' ? WordType::BigWord : WordType::Default}},
                  c);
    }
    if (mode_ == VimMode::Normal && (c == 'U' || c == 'u' || c == '~')) {
      pending_action_ = pending::OperatorPrefix{vim_operator_from_char(c), {}};
      return std::nullopt;
    }
  } else if (const auto* find = std::get_if<pending::FindChar>(&action)) {
    last_find_ = std::tuple{c, find->direction, find->destination};
    return emit(Navigate{FindCharMotion{find->direction, find->destination, false, c}}, c);
  } else if (const auto* bracket = std::get_if<pending::Bracket>(&action)) {
    if (is_bracket_char(c)) return emit(Navigate{unmatched(bracket->c, c)}, c);
  } else if (std::holds_alternative<pending::Register>(action)) {
    const bool valid = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '"' || c == '*' || c == '+';
    if (valid) register_name_ = c;
    pending_action_.reset();
    return std::nullopt;
  }
  reset();
  return std::nullopt;
}

std::optional<CountedVimEvent> VimState::visual(char32_t c) {
  if (pending_action_) return other_pending(c);
  if (pending_inclusion_) {
    if (is_text_object_char(c)) return emit(VisualTextObject{{*pending_inclusion_, text_object_type_from_char(c)}}, c);
    reset();
    return std::nullopt;
  }
  const VimMode old = mode_;
  const MotionType type = motion_type_of(mode_);
  if (c == '0') {
    if (count_) {
      append_digit(count_, c);
      return std::nullopt;
    }
    return emit(Navigate{LineMotion::Start}, c);
  }
  if (auto motion = shared_motion(c, false)) return emit(Navigate{*motion}, c);
  const auto visual_operator = [&](VimMode mode, MotionType motion_type) {
    mode_ = mode;
    return emit(VisualOperator{vim_operator_from_char(c), motion_type, register_name_}, c);
  };
  const auto switch_to = [&](VimMode mode) {
    mode_ = mode;
    return emit(ChangeMode{{mode, InsertPosition::AtCursor}, old}, c);
  };
  switch (c) {
    case ';': return repeated_find(false, false, VimOperator::Delete, c);
    case ',': return repeated_find(true, false, VimOperator::Delete, c);
    case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      append_digit(count_, c);
      return std::nullopt;
    case 'g': case 'f': case 'F': case 't': case 'T': case '[': case ']': case '"':
      set_pending(c);
      return std::nullopt;
    case 'd': case 'x': case 'y': case 'u': case '~': case 'U': return visual_operator(VimMode::Normal, type);
    case 'D': case 'X': case 'Y': return visual_operator(VimMode::Normal, MotionType::Linewise);
    case 'c': case 's': return visual_operator(VimMode::Insert, type);
    case 'C': case 'S': return visual_operator(VimMode::Insert, MotionType::Linewise);
    case 'p':
      mode_ = VimMode::Normal;
      return emit(VisualPaste{type, register_name_, register_name_}, c);
    case 'P':
      mode_ = VimMode::Normal;
      return emit(VisualPaste{type, register_name_, '_'}, c);
    case 'v': return switch_to(mode_ == VimMode::VisualCharwise ? VimMode::Normal : VimMode::VisualCharwise);
    case 'V': return switch_to(mode_ == VimMode::VisualLinewise ? VimMode::Normal : VimMode::VisualLinewise);
    case 'a': pending_inclusion_ = TextObjectInclusion::Around; return std::nullopt;
    case 'i': pending_inclusion_ = TextObjectInclusion::Inner; return std::nullopt;
    default: return std::nullopt;
  }
}

std::optional<CountedVimEvent> VimState::handle_special_key(std::string_view name) {
  const VimMode old = mode_;
  if (name == "backspace") {
    switch (mode_) {
      case VimMode::Insert:
        if (last_repeatable_) {
          if (auto* insert = std::get_if<InsertText>(&last_repeatable_->event)) {
            pop_last_char(insert->text);
          } else if (auto* change = std::get_if<Operation>(&last_repeatable_->event);
                     change != nullptr && change->op == VimOperator::Change) {
            pop_last_char(change->replacement_text);
          }
        }
        return CountedVimEvent{Backspace{}, 1};
      case VimMode::Replace:
        mode_ = VimMode::Normal;
        return CountedVimEvent{ChangeMode{{VimMode::Normal, InsertPosition::AtCursor}, old}, 1};
      default:
        return handle_char(kBackspace);
    }
  }
  if (name != "escape") return std::nullopt;
  switch (mode_) {
    case VimMode::Normal:
      reset();
      return CountedVimEvent{Escape{}, 1};
    case VimMode::Insert:
      mode_ = VimMode::Normal;
      if (last_repeatable_ && last_repeatable_->count >= 2) {
        if (const auto* insert = std::get_if<InsertText>(&last_repeatable_->event)) {
          const bool line = insert->position == InsertPosition::LineAbove || insert->position == InsertPosition::LineBelow;
          return CountedVimEvent{InsertText{insert->text, line ? insert->position : InsertPosition::AtCursor},
                                 last_repeatable_->count - 1};
        }
      }
      return CountedVimEvent{ChangeMode{{VimMode::Normal, InsertPosition::AtCursor}, old}, 1};
    default:
      mode_ = VimMode::Normal;
      return CountedVimEvent{ChangeMode{{VimMode::Normal, InsertPosition::AtCursor}, old}, 1};
  }
}

void VimState::handle_text(std::string_view text, kivoui::core::ModelContext<VimState>& cx) {
  std::string_view rest = text;
  while (!rest.empty()) {
    const auto width = std::min<std::size_t>(rest.size(), [&] {
      const auto lead = static_cast<unsigned char>(rest.front());
      return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    }());
    char32_t c = static_cast<unsigned char>(rest.front());
    if (width > 1) {
      c &= 0xFF >> (width + 1);
      for (std::size_t i = 1; i < width; ++i) c = (c << 6) | (static_cast<unsigned char>(rest[i]) & 0x3F);
    }
    rest.remove_prefix(width);
    if (auto event = handle_char(c)) cx.emit(std::move(*event));
  }
}

void VimState::handle_key(std::string_view name, kivoui::core::ModelContext<VimState>& cx) {
  if (auto event = handle_special_key(name)) cx.emit(std::move(*event));
}

}  // namespace kivo::vim
