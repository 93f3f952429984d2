// The model driven by the output of real programs run in a real pty, checked against the screen
// that tmux shows for the same bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {
namespace {

// Capture, model and tmux have to agree on the size, because wrapping and cursor moves in the
// captured bytes depend on it.
constexpr int kRows = 24;
constexpr int kCols = 80;

// Runs `script` under bash in a fresh pty of the given size and returns everything it printed.
// `resize_to`, when set, changes the window size once the script has printed "READY".
std::string capture_in_pty(const std::string& script, std::optional<std::pair<int, int>> resize_to = std::nullopt) {
    int master = -1;
    winsize size{kRows, kCols, 0, 0};
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    // The child runs bash without startup files and with a fixed terminal type and locale, so the
    // user's setup does not change the bytes. If execl fails, _exit ends the child before it can
    // go on running the parent's tests.
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LC_ALL", "C.UTF-8", 1);
        execl("/bin/bash", "bash", "--norc", "--noprofile", "-c", script.c_str(), nullptr);
        _exit(127);
    }
    std::string out;
    char buf[4096];
    bool resized = false;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // Five seconds of silence, or a poll error, ends the capture, so a script that hangs
        // cannot block the test here forever.
        if (poll(&p, 1, 5000) <= 0) break;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child is gone
        out.append(buf, static_cast<std::size_t>(n));
        // The search covers everything read so far, so a marker split over two reads is still
        // found. The flag keeps the resize to a single one, as READY stays in the text on later
        // rounds.
        if (resize_to && !resized && out.find("READY") != std::string::npos) {
            winsize next{static_cast<unsigned short>(resize_to->first), static_cast<unsigned short>(resize_to->second), 0, 0};
            ioctl(master, TIOCSWINSZ, &next);
            resized = true;
        }
    }
    // The master is closed before the wait: after a poll timeout the child may still be running,
    // and the hangup this causes lets it end. Waiting first could block.
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

// Brings both screens to one form: spaces at line ends and empty lines at the bottom carry no
// meaning, while empty lines between texts stay. A blank screen becomes an empty vector.
std::vector<std::string> trimmed_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // With "<=" the text after the last newline also counts as a line. "a\n" gives "a" and "", and
    // the empty one is dropped below.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

// What tmux shows after replaying the bytes in a pane of the given size.
std::vector<std::string> tmux_screen(const std::string& bytes, int rows, int cols) {
    // The process id in the directory and socket names keeps test processes that run at the same
    // time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("kivo-model-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto file = dir / "bytes";
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string socket = "kivo-model-test-" + std::to_string(getpid());
    // A server on its own socket with an empty configuration leaves the user's tmux sessions and
    // settings out of the comparison.
    const std::string tmux = "tmux -L " + socket + " -f /dev/null ";
    // stty -onlcr: the bytes already carry the pty's CR LF pairs.
    const std::string start = tmux + "new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
                              " \"stty -onlcr; cat '" + file.string() + "'; sleep 30\"";
    EXPECT_EQ(std::system(start.c_str()), 0);
    // The new session is detached and returns at once, so cat needs time to write the bytes. The
    // sleep after cat keeps the pane open for the capture that follows.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto out_file = dir / "screen";
    const std::string capture = tmux + "capture-pane -p > '" + out_file.string() + "'";
    EXPECT_EQ(std::system(capture.c_str()), 0);
    // Ends the server together with the pane that is still sleeping; the screen is already in the
    // file by then.
    std::system((tmux + "kill-server").c_str());
    std::ifstream in(out_file);
    std::string screen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(dir);
    return trimmed_lines(screen);
}

// Writes the rows below the scrollback as plain lines, in the form that trimmed_lines takes. It
// begins at history_size, because tmux's capture holds the visible pane only.
std::string visible_text(const grid::GridHandler& grid) {
    std::string text;
    for (std::uint64_t r = grid.history_size(); r < grid.total_rows(); ++r) {
        const auto row = grid.row(r);
        for (std::size_t c = 0; c < row->size(); ++c) {
            const auto& cell = (*row)[c];
            // A wide character fills two columns but is one character in tmux's text, so its
            // spacer cells add nothing.
            if (cell.flags & (kivo_terminal::model::grid::flags::WIDE_SPACER |
                              kivo_terminal::model::grid::flags::LEADING_WIDE_SPACER))
                continue;
            // A cell that was never written holds 0 and has to become a space, or the text to its
            // right would move left.
            if (cell.c == 0 || cell.c == U'\t') {  // a tab keeps its character in the cell it starts at
                text += ' ';
            } else {
                row->append_text(c, text);
            }
        }
        text += '\n';
    }
    return text;
}

// A model without block-list hooks, plus a plain pointer to the grid it owns. The pointer survives
// moving the Session, since only the unique_ptr to the model moves and not the grid.
struct Session {
    EventListenerReceivers receivers;
    std::unique_ptr<TerminalModel> model;
    grid::GridHandler* list_grid = nullptr;

    static Session make(int rows, int cols) {
        auto [listener, receivers] = make_event_listener();
        const grid::GridSize size{static_cast<std::uint64_t>(rows), static_cast<std::uint64_t>(cols), 8, 16};
        auto list = std::make_unique<grid::GridHandler>(size, 1000, [](grid::GridEvent) {}, false, true, true);
        // list.get() has to be read here, before the next statement gives the grid away.
        Session s{std::move(receivers), nullptr, list.get()};
        s.model = std::make_unique<TerminalModel>(std::move(listener), TerminalModelOptions{size}, std::move(list), nullptr);
        return s;
    }
    // Output goes to the alternate screen while that is active, so the comparison follows the same
    // choice.
    std::vector<std::string> screen() {
        return trimmed_lines(visible_text(model->is_alt_screen_active() ? model->alt_screen() : *list_grid));
    }
};

class RealPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so a machine without tmux reports a
        // skip and not a failure.
        if (std::system("command -v tmux >/dev/null") != 0) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(RealPrograms, ScreensMatchTmuxForTheSameBytes) {
    // Each script stresses one kind of output. Thirty times "wrap" makes 120 characters and so
    // crosses the 80-column edge. In the redraw, "abcdef" followed by three steps left, an erase
    // to the line end and "!" leaves "abc!".
    const struct {
        const char* name;
        std::string script;
    } cases[] = {
        {"ls --color", "mkdir -p /tmp/kivo-ls-$$ && cd /tmp/kivo-ls-$$ && touch a.txt b.sh && chmod +x b.sh && "
                       "mkdir dir && ln -s a.txt link && ls --color=always -la --time-style=+X | cut -c1-10,40-; "
                       "cd / && rm -rf /tmp/kivo-ls-$$"},
        {"printf with SGR", "printf '\\e[1;31mred\\e[0m \\e[38;5;208morange\\e[0m \\e[38;2;1;2;3mrgb\\e[m\\n'; "
                            "printf 'tab\\there\\rTAB\\n\\e[2Cshifted\\n'; printf 'wrap%.0s' {1..30}; echo"},
        {"tput smcup", "echo before; tput smcup; tput clear; tput cup 5 10; echo inside; tput cup 0 0; echo top"},
        {"tput smcup/rmcup", "echo before; tput smcup; tput clear; echo inside; tput rmcup; echo after"},
        {"cursor redraw", "for i in 1 2 3; do printf '\\e[%d;%dHline %d' $i $((i*3)) $i; done; printf '\\e[10;1H'; "
                          "printf 'abcdef\\e[3D\\e[K!\\n'; printf 'x\\e[3@y\\n'"},
    };
    for (const auto& c : cases) {
        // The script runs once and both sides replay the same bytes, so output that differs from
        // run to run, such as file owners, cannot cause a mismatch.
        const std::string bytes = capture_in_pty(c.script);
        ASSERT_FALSE(bytes.empty()) << c.name;
        Session session = Session::make(kRows, kCols);
        ansi::Processor processor;
        ansi::DiscardingReplyWriter writer;
        processor.advance(*session.model, bytes, writer);
        EXPECT_EQ(session.screen(), tmux_screen(bytes, kRows, kCols)) << c.name;
    }
}

// Tab movement and the cursor and screen modes inside what bash, printf and tput print, with the
// screens written out by hand.
TEST(RealProgramSequences, TabMovesAndScreenModesInsideProgramOutput) {
    // With tab stops every 8 columns, "a" leaves the cursor in column 1 and two tabs lead to 16,
    // so 15 spaces precede "b". In the next line "a" stands in column 29 and one tab back from 30
    // leads to 24. Ninety-nine tabs stop at the last column, 79. Mode 1047 does not bring the
    // cursor back, hence the explicit move to row 3 before "done".
    const struct {
        const char* name;
        std::string script;
        std::vector<std::string> screen;
    } cases[] = {
        {"CHT and CBT", "printf 'a\\e[2Ib\\n'; printf '\\e[30Ga'; tput cbt; printf 'b\\n'; printf 'x\\e[99Iy\\n'; echo end",
         {"a               b", "                        b    a", "x" + std::string(78, ' ') + "y", "end"}},
        {"1048 and 1047", "echo top; printf '\\e[?1048h\\e[10;10Hmid\\e[?1048l'; echo ' back'; "
                          "printf '\\e[?1047h\\e[Halt screen\\e[?1047l\\e[3;1H'; echo done",
         {"top", " back", "done", "", "", "", "", "", "", "         mid"}},
        {"1047 leaves the alternate screen blank", "echo top; printf '\\e[?1047h\\e[Halt screen\\e[?1047l\\e[?47h'",
         {}},
    };
    // No tmux is needed here, so these cases also run where the fixture above would skip.
    for (const auto& c : cases) {
        const std::string bytes = capture_in_pty(c.script);
        ASSERT_FALSE(bytes.empty()) << c.name;
        Session session = Session::make(kRows, kCols);
        ansi::Processor processor;
        ansi::DiscardingReplyWriter writer;
        processor.advance(*session.model, bytes, writer);
        EXPECT_EQ(session.screen(), c.screen) << c.name;
    }
}

// The half-second sleep keeps the script alive until the window change arrives; bash runs the trap
// when that sleep is over.
TEST_F(RealPrograms, ResizeFollowsTheProgram) {
    // The program redraws for its new size after SIGWINCH; both sides replay at the new size.
    const std::string bytes = capture_in_pty(
        "trap 'printf \"\\e[2J\\e[Hsize %s\\n\" \"$(stty size)\"' WINCH; echo READY; sleep 0.5; echo done",
        std::pair{30, 100});
    Session session = Session::make(kRows, kCols);
    ansi::Processor processor;
    ansi::DiscardingReplyWriter writer;
    const std::size_t ready = bytes.find("READY");
    ASSERT_NE(ready, std::string::npos);
    // READY is 5 bytes and the pty adds CR LF, so 7 bytes belong to the old size. The model is
    // resized at that point of the stream, as the program's window was.
    processor.advance(*session.model, std::string_view(bytes).substr(0, ready + 7), writer);
    session.model->resize(grid::GridSize{30, 100, 8, 16});
    processor.advance(*session.model, std::string_view(bytes).substr(ready + 7), writer);
    const auto screen = session.screen();
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.front(), "size 30 100");
    // tmux replays everything at 30 by 100 from the start. That is equivalent because the program
    // clears the screen before it prints its new size.
    EXPECT_EQ(screen, tmux_screen(bytes, 30, 100));
}

}  // namespace
}  // namespace kivo::terminal::model
