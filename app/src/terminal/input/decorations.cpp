#include "terminal/input/decorations.h"

namespace kivo::terminal::input::decorations {

namespace {

// Each word is described by completing the command up to it, so a command's cost grows with the
// square of its length: a pasted command of thousands of words kept a core busy for a minute.
// Words past this many in one command are left undescribed.
constexpr std::size_t described_words = 256;

}  // namespace

CommandDecorations compute_decorations(const CompletionSessionContext& context, std::string text,
                                       const std::atomic<bool>* abort) {
  CommandDecorations out;
  for (const auto& command : simple_parser::parse(text, context.is_powershell)) {
    const auto parsed = simple_parser::to_parsed_command(command, true);
    const auto span = parsed.span();
    for (std::size_t i = 0; i < parsed.words.size(); ++i) {
      if (abort && abort->load()) return CommandDecorations{std::move(text), {}, true};
      auto description = i < described_words ? describe_token(parsed.words[i], text, span, context) : std::nullopt;
      out.tokens.push_back({parsed.words[i], std::move(description), i});
    }
  }
  out.text = std::move(text);
  return out;
}

bool is_plain_word(std::string_view text) {
  static constexpr std::string_view syntax = "!\"#$&'()*,;<>?[\\]`{|}~";
  return text.find_first_of(syntax) == std::string_view::npos;
}

}  // namespace kivo::terminal::input::decorations
