// Short byte files replayed through the processor into a model of 6 lines by 20 columns; each
// expected screen is worked out by hand from ECMA-48, DEC STD 070 and xterm's documented
// behaviour, not taken from another terminal.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "terminal/event_listener.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/terminal_model.h"

namespace kivo::terminal::model {
namespace {

// The screen shown, one string per line: blank cells as spaces, trailing spaces cut.
std::vector<std::string> shown_screen(TerminalModel& model, const grid::GridHandler& main) {
    const grid::GridHandler& grid = model.is_alt_screen_active() ? model.alt_screen() : main;
    std::vector<std::string> lines;
    for (std::uint64_t r = grid.history_size(); r < grid.total_rows(); ++r) {
        const auto row = grid.row(r);
        std::string text;
        for (std::size_t c = 0; c < row->size(); ++c) {
            const auto& cell = (*row)[c];
            if (cell.flags & (kivo_terminal::model::grid::flags::WIDE_SPACER |
                              kivo_terminal::model::grid::flags::LEADING_WIDE_SPACER)) {
                text += cell.flags & kivo_terminal::model::grid::flags::LEADING_WIDE_SPACER ? " " : "";
                continue;
            }
            if (cell.c == 0 || cell.c == U'\t') {
                text += ' ';
            } else {
                row->append_text(c, text);
            }
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        lines.push_back(text);
    }
    return lines;
}

std::string read_case(const std::string& name) {
    std::ifstream in(std::filesystem::path(KIVO_CONFORMANCE_DIR) / (name + ".vt"), std::ios::binary);
    EXPECT_TRUE(in) << name;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Conformance, ByteFilesGiveTheScreensTheStandardsDescribe) {
    const struct {
        const char* file;
        std::vector<std::string> screen;
    } cases[] = {
        // HT to each stop and then the last column; HTS after TBC; CBT and CHT counting stops, CHT
        // stopping at the margin and CBT going to the first column with no stop left of it.
        {"tab_stops", {"a       b       c  d", "    x      yz", "    q      p", "    1              2", "w", ""}},
        // REP repeats the last printed character, wrapping at the margin, wide ones too.
        {"repeat", {"abbbb", "xxxxxxxxxxxxxxxxxxxx", "xxxxxx", "中中中", "", ""}},
        // A repeat far past the screen ends where every copy would: 65536 characters end in
        // column 65536 mod 20, 1003 wide ones in cell 2 * (1003 mod 10) of the last line.
        {"repeat_past_the_screen",
         {std::string(20, 'a'), std::string(20, 'a'), std::string(20, 'a'), std::string(20, 'a'),
          std::string(20, 'a'), std::string(16, 'a') + "X"}},
        {"repeat_wide_past_the_screen",
         {"中中中中中中中中中中", "中中中中中中中中中中", "中中中中中中中中中中", "中中中中中中中中中中",
          "中中中中中中中中中中", "中中中X"}},
        // DECOM: positions count from the top margin and stay inside the region; resetting homes.
        {"origin_mode", {"c", "h", "", "    b", "", ""}},
        // LF at the bottom margin and RI at the top margin scroll only the region.
        {"scrolling_region", {"1", "", "3", "4", "5", "6"}},
        // ICH, DCH, ECH on a line; IL and DL on the screen.
        {"insert_delete", {"", "abXYcdef", "ab   f", "", "", ""}},
        // A wide character that does not fit in the last column goes to the next line whole.
        {"wide_at_margin", {"                  中", "", "中", "12345678901234567890", "中", ""}},
        // A combining mark joins the character before it, also at the margin and on a wide one.
        {"combining_marks", {"e\u0301a", "                   x\u0301", "中\u0301b", "", "", ""}},
        // 1049: cursor saved, alternate screen cleared, cursor restored on leaving.
        {"alternate_1049", {"main", "back", "", "", "", ""}},
        // 1047 leaves the alternate screen blank; 47 neither clears on entering nor leaving.
        {"alternate_1047_clears_on_leaving", {"", "", "", "", "", ""}},
        {"alternate_47_keeps", {"kept", "", "", "", "", ""}},
        // 1048: DECSC when set, DECRC when reset.
        {"cursor_save_1048", {"abc", "", "", "   xy", "", ""}},
        // 1049 clears the alternate screen on entering, whatever 47 left there.
        {"alternate_1049_clears_on_entering", {"    x", "", "", "", "", ""}},
        // Inside a region IL and DL move only the region's lines and return to the first column;
        // outside it they do nothing. SU and SD scroll the region; DECSTBM with top below bottom
        // is ignored and does not home the cursor.
        {"region_edits", {"1", "zw", "x", "", "5", "6 y"}},
        // Without origin mode CUU, CUD, CNL and CPL stop at the margin on their way, and CUU
        // from below the region stops at its top margin too.
        {"cursor_margins", {"", "a   c   e", "", "", "d b", ""}},
        // In origin mode CUU and CUD stop at the margins; DECSC and DECRC keep origin mode with the position.
        {"origin_mode_saved", {"", "d  b", "  a", "", "    c", ""}},
        // EL and ED to the left (cursor included), to the right and whole.
        {"erase", {"    efgh", "abc", "", "abcdefgh", "ab", ""}},
        // IRM pushes the line right; what passes the margin is lost.
        {"insert_mode", {"XYabcdef", "ab123456789012345678", "", "", "", ""}},
        // DCH, ECH and ICH that cut a wide character in two blank both of its halves.
        {"wide_edits", {"ab cd", "  x", "  12345678901234567", "ab   cd", "", ""}},
        // TBC 0 clears the stop under the cursor; without DECAWM the last column is overwritten.
        {"tabs_clear_and_no_wrap", {"                x", "1234567890123456789C", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        auto [listener, receivers] = make_event_listener();
        const grid::GridSize size{6, 20, 8, 16};
        auto list = std::make_unique<grid::GridHandler>(size, 100, [](grid::GridEvent) {}, false, true, true);
        grid::GridHandler& main = *list;
        TerminalModel model(std::move(listener), TerminalModelOptions{size}, std::move(list), nullptr);
        ansi::Processor processor;
        ansi::DiscardingReplyWriter writer;
        processor.advance(model, read_case(c.file), writer);
        EXPECT_EQ(shown_screen(model, main), c.screen) << c.file;
    }
}

// A repeat, however long, leaves the screen and the cursor as the same characters printed one by
// one do: on small screens, from several places, with a scrolling region, without autowrap and
// with wide characters, for counts on both sides of where copies start to be dropped.
TEST(Conformance, ARepeatEndsAsTheCharactersPrintedOneByOne) {
    const std::string prefixes[] = {"", "\x1b[2;3H", "\x1b[2;3r\x1b[3;2H", "\x1b[?7l\x1b[2;4H"};
    const std::string characters[] = {"x", "\xe4\xb8\xad"};
    const std::size_t counts[] = {1, 7, 40, 57, 58, 59, 60, 61, 97, 150, 1001};
    for (const std::uint64_t columns : {5u, 7u}) {
        for (const auto& prefix : prefixes) {
            for (const auto& character : characters) {
                for (const std::size_t count : counts) {
                    const auto run = [&](const std::string& bytes) {
                        auto [listener, receivers] = make_event_listener();
                        const grid::GridSize size{4, columns, 8, 16};
                        auto owned = std::make_unique<grid::GridHandler>(size, 10'000, [](grid::GridEvent) {}, false, true, true);
                        grid::GridHandler& main = *owned;
                        TerminalModel model(std::move(listener), TerminalModelOptions{size}, std::move(owned), nullptr);
                        ansi::Processor processor;
                        ansi::DiscardingReplyWriter writer;
                        processor.advance(model, bytes, writer);
                        auto screen = shown_screen(model, main);
                        const auto& cursor = main.cursor();
                        screen.push_back(fmt::format("cursor {},{} wrap {}", cursor.point.line, cursor.point.col,
                                                     cursor.input_needs_wrap));
                        return screen;
                    };
                    std::string one_by_one = prefix;
                    for (std::size_t i = 0; i <= count; ++i) one_by_one += character;
                    EXPECT_EQ(run(prefix + character + "\x1b[" + std::to_string(count) + "b"), run(one_by_one))
                        << columns << " columns, prefix " << prefix.size() << " bytes, " << character.size()
                        << "-byte character, count " << count;
                }
            }
        }
    }
}

}  // namespace
}  // namespace kivo::terminal::model
