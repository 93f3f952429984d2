/*
 * Offers four starter prompts for an agent, two of them filled in from the session's commands and
 * the themes directory. build_suggestions gathers those inputs, guess_repository works out a
 * repository name and path from the commands, and suggestions_for puts them into the texts. render
 * turns each suggestion into a clickable row whose click dispatches an action; that action and
 * select_suggestion both end in choose, which emits the chosen prompt and hides the shortcut
 * hints. Clicks need register_onboarding_agentic_suggestions_block_actions to have run.
 */
#include "terminal/view/block_onboarding/onboarding_agentic_suggestions_block.h"

#include <re2/re2.h>

#include <algorithm>
#include <cctype>

#include "core/app_context.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "fatal.h"
#include "keymap/keystroke.h"
#include "paths/paths.h"
#include "presenter/contexts.h"
#include "terminal/history.h"
#include "terminal/view/element_parts.h"
#include "text/utf8.h"
#include "ui_components/keyboard_shortcut.h"
#include "ui_components/text.h"

namespace kivo::terminal::view::block_onboarding {

namespace {

namespace builder = kivo_core::ui::builder;
namespace elements = kivoui::elements;
using element_parts::with_top_margin;
using elements::ElementPtr;
using kivoui::ui_components::Icon;

constexpr std::string_view kNoRepository = "my repository";
constexpr std::string_view kNoThemesDirectory = "the Kivo themes directory.";
constexpr std::string_view kThemePromptRest =
    " exists, and create this path if it doesn't already exist. Then create a matrix theme for my Kivo terminal "
    "without a background image field, following exact YAML structure on the kivo website without any extra or "
    "missing fields. Call it matrix.yaml and save it in the directory we previously created. Once you've verified "
    "that the theme is correct and ready to be applied, let me know by only saying 'The matrix theme is now "
    "available at <path>.'.";

// Compiled once, on the first call. Letter case is ignored, options before the directory are
// skipped and quotes around it are left out: Set-Location -Path "C:\src\app" captures C:\src\app.
const RE2& change_directory_pattern() {
  static const RE2 pattern(R"re((?i)(?:Set-Location|cd)\s+(?:-\S+\s+)*["']?([^"'\r\n]+)["']?)re");
  return pattern;
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The directory a "cd" or "Set-Location" names; absent without a match.
std::optional<std::string> changed_directory(const std::string& command) {
  std::string directory;
  if (!RE2::PartialMatch(command, change_directory_pattern(), &directory)) return std::nullopt;
  return directory;
}

// Splits at slashes, and at backslashes only in PowerShell, since elsewhere a backslash may belong
// to a name. Empty parts are kept: /home/app gives an empty part, home and app. The result holds
// at least one part, even for empty text, so callers may take back() unchecked.
std::vector<std::string> components(std::string_view text, ShellType shell) {
  std::vector<std::string> out;
  std::string current;
  for (const char c : text) {
    if (c == '/' || (c == '\\' && shell == ShellType::PowerShell)) {
      out.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  out.push_back(std::move(current));
  return out;
}

std::string last_word(std::string_view command) {
  std::size_t end = command.size();
  while (end > 0 && std::isspace(static_cast<unsigned char>(command[end - 1]))) --end;
  std::size_t start = end;
  while (start > 0 && !std::isspace(static_cast<unsigned char>(command[start - 1]))) --start;
  return std::string(command.substr(start, end - start));
}

// A change of directory that may lead into the repository: "cd ." and "cd .." lead nowhere new.
bool leads_somewhere(const std::string& lowered) {
  // Expects text already in lower case. The prefix test rules out a directory that begins with a
  // dot, so cd ../other is passed over too.
  return (lowered.starts_with("cd ") && !lowered.starts_with("cd .")) ||
         (lowered.starts_with("set-location") && !lowered.starts_with("set-location ."));
}

// What one command says about the repository: a clone names it by itself, another git or gh
// command points to the directory entered before it. The result may be a bare name or a whole
// path.
std::optional<std::string> candidate(const std::vector<std::string>& commands, std::size_t index, ShellType shell) {
  const std::string& command = commands[index];
  if (command.size() > 8 && command.starts_with("git clone")) {
    // The last word is the target directory where the clone names one, and the repository's
    // address otherwise. git clone ../team/app.git gives app.
    std::string address = last_word(command);
    while (address.ends_with(".git")) address.resize(address.size() - 4);
    return components(address, shell).back();
  }
  if (command.size() >= 13 && command.starts_with("gh repo clone")) return components(last_word(command), shell).back();
  if ((command.starts_with("git") || command.starts_with("gh")) && index != 0) {
    // Runs from the command just before this one back to the first; testing before the decrement
    // keeps the unsigned index from wrapping. The nearest match decides, and lower case serves
    // only the test, so the directory keeps its own spelling.
    for (std::size_t earlier = index; earlier-- > 0;) {
      if (leads_somewhere(lower(commands[earlier]))) return changed_directory(commands[earlier]);
    }
  }
  return std::nullopt;
}

// Takes one component, the outermost found so far, not a whole path. ~, $HOME and C: end the
// search for parents.
bool is_absolute(const std::string& head) {
  return head == "$HOME" || head == "~" || head == "/" ||
         (head.size() > 1 && (head.starts_with("/") || head.starts_with("C:")));
}

AgenticSuggestion suggestion(std::string title, std::string description, std::string prompt,
                             AgentSuggestionChipType type, Icon icon) {
  AgenticSuggestion s;
  s.title = std::move(title);
  s.description = std::move(description);
  s.prompt = std::move(prompt);
  s.chip_type = type;
  s.icon = icon;
  return s;
}

}  // namespace

// Two passes over the commands: the first settles the name, the second builds the path outwards
// from it. With no commands both come out as "my repository", which has no separator to split at.
RepositoryGuess guess_repository(const std::vector<std::string>& commands, ShellType shell) {
  std::optional<std::string> source;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // No break here: a later command overrides an earlier one, so the latest clue wins.
    if (auto found = candidate(commands, i, shell)) source = std::move(found);
  }
  RepositoryGuess guess;
  const auto parts = components(source ? *source : std::string(kNoRepository), shell);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (!it->empty() && *it != "." && *it != "..") {
      guess.name = *it;
      break;
    }
  }

  // From the name outwards: each change of directory that holds the current head tells what
  // lies before it, until the head is absolute.
  std::vector<std::string> path{guess.name};
  for (const std::string& command : commands) {
    const std::string lowered = lower(command);
    if (!lowered.starts_with("cd ") && !lowered.starts_with("set-location")) continue;
    const auto parts_of_cd = components(changed_directory(command).value_or(std::string()), shell);
    // With the path at app, cd src/app adds src, and a following cd ~/work/src adds work and then
    // ~, which is absolute and ends the loop. The commands are passed through once, in the order
    // given.
    const auto at = std::find(parts_of_cd.begin(), parts_of_cd.end(), path.back());
    if (at == parts_of_cd.end()) continue;
    for (auto it = std::make_reverse_iterator(at); it != parts_of_cd.rend(); ++it) path.push_back(*it);
    if (is_absolute(path.back())) break;
  }
  const char separator = shell == ShellType::PowerShell ? '\\' : '/';
  // The path was gathered from the inside out, so it is joined from its end. An empty outermost
  // part, left by a leading slash, brings that slash back: the empty part, home and app give
  // /home/app.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    if (it != path.rbegin()) guess.path.push_back(separator);
    guess.path += *it;
  }
  return guess;
}

// The order is a rule: a suggestion's place, counted from one, is the number in its shortcut and
// the one select_suggestion takes.
std::vector<AgenticSuggestion> suggestions_for(const std::vector<std::string>& commands, ShellType shell,
                                               const std::optional<std::string>& themes_directory) {
  const RepositoryGuess repository = guess_repository(commands, shell);
  std::vector<AgenticSuggestion> out;
  out.push_back(suggestion(
      "Create a snake game in Python from scratch",
      "Have Agent Mode walk you through creating a snake game from end-to-end",
      "Make a snake game for playing in the terminal using python. Use the code tool and requested commands to do it "
      "for me. Before deciding on a solution, make sure I have all the prerequisites installed. At the end of our "
      "conversation, the app should run without any additional steps.",
      AgentSuggestionChipType::PythonSnakeGame, Icon::gaming_pad_01));
  out.push_back(suggestion("Explore git history in " + repository.name,
                           "Work with Agent Mode to understand recent changes to a git repository",
                           "Explore my git history in " + repository.path + " and provide me a summary.",
                           AgentSuggestionChipType::ExploreGitHistory, Icon::book_open));
  out.push_back(suggestion("Create a Matrix-styled custom theme", "Make your terminal look like you entered the Matrix",
                           "First check if " + themes_directory.value_or(std::string(kNoThemesDirectory)) +
                               std::string(kThemePromptRest),
                           AgentSuggestionChipType::MatrixThemePicker, Icon::brush_01));
  out.push_back(suggestion("Something else?", "Pair with an Agent to accomplish another task",
                           "What can you help with me on?", AgentSuggestionChipType::SomethingElse, Icon::stars_01));
  return out;
}

OnboardingAgenticSuggestionsBlock::OnboardingAgenticSuggestionsBlock(std::vector<AgenticSuggestion> suggestions,
                                                                     builder::UiBuilder appearance)
    : suggestions_(std::move(suggestions)), appearance_(std::move(appearance)) {}

std::vector<AgenticSuggestion> OnboardingAgenticSuggestionsBlock::build_suggestions(const history::History& history,
                                                                                    model::session::SessionId session,
                                                                                    ShellType shell) {
  std::vector<std::string> commands;
  // A session without history leaves the list empty, and the fallback wording is used.
  if (const auto entries = history.commands_for_session(session)) {
    commands.reserve(entries->size());
    for (const history::HistoryEntry* entry : *entries) commands.push_back(entry->command);
  }
  std::string themes = kivo_core::paths::themes_dir().string();
  std::optional<std::string> themes_text;
  // A path need not be valid UTF-8 but the prompt is text, so such a directory is replaced by the
  // general wording.
  if (kivo::text::is_valid_utf8(themes)) themes_text = std::move(themes);
  return suggestions_for(commands, shell, themes_text);
}

void OnboardingAgenticSuggestionsBlock::select_suggestion(int number, kivoui::core::ViewContext& cx) {
  // Zero has to be turned away here, as subtracting one from it below would wrap around to a huge
  // index.
  if (number < 1 || static_cast<std::size_t>(number) > suggestions_.size()) return;
  const AgenticSuggestion& chosen = suggestions_[static_cast<std::size_t>(number) - 1];
  choose(chosen.prompt, chosen.chip_type, cx);
}

void OnboardingAgenticSuggestionsBlock::handle_action(const SuggestionSelectedAction& action,
                                                      kivoui::core::ViewContext& cx) {
  choose(action.prompt, action.chip_type, cx);
}

// Both ways of choosing meet here. The flag only takes the shortcut hints off the rows, and notify
// asks for the render that shows it; the rows stay clickable, and each choice emits an event.
void OnboardingAgenticSuggestionsBlock::choose(std::string prompt, AgentSuggestionChipType chip_type,
                                               kivoui::core::ViewContext& cx) {
  suggestion_selected_ = true;
  cx.emit(SuggestionSelected{std::move(prompt), chip_type});
  cx.notify();
}

ElementPtr OnboardingAgenticSuggestionsBlock::render_suggestion_row(std::size_t index) const {
  const AgenticSuggestion& row = suggestions_.at(index);
  const auto& ui = appearance_;
  const auto text = [&](std::string content, float share) {
    return kivoui::ui_components::Text{std::move(content), ui.ui_font_family, 12.0f,
                                       builder::text_color(ui, ui.theme.background, share), 1.2f}
        .build();
  };

  auto top = elements::Flex::row();
  top.cross_axis_alignment(elements::CrossAxisAlignment::Center);
  top.child(std::make_unique<elements::ConstrainedBox>(
      elements::Icon(std::string(kivoui::ui_components::svg_path(row.icon)),
                     builder::text_color(ui, ui.theme.background, 0.9f))
          .finish(),
      elements::SizeConstraint::strict({20, 20})));
  if (!suggestion_selected_) {
    // Counted from one to agree with select_suggestion: the first row shows cmdorctrl-1. The text
    // is built from a fixed pattern, so a failed parse is a programming error and fatal.
    auto keystroke = kivoui::keymap::Keystroke::parse("cmdorctrl-" + std::to_string(index + 1));
    if (!keystroke) kivo::fatal("Valid keystroke expected");
    top.child(kivoui::ui_components::KeyboardShortcut(*keystroke, builder::tooltip_box_style(ui)).build());
  }

  auto column = elements::Flex::column();
  column.child(top.finish());
  column.child(with_top_margin(text(row.title, 0.9f), 7));
  column.child(with_top_margin(text(row.description, 0.6f), 7));
  elements::Container card(column.finish());
  card.with_padding({16, 16, 16, 16});
  return card.finish();
}

ElementPtr OnboardingAgenticSuggestionsBlock::render(const kivoui::core::AppContext&) const {
  auto rows = elements::Flex::column();
  for (std::size_t i = 0; i < suggestions_.size(); ++i) {
    const AgenticSuggestion& row = suggestions_[i];
    elements::Hoverable hoverable(render_suggestion_row(i), row.mouse_state);
    // The handler runs after this render is over, so it owns copies of the prompt and type rather
    // than a reference to the row. It only dispatches; the block changes later in handle_action,
    // outside this const method.
    hoverable.with_cursor(kivoui::CursorShape::PointingHand)
        .on_click([prompt = row.prompt, type = row.chip_type](kivoui::presenter::EventContext& ctx,
                                                               const kivoui::core::AppContext&, kivoui::Vec2) {
          ctx.dispatch_typed_action(SuggestionSelectedAction{prompt, type});
        });
    elements::Container placed(hoverable.finish());
    placed.with_margin({20, 0, 0, 16});
    rows.child(placed.finish());
  }
  return rows.finish();
}

kivoui::keymap::KeymapContext OnboardingAgenticSuggestionsBlock::keymap_context(const kivoui::core::AppContext&) const {
  kivoui::keymap::KeymapContext context;
  context.add(kOnboardingAgenticSuggestionsBlock);
  return context;
}

void register_onboarding_agentic_suggestions_block_actions(kivoui::core::AppContext& app) {
  // Links the action dispatched by a row's click to handle_action; without it the click would
  // choose nothing.
  app.add_action<OnboardingAgenticSuggestionsBlock, SuggestionSelectedAction>(
      [](OnboardingAgenticSuggestionsBlock& block, const SuggestionSelectedAction& action,
         kivoui::core::ViewContext& cx) { block.handle_action(action, cx); });
}

}  // namespace kivo::terminal::view::block_onboarding
