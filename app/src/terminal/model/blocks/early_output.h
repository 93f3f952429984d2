// Typed-ahead characters that come back from the shell as echo before its prompt is ready.
//
// In matching mode the terminal records what the user typed (`push_typed`); echo that matches
// the front of that record is consumed and collected, and at the matched line feed the
// collected text becomes the active block's command. In shell-reported mode the shell's own
// report of its input buffer is the typeahead and nothing is matched. Under the model's lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "terminal/model/terminal_model_events.h"

namespace kivo::terminal::model::blocks {

enum class TypeaheadMode : std::uint8_t { ShellReported = 0, InputMatching = 1 };
std::string_view typeahead_mode_name(TypeaheadMode mode);

class EarlyOutput {
 public:
  explicit EarlyOutput(std::function<void(TerminalEvent)> events) : events_(std::move(events)) {}

  bool typeahead_matching() const { return typeahead_matching_; }
  void set_mode(TypeaheadMode mode);
  const std::string& typeahead() const { return typeahead_; }
  // Nothing typed is awaiting its echo: output can skip matching.
  bool expects_echo() const { return typeahead_matching_ && (!typeahead_chars_.empty() || last_matched_cr_); }

  // What the view wrote to the shell for the user, in matching mode.
  void push_typed(std::u32string_view text);
  void clear_typed() { typeahead_chars_.clear(); }
  // True when `c` is the echo of typeahead; it is then consumed.
  bool match_typeahead(char32_t c);
  // The collected text, emptied.
  std::string take_typeahead();
  void clear_typeahead();
  // The shell's report of its input buffer.
  void set_reported_buffer(std::string buffer);
  // How many reports came, empty ones too.
  std::uint64_t reports() const { return reports_; }

 private:
  void send_typeahead() const;

  std::function<void(TerminalEvent)> events_;
  std::string typeahead_;
  std::deque<char32_t> typeahead_chars_;
  bool typeahead_matching_ = true;
  bool last_matched_cr_ = false;
  std::uint64_t reports_ = 0;
};

}  // namespace kivo::terminal::model::blocks
