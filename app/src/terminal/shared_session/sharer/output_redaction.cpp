#include "terminal/shared_session/sharer/output_redaction.h"

#include <string_view>
#include <vector>

namespace kivo::terminal::shared_session::sharer {

void OutputRedactor::redact(std::string& bytes, const model::secrets::SecretMatcher& matcher) {
  // The printed text of the run being read, and where each of its bytes sits in `bytes`. Styling
  // sequences inside a run do not end it: a secret drawn one styled cell at a time is still found.
  std::string text;
  std::vector<std::size_t> at;
  const auto end_run = [&] {
    if (text.empty()) return;
    for (const auto& [begin, end] : matcher.find_all(text)) {
      for (std::size_t k = begin; k < end; ++k) bytes[at[k]] = '*';
    }
    text.clear();
    at.clear();
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // An escape inside a string sequence that is not its terminator starts a new sequence, as
    // terminals take it: an unterminated string does not hide the rest of the output from the scan.
    if (state_ == State::StringEscape) {
      if (byte == '\\') {
        state_ = State::Ground;
        continue;
      }
      state_ = State::Escape;
    }
    switch (state_) {
      case State::Ground:
        if (byte == 0x1b) {
          state_ = State::Escape;
        } else if (byte < 0x20 || byte == 0x7f) {
          end_run();
        } else {
          text.push_back(static_cast<char>(byte));
          at.push_back(i);
        }
        break;
      case State::Escape:
        if (byte == '[') {
          state_ = State::Csi;
        } else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
          end_run();
          state_ = State::String;
        } else if (byte < 0x20 || byte > 0x2f) {
          // Intermediates (space to '/') keep the sequence open; anything else ends it.
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        if (byte >= 0x40 && byte <= 0x7e) state_ = State::Ground;
        break;
      case State::String:
        if (byte == 0x07) state_ = State::Ground;
        else if (byte == 0x1b) state_ = State::StringEscape;
        break;
      case State::StringEscape:
        break;
    }
  }
  end_run();
}

}  // namespace kivo::terminal::shared_session::sharer
