// The vim keystroke parser: typed characters and the keys "backspace" and "escape" become counted
// vim events. It never reads the text; the same keys from the same state give the same events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "vim/vim.h"

namespace kivoui::core {
template <class T>
class ModelContext;
}

namespace kivo::vim {

// A typed count and an operand count are each held to this, and so is their product: a count
// typed by mistake must not run a command billions of times.
inline constexpr std::uint32_t kMaxVimCount = 9999;

namespace pending {
struct OperatorPrefix {
  struct FindChar {
    VimDirection direction;
    FindCharDestination destination;
  };
  struct G {};
  struct TextObject {
    TextObjectInclusion inclusion;
  };
  struct Bracket {
    char32_t c;
  };
  using Operand = std::variant<FindChar, G, TextObject, Bracket>;
  VimOperator op;
  std::optional<Operand> operand;
};
struct G {};
struct FindChar {
  VimDirection direction;
  FindCharDestination destination;
};
struct Bracket {
  char32_t c;
};
struct Register {};
}  // namespace pending
using PendingAction = std::variant<pending::OperatorPrefix, pending::G, pending::FindChar, pending::Bracket,
                                   pending::Register>;

class VimState {
 public:
  // Feeds one character; the event it completes, if any.
  std::optional<CountedVimEvent> handle_char(char32_t c);
  // "backspace" and "escape"; other names do nothing.
  std::optional<CountedVimEvent> handle_special_key(std::string_view name);
  // Every character of the text, emitting each event in order.
  void handle_text(std::string_view text, kivoui::core::ModelContext<VimState>& cx);
  void handle_key(std::string_view name, kivoui::core::ModelContext<VimState>& cx);
  // Drops what is pending; keeps the mode, the repeatable command and the last find.
  void reset();

  VimMode mode() const { return mode_; }
  void set_mode(VimMode mode) { mode_ = mode; }
  const std::string& keys() const { return keys_; }
  char32_t register_name() const { return register_name_; }
  const std::optional<CountedVimEvent>& last_repeatable() const { return last_repeatable_; }

 private:
  std::optional<CountedVimEvent> normal(char32_t c);
  std::optional<CountedVimEvent> visual(char32_t c);
  std::optional<CountedVimEvent> operator_pending(pending::OperatorPrefix prefix, char32_t c);
  std::optional<CountedVimEvent> other_pending(char32_t c);
  // A motion of the keys shared by Normal, Visual and operator-pending mode; none for others.
  std::optional<VimMotion> shared_motion(char32_t c, bool change_operator);
  void set_pending(char32_t c);
  std::optional<CountedVimEvent> emit(VimEvent event, char32_t typed);
  std::optional<CountedVimEvent> operation(VimOperator op, VimOperand operand, char32_t typed);
  std::optional<CountedVimEvent> repeated_find(bool reverse, bool as_operand, VimOperator op, char32_t typed);

  std::string keys_;
  std::optional<std::string> count_;
  std::optional<std::string> operand_count_;
  std::optional<CountedVimEvent> last_repeatable_;
  std::optional<std::tuple<char32_t, VimDirection, FindCharDestination>> last_find_;
  char32_t register_name_ = '"';
  std::optional<TextObjectInclusion> pending_inclusion_;
  VimMode mode_ = VimMode::Insert;
  std::optional<PendingAction> pending_action_;
};

}  // namespace kivo::vim
