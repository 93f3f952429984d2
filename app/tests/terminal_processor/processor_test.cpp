/*
 * Feeds terminal byte streams to a Processor and compares the handler calls that come out, as
 * text, with expected lists. Most sequences sit in tables of Case rows; the DispatchTable test
 * plays each row through run, in one chunk, and through run_bytewise, one byte at a time, and
 * wants the same list from both. The synchronized output tests drive a Processor by hand, because
 * they look at its state between chunks. The FastPath tests have no fixed lists and compare the
 * two ways of feeding with each other. Processors and handlers are made afresh for each run, so
 * the one state shared between tests is the feature flag that the tmux test switches.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recording_handler.h"
#include "features/feature_flag.h"
#include "terminal/model/ansi/processor.h"

namespace kivo::terminal::model::ansi {
namespace {

using testing::RecordingHandler;
using Calls = std::vector<std::string>;

// Plays the input as a single chunk, the form that lets the processor take long runs at once.
// Replies are thrown away, so a sequence whose only effect is a reply looks here like one that was
// ignored.
Calls run(std::string_view bytes) {
    Processor processor;
    RecordingHandler handler;
    DiscardingReplyWriter writer;
    processor.advance(handler, bytes, writer);
    return handler.calls;
}

// Pty reads split sequences anywhere: every split must record the same calls.
Calls run_bytewise(std::string_view bytes) {
    // One processor lives through the whole loop, since a half-read sequence or character is kept
    // in it from one advance to the next.
    Processor processor;
    RecordingHandler handler;
    DiscardingReplyWriter writer;
    for (std::size_t i = 0; i < bytes.size(); ++i) processor.advance(handler, bytes.substr(i, 1), writer);
    return handler.calls;
}

// One table row. The expected list is compared whole and in order, so an extra call fails as
// surely as a missing one, and an empty list states that the bytes reach no recorded operation.
// The rows fill bytes from plain literals, which end at the first NUL, so a row written that way
// can't hold a zero byte.
struct Case {
    const char* name;
    std::string bytes;
    Calls expected;
};

// Empty fixture shared by all the tables; each INSTANTIATE_TEST_SUITE_P below adds its rows under
// its own prefix.
class DispatchTable : public ::testing::TestWithParam<Case> {};

TEST_P(DispatchTable, RecordsExpectedCalls) {
    const Case& c = GetParam();
    // The name is streamed because googletest numbers the rows by position, as in
    // Csi/DispatchTable.RecordsExpectedCalls/3, which alone doesn't tell which row failed.
    EXPECT_EQ(run(c.bytes), c.expected) << c.name;
    EXPECT_EQ(run_bytewise(c.bytes), c.expected) << c.name << " (split at every byte)";
}

// Some literals are cut in two, such as "\x9b" "1m", because a hex escape takes in as many hex
// digits as follow it: "\x9b1m" would read as the one escape \x9b1. Keep the cut when a digit or a
// letter from a to f comes next. The broken UTF-8 rows fix what is lost: in c3 28 78 the 28 goes
// with the bad character, leaving U+FFFD and "x", and an ESC in that place is lost too, so its
// "[31m" is printed.
const std::vector<Case> kParserCases = {
    {"plain text", "hello", {"text:hello"}},
    {"DEL is printed", "a\x7f", {"text:a\x7f"}},
    {"C0 controls", "\a\b\t\n\v\f\r\x0e\x0f\x1a",
     {"bell", "backspace", "put_tab(1)", "linefeed", "linefeed", "linefeed", "carriage_return",
      "set_active_charset(1)", "set_active_charset(0)", "substitute"}},
    {"unhandled C0 only logs", "\x05\x1c", {}},
    {"C1 in ground: 0x85 executes (unhandled), 0x9b starts nothing", "\x85\x9b" "1m", {"text:1m"}},
    {"two-byte UTF-8", "\xc3\xa9", {"text:<U+00E9>"}},
    {"four-byte UTF-8", "\xf0\x9f\x98\x80", {"text:<U+1F600>"}},
    {"broken sequence consumes the breaking byte", "\xc3\x28x", {"text:<U+FFFD>x"}},
    {"ESC inside a character is lost with it", "\xe2\x82\x1b[31m", {"text:<U+FFFD>[31m"}},
    {"encoded surrogate", "\xed\xa0\x80", {"text:<U+FFFD>"}},
    {"invalid lead byte", "\xff" "a", {"text:a"}},
    {"saturated parameter", "\x1b[99999A", {"move_up(65535)"}},
    {"CAN aborts a CSI", "\x1b[3\x18" "A", {"text:A"}},
};

// Builds a cursor-up sequence with n parameters, each 1: many_params(3) gives ESC [ 1;1;1 A.
std::string many_params(int n) {
    std::string s = "\x1b[";
    for (int i = 0; i < n; ++i) s += i ? ";1" : "1";
    return s + "A";
}

INSTANTIATE_TEST_SUITE_P(Parser, DispatchTable, ::testing::ValuesIn(kParserCases));

// Going over a limit drops the whole sequence; it isn't cut down to what fits. With 32 parameters
// the first one moves the cursor up by 1, with 33 nothing is recorded, and neither is it with
// three intermediates. Nothing is printed either, so the final byte is still taken as part of the
// dropped sequence.
TEST(Parser, ParameterAndIntermediateLimitsIgnoreTheSequence) {
    EXPECT_EQ(run(many_params(32)), Calls{"move_up(1)"});
    EXPECT_EQ(run(many_params(33)), Calls{});
    EXPECT_EQ(run("\x1b[!!!p"), Calls{});
}

// Counts treat a missing parameter and 0 alike as 1, so ESC[0A records move_up(1). Positions come
// one-based and are recorded zero-based without going below 0: 5;0 becomes goto_point(4,0). For
// the scrolling region a bottom of 0 or none is passed on as none, while 2;20 gives (1,19).
// Several rows mix in forms that must record nothing, such as ESC[4J, ESC[3K or ESC[2q without its
// space, so their expected lists are shorter than their inputs.
const std::vector<Case> kCsiCases = {
    {"CUU default and zero", "\x1b[A\x1b[0A\x1b[3A", {"move_up(1)", "move_up(1)", "move_up(3)"}},
    {"CUP one-based to zero-based", "\x1b[5;0H\x1b[H\x1b[2;3f", {"goto_point(4,0)", "goto_point(0,0)", "goto_point(1,2)"}},
    {"intermediate on a row without", "\x1b[?25A", {}},
    {"relative moves", "\x1b[2B\x1b[e\x1b[4C\x1b[a\x1b[D\x1b[2E\x1b[F",
     {"move_down(2)", "move_down(1)", "move_forward(4)", "move_forward(1)", "move_backward(1)",
      "move_down_and_cr(2)", "move_up_and_cr(1)"}},
    {"columns and lines", "\x1b[7G\x1b[3`\x1b[9d", {"goto_col(6)", "goto_col(2)", "goto_line(8)"}},
    {"erase", "\x1b[J\x1b[1J\x1b[3J\x1b[4J\x1b[K\x1b[2K\x1b[3K",
     {"clear_screen(0)", "clear_screen(1)", "clear_screen(3)", "clear_line(0)", "clear_line(2)"}},
    {"line editing", "\x1b[2@\x1b[L\x1b[3M\x1b[P\x1b[X\x1b[2S\x1b[T\x1b[I\x1b[2Z",
     {"insert_blank(2)", "insert_blank_lines(1)", "delete_lines(3)", "delete_chars(1)", "erase_chars(1)",
      "scroll_up(2)", "scroll_down(1)", "move_forward_tabs(1)", "move_backward_tabs(2)"}},
    {"DA", "\x1b[c\x1b[>c\x1b[=c\x1b[1c", {"identify_terminal(none)", "identify_terminal(>)", "identify_terminal(=)"}},
    {"REP after a character", "x\x1b[2b", {"text:xxx"}},
    {"REP without a character", "\x1b[3b", {}},
    {"REP of a decoded character", "\xc3\xa9\x1b[b", {"text:<U+00E9><U+00E9>"}},
    {"tab clear", "\x1b[g\x1b[3g\x1b[2g", {"clear_tabs(0)", "clear_tabs(1)"}},
    {"DECSCUSR", "\x1b[5 q\x1b[ q\x1b[2 q\x1b[7 q\x1b[2q\x1b[>q",
     {"set_cursor_style(2,true)", "set_cursor_style(default)", "set_cursor_style(0,false)"}},
    {"DECSTBM", "\x1b[5r\x1b[5;0r\x1b[r\x1b[2;20r",
     {"set_scrolling_region(4,none)", "set_scrolling_region(4,none)", "set_scrolling_region(0,none)",
      "set_scrolling_region(1,19)"}},
    {"XTWINOPS", "\x1b[22t\x1b[23t\x1b[14t\x1b[18t\x1b[21t\x1b[8;24;80t",
     {"push_title", "pop_title", "text_area_size_pixels", "text_area_size_chars"}},
    {"save and restore", "\x1b[s\x1b[u\x1b[?u\x1b[>1u", {"save_cursor_position", "restore_cursor_position"}},
    {"DSR", "\x1b[6n\x1b[?6n", {"device_status(6)"}},
};
INSTANTIATE_TEST_SUITE_P(Csi, DispatchTable, ::testing::ValuesIn(kCsiCases));

// What matters here is where reading resumes after a colour. In 38;2;300;0;0 the 300 doesn't fit a
// byte, so the colour is dropped and the two zeros after it are read as two resets. In
// 4;58;2;0;255;0;1 the underline colour takes its own values along, leaving Underline and Bold.
// After 38:2 or 48:2 with colons there may be three values or four; with four the first is passed
// over, so 48:2:0:10:20:30 gives 10,20,30.
const std::vector<Case> kSgrCases = {
    {"empty is reset", "\x1b[m\x1b[0m", {"terminal_attribute(Reset)", "terminal_attribute(Reset)"}},
    {"bold red", "\x1b[1;31m", {"terminal_attribute(Bold)", "terminal_attribute(Foreground,named 1)"}},
    {"indexed", "\x1b[38;5;208m\x1b[38;5;300m", {"terminal_attribute(Foreground,indexed 208)"}},
    {"rgb forms", "\x1b[38;2;10;20;30m\x1b[38:2:10:20:30m\x1b[48:2:0:10:20:30m",
     {"terminal_attribute(Foreground,rgb 10,20,30)", "terminal_attribute(Foreground,rgb 10,20,30)", "terminal_attribute(Background,rgb 10,20,30)"}},
    {"bad rgb component rereads the rest", "\x1b[38;2;300;0;0m", {"terminal_attribute(Reset)", "terminal_attribute(Reset)"}},
    {"underline forms", "\x1b[4:3m\x1b[4:0m\x1b[21m", {"terminal_attribute(Underline)", "terminal_attribute(CancelUnderline)", "terminal_attribute(CancelBold)"}},
    {"underline colour is skipped with its values", "\x1b[58;5;1m\x1b[4;58;2;0;255;0;1m\x1b[58:2::1:2:3;9m",
     {"terminal_attribute(Underline)", "terminal_attribute(Bold)", "terminal_attribute(Strike)"}},
    {"SGR with an intermediate", "\x1b[?1m", {}},
    {"two plain attributes", "\x1b[7;27m", {"terminal_attribute(Reverse)", "terminal_attribute(CancelReverse)"}},
    {"indexed bounds", "\x1b[48;5;0m\x1b[38;5;255m", {"terminal_attribute(Background,indexed 0)", "terminal_attribute(Foreground,indexed 255)"}},
    {"rgb background", "\x1b[48;2;1;2;3m", {"terminal_attribute(Background,rgb 1,2,3)"}},
    {"colour forms followed by more", "\x1b[38;5;1;2m\x1b[38;2;1;2;3;4m",
     {"terminal_attribute(Foreground,indexed 1)", "terminal_attribute(Dim)", "terminal_attribute(Foreground,rgb 1,2,3)", "terminal_attribute(Underline)"}},
    {"short or unknown colour forms", "\x1b[1;38m\x1b[38;1m\x1b[38;6;1m\x1b[38;2;1;2m",
     {"terminal_attribute(Bold)", "terminal_attribute(Bold)"}},
    {"unknown attributes are skipped", "\x1b[1;200m\x1b[200;1m\x1b[200m", {"terminal_attribute(Bold)", "terminal_attribute(Bold)"}},
};
INSTANTIATE_TEST_SUITE_P(Sgr, DispatchTable, ::testing::ValuesIn(kSgrCases));

// Modes in one sequence are handled one by one, so the unknown 9999 between 2004 and 25 stops
// neither. 1048 goes out as a cursor save or restore and not as a mode. The Insert row holds four
// sequences of which just the plain ESC[4h counts: the same number behind ? or > is a different
// mode, and an empty list sets nothing.
const std::vector<Case> kModeCases = {
    {"alternate screen modes reach the handler", "\x1b[?1049h\x1b[?47h\x1b[?1049l",
     {"set_mode(SwapScreen { save_cursor_and_clear_screen: true })",
      "set_mode(SwapScreen { save_cursor_and_clear_screen: false })",
      "unset_mode(SwapScreen { save_cursor_and_clear_screen: true })"}},
    {"1047 clears the alternate screen on leaving", "\x1b[?1047h\x1b[?1047l",
     {"set_mode(SwapScreen { clear_on_exit: true })", "unset_mode(SwapScreen { clear_on_exit: true })"}},
    {"1048 saves and restores the cursor, among other modes", "\x1b[?1048;25h\x1b[?1048l",
     {"save_cursor_position", "set_mode(ShowCursor)", "restore_cursor_position"}},
    {"several modes, one unknown", "\x1b[?2004;9999;25h", {"set_mode(BracketedPaste)", "set_mode(ShowCursor)"}},
    {"ANSI modes need no intermediate", "\x1b[4h\x1b[?4h\x1b[>4h\x1b[h", {"set_mode(Insert)"}},
    {"sync reset alone is ignored", "\x1b[?2026l", {}},
};
INSTANTIATE_TEST_SUITE_P(Modes, DispatchTable, ::testing::ValuesIn(kModeCases));

// In the charset row "(" and ")" choose slot 0 or 1, and the "q" after the switch is still
// recorded as "q": the processor hands on the raw character and leaves the mapping to the handler.
// ESC E is recorded as two calls, linefeed and then carriage_return.
const std::vector<Case> kEscCases = {
    {"charsets", "\x1b(0q\x1b(B\x1b)0\x1b(A\x1b" "0",
     {"configure_charset(0,1)", "text:q", "configure_charset(0,0)", "configure_charset(1,1)"}},
    {"DECALN and unhandled #7", "\x1b#8\x1b#7", {"decaln"}},
    {"simple escapes", "\x1b" "7\x1b" "8\x1b=\x1b>\x1b" "D\x1b" "E\x1bH\x1bM\x1bZ\x1b" "c",
     {"save_cursor_position", "restore_cursor_position", "set_keypad_application_mode",
      "unset_keypad_application_mode", "linefeed", "linefeed", "carriage_return", "set_horizontal_tabstop",
      "reverse_index", "identify_terminal(none)", "reset_state"}},
    {"lone ST", "\x1b\\", {}},
};
INSTANTIATE_TEST_SUITE_P(Esc, DispatchTable, ::testing::ValuesIn(kEscCases));

// Fields are split at semicolons and joined again for titles, so "a;b" survives; since 16 fields
// are kept, the number 2 among them, the long title ends at 15. A palette command stops at its
// first valid pair: 300 is no palette index, so there the pair for 2 is used. Dynamic colours
// count up from the command's number, 10 giving 256, 257 and 258, and the fourth colour is
// dropped. Image names are decoded from base64 (Zm9v is foo) while image data is passed on
// encoded, and a width of 150% is held to 100.
const std::vector<Case> kOscCases = {
    {"title with semicolons", "\x1b]0;a;b\x07", {"set_title(a;b)"}},
    {"title needs a parameter", "\x1b]0\x07\x1b];x\x07", {}},
    {"unhandled numbers", "\x1b]1;x\x07\x1b]7;file://h/\x07\x1b]8;;http://x\x07", {}},
    {"first valid palette pair wins", "\x1b]4;1;#ff0000;2;#00ff00\x07\x1b]4;300;#ff0000;2;#00ff00\x07\x1b]4;1\x07",
     {"set_color(1,ff0000)", "set_color(2,00ff00)"}},
    {"colour queries keep the terminator", "\x1b]11;?\x07\x1b]11;?\x1b\\",
     {"dynamic_color_sequence(11,257,BEL)", "dynamic_color_sequence(11,257,ST)"}},
    {"dynamic colours run on", "\x1b]10;#111111;#222222;#333333;#444444\x07",
     {"set_color(256,111111)", "set_color(257,222222)", "set_color(258,333333)"}},
    {"clipboard", "\x1b]52;;aGVsbG8=\x07\x1b]52;p;?\x07",
     {"clipboard_store(c,aGVsbG8=)", "clipboard_load(p,BEL)"}},
    {"palette reset list", "\x1b]104;1;x;3\x07\x1b]111\x07", {"reset_color(1)", "reset_color(3)", "reset_color(257)"}},
    {"cursor shape", "\x1b]50;CursorShape=1\x07\x1b]50;CursorShape=3\x07", {"set_cursor_shape(2)"}},
    {"prompt marks", "\x1b]133;A\x07\x1b]133;P;k=r\x07\x1b]133;P;k\x07\x1b]133;D\x07\x1b]133;B\x07",
     {"prompt_marker(0)", "prompt_marker(1)", "prompt_marker(2)"}},
    {"inline image in one command", "\x1b]1337;File=name=Zm9v;width=50%;height=20px;inline=1:QUJD\x07",
     {"start_iterm_image_receiving(foo,3:50,2:20,true)", "receive_iterm_image_chunk(QUJD)", "end_iterm_image_receiving"}},
    {"multipart image", "\x1b]1337;MultipartFile=name=eA==;width=150%\x07\x1b]1337;FilePart=QUJD\x07\x1b]1337;FileEnd\x07",
     {"start_iterm_image_receiving(x,3:100,0:0,false)", "receive_iterm_image_chunk(QUJD)", "end_iterm_image_receiving"}},
    {"OSC cut off by CAN is dispatched, then CAN runs", "\x1b]2;t\x18", {"set_title(t)"}},
    {"UTF-8 kept in OSC", "\x1b]2;\xc3\xa9\x07", {"set_title(\xc3\xa9)"}},
    {"17 fields dispatch 16", "\x1b]2;1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16\x07",
     {"set_title(1;2;3;4;5;6;7;8;9;10;11;12;13;14;15)"}},
};
INSTANTIATE_TEST_SUITE_P(Osc, DispatchTable, ::testing::ValuesIn(kOscCases));

// Near misses stand beside the valid forms and must record nothing: 9277;AB, 9278;d without data,
// and 9280 with ?other. A hook value may hold semicolons, so cmd;a;b arrives as key cmd and value
// a;b, and a key alone gets an empty value, recorded as "k,".
const std::vector<Case> kOwnOscCases = {
    {"in-band output markers", "\x1b]9277;A\x07\x1b]9277;B\x07\x1b]9277;AB\x07\x1b]9277\x07",
     {"start_in_band_command_output", "end_in_band_command_output"}},
    {"hex hook by OSC", "\x1b]9278;d;7b7d\x07\x1b]9278;dx;7b7d\x07\x1b]9278;d\x07\x1b]9278;x;1\x07\x1b]9278\x07",
     {"receive_hex_hook(7b7d)", "receive_hex_hook(7b7d)"}},
    {"pending hook assembly", "\x1b]9278;k;A;Precmd\x07\x1b]9278;k;B;cmd;a;b\x07\x1b]9278;k;B;k\x07\x1b]9278;k;C\x07",
     {"start_pending_hook(Precmd)", "update_pending_hook(cmd,a;b)", "update_pending_hook(k,)", "end_pending_hook"}},
    {"grid reset", "\x1b]9279\x07", {"reset_grid"}},
    {"completions", "\x1b]9280;A;raw\x07\x1b]9280;A;json\x07\x1b]9280;C;ls\x07\x1b]9280;D?description;list\x07"
                    "\x1b]9280;D?other;x\x07\x1b]9280;P\x07\x1b]9280;B\x07",
     {"start_completions_output(0)", "push_completion_result(ls)", "update_last_completion_result(list)",
      "send_completions_prompt", "end_completions_output"}},
    {"781378 is only logged", "\x1b]781378;a;b\x07", {}},
};
INSTANTIATE_TEST_SUITE_P(OwnOsc, DispatchTable, ::testing::ValuesIn(kOwnOscCases));

// Payloads are handed on undecoded: the hex hook receives the digits 7b7d themselves. In the UTF-8
// row the bytes c3 a9 vanish and \x7d is simply "}", which leaves 7b}. The row with two hooks
// shows that the data buffer starts empty for each string; otherwise the second would arrive as
// aabb. For kitty the leading G only selects the command and isn't part of its text.
const std::vector<Case> kStringCases = {
    {"hex hook by DCS", "\x1bPd7b7d\x1b\\", {"receive_hex_hook(7b7d)"}},
    {"plain hook by DCS", "\x1bPf{}\x1b\\", {"receive_plain_hook({})"}},
    {"two hooks keep their own data", "\x1bPdaa\x1b\\\x1bPdbb\x1b\\", {"receive_hex_hook(aa)", "receive_hex_hook(bb)"}},
    {"other DCS are ignored", "\x1bPqdata\x1b\\", {}},
    {"UTF-8 inside DCS is dropped", "\x1bPd7b\xc3\xa9\x7d\x1b\\", {"receive_hex_hook(7b})"}},
    {"kitty APC", "\x1b_Ga=T,f=100;AAAA\x1b\\", {"kitty_graphics_command(a=T,f=100;AAAA)"}},
    {"SOS and PM are swallowed", "\x1bXtext\x1b\\\x1b^text\x1b\\", {}},
};
INSTANTIATE_TEST_SUITE_P(Strings, DispatchTable, ::testing::ValuesIn(kStringCases));

TEST(SynchronizedOutput, HoldsBytesUntilTheEndSequence) {
    Processor processor;
    RecordingHandler handler;
    DiscardingReplyWriter writer;
    // The first h ends the start sequence and "hel" is already held text, so the rest of the very
    // chunk that opens the update must be held as well.
    processor.advance(handler, "\x1b[?2026hhel", writer);
    EXPECT_TRUE(processor.is_sync_active());
    // The parentheses around Calls are for the preprocessor: braces don't protect commas in a
    // macro argument, so a list of two or more entries would not compile without them.
    EXPECT_EQ(handler.calls, (Calls{"set_mode(SyncOutput)"}));
    // The end sequence is cut between two chunks, so the search for it has to reach across the
    // boundary. The "!" behind it is handled as normal output after the mode is unset, which is
    // why it gets an entry of its own.
    processor.advance(handler, "lo\x1b[?20", writer);
    processor.advance(handler, "26l!", writer);
    EXPECT_FALSE(processor.is_sync_active());
    EXPECT_EQ(handler.calls,
              (Calls{"set_mode(SyncOutput)", "text:hello", "end_synchronized_update", "unset_mode(SyncOutput)", "text:!"}));
    // Every byte reaches the post-processing step exactly once.
    EXPECT_EQ(handler.processed_bytes, "\x1b[?2026hhello\x1b[?2026l!");
}

TEST(SynchronizedOutput, SplitAnywhereRecordsTheSameCalls) {
    // Start and end sequences cut at every byte, a nested start (it only refreshes the deadline),
    // and an unfinished look-alike, which the replay leaves open so that it takes the "d".
    const std::string stream = "a\x1b[?2026hb\x1b[?2026hc\x1b[?2026\x1b[?2026ld\x1b[?2026hx\x1b[?2026le";
    // A cut of 0 makes the first chunk empty and a cut at stream.size() the second, so empty input
    // is covered too.
    const auto run = [&](std::size_t cut) {
        Processor processor;
        RecordingHandler handler;
        DiscardingReplyWriter writer;
        processor.advance(handler, std::string_view(stream).substr(0, cut), writer);
        processor.advance(handler, std::string_view(stream).substr(cut), writer);
        EXPECT_FALSE(processor.is_sync_active()) << "cut at " << cut;
        EXPECT_EQ(handler.processed_bytes, stream) << "cut at " << cut;
        return handler.calls;
    };
    // "b" and "c" share one text entry because the nested start between them leaves no call. The
    // "d" shows up nowhere: it completes the open look-alike to ESC[?2026d, a sequence that
    // records nothing.
    const Calls whole = run(stream.size());
    EXPECT_EQ(whole, (Calls{"text:a", "set_mode(SyncOutput)", "text:bc", "end_synchronized_update",
                            "unset_mode(SyncOutput)", "set_mode(SyncOutput)", "text:x", "end_synchronized_update",
                            "unset_mode(SyncOutput)", "text:e"}));
    for (std::size_t cut = 0; cut < stream.size(); ++cut) EXPECT_EQ(run(cut), whole) << "cut at " << cut;
}

TEST(SynchronizedOutput, OnlyTheExactEndSequenceCloses) {
    Processor processor;
    RecordingHandler handler;
    DiscardingReplyWriter writer;
    // ESC[?2026;1l does reset mode 2026, but in a list with another mode, so it is held like any
    // other bytes. When it is replayed later, only its 1 leaves a trace, as
    // unset_mode(CursorKeys).
    processor.advance(handler, "\x1b[?2026hx\x1b[?2026;1l", writer);
    EXPECT_TRUE(processor.is_sync_active());
    // Taken by value, so the second start can't change it before the comparison.
    const auto first = processor.sync_started();
    processor.advance(handler, "\x1b[?2026hy", writer);  // a second start refreshes the deadline only
    // Greater or equal, because both starts may fall within the same clock reading.
    EXPECT_GE(processor.sync_started(), first);
    // Comes to 12 bytes: x, the ten of the look-alike, and y. The second start isn't among them,
    // so it is taken out of the stream and not replayed.
    EXPECT_EQ(processor.sync_bytes_buffered(), std::string_view("x\x1b[?2026;1ly").size());
    processor.stop_sync(handler, writer);  // the event loop's timeout
    EXPECT_FALSE(processor.is_sync_active());
    EXPECT_EQ(handler.calls, (Calls{"set_mode(SyncOutput)", "text:x", "unset_mode(CursorKeys)", "text:y",
                                    "end_synchronized_update", "unset_mode(SyncOutput)"}));
}

// The end is found wherever it sits in a long held chunk, among near misses ("\x1b[?" starts
// of other sequences).
TEST(SynchronizedOutput, FindsTheEndAtEveryOffsetAmongNearMisses) {
    // Each miss breaks off at a different point: a wrong last digit, a prefix cut short by a new
    // ESC, another private mode, and a sequence without the "?". A search that skips ahead after a
    // partial match must not jump over the real end that follows.
    const std::string misses = "\x1b[?2025l\x1b[?20\x1b[?1h\x1b[1m";
    // The padding moves the end sequence through 40 successive offsets, so a search working in
    // blocks meets it at different places within a block and across block edges.
    for (std::size_t pad = 0; pad < 40; ++pad) {
        Processor processor;
        RecordingHandler handler;
        DiscardingReplyWriter writer;
        processor.advance(handler, "\x1b[?2026h" + std::string(pad, 'x') + misses + "\x1b[?2026lz" + std::string(20, 'y'), writer);
        EXPECT_FALSE(processor.is_sync_active()) << pad;
        // ASSERT and not EXPECT, since back() on an empty vector is undefined and the test has to
        // stop here.
        ASSERT_FALSE(handler.calls.empty());
        // The last entry must begin with z: a search ending too early would leave part of the
        // sequence in the text, one ending too late would swallow the z.
        EXPECT_EQ(handler.calls.back(), "text:z" + std::string(20, 'y')) << pad;
    }
}

TEST(SynchronizedOutput, FlushesAtTheSizeLimit) {
    Processor processor;
    RecordingHandler handler;
    DiscardingReplyWriter writer;
    processor.advance(handler, "\x1b[?2026h", writer);
    // One byte short of the limit, which must still be held.
    const std::string filler(Processor::kSyncBufferSize - 1, 'a');
    processor.advance(handler, filler, writer);
    EXPECT_TRUE(processor.is_sync_active());
    // The b brings the buffer to exactly kSyncBufferSize and sets off the flush; the c is then
    // ordinary output. Had both been held or both been printed afterwards, the last entry would
    // not be "text:c" alone.
    processor.advance(handler, "bc", writer);
    EXPECT_FALSE(processor.is_sync_active());
    ASSERT_GE(handler.calls.size(), 3u);
    EXPECT_EQ(handler.calls.back(), "text:c");
}

TEST(SynchronizedOutput, ModeReportFollowsTheUpdate) {
    Processor processor;
    RecordingHandler handler;
    CollectingReplyWriter writer;
    // The comparison is with all the replies, so it also states that the query for mode 25 gets no
    // answer. Mode 2026 is reported with status 2 because no update is running.
    processor.advance(handler, "\x1b[?2026$p\x1b[?25$p", writer);
    EXPECT_EQ(writer.replies(), "\x1b[?2026;2$y");
}

TEST(StringCaps, OversizedOscIsDroppedAndTheTerminalGoesOn) {
    std::string big = "\x1b]2;";
    // The "ok" after the terminator shows that the processor is back to plain text, and the short
    // title that a dropped string leaves nothing behind for the next one.
    big.append(kMaxOscBytes + 10, 'x');
    big += "\x07ok\x1b]2;t\x07";
    EXPECT_EQ(run(big), (Calls{"text:ok", "set_title(t)"}));
}

TEST(StringCaps, OversizedDcsIsDropped) {
    std::string big = "\x1bPd";
    // The filler alone is one byte over the limit, so the result doesn't hang on whether the "d"
    // before it is counted. The bb hook that follows must arrive without any of it.
    big.append(Processor::kMaxDcsBytes + 1, 'a');
    big += "\x1b\\\x1bPdbb\x1b\\";
    EXPECT_EQ(run(big), (Calls{"receive_hex_hook(bb)"}));
}

TEST(StringCaps, OversizedApcIsDropped) {
    std::string big = "\x1b_G";
    // As with DCS, the filler by itself passes the limit, and the small command after it must come
    // through whole.
    big.append(Processor::kMaxApcBytes + 1, 'a');
    big += "\x1b\\\x1b_Gq\x1b\\";
    EXPECT_EQ(run(big), (Calls{"kitty_graphics_command(q)"}));
}

TEST(TmuxControlModeEntry, DcsSwitchesTheRestOfTheChunkToTheLineParser) {
    using kivo_core::features::FeatureFlag;
    // The flag is global, not part of a Processor, so it has to be set before run makes one. The
    // checks use EXPECT, which carries on after a failure, so the line that switches the flag off
    // is still reached.
    kivo_core::features::set_enabled(FeatureFlag::SSHTmuxWrapper, true);
    // %exit ends control mode; the DCS's terminator then closes the string as ordinary output.
    EXPECT_EQ(run("a\x1bP1000p%exit\n\x1b\\b"), (Calls{"text:a", "handle_tmux_event(0)", "handle_tmux_event(1)", "text:b"}));
    // A parse error ends control mode and the processor starts afresh with the offending byte.
    EXPECT_EQ(run("\x1bP1000pXb"), (Calls{"handle_tmux_event(0)", "handle_tmux_event(1)", "text:Xb"}));
    // Only 1000 as the sole parameter enters control mode. With a second parameter or another
    // number the string is swallowed like any unhandled DCS, even with the flag on.
    EXPECT_EQ(run("\x1bP1000;1p\x1bP999p"), Calls{});
    kivo_core::features::set_enabled(FeatureFlag::SSHTmuxWrapper, false);
    EXPECT_EQ(run("\x1bP1000pX"), Calls{});  // an ordinary DCS: X is string data
}

TEST(FastPath, MatchesTheByteWisePathOnMixedInput) {
    std::string mixed;
    for (int i = 0; i < 200; ++i) {
        // Each line mixes plain runs, two SGR sequences, a two-byte character and CR LF, so runs
        // keep starting and stopping. For i = 13 the colour digit is 13 % 8 = 5, giving ESC[1;35m;
        // the m ends the sequence and "colour" is text.
        mixed += "line " + std::to_string(i) + " \x1b[1;3" + std::to_string(i % 8) + "mcolour\x1b[0m\xc3\xa9\r\n";
    }
    EXPECT_EQ(run(mixed), run_bytewise(mixed));
}

// Numbers of every length (leading zeros, saturation, runs past eight digits), each form of
// separator and ending, at every distance from the end of the chunk.
TEST(FastPath, ParameterNumbersMatchTheByteWisePath) {
    // Values on both sides of the 65535 limit, and lengths on both sides of eight digits.
    // 4294967297 is 2^32 + 1, which would come out as 1 if 32-bit arithmetic were left to wrap;
    // the eleven-digit 00000000001 really is 1, so length alone must not count as overflow.
    const std::vector<std::string> numbers = {"",       "0",         "7",          "42",        "007",
                                              "65535",  "65536",     "99999",      "1234567",   "12345678",
                                              "123456789", "00000000001", "4294967297"};
    // Final bytes, further parameters, colon groups and intermediates, then two interruptions: a
    // byte that isn't ASCII and a new ESC in the middle of the parameters.
    const std::vector<std::string> tails = {"A", "m", ";5H", ":2:1:2:3m", " q", "$p", "\xc3m", "\x1b[m"};
    // A fixed seed picks the same pairs on each run, so a failure can be repeated. The unsigned
    // product wraps by definition, and the upper bits are used because the low bits of such a
    // generator repeat after few steps.
    std::uint32_t seed = 1;
    auto pick = [&](std::size_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    std::string all;
    for (const auto& number : numbers) {
        for (const auto& tail : tails) {
            // Each number meets each tail, 13 times 8 sequences, while the second parameter is
            // drawn: "42", "A" and a drawn "7" make ESC[42;7A.
            const std::string sequence = "\x1b[" + number + ";" + numbers[pick(numbers.size())] + tail;
            for (std::size_t pad = 0; pad < 10; ++pad) {
                // Trailing text shifts the sequence away from the end of the chunk, from 0 to 9
                // bytes, so code that reads several digits at once runs both with and without
                // enough bytes left.
                const std::string bytes = sequence + std::string(pad, 'x');
                // PrintToString escapes control bytes, so a failure message shows the sequence and
                // doesn't send it to the developer's terminal.
                EXPECT_EQ(run(bytes), run_bytewise(bytes)) << ::testing::PrintToString(bytes);
            }
            all += sequence + "x";
        }
    }
    // The joined stream adds what single runs can't show: state that one sequence leaves for the
    // next.
    EXPECT_EQ(run(all), run_bytewise(all));
}

}  // namespace
}  // namespace kivo::terminal::model::ansi
