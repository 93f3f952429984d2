// Secrets in the output a sharer sends: with safe mode on, viewers get the same text the grid
// hides, as asterisks, so that they cannot reveal or copy it.
//
// Only printed text is scanned, one line run at a time (a run ends at a control character or a
// string sequence; styling sequences inside it do not end it); the sequences themselves, the
// shell hooks among them, pass unchanged, so the viewer's replay still reads every block id.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/model/secrets.h"

namespace kivo::terminal::shared_session::sharer {

class OutputRedactor {
 public:
  // Replaces each byte of every secret in the printed text of `bytes` with '*'. The scanner's
  // place inside an escape sequence carries over to the next call: output arrives in pieces.
  void redact(std::string& bytes, const model::secrets::SecretMatcher& matcher);

 private:
  enum class State : std::uint8_t { Ground, Escape, Csi, String, StringEscape };
  State state_ = State::Ground;
};

}  // namespace kivo::terminal::shared_session::sharer
