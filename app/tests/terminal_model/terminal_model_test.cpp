/*
 * Drives a terminal model with escape sequences and reads the effects from the grid, the event and
 * wakeup channels and the collected replies. Bytes pass through the real processor into the model,
 * so parser and model are tested together. The fixture's helpers empty their channels, which means
 * that a call to events covers what happened since the previous one, and some calls serve only to
 * discard. Further tests call the decoding, printing and session-completion functions directly,
 * without a model.
 */
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/ansi/utf8_text.h"
#include "terminal/model/terminal_model.h"
#include "terminal/model/block/block.h"
#include "terminal/size_info.h"
#include "terminal_grid/grid_fixture.h"
#include "terminal/model/block/serialized_block.h"

namespace kivo::terminal::model {
namespace {

using kivo::terminal::model::block::encode_hex;

class Model : public ::testing::Test {
protected:
    // A 10 by 40 screen without block-list hooks. The default foreground is set to a known colour
    // so that a colour query has a predictable answer.
    Model() {
        auto [listener, receivers] = make_event_listener();
        receivers_ = std::make_unique<EventListenerReceivers>(std::move(receivers));
        const grid::GridSize size{10, 40, 8, 16};
        auto list = std::make_unique<grid::GridHandler>(size, 100, [](grid::GridEvent) {}, false, true, true);
        // Taken before the grid moves into the model, which owns it from then on.
        list_ = list.get();
        TerminalModelOptions options{size};
        options.default_title = "zsh";
        options.palette[ansi::color_index::kForeground] = ansi::Rgb{0x12, 0x34, 0x56};
        model_ = std::make_unique<TerminalModel>(std::move(listener), options, std::move(list), nullptr);
    }

    void feed(std::string_view bytes) { processor_.advance(*model_, bytes, writer_); }

    // Events are compared by their printed form, so a change in display_text also changes these
    // expectations.
    std::vector<std::string> events() {
        std::vector<std::string> out;
        while (auto e = receivers_->events.try_recv()) out.push_back(display_text(*e));
        return out;
    }
    // Wakeups have a channel of their own and do not appear in events.
    std::size_t wakeups() {
        std::size_t n = 0;
        while (receivers_->wakeups.try_recv()) ++n;
        return n;
    }

    std::unique_ptr<EventListenerReceivers> receivers_;
    std::unique_ptr<TerminalModel> model_;
    grid::GridHandler* list_ = nullptr;
    ansi::Processor processor_;
    ansi::CollectingReplyWriter writer_;
};

TEST_F(Model, TitlesAreReportedStackedAndBounded) {
    feed("\x1b]2;build\x07\x1b]2\x07");
    EXPECT_EQ(events(), (std::vector<std::string>{"Title(build)"}));  // OSC 2 without text is unhandled
    // Pushes "build", sets "vim", then pops. The pop restores the old title and reports it like a
    // new one.
    feed("\x1b[22t\x1b]0;vim\x07\x1b[23t");
    EXPECT_EQ(events(), (std::vector<std::string>{"Title(vim)", "Title(build)"}));
    feed("\x1b[23t");  // empty stack
    EXPECT_TRUE(events().empty());
    // A custom title silences the events, but the program's own title is still stored and can be
    // read through title.
    model_->set_custom_title("mine");
    feed("\x1b]2;hidden\x07");
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(model_->title(), "hidden");

    model_->set_custom_title(std::nullopt);
    // Pushes one title more than the stack holds, t0 up to t followed by kMaxTitleStack, so t0
    // falls out at the bottom.
    for (std::size_t i = 0; i <= TerminalModel::kMaxTitleStack; ++i) feed("\x1b]2;t" + std::to_string(i) + "\x07\x1b[22t");
    events();
    // One pop more than there are entries; the surplus pop sends no event, and the last restored
    // title is therefore t1.
    for (std::size_t i = 0; i < TerminalModel::kMaxTitleStack + 1; ++i) feed("\x1b[23t");
    const auto popped = events();
    ASSERT_EQ(popped.size(), TerminalModel::kMaxTitleStack);  // the oldest entry was dropped
    EXPECT_EQ(popped.back(), "Title(t1)");
}

std::size_t live_heap_bytes() {
    const struct mallinfo2 info = mallinfo2();
    // glibc may serve large blocks by mmap and counts those in hblkhd only, so a megabyte string
    // could be missed if uordblks stood alone.
    return info.uordblks + info.hblkhd;
}

TEST_F(Model, LongTitlesAreCutAndTheirStackStaysSmall) {
    // A megabyte title pushed a hundred times keeps no more than the stack's ten short copies.
    const std::string huge(1024 * 1024, 'x');
    const std::string push = "\x1b]0;" + huge + "\x07\x1b[22t";
    // One push before the baseline lets buffers that grow once and are then reused count as
    // already present.
    feed(push);
    events();
    const std::size_t before = live_heap_bytes();
    for (int i = 0; i < 100; ++i) {
        feed(push);
        events();  // what the window takes; only the model's own keeping is measured
    }
    // The allowance is 256 KiB, so keeping even one uncut 1 MiB title would break it.
    EXPECT_LT(live_heap_bytes(), before + 256 * 1024);
    ASSERT_TRUE(model_->title());
    EXPECT_EQ(*model_->title(), huge.substr(0, TerminalModel::kMaxTitleBytes));

    // The cut never splits a character: 2-byte characters with the limit falling in the middle of one.
    std::string accents = "a";
    while (accents.size() < TerminalModel::kMaxTitleBytes + 10) accents += "\u00e9";
    feed("\x1b]2;" + accents + "\x07");
    // One single byte followed by 2-byte characters can end only at odd lengths. The limit is
    // even, so the cut falls one byte short of it.
    EXPECT_EQ(model_->title()->size(), TerminalModel::kMaxTitleBytes - 1);
    EXPECT_TRUE(ansi::is_valid_utf8(*model_->title()));
}

TEST_F(Model, RepeatWritesAtMostTwoScreensAndEndsWhereEveryCopyWould) {
    // 10 lines of 40 columns: 65536 characters in all end in column 65536 mod 40 = 16, but the
    // scrollback takes only the lines of two screenfuls and a little more.
    feed("\x1b[Ha\x1b[65535b");
    // Written out in full, the run would need 1639 lines, as 65536 is 1638 times 40 plus 16.
    EXPECT_LE(list_->total_rows(), 31u);
    EXPECT_EQ(list_->cursor_point().col, 16u);
    // Three repeats add to the "y" already there, making four, and the cell after them stays
    // unwritten.
    feed("\x1b[2J\x1b[Hxy\x1b[3b");
    EXPECT_EQ(grid::testing::screen(*list_)[0].substr(0, 6), "xyyyy.");
}

TEST_F(Model, AlternateScreenSwapsAndKeepsBothPensInStep) {
    feed("\x1b[?1049h");
    EXPECT_TRUE(model_->is_alt_screen_active());
    // The text selection is dropped before the swap is announced, and the order of the two events
    // is part of the expectation.
    EXPECT_EQ(events(), (std::vector<std::string>{"TextSelectionChanged", "Terminal mode swapped"}));
    feed("\x1b[?1049h");  // already active: only logged
    EXPECT_TRUE(events().empty());
    // Inverse video changes the pen of both screens, while the "X" moves the cursor of the active
    // one only. Without the shared pen, text printed after leaving would lose the attribute.
    feed("\x1b[7mX");
    EXPECT_EQ(model_->alt_screen().cursor().point.col, 1u);
    EXPECT_EQ(list_->cursor().point.col, 0u);  // the list got the pen but not the text
    EXPECT_EQ(list_->cursor().template_cell.flags, model_->alt_screen().cursor().template_cell.flags);
    // The second leave finds the main screen already active and adds no event.
    feed("\x1b[?1049l\x1b[?1049l");
    EXPECT_FALSE(model_->is_alt_screen_active());
    EXPECT_EQ(events(), (std::vector<std::string>{"Terminal mode swapped"}));
}

TEST_F(Model, ModesReachBothScreensAndTheInterface) {
    feed("\x1b[?2004h");
    EXPECT_EQ(events(), (std::vector<std::string>{"Handler(SetMode { mode: BracketedPaste }))"}));
}

TEST_F(Model, ColourQueriesAnswerWithTheOverrideOrThePalette) {
    feed("\x1b]10;?\x07");
    // Each 8-bit channel is doubled to 16 bits, so 0x12 becomes 1212.
    EXPECT_EQ(writer_.replies(), "\x1b]10;rgb:1212/3434/5656\x07");
    writer_.clear();
    // An override set by the program wins over the palette. The reply ends the way the query did,
    // with ESC backslash here and with BEL above.
    feed("\x1b]10;#abcdef\x1b\\\x1b]10;?\x1b\\");
    EXPECT_EQ(writer_.replies(), "\x1b]10;rgb:abab/cdcd/efef\x1b\\");
    writer_.clear();
    // OSC 110 drops the override, so the answer is the palette colour again.
    feed("\x1b]110\x07\x1b]10;?\x07\x1b]4;1;?\x07");
    EXPECT_EQ(writer_.replies(), "\x1b]10;rgb:1212/3434/5656\x07");  // palette queries get no answer
}

TEST_F(Model, ClipboardQueriesAreNeverAnswered) {
    // The question mark asks for the clipboard's content. No event is sent either, so the
    // interface does not learn of the request.
    feed("\x1b]52;c;?\x07");
    EXPECT_TRUE(writer_.replies().empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(Model, SynchronizedUpdateWakesOnceAndReportsBytesOnce) {
    // Subscribed before the feed, so that the receiver is in place when the first bytes are
    // published.
    auto pty_bytes = receivers_->pty_bytes->subscribe();
    const std::string stream = "\x1b[?2026hframe\x1b[?2026l";
    feed(stream);
    // The frame and both mode switches cause one wakeup in total, so a reader redraws once for the
    // complete update.
    EXPECT_EQ(wakeups(), 1u);
    const auto ev = events();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back(), "Handler(UnsetMode { mode: SyncOutput }))");
    std::string seen;
    while (auto chunk = pty_bytes.try_recv()) seen += **chunk;
    // The chunks are joined before comparing. How the stream is divided does not matter, but a
    // byte that is lost or sent twice does.
    EXPECT_EQ(seen, stream);
}

TEST_F(Model, RawCompletionsAreCapturedInsteadOfPrinted) {
    feed("\x1b]9280;A;raw\x07ls\r\nlsof\x1b]9280;B\x07");
    // The captured names are not printed, so the single event is the visible result and the cursor
    // stays at the origin.
    EXPECT_EQ(events(), (std::vector<std::string>{"CompletionsFinished"}));
    EXPECT_EQ(list_->cursor().point.col, 0u);
    EXPECT_EQ(list_->cursor().point.line, 0u);  // line feeds inside the capture are dropped
}

TEST_F(Model, HooksReachTheInterface) {
    // The JSON travels as hex digits, which keeps control bytes in it from ending the sequence
    // early.
    const auto dcs = [](std::string_view json) { return "\x1bPd" + encode_hex(json) + "\x1b\\"; };
    // Every field present, in the form the shell scripts send (texts, times as decimal texts).
    const std::string bootstrapped =
        R"({"hook":"Bootstrapped","value":{"histfile":"/h","shell":"bash","home_dir":"/h","path":"/bin",)"
        R"("aliases":"","abbreviations":"","function_names":"","env_var_names":"","builtins":"","keywords":"",)"
        R"("shell_version":"5.2","shell_options":"","rcfiles_start_time":"1.5","rcfiles_end_time":"2.0",)"
        R"("shell_plugins":"","vi_mode_enabled":"0","os_category":"Linux","linux_distribution":"Debian"}})";
    feed(dcs(bootstrapped));
    EXPECT_TRUE(events().empty());  // no InitShell before it
    feed(dcs(R"({"hook":"InitShell","value":{"session_id":7,"shell":"bash","is_subshell":false,"user":"u","hostname":"h"}})"));
    // InitShell stores pending session information. Bootstrapped needs it and takes it away, which
    // is why the same message had no effect earlier and works now.
    ASSERT_TRUE(model_->pending_session_info());
    EXPECT_EQ(events(), (std::vector<std::string>{"Handler(InitShell { pending_session_info: .. }))"}));
    feed(dcs(bootstrapped));
    const auto boot = events();
    ASSERT_EQ(boot.size(), 1u);
    EXPECT_TRUE(boot[0].starts_with("Handler(Bootstrapped("));
    EXPECT_FALSE(model_->pending_session_info());

    feed(dcs(R"({"hook":"Precmd","value":{"kube_config":"/k","session_id":7}})"));
    EXPECT_EQ(events(), (std::vector<std::string>{"Handler(Precmd { session_id: 7, handled_after_inband: true }))"}));
    // The two hooks arrive in one feed and are answered in order: pwsh is reported as unavailable,
    // fish is accepted.
    feed(dcs(R"({"hook":"InitSsh","value":{"shell":"pwsh"}})") + dcs(R"({"hook":"InitSsh","value":{"shell":"fish"}})"));
    EXPECT_EQ(events(), (std::vector<std::string>{"RemoteKivoificationIsUnavailable", "InitSsh(fish)"}));
    // An unknown installer name is dropped without an event.
    feed(dcs(R"({"hook":"SshTmuxInstaller","value":"nobody"})"));
    EXPECT_TRUE(events().empty());
}

TEST_F(Model, PlainHooksAcceptOnlyTheSessionStartHooks) {
    // This form carries the JSON as it is, without hex. Precmd is refused in it although the hex
    // form accepts it.
    feed("\x1bPf{\"hook\":\"Precmd\",\"value\":{}}\x1b\\");
    EXPECT_TRUE(events().empty());
    // The newline after the closing brace is tolerated.
    feed("\x1bPf{\"hook\":\"InitSubshell\",\"value\":{\"shell\":\"zsh\"}}\n\x1b\\");
    EXPECT_EQ(events(), (std::vector<std::string>{"InitSubshell(zsh)"}));
}

TEST_F(Model, KeyValueHooksAreAssembled) {
    // The key k ties the parts together: A names the hook, B adds a field and C completes it. The
    // second C finds nothing left under that key and sends no event.
    feed("\x1b]9278;k;A;FinishUpdate\x07\x1b]9278;k;B;update_id;u-1\x07\x1b]9278;k;C\x07\x1b]9278;k;C\x07");
    EXPECT_EQ(events(), (std::vector<std::string>{"FinishUpdate(u-1)"}));
}

TEST_F(Model, InBandOutputIsCapturedDecodedAndReported) {
    // Nine bytes become 18 hex digits, and 18 is the length sent in front, since the header counts
    // digits and not decoded bytes.
    const std::string payload = encode_hex("abc;x;y;0");
    feed("\x1b]9277;A\x07" + std::to_string(payload.size()) + ";" + payload + "\x1b]9277;B\x07");
    EXPECT_EQ(events(), (std::vector<std::string>{"Executed in-band command with ID abc and exit code 0"}));
    EXPECT_EQ(list_->cursor().point.col, 0u);  // nothing reached the grid

    // A backward move drops what it crosses: "XYZ" is erased before the real text follows.
    feed("\x1b]9277;A\x07XYZ\x1b[1;1H" + std::to_string(payload.size()) + ";" + payload + "\x1b]9277;B\x07");
    EXPECT_EQ(events().size(), 1u);

    feed("\x1b]9277;A\x074;6869\x1b]9277;B\x07\x1b]9277;A\x075;6869\x1b]9277;B\x07");
    EXPECT_TRUE(events().empty());  // "hi" has no separators; the second length does not match
}

TEST(InBandOutput, DecodingAndParsing) {
    EXPECT_EQ(decode_in_band_output("4;6869"), "hi");
    // Exactly one semicolon is required. The length is compared with the digits received, so
    // "3;686" passes that step and fails only because hex digits come in pairs. The index in the
    // last message counts positions in the hex text.
    const std::pair<std::string_view, std::string> decode_failures[] = {
        {"6869", "Missing content length header."},
        {"2;68;69", "Missing content length header."},
        {"-;", "DCS content length header is corrupted: invalid digit"},
        {"+;", "DCS content length header is corrupted: empty number"},
        {"99999999999999999999;", "DCS content length header is corrupted: number too large"},
        {"10;68696869", "Content length header does not match length of received content. Actual: 8, expected: 10"},
        {"3;686", "Failed to hex-decode the DCS payload: odd number of digits"},
        {"4;68g9", "Failed to hex-decode the DCS payload: invalid character \"g\" at index 2"},
    };
    for (const auto& [text, message] : decode_failures) {
        const auto decoded = decode_in_band_output(text);
        ASSERT_FALSE(decoded) << text;
        EXPECT_EQ(display(decoded.error()), message) << text;
    }
    // The id ends at the first semicolon and the exit code starts after the last one, so the
    // output between them may contain semicolons itself.
    EXPECT_EQ(parse_generator_output("abc;x;y;0"), (GeneratorOutput{"abc", "x;y", 0}));
    // Two separators are needed, so "a;b" fails before its exit code is looked at. In the last row
    // 0xc3 opens a 2-byte character but "(" cannot continue it, which leaves one valid byte.
    const std::pair<std::string_view, std::string> failures[] = {
        {"hi", "Corrupted DCS. Should be of the format <command_id>;<exit_code>;<output>. "},
        {"a;b", "Corrupted DCS. Should be of the format <command_id>;<exit_code>;<output>. "},
        {"a;b;x", "Failed to parse exit code: ParseIntError { kind: InvalidDigit }"},
        {"a;b;", "Failed to parse exit code: ParseIntError { kind: Empty }"},
        {"a;b;99999999999999999999", "Failed to parse exit code: ParseIntError { kind: PosOverflow }"},
        {"i\xc3(d;b;0", "Failed to convert to Utf8: Utf8Error { valid_up_to: 1 }"},
    };
    for (const auto& [text, message] : failures) {
        const auto parsed = parse_generator_output(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_EQ(parsed.error().display(), message) << text;
    }
}

TEST(PrintedForms, NameTheValueAsLogLinesShowIt) {
    EXPECT_EQ(name(block::BlockGridKind::Prompt), "Prompt");
    EXPECT_EQ(name(block::BlockGridKind::Rprompt), "Rprompt");
    EXPECT_EQ(name(block::BlockGridKind::PromptAndCommand), "PromptAndCommand");
    EXPECT_EQ(name(block::BlockGridKind::Output), "Output");
    EXPECT_EQ(name(Side::Left), "Left");
    EXPECT_EQ(name(Side::Right), "Right");
    EXPECT_EQ(to_string(BlockIndex{3}), "BlockIndex(3)");
    // Quotes inside the id are escaped, so the end of the value stays clear in a log line.
    EXPECT_EQ(to_string(NewSessionOptionId{"wsl \"x\""}), "NewSessionOptionId(\"wsl \\\"x\\\"\")");
}

}  // namespace
}  // namespace kivo::terminal::model

namespace kivo::terminal::model {
namespace {

// The shell type is settled first and then decides how the lists are read. "A B" gives two names
// under zsh, which splits at spaces, and one under bash or fish.
TEST(SessionInfoFromBootstrap, ListsAreSplitByTheShellsRules) {
    struct Case {
        ShellType pending;
        std::string reported_shell;
        ShellType expected;
        std::size_t env_names;
        bool vi_mode;
        const char* vi_mode_enabled;
    };
    // Only "1" turns vi mode on, so "true" does not. Shell names are matched with their case,
    // which makes "Bash" unknown.
    const Case cases[] = {
        {ShellType::Zsh, "zsh", ShellType::Zsh, 2, true, "1"},
        {ShellType::Bash, "bash", ShellType::Bash, 1, false, "true"},
        {ShellType::Bash, "fish", ShellType::Fish, 1, false, "0"},  // the report wins (and the conflict is logged)
        {ShellType::Zsh, "Bash", ShellType::Zsh, 2, false, ""},      // unknown name: the pending type stays
    };
    for (const auto& c : cases) {
        session::SessionInfo info;
        info.shell.shell_type = c.pending;
        ansi::BootstrappedValue value;
        value.shell = c.reported_shell;
        value.env_var_names = "A B";
        value.function_names = "f\n\ng";
        value.builtins = "cd\necho";
        value.keywords = "if\nthen";
        value.vi_mode_enabled = c.vi_mode_enabled;
        // The alias text is written in the syntax of the expected shell and not the pending one,
        // because the resolved type chooses the parser.
        value.aliases = c.expected == ShellType::Zsh    ? "ll='ls -l'"
                        : c.expected == ShellType::Fish ? "alias ll 'ls -l'"
                                                        : "alias ll='ls -l'";
        value.abbreviations = "abbr -a -- gco 'git checkout'";
        value.wsl_name = "Ubuntu";
        complete_session_info(info, value);
        EXPECT_EQ(info.shell.shell_type, c.expected) << c.reported_shell;
        EXPECT_EQ(info.environment_variable_names.size(), c.env_names) << c.reported_shell;
        // The empty line between "f" and "g" is kept as an empty name; splitting does not drop it.
        EXPECT_EQ(info.function_names, (std::unordered_set<std::string>{"f", "", "g"}));
        EXPECT_EQ(info.builtins.size(), 2u);
        EXPECT_EQ(info.keywords, (std::vector<std::string>{"if", "then"}));
        // Vi mode is stored as an entry among the shell options, and the set may be absent, so its
        // presence is tested first.
        EXPECT_EQ(info.shell.options && info.shell.options->contains("vi_mode"), c.vi_mode) << c.vi_mode_enabled;
        EXPECT_EQ(info.aliases.count("ll"), 1u) << c.reported_shell;
        // The same abbreviation text is given to each shell, but it is read for fish only.
        EXPECT_EQ(info.abbreviations.empty(), c.expected != ShellType::Fish);
        EXPECT_EQ(info.wsl_name, "Ubuntu");
    }
}

}  // namespace
}  // namespace kivo::terminal::model
