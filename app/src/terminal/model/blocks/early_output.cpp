/*
 * Two routes fill the same collected text: echo matched character by character against what was
 * typed, or a buffer the shell reports. The mode flag keeps them apart, since recording and
 * matching do nothing in shell-reported mode and reports are dropped in matching mode. Either
 * route then raises a Typeahead event built without the text, which stays here until it is taken,
 * cleared or replaced.
 */
#include "terminal/model/blocks/early_output.h"

#include "log.h"
#include "terminal/model/ansi/dcs_hooks.h"
#include "text/utf8.h"

namespace kivo::terminal::model::blocks {
namespace {

auto logger() { return log::get("kivo::terminal::model::early_output"); }

}  // namespace

std::string_view typeahead_mode_name(TypeaheadMode mode) {
  return mode == TypeaheadMode::ShellReported ? "ShellReported" : "InputMatching";
}

void EarlyOutput::set_mode(TypeaheadMode mode) {
  typeahead_matching_ = mode == TypeaheadMode::InputMatching;
  logger()->info("Configured typeahead mode as {}", typeahead_mode_name(mode));
}

void EarlyOutput::push_typed(std::u32string_view text) {
  if (!typeahead_matching_) return;
  typeahead_chars_.insert(typeahead_chars_.end(), text.begin(), text.end());
}

// A mismatch leaves the typed queue as it is, so its front still waits for a later echo. Typing
// "ls" and Enter queues l, s and carriage return; the echo "ls\r\n" is consumed whole, the line
// feed through `last_matched_cr_` because it was never queued.
bool EarlyOutput::match_typeahead(char32_t c) {
  if (!typeahead_matching_) {
    last_matched_cr_ = false;
    return false;
  }
  if (!typeahead_chars_.empty() && typeahead_chars_.front() == c) {
    typeahead_chars_.pop_front();
    last_matched_cr_ = c == U'\r';
  } else if (c == U'\n' && last_matched_cr_) {
    // Enter echoes as carriage return and line feed.
    last_matched_cr_ = false;
  } else {
    last_matched_cr_ = false;
    return false;
  }
  text::append_utf8(typeahead_, c);
  if (ansi::may_log_payload_text()) {
    std::string shown;
    text::append_utf8(shown, c);
    logger()->debug("Matched {} as typeahead", shown);
  } else {
    logger()->debug("Matched PTY output as typeahead");
  }
  send_typeahead();
  return true;
}

std::string EarlyOutput::take_typeahead() {
  // A moved-from string has an unspecified value, so the clear below is what guarantees emptiness.
  std::string text = std::move(typeahead_);
  typeahead_.clear();
  return text;
}

void EarlyOutput::clear_typeahead() {
  if (ansi::may_log_payload_text()) {
    logger()->debug("Clearing accumulated typeahead: {}", typeahead_);
  } else {
    logger()->debug("Clearing accumulated typeahead");
  }
  typeahead_.clear();
}

void EarlyOutput::set_reported_buffer(std::string buffer) {
  if (typeahead_matching_) return;
  if (ansi::may_log_payload_text()) {
    logger()->debug("Received shell input buffer for typeahead: {}", buffer);
  } else {
    logger()->debug("Received shell input buffer for typeahead");
  }
  const bool send = !buffer.empty();
  // Counted before the early return, so an ignored empty report still shows up in `reports()`.
  ++reports_;
  // A shell asked again answers with its emptied line: that must not take back, before the view
  // has read it, the text it handed over (the next prompt clears it).
  if (!send && !typeahead_.empty()) return;
  // A report replaces the text instead of adding to it: "ab" followed by "abc" leaves "abc".
  typeahead_ = std::move(buffer);
  if (send) send_typeahead();
}

void EarlyOutput::send_typeahead() const {
  // Calling an empty std::function would throw, hence the test.
  if (events_) events_(terminal_event::Typeahead{});
}

}  // namespace kivo::terminal::model::blocks
