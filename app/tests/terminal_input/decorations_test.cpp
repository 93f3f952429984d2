/*
 * Tests run command text through a chain: the parser cuts it into commands, words and byte spans,
 * the describer names the word at a position, and the decoration pass does that for the words of a
 * whole line. Autosuggestion is tested beside it, as it reads the same session context. That
 * context holds a session whose aliases, builtins, functions and external commands decide which
 * command words count as known. The sessions are built in memory, so no shell is started, and the
 * last decoration tests watch whether and how often something would be executed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>
#include <memory>

#include "terminal/input/autosuggestion.h"
#include "terminal/input/decorations.h"
#include "terminal/input/describe.h"
#include "terminal/input/simple_parser.h"
#include "terminal/model/session/command_executor/command_executor.h"
#include "terminal/model/session/session_info.h"

namespace kivo::terminal::input {
namespace {

using simple_parser::Node;
using simple_parser::Span;

// Flattens a parse into one comparable string, "[start-end word word]" for each command. Words are
// shown by their display text, so a blank inside quotes looks like a word boundary here; the next
// test checks the nodes themselves for that reason.
std::string spans(const std::vector<simple_parser::SimpleCommand>& commands) {
  std::string out;
  for (const auto& c : commands) {
    out += "[" + std::to_string(c.span.start) + "-" + std::to_string(c.span.end);
    for (const auto& w : c.words) out += " " + w.display_text();
    out += "]";
  }
  return out;
}

TEST(SimpleParser, CommandsWordsAndSpans) {
  struct Case {
    std::string_view text;
    bool powershell;
    std::string expected;
  };
  // Ends are exclusive, and a command's span takes in the blanks before its separator: in the
  // first case "ls -la" is six characters, yet the span is 0-7, and "grep foo" starts at 9, after
  // the pipe and its blank. Redirection signs leave the display text but do not split a word, so
  // "a>b" stays one word, "ab". The PowerShell cases swap the escape character: there the
  // backslash is literal and the backtick escapes.
  const std::vector<Case> cases{
      {"ls -la | grep foo && echo done", false, "[0-7 ls -la][9-18 grep foo][21-30 echo done]"},
      {"cat <in >out", false, "[0-12 cat in out]"},
      {"a>b", false, "[0-3 ab]"},
      {"(cd x; ls) }", false, "[1-5 cd x][7-9 ls]"},
      {"echo $(date", false, "[0-11 echo $(...)]"},
      {"a\\;b", false, "[0-4 a;b]"},
      {"\\ls x", false, "[0-5 \\ls x]"},
      {"echo a\\\nb", false, "[0-9 echo ab]"},
      {"echo \"x\\\ny\"", false, "[0-11 echo xy]"},
      {"echo \"a\\$b\\q\"", false, "[0-13 echo a$b\\q]"},
      {"dir C:\\Users\\me", true, "[0-15 dir C:\\Users\\me]"},
      {"echo a`;b", true, "[0-9 echo a;b]"},
      {"echo `date` x", false, "[0-13 echo $(...) x]"},
      {"A=1 B=2 make", false, "[0-12 A=1 B=2 make]"},
      {"", false, ""},
      {"echo 'unclosed", false, "[0-14 echo unclosed]"},
  };
  for (const auto& c : cases) EXPECT_EQ(spans(simple_parser::parse(c.text, c.powershell)), c.expected) << c.text;
}

TEST(SimpleParser, QuotesConcatenateAndUnclosedPartsReachTheEnd) {
  // The quoted and the bare part touch, so they form one word of two nodes. A part's span includes
  // its quotes while its text does not: 'a b' covers 5 to 10, five characters for a text of three.
  auto commands = simple_parser::parse("echo 'a b'c", false);
  ASSERT_EQ(commands.size(), 1u);
  const Node& word = commands[0].words[1];
  ASSERT_EQ(word.kind, Node::Kind::Concatenation);
  ASSERT_EQ(word.parts.size(), 2u);
  EXPECT_EQ(word.parts[0].text, "a b");
  EXPECT_EQ(word.parts[0].span, Span(5, 10));
  EXPECT_EQ(word.parts[1].span, Span(10, 11));
  EXPECT_EQ(word.display_text(), "a bc");

  commands = simple_parser::parse("echo \"unterminated", false);
  EXPECT_EQ(commands[0].words[1].text, "unterminated");
  // With no closing quote the span runs from the opening quote at 5 to the end of the text at 18.
  EXPECT_EQ(commands[0].words[1].span, Span(5, 18));

  commands = simple_parser::parse("echo $(date", false);
  const Node& sub = commands[0].words[1];
  EXPECT_EQ(sub.kind, Node::Kind::UnterminatedSubstitution);
  // An open substitution still carries the commands read so far, which is what lets a half-typed
  // inner command be found.
  ASSERT_EQ(sub.commands.size(), 1u);
  EXPECT_EQ(sub.commands[0].words[0].text, "date");
}

TEST(SimpleParser, DeepNestingIsReadFlatInsteadOfExhaustingTheStack) {
  // Three shapes of extreme depth: bare parentheses, substitutions inside double quotes, and
  // substitutions mixed with backticks. A parser that recursed once per level would need tens of
  // thousands of stack frames for each. What is asked of the result is only that it is not empty
  // and that a command is found at the end of the text.
  std::string parens(100000, '(');
  parens += "ls";
  std::string substitutions;
  for (int i = 0; i < 50000; ++i) substitutions += "\"$(";
  substitutions += "ls";
  std::string backticks = "echo ";
  for (int i = 0; i < 50000; ++i) backticks += "$(`";
  for (const std::string* text : {&parens, &substitutions, &backticks}) {
    const auto commands = simple_parser::parse(*text, false);
    EXPECT_FALSE(commands.empty());
    EXPECT_TRUE(simple_parser::parse_command_at(*text, false, text->size()).has_value());
  }
  // Moderate nesting is still read as nesting.
  const auto inner = simple_parser::parse_command_at("echo $(a $(b $(git sta", false, 22);
  // Position 22 is the end of the text, inside three open substitutions; the innermost command is
  // the one returned.
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->words[0].item, "git");
}

TEST(SimpleParser, ParsedCommandsAndTheCommandAtAPosition) {
  // The second argument of to_parsed_command decides whether leading assignments are removed; it
  // is off here and on in the two conversions below.
  const auto ls = simple_parser::to_parsed_command(simple_parser::parse("ls  ", false)[0], false);
  EXPECT_TRUE(ls.has_trailing_whitespace);
  // The last word ends at 2, but the command reaches 4 because its two trailing blanks belong to
  // it.
  EXPECT_EQ(ls.last_word_end, 2u);
  EXPECT_EQ(ls.end, 4u);
  const auto assigned = simple_parser::to_parsed_command(simple_parser::parse("A=b=c X=1 make", false)[0], true);
  ASSERT_EQ(assigned.words.size(), 3u);  // A=b=c holds two "=": a word, which stops the removal
  // Both leading words hold a single "=", so both are removed and the command word becomes the
  // first word.
  const auto make = simple_parser::to_parsed_command(simple_parser::parse("A=1 B=2 make", false)[0], true);
  ASSERT_EQ(make.words.size(), 1u);
  EXPECT_EQ(make.words[0].item, "make");

  const std::string text = "echo $(git sta";
  // The position is the end of the text, within the open substitution, so the answer is "git sta"
  // and not the outer echo.
  const auto inner = simple_parser::parse_command_at(text, false, text.size());
  ASSERT_TRUE(inner);
  ASSERT_EQ(inner->words.size(), 2u);
  EXPECT_EQ(inner->words[0].item, "git");
  // The text is only 7 long, so position 10 lies in no command.
  EXPECT_FALSE(simple_parser::parse_command_at("ls | wc", false, 10));
}

// A session with one function, one alias, two builtins and a fixed list of external commands.
// Names such as "grp" or "nosuch" are left out on purpose of that list, and the tests below depend
// on their being unknown: adding one here changes their expectations.
struct SessionFixture {
  std::shared_ptr<const model::session::Session> session;
  CompletionSessionContext context;
  explicit SessionFixture(bool powershell = false) {
    model::session::SessionInfo info;
    info.builtins = {"cd", "echo"};
    info.function_names = {"deploy"};
    info.aliases = {{"gs", "git status"}};
    info.host_info.os_category = "linux";  // case-sensitive names
    info.path = "/nonexistent";
    // The info is moved into the session, so every field has to be set before this line. There is
    // no executor to ask for commands; the names come from the list set next.
    session = std::make_shared<const model::session::Session>(std::move(info), nullptr);
    session->set_external_commands({"git", "grep", "gist", "ls", "make"});
    context.session = session;
    // Only the context is told about PowerShell; the session info is the same for both variants.
    context.is_powershell = powershell;
  }
};

TEST(Describe, WordsAreDescribedByTheSuggestionThatNamesThem) {
  SessionFixture f;
  const auto describe = [&](std::string_view text, std::uint64_t at) { return describe_token_at(f.context, text, at); };
  const auto git = describe("git status", 3);  // at the word's end
  ASSERT_TRUE(git);
  EXPECT_EQ(suggestion_type_label(git->suggestion_type), "Command");
  // The span's end is exclusive, yet position 3 still counts as the word, as a caret standing
  // right behind it would.
  EXPECT_EQ(git->span, Span(0, 3));
  EXPECT_FALSE(describe("gi", 2));  // a prefix of a command names none
  // Two blanks are needed for this case: "git" ends at 3 and "status" starts at 5, so 4 touches
  // neither. With a single blank, 4 would be the start of "status".
  EXPECT_FALSE(describe("git  status", 4));  // between words
  EXPECT_FALSE(describe("ls | wc", 3));  // on the pipe
  EXPECT_EQ(suggestion_type_label(describe("git -v", 6)->suggestion_type), "Option");
  EXPECT_EQ(suggestion_type_label(describe("echo $HOME", 8)->suggestion_type), "Variable");
  EXPECT_EQ(suggestion_type_label(describe("git src/", 8)->suggestion_type), "Argument");
  EXPECT_EQ(describe("git src/", 8)->text, "src/");
  // Nothing before the word but blanks: the engine is not asked.
  EXPECT_FALSE(suggestions_for_line(SuggestionRequest{"   ", 3, std::nullopt, &f.context, {0, 0, 0, 1}}));
}

TEST(Describe, PathSeparatorsFollowTheShell) {
  SessionFixture posix;
  SessionFixture pwsh(true);
  EXPECT_EQ(path_separators(posix.context).all, std::vector<char>{'/'});
  // Both fixtures report a Linux host, so the backslash comes from the shell and not from the
  // operating system.
  EXPECT_EQ(path_separators(pwsh.context).main, '\\');
  EXPECT_EQ(path_separators(pwsh.context).all.size(), 2u);
}

TEST(Decorations, EachWordHasItsIndexAndDescriptionAndAssignmentsAreDropped) {
  SessionFixture f;
  // One line with an assignment, quotes, a pipe, an unknown command, a redirection, a variable as
  // command word and an alias.
  const std::string text = "FOO=1 git commit -m \"fix it\" | grp $X 2>/dev/null && $EDITOR x; gs";
  const auto result = decorations::compute_decorations(f.context, text);
  EXPECT_EQ(result.text, text);
  struct Expected {
    std::string_view word;
    std::optional<std::string_view> label;
    std::uint64_t index;
  };
  // Tokens of all commands come in one flat list, while the index starts again at 0 with each
  // command. "FOO=1" is dropped before counting, so "git" has index 0. An empty label means the
  // word has no description: "grp" is unknown, and "$EDITOR" stands where a command name is
  // expected.
  const std::vector<Expected> expected{
      {"git", "Command", 0},   {"commit", "Argument", 1}, {"-m", "Option", 2},    {"fix it", "Argument", 3},
      {"grp", std::nullopt, 0}, {"$X", "Variable", 1},    {"2/dev/null", "Argument", 2},
      {"$EDITOR", std::nullopt, 0}, {"x", "Argument", 1}, {"gs", "Command", 0},
  };
  // The loop indexes the tokens by the expected list, so the sizes have to agree first.
  ASSERT_EQ(result.tokens.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& token = result.tokens[i];
    EXPECT_EQ(token.word.item, expected[i].word);
    EXPECT_EQ(token.word_index, expected[i].index) << token.word.item;
    EXPECT_EQ(token.description ? std::optional(suggestion_type_label(token.description->suggestion_type)) : std::nullopt,
              expected[i].label)
        << token.word.item;
  }
  // Only the unknown plain command word is for the underline.
  EXPECT_TRUE(decorations::is_plain_word("grp"));
  EXPECT_FALSE(decorations::is_plain_word("$EDITOR"));
  // This is the display text the parser gives a substitution, so a command word made of one is not
  // taken for a plain unknown name.
  EXPECT_FALSE(decorations::is_plain_word("$(...)"));
  EXPECT_TRUE(decorations::compute_decorations(f.context, "   ").tokens.empty());

  // The flag is already set when the pass starts, so the result must report itself as aborted.
  std::atomic<bool> abort{true};
  EXPECT_TRUE(decorations::compute_decorations(f.context, text, &abort).aborted);
}

// A pasted command of thousands of words: its first words are described as usual, the rest are
// left plain, and the command after it is described again.
TEST(Decorations, AVeryLongCommandHasOnlyItsFirstWordsDescribed) {
  SessionFixture f;
  std::string text = "git commit";
  for (int i = 0; i < 5000; ++i) text += " -m";
  text += "; gs";
  const auto result = decorations::compute_decorations(f.context, text);
  // Two words, 5000 options and the final "gs" make 5003 tokens: beyond the limit words lose their
  // description but keep their token.
  ASSERT_EQ(result.tokens.size(), 5003u);
  EXPECT_TRUE(result.tokens[0].description);
  EXPECT_TRUE(result.tokens[2].description);
  // Index 255 is the last one described, so the limit is 256 words. It is counted per command,
  // which is why "gs" at 5002 is described again.
  EXPECT_TRUE(result.tokens[255].description);
  EXPECT_FALSE(result.tokens[256].description);
  EXPECT_FALSE(result.tokens[5001].description);
  EXPECT_EQ(result.tokens[5002].word.item, "gs");
  EXPECT_TRUE(result.tokens[5002].description);
}

TEST(Decorations, DescribingAndSuggestingNeverRunAProgram) {
  // An executable on the session's PATH that leaves a marker when it runs.
  const auto dir = std::filesystem::temp_directory_path() / ("kivo-describe-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto marker = dir / "ran";
  {
    // The inner block closes the stream, so the script is fully written before anything looks at
    // it.
    std::ofstream script(dir / "mytool");
    script << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  }
  // Without the execute permission the script could not run, and a missing marker would prove
  // nothing.
  std::filesystem::permissions(dir / "mytool", std::filesystem::perms::owner_all);
  model::session::SessionInfo info;
  info.path = dir.string();
  info.host_info.os_category = "linux";
  CompletionSessionContext context;
  context.session = std::make_shared<const model::session::Session>(std::move(info), nullptr);
  // The program appears as command word, in a substitution and in backticks, three places where a
  // shell would run it.
  const auto result = decorations::compute_decorations(context, "mytool --all $(mytool) `mytool`");
  ASSERT_FALSE(result.tokens.empty());
  // The description shows that the tool was really found through the PATH; only then does the
  // missing marker say that looking it up does not run it.
  ASSERT_TRUE(result.tokens[0].description);
  EXPECT_EQ(suggestion_type_label(result.tokens[0].description->suggestion_type), "Command");
  compute_autosuggestion("mytool ", {"mytool --all"}, &context);
  describe_token_at(context, "mytool --all", 3);
  // Leaves time for a program started in the background to create its marker before the check.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(marker));
  std::filesystem::remove_all(dir);
}

// A remote shell's commands are not this machine's: its own listing names them, asked of its
// executor the first time a command word is looked at, so the first decoration already knows them.
TEST(Decorations, ARemoteSessionsCommandsComeFromItsOwnListing) {
  // Answers whatever it is asked with the same two names and counts how often it is asked.
  struct ListingExecutor final : model::session::CommandExecutor {
    std::atomic<int> runs = 0;
    std::string debug_text() const override { return "ListingExecutor"; }
    model::session::CommandRequest execute_command(std::string, const model::session::Shell&, std::optional<std::string>,
                                                   std::optional<model::session::EnvironmentVariables>) override {
      ++runs;
      // The request is already complete when returned, so the names can be there for the very
      // decoration that asked for them.
      return model::session::ready_request(model::session::CommandOutput{"remotetool\nls\n"});
    }
    void cancel_active_commands() override {}
    bool supports_parallel_execution() const override { return true; }
  };
  auto executor = std::make_shared<ListingExecutor>();
  model::session::SessionInfo info;
  info.session_type = model::session::SessionType::Remote;
  info.shell.shell_type = ShellType::Zsh;
  info.path = "/usr/bin:/bin";
  CompletionSessionContext context;
  context.session = std::make_shared<const model::session::Session>(std::move(info), executor);
  const auto known = [&](std::string_view text) {
    const auto result = decorations::compute_decorations(context, std::string(text));
    // Only the first token is looked at: the command word counts as known when it has a
    // description.
    return !result.tokens.empty() && result.tokens[0].description.has_value();
  };
  EXPECT_TRUE(known("remotetool --all"));
  EXPECT_TRUE(known("ls"));
  // This machine's PATH names nothing of the remote host.
  EXPECT_FALSE(known("sh -c true"));
  // Three lines were decorated, one of them with a name the listing lacks, yet the listing ran
  // once: its result is kept, and an unknown name does not ask again.
  EXPECT_EQ(executor->runs, 1);
}

TEST(Decorations, OnlyPlainWordsCanBeUnderlined) {
  // Blanks, "=" and "%" do not disqualify a word, and the empty word counts as plain.
  for (std::string_view plain : {"", "ls", "my-tool", "a.b_c/d", "x=y", "my file.txt", "100%+@^:"}) {
    EXPECT_TRUE(decorations::is_plain_word(plain)) << plain;
  }
  // One character with a meaning to the shell is enough to rule a word out, even in the middle as
  // in "a|b".
  for (std::string_view syntax : {"$x", "a*", "'q'", "(sub)", "a|b", "~/bin", "x\\y", "{a}", "`c`", "a?", "a&b", "a,b"}) {
    EXPECT_FALSE(decorations::is_plain_word(syntax)) << syntax;
  }
}

TEST(Autosuggestion, TheMostFrequentKnownHistoryCommandThenACompletion) {
  SessionFixture f;
  // Each of the three commands occurs three times, so the count alone never decides: "git stash"
  // sorts before "git status", and "nosuch stuff" is ruled out by its unknown command word.
  const std::vector<std::string> history{"git status", "git stash", "git status", "git stash",
                                         "git status", "git stash", "nosuch stuff", "nosuch stuff", "nosuch stuff"};
  // Equal counts: ascending text order.
  EXPECT_EQ(compute_autosuggestion("git st", history, &f.context).suggestion, "git stash");
  // The typed text is already a whole history command, so there is nothing left to offer.
  EXPECT_EQ(compute_autosuggestion("git status", history, &f.context).suggestion, std::nullopt);
  // A command word the session does not know is never offered; the completion is then.
  EXPECT_EQ(compute_autosuggestion("nos", history, &f.context).suggestion, std::nullopt);
  // With no history the completion answers, here from the session's function names.
  EXPECT_EQ(compute_autosuggestion("dep", {}, &f.context).suggestion, "deploy");
  EXPECT_EQ(compute_autosuggestion("ls -", {}, &f.context).suggestion, std::nullopt);
  // Only the newest rows count.
  std::vector<std::string> long_history(30, "make all");
  // History runs from oldest to newest, so inserting at the front makes the three "make clean"
  // rows the oldest, ahead of thirty "make all" rows.
  long_history.insert(long_history.begin(), 3, "make clean");
  EXPECT_EQ(compute_autosuggestion("make ", long_history, &f.context).suggestion, "make all");
}

}  // namespace
}  // namespace kivo::terminal::input
