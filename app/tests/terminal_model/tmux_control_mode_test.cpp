// tmux control mode against the installed tmux: a control-mode client in a real pty, the model
// answering its RunTmuxCommand events by writing the command lines back, as the PTY controller does.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "features/feature_flag.h"
#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/terminal_model.h"
#include "terminal/model/tmux/control_mode.h"
#include "terminal/model/tmux/parser.h"

namespace kivo::terminal::model {
namespace {

std::string grid_text(const grid::GridHandler& grid) {
    std::string text;
    for (std::uint64_t r = 0; r < grid.total_rows(); ++r) {
        const auto row = grid.row(r);
        for (std::size_t c = 0; c < row->size(); ++c) {
            if ((*row)[c].c != 0) row->append_text(c, text);
        }
        text += '\n';
    }
    return text;
}

TEST(TmuxControlMode, RealClientStartsRoutesThePrimaryPaneAndEnds) {
    if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    kivo_core::features::set_enabled(kivo_core::features::FeatureFlag::SSHTmuxWrapper, true);

    auto [listener, receivers] = make_event_listener();
    const grid::GridSize size{24, 80, 8, 16};
    auto list = std::make_unique<grid::GridHandler>(size, 1000, [](grid::GridEvent) {}, false, true, true);
    const grid::GridHandler* list_grid = list.get();
    TerminalModel terminal(std::move(listener), TerminalModelOptions{size}, std::move(list), nullptr);
    ansi::Processor processor;

    const std::string socket = "kivo-cc-test-" + std::to_string(getpid());
    int master = -1;
    winsize ws{24, 80, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        execlp("tmux", "tmux", "-L", socket.c_str(), "-f", "/dev/null", "-CC", "new-session", "-x", "80", "-y", "24",
               "printf 'hello from pane\\n'; sleep 1", nullptr);
        _exit(127);
    }
    struct FdWriter final : ansi::ReplyWriter {
        int fd;
        explicit FdWriter(int f) : fd(f) {}
        void write(std::string_view bytes) override { (void)!::write(fd, bytes.data(), bytes.size()); }
    } writer(master);

    std::vector<std::string> handler_events;
    bool ready = false, ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    char buf[4096];
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) break;
            std::lock_guard lock(terminal.lock());
            processor.advance(terminal, std::string_view(buf, static_cast<std::size_t>(n)), writer);
        }
        while (auto event = receivers.events.try_recv()) {
            auto* h = std::get_if<terminal_event::Handler>(&*event);
            if (!h) {
                if (std::holds_alternative<terminal_event::TmuxControlModeReady>(*event)) ready = true;
                continue;
            }
            handler_events.push_back(debug_text(h->event));
            if (auto* run = std::get_if<handler_event::RunTmuxCommand>(&h->event)) {
                writer.write(tmux::to_control_mode_line(run->command));
            }
            if (std::holds_alternative<handler_event::EndTmuxControlMode>(h->event)) ended = true;
        }
    }
    close(master);
    waitpid(pid, nullptr, 0);
    std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());

    ASSERT_FALSE(handler_events.empty());
    EXPECT_EQ(handler_events.front(), "StartTmuxControlMode");
    EXPECT_TRUE(ready) << "the primary pane was never found";
    EXPECT_TRUE(ended) << "%exit did not end control mode";
    EXPECT_FALSE(terminal.in_tmux_control_mode());
    EXPECT_FALSE(processor.in_tmux_control_mode());
    EXPECT_NE(grid_text(*list_grid).find("hello from pane"), std::string::npos) << grid_text(*list_grid);
}

// The line parser on its own: a table of lines and what they report.
struct Recorder final : tmux::ControlModeSink {
    std::string out;
    void output_byte(std::uint32_t pane, std::uint8_t byte) override {
        out += "[" + std::to_string(pane) + ":" + std::to_string(byte) + "]";
    }
    void handle_message(tmux::ControlModeMessage m) override {
        if (auto* r = std::get_if<tmux::CommandResponse>(&m)) {
            out += r->is_error ? "error(" : "response(";
            for (const auto& l : r->lines) out += l + "|";
            out += ")";
        } else if (auto* w = std::get_if<tmux::WindowClose>(&m)) {
            out += "close(" + std::to_string(w->window) + ")";
        } else if (std::holds_alternative<tmux::Exit>(m)) {
            out += "exit";
        } else {
            const auto& e = std::get<tmux::ParseError>(m);
            out += "parse_error(" + std::string(e.message) + "," + std::to_string(e.byte) + ")";
        }
    }
};

TEST(TmuxControlMode, LineParserTable) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"%output %3 hi\\015\\012\n", "[3:104][3:105][3:13][3:10]"},
        {"%output %1 \\134\n", "[1:92]"},
        {"%exit\r\n", "exit"},
        {"%exit \n", "parse_error(Extraneous byte after %exit,32)"},
        {"\n", "parse_error(Received non-% character at the beginning of a line,10)"},
        {"%session-changed $1 name\n%window-add @2\n%end\n", ""},
        {"%output %3\n", "parse_error(Non-digit character in %output pane number,10)"},
        {"%output %3 \n", ""},
        {"%outputoutputoutputoutputx %1 a\n", ""},
        {"%begin 1 2 0\n@1 %1\nprimary window pane: @1 %2\n%end 1 2 0\n", "response(@1 %1|primary window pane: @1 %2|)"},
        {"%begin 1 2 0\nx\n%error 1 2 0\n", "error(x|)"},
        {"%begin\nx\n%endless\n", "response(x|)"},
        {"%output %1 \\8\n", "parse_error(Non-octal digit found in output escape sequence,56)"},
        {"%window-close @12\n%unlinked-window-close @4\n", "close(12)close(4)"},
        {"%window-close @12 x\n", "parse_error(Non-digit character in %window-close window number,32)"},
        {"%output %1 a\x01\n", "[1:97]parse_error(Unescaped character < ASCII 32 found in output,1)"},
    };
    for (const auto& c : cases) {
        tmux::ControlModeParser parser;
        Recorder recorder;
        for (const char b : c.input) parser.advance(recorder, static_cast<std::uint8_t>(b));
        EXPECT_EQ(recorder.out, c.expected) << c.input;
    }
}

TEST(TmuxControlMode, OversizedResponseIsDroppedAndParsingGoesOn) {
    tmux::ControlModeParser parser;
    Recorder recorder;
    std::string input = "%begin\n" + std::string(tmux::ControlModeParser::kMaxResponseBytes + 10, 'x') + "\n%end\n";
    input += "%begin\nok\n%end\n";
    for (const char b : input) parser.advance(recorder, static_cast<std::uint8_t>(b));
    EXPECT_EQ(recorder.out, "response(ok|)");
}

TEST(TmuxControlMode, ResponseLinesNameTheirPanes) {
    EXPECT_EQ(tmux::parse_response_line("primary window pane: @1 %2"), (tmux::ResponseLine{tmux::PrimaryWindowPane{1, 2}}));
    EXPECT_EQ(tmux::parse_response_line("background window: @5 %7"), (tmux::ResponseLine{tmux::BackgroundWindow{5, 7}}));
    EXPECT_FALSE(tmux::parse_response_line("@1 %0"));
    EXPECT_FALSE(tmux::parse_response_line("primary window pane: @1 %2 x"));
}

TEST(TmuxControlMode, GeneratorOutputIsFramed) {
    const auto parsed = tmux::parse_generator_output("noise^^^id-1|||a\r\nb|||3$$$\r\n");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, (tmux::TmuxGeneratorOutput{"id-1", "a\nb", 3}));
    EXPECT_FALSE(tmux::parse_generator_output("^^^id|||x|||$$$"));
}

}  // namespace
}  // namespace kivo::terminal::model
