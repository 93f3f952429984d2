#include "terminal/input/decorations.h"

namespace kivo::terminal::input::decorations {

CommandDecorations compute_decorations(const CompletionSessionContext& context, std::string text,
                                       const std::atomic<bool>* abort) {
  CommandDecorations out;
  for (const auto& command : simple_parser::parse(text, context.is_powershell)) {
    const auto parsed = simple_parser::to_parsed_command(command, true);
    const auto span = parsed.span();
    for (std::size_t i = 0; i < parsed.words.size(); ++i) {
      if (abort && abort->load()) return CommandDecorations{std::move(text), {}, true};
      out.tokens.push_back({parsed.words[i], describe_token(parsed.words[i], text, span, context), i});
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
