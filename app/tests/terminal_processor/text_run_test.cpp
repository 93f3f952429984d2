// Decoded text runs against the byte-by-byte UTF-8 path: random UTF-8 (valid, invalid, overlong,
// surrogates, cut short, among controls and sequences) fed whole, split at every byte, or one
// byte at a time (which never holds a whole character, so every one goes the byte path) must give
// the same handler calls and the same grid.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "features/feature_flag.h"
#include "split_feeds.h"
#include "terminal/model/ansi/processor.h"
#include "terminal/model/grid/grid_handler.h"
#include "text/utf8.h"

namespace kivo::terminal::model::ansi {
namespace {

using testing::RecordingHandler;
using testing::Calls;
using testing::Rng;
using testing::calls_in_chunks;
using testing::calls_split;

std::string encode(char32_t c) {
    std::string out;
    kivo::text::append_utf8(out, c);
    return out;
}

// Text as programs print it, and every kind of malformed UTF-8 beside it.
std::string random_piece(Rng& rng) {
    static const std::vector<std::string> pieces = {
        // Narrow, wide, and characters that join the cell before (marks, ZWJ, VS16) or print nothing (C1).
        "caf\xC3\xA9", "\xC3\x9F", "\xC5\x81\xC3\xB3" "d\xC5\xBA", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E", "\xED\x95\x9C",
        "\xEF\xBC\x8C", "\xF0\x9F\x98\x80", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
        "\xE2\x9D\xA4\xEF\xB8\x8F", "\xE2\x9C\x94", "e\xCC\x81", "\xCC\x88", "\xE2\x80\x8D", "\xEF\xB8\x8F",
        "\xC2\x85", "\xC2\x9B", "\xC2\xAD", "\xE2\x94\x80\xE2\x94\xBC\xE2\x94\x82", "\xEE\x80\x80", "\xF3\xB0\x80\x80",
        "\xF4\x8F\xBF\xBF", "\xE1\x85\xA0",
        // Clusters: VS16 widening a narrow emoji base after other marks, with a joiner after it, or
        // past the cap on marks a cell keeps (where it no longer widens); marks on a wide base.
        "\xE2\x9C\x94\xCC\x81\xEF\xB8\x8F\xE2\x80\x8D", "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88",
        "\xE2\x9D\xA4\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xCC\x81"
        "\xCC\x81\xCC\x81\xCC\x81\xCC\x81\xEF\xB8\x8F",
        "a\xCC\x81\xCC\x82\xCC\x83", "\xE6\x97\xA5\xCC\x81\xEF\xB8\x8F", "\xC2\xA9\xEF\xB8\x8F",
        // Four-byte characters followed at once by another character, well-formed or not.
        "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 ", "\xF0\x9F\xA7\x91\xF0\x9F\x8F\xBB\xE2\x80\x8D\xF0\x9F\x9A\x80",
        "\xF0\x9F\x98\x80\xED\xA0\x80", "\xF0\x9F\x98\x80\xF0\x8F\xBF\xBF", "\xF0\x9F\x98\x80\xF4\x90\x80\x80",
        "\xF0\x9F\x98\x80\xE0\x9F\xBF", "\xF0\x9F\x98\x80\xC2\x9B", "\xF0\x9F\x98\x80\xF0\x9F\x98",
        // Three-byte characters followed at once by a four-byte one, well-formed or not, and two
        // four-byte characters followed by a space or a control.
        "\xE2\x80\x8D\xF0\x9F\x9A\x80 ", "\xE2\x9C\x94\xF0\x8F\xBF\xBF", "\xE2\x9C\x94\xF4\x90\x80\x80",
        "\xE2\x9C\x94\xF0\x9F\x98", "\xE2\x9C\x94\xF0\x9F\x98\x80\xC2\x85", "\xE2\x9C\x94\xF0\x9F\x98\x80\xED\xA0\x80",
        "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF\r", "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF\xC2\x9B",
        // Malformed: lone continuations, bad leads, overlong forms, surrogates, beyond U+10FFFF, cut short.
        "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF", "\xE0\x80\xAF", "\xE0\x9F\xBF", "\xF0\x80\x80\xAF", "\xF0\x8F\xBF\xBF",
        "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8", "\xFE", "\xFF", "\xC3",
        "\xE6\x97", "\xF0\x9F\x98", "\xE6\x97" "a", "\xF0\x9F" "\xC3\xA9",
        // Controls and sequences that end a run or change how it prints.
        "\r\n", "\t", "\x08", "\x7F", "\x1b[31m", "\x1b[0m", "\x1b[38;2;1;2;3m", "\x1b[4h", "\x1b[4l", "\x1b[?7l",
        "\x1b[?7h", "\x1b(0", "\x1b(B", "\x0e", "\x0f", "\x1b[5G", "\x1b[2;9H", "\x1b[K", "\x1b[3D", "\x1b[2@",
        "\x1b[b", "\x1b]0;t\xC3\xA9\x07", "\x1b", " ", "word ", "abcdefghij"};
    switch (rng(8)) {
        case 0: {
            // Any scalar value.
            char32_t c = 0x80 + rng(0x110000 - 0x80);
            if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800;
            return encode(c);
        }
        case 1: {
            // A long run of one script, to fill rows and wrap.
            static const std::vector<char32_t> bases = {0xE9, 0x65E5, 0x1F600, 0x2500, 0xAC00};
            const char32_t base = bases[rng(static_cast<std::uint32_t>(bases.size()))];
            std::string run;
            for (std::uint32_t i = 0, n = 1 + rng(30); i < n; ++i) run += encode(base + rng(16));
            return run;
        }
        default: return pieces[rng(static_cast<std::uint32_t>(pieces.size()))];
    }
}

std::string random_text(Rng& rng, std::size_t pieces) {
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i) out += random_piece(rng);
    return out;
}

TEST(TextRuns, RandomUtf8GivesTheCallsOfTheBytewisePath) {
    Rng rng{20261227};
    for (int round = 0; round < 300; ++round) {
        const std::string bytes = random_text(rng, 5 + rng(80));
        const Calls bytewise = calls_in_chunks(bytes, 1);
        ASSERT_EQ(calls_in_chunks(bytes, bytes.size()), bytewise) << ::testing::PrintToString(bytes);
        ASSERT_EQ(calls_in_chunks(bytes, 7), bytewise) << ::testing::PrintToString(bytes);
        // Held in a synchronized update, the bytes are replayed from a padded buffer.
        Calls held = {"set_mode(SyncOutput)"};
        held.insert(held.end(), bytewise.begin(), bytewise.end());
        if (bytes.find("\x1b[?") == std::string::npos && bytes.back() != '\x1b') {
            held.insert(held.end(), {"end_synchronized_update", "unset_mode(SyncOutput)"});
            const std::string wrapped = "\x1b[?2026h" + bytes + "\x1b[?2026l";
            ASSERT_EQ(calls_in_chunks(wrapped, wrapped.size()), held) << ::testing::PrintToString(bytes);
        }
    }
}

TEST(TextRuns, EverySplitGivesTheSameCalls) {
    Rng rng{20261227};
    for (int round = 0; round < 20; ++round) {
        const std::string bytes = random_text(rng, 40);
        const Calls bytewise = calls_in_chunks(bytes, 1);
        for (std::size_t at = 0; at <= bytes.size(); ++at) {
            ASSERT_EQ(calls_split(bytes, at), bytewise) << "split at " << at << " of " << ::testing::PrintToString(bytes);
        }
    }
}

// Runs longer than the parser hands over at once arrive as several, with nothing lost between.
TEST(TextRuns, LongRunsArriveWhole) {
    std::string bytes;
    for (int i = 0; i < 3 * static_cast<int>(kTextRunChars) + 5; ++i) bytes += i % 3 == 0 ? "\xE6\x97\xA5" : "\xC3\xA9";
    bytes += "\r\n";
    EXPECT_EQ(calls_in_chunks(bytes, bytes.size()), calls_in_chunks(bytes, 1));
}

// Latin letters and marks are decoded sixteen bytes at a time: whatever ends or changes such a
// text (a control, a sequence, a C1 control, a character led by another byte, a cut or malformed
// sequence), at every offset of it and so on both sides of a block's edge, gives the calls the
// bytes one by one give.
TEST(TextRuns, LatinTextBrokenAtEveryOffsetGivesTheCallsOfTheBytewisePath) {
    const std::vector<std::string> breakers = {
        "\r\n", "\x1b[31m", "\x7F", "\xC2\x85", "\xC2\xA9", "\xCD\x9C", "\xDF\xBF", "\xE6\x97\xA5",
        "\xF0\x9F\x98\x80", "\x80", "\xC3" "a", "\xC3", "\xC0\xAF", "\xCC\xCC", "\xFF"};
    // Letters led by C3 to C5, a mark led by CC, and ASCII.
    const std::string text = "\xC3\xA9t\xC3\xA9 e\xCC\x81\xCC\x82 \xC5\x82\xC3\xB3" "d\xC5\xBA o\xCC\x88" "ffnen \xCB\x86";
    for (const std::string& breaker : breakers) {
        for (std::size_t at = 0; at <= 40; ++at) {
            // Cut where a character starts, so only the breaker is malformed.
            std::string head = text + text;
            std::size_t cut = at;
            while (cut < head.size() && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) ++cut;
            head.resize(cut);
            const std::string bytes = "\xC3\xA9" + head + breaker + text + text + text + "\r\n";
            ASSERT_EQ(calls_in_chunks(bytes, bytes.size()), calls_in_chunks(bytes, 1))
                << ::testing::PrintToString(bytes);
        }
    }
}

// Text from a four-byte character on is decoded sixteen bytes at a time whatever its lengths:
// anything that ends or breaks such a text (a control, a sequence, a C1 control, a control the
// width table has, malformed, overlong, surrogate and out-of-range forms, sequences cut short),
// at every offset of it and so on both sides of a block's edge, gives the calls the bytes one by
// one give.
TEST(TextRuns, EmojiTextBrokenAtEveryOffsetGivesTheCallsOfTheBytewisePath) {
    const std::vector<std::string> breakers = {
        "\r\n", "\x1b[31m", "\x7F", "\x01", "\xC2\x85", "\xC2\x9B", "\x80", "\xBF", "\xC0\xAF", "\xC1\xBF",
        "\xE0\x80\xAF", "\xE0\x9F\xBF", "\xED\xA0\x80", "\xED\xBF\xBF", "\xF0\x80\x80\xAF", "\xF0\x8F\xBF\xBF",
        "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xF8", "\xFF", "\xC3", "\xE2\x80", "\xF0\x9F\x98", "\xF0\x9F" "a",
        "\xE2\x9C" "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80\x80", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF", "\xDF\xBF", "\xEF\xBF\xBF",
        // Beyond the near planes' width table, and the table's last entries.
        "\xF0\xA0\x80\x80", "\xF3\xA0\x80\x81", "\xF0\x9F\xBF\xBC", "\xF0\x9F\xBF\xBF"};
    // 👩‍💻, ✔️, 👍🏽, a word, 🇯🇵, ☕ and a mark on a letter.
    const std::string text = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB \xE2\x9C\x94\xEF\xB8\x8F \xF0\x9F\x91\x8D"
                             "\xF0\x9F\x8F\xBD ok \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5\xE2\x98\x95 e\xCC\x81 ";
    for (const std::string& breaker : breakers) {
        for (std::size_t at = 0; at <= 48; ++at) {
            std::string head = text + text;
            std::size_t cut = at;
            while (cut < head.size() && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) ++cut;
            head.resize(cut);
            const std::string bytes = "\xF0\x9F\x98\x80" + head + breaker + text + text + text + "\r\n";
            ASSERT_EQ(calls_in_chunks(bytes, bytes.size()), calls_in_chunks(bytes, 1))
                << ::testing::PrintToString(bytes);
        }
    }
}

// Characters of two and three bytes packed as densely as a block holds them, widths mixed (wide,
// narrow, joining, C1), after an emoji that starts the blocks and at every alignment to them.
TEST(TextRuns, DenseTextAfterEmojiAtEveryAlignmentGivesTheCallsOfTheBytewisePath) {
    const std::vector<std::string> dense = {
        // é, a combining acute, ß, Ж, a combining Cyrillic titlo, ߿ (U+07FF).
        "\xC3\xA9\xCC\x81\xC3\x9F\xD0\x96\xD2\x83\xD0\x96\xC3\x9F\xDF\xBF\xC3\xA9\xCC\x81",
        // 日, ZWJ, 本, VS16, ─, 語, a wide comma.
        "\xE6\x97\xA5\xE2\x80\x8D\xE6\x9C\xAC\xEF\xB8\x8F\xE2\x94\x80\xE8\xAA\x9E\xEF\xBC\x8C",
        // Two-byte letters with a C1 control among them.
        "\xC3\xA9\xC3\xA9\xC3\xA9\xC2\x85\xC3\xA9\xC3\xA9"};
    for (const std::string& text : dense) {
        for (std::size_t pad = 0; pad < 20; ++pad) {
            const std::string bytes = "\xF0\x9F\x98\x80" + std::string(pad, 'a') + text + text + "\xF0\x9F\x91\x8D" +
                                      text + std::string(40, 'b') + "\r\n";
            ASSERT_EQ(calls_in_chunks(bytes, bytes.size()), calls_in_chunks(bytes, 1))
                << ::testing::PrintToString(bytes);
        }
    }
}

void expect_same_grid(const grid::GridHandler& fast, const grid::GridHandler& bytewise, const std::string& bytes) {
    const grid::Storage& a = fast.storage();
    const grid::Storage& b = bytewise.storage();
    ASSERT_EQ(a.len(), b.len()) << ::testing::PrintToString(bytes);
    for (std::uint64_t g = 0; g < a.len(); ++g) ASSERT_TRUE(a.row(g) == b.row(g)) << "row " << g << " of " << ::testing::PrintToString(bytes);
    EXPECT_EQ(fast.cursor().point.line, bytewise.cursor().point.line) << ::testing::PrintToString(bytes);
    EXPECT_EQ(fast.cursor().point.col, bytewise.cursor().point.col) << ::testing::PrintToString(bytes);
    EXPECT_EQ(fast.cursor().input_needs_wrap, bytewise.cursor().input_needs_wrap) << ::testing::PrintToString(bytes);
    a.check_invariants();
}

grid::GridHandler make_grid(std::uint64_t lines, std::uint64_t columns) {
    return grid::GridHandler(grid::GridSize{lines, columns, 8, 16}, 100, {}, false, false, false);
}

// The bytes fed at once give the grid and cursor they give fed one at a time.
void expect_grid_of_the_bytewise_feed(const std::string& bytes, std::uint64_t lines, std::uint64_t columns) {
    grid::GridHandler fast = make_grid(lines, columns);
    grid::GridHandler bytewise = make_grid(lines, columns);
    Processor fast_processor, bytewise_processor;
    DiscardingReplyWriter writer;
    fast_processor.advance(static_cast<GridOperations&>(fast), bytes, writer);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytewise_processor.advance(static_cast<GridOperations&>(bytewise), std::string_view(bytes).substr(i, 1), writer);
    }
    expect_same_grid(fast, bytewise, bytes);
}

// The grid's run writes against its character writes, over rows that already hold wide
// characters, graphemes and wraps, in the narrow and one-column grids where rows end often.
TEST(TextRuns, RandomUtf8GivesTheGridOfTheBytewisePath) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    Rng rng{20261227};
    struct Size {
        std::uint64_t lines, columns;
    };
    for (const Size size : {Size{6, 11}, Size{3, 1}, Size{24, 80}, Size{4, 2}}) {
        for (int round = 0; round < 150; ++round) {
            const std::string bytes = random_text(rng, 20 + rng(120));
            expect_grid_of_the_bytewise_feed(bytes, size.lines, size.columns);
            if (::testing::Test::HasFatalFailure()) break;
        }
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

// Runs in which VS16 widens narrow emoji bases, longer than a row: a run that fits what is left
// of a row once its bases are widened is written whole, one that does not wraps as bytewise.
TEST(TextRuns, WidenedEmojiAcrossRowsGiveTheGridOfTheBytewisePath) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    // ❤️, ✔️ with a mark before the selector, a letter, 🏳️‍🌈.
    const std::string word = "\xE2\x9D\xA4\xEF\xB8\x8F\xE2\x9C\x94\xCC\x81\xEF\xB8\x8F" "a"
                             "\xF0\x9F\x8F\xB3\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x8C\x88 ";
    for (const std::uint64_t columns : {2u, 5u, 7u, 11u, 80u}) {
        for (const std::size_t words : {1u, 3u, 40u}) {
            std::string bytes = "\x1b[31m";
            for (std::size_t i = 0; i < words; ++i) bytes += word;
            bytes += "\x1b[0m" + word + "\r\n";
            expect_grid_of_the_bytewise_feed(bytes, 4, columns);
        }
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

// The grid reads a run's widths sixteen at a time and keeps which are zero in 64-bit words: a
// narrow emoji base that VS16 widens, or a mark on a letter, at every offset of a run (so on both
// sides of every block edge, and of the first word's end) and as the run's last characters, as
// its characters one by one have it.
TEST(TextRuns, JoiningCharactersAtEveryOffsetGiveTheGridOfTheBytewisePath) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    // ❤️, e with U+0301, and o with three marks (a group of joining characters across a block edge).
    for (const char* cluster : {"\xE2\x9D\xA4\xEF\xB8\x8F", "e\xCC\x81", "o\xCC\x88\xCC\xA3\xCC\x81"}) {
        for (std::size_t before = 0; before < 72; before += before < 40 || before >= 58 ? 1 : 18) {
            for (const std::size_t after : {0u, 1u, 20u}) {
                std::string bytes;
                for (std::size_t k = 0; k < before; ++k) bytes += "\xC3\xA9";
                bytes += cluster;
                for (std::size_t k = 0; k < after; ++k) bytes += "\xC3\xB1";
                expect_grid_of_the_bytewise_feed(bytes, 3, 160);
                if (::testing::Test::HasFatalFailure()) break;
            }
        }
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

// A combining mark right after printable ASCII takes the run's last character with it into the
// decoded text: ASCII of every length before it, so that the mark falls at every offset of the
// scan's window and beyond it, with marks well-formed, stacked, without their continuation, and
// as the last bytes, gives the calls and the grid the bytes one by one give.
TEST(TextRuns, MarkAfterAsciiAtEveryLengthGivesTheBytewiseCallsAndGrid) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    for (const std::string mark : {"\xCC\x81", "\xCC\x88\xCC\xA3", "\xCC" "a", "\xCC"}) {
        for (const bool at_end : {false, true}) {
            for (std::size_t len = 1; len < 140; ++len) {
                std::string bytes = len % 2 == 0 ? "\x1b[31m" : "";
                for (std::size_t k = 0; k < len; ++k) bytes += static_cast<char>('a' + k % 26);
                bytes += mark;
                if (!at_end) bytes += " e\xCC\x81t\xC3\xA9 " + std::string(70, 'x') + "\r\n";
                ASSERT_EQ(calls_in_chunks(bytes, bytes.size()), calls_in_chunks(bytes, 1))
                    << ::testing::PrintToString(bytes);
                for (const std::uint64_t columns : {11u, 80u}) {
                    expect_grid_of_the_bytewise_feed(bytes, 4, columns);
                    if (::testing::Test::HasFatalFailure()) return;
                }
            }
        }
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

// Printable ASCII of every length before text beyond ASCII: a short run goes with the text, a
// longer one alone, on both sides of that limit and of the scan window's edges; before an emoji,
// a wide character, a Latin letter, a C1 control and a cut or malformed sequence, in rows that
// the text wraps at or fills, gives the calls and the grid the bytes one by one give.
TEST(TextRuns, AsciiBeforeTextAtEveryLengthGivesTheBytewiseCallsAndGrid) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    for (const std::string text : {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xE6\x97\xA5", "\xC3\xA9",
                                   "\xE2\x9D\xA4\xEF\xB8\x8F", "\xC2\x85", "\xF0\x9F\x98", "\xE2\x28"}) {
        for (std::size_t len = 1; len < 90; len += len < 40 ? 1 : 7) {
            std::string bytes = "\x1b[31m";
            for (std::size_t k = 0; k < len; ++k) bytes += static_cast<char>('a' + k % 26);
            bytes += text + "\x1b[0m " + text + " ok\r\n" + std::string(len, ' ') + text + std::string(70, 'x');
            ASSERT_EQ(calls_in_chunks(bytes, bytes.size()), calls_in_chunks(bytes, 1)) << ::testing::PrintToString(bytes);
            for (const std::uint64_t columns : {11u, 80u}) {
                expect_grid_of_the_bytewise_feed(bytes, 4, columns);
                if (::testing::Test::HasFatalFailure()) return;
            }
        }
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

// A run longer than the parser ever hands over, given to the grid at once: its joining
// characters past the first few hundred go to their cells as the earlier ones do.
TEST(TextRuns, LongRunGivenToTheGridMatchesItsCharacters) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    std::vector<char32_t> chars;
    for (int i = 0; i < 700; ++i) {
        chars.push_back(i % 7 == 0 ? U'\u65E5' : static_cast<char32_t>(U'a' + i % 26));
        if (i % 3 == 0) chars.push_back(U'\u0301');
        if (i % 11 == 0) chars.insert(chars.end(), {U'\u0302', U'\u0323'});
        if (i % 50 == 0) chars.insert(chars.end(), {U'\u2764', U'\uFE0F'});
    }
    std::vector<std::uint8_t> widths;
    for (const char32_t c : chars) widths.push_back(static_cast<std::uint8_t>(char_width(c)));
    // The run's slack, which the grid may read: joining selectors there must change nothing.
    const std::size_t length = chars.size();
    chars.resize(length + kTextRunSlack, U'\uFE0F');
    widths.resize(length + kTextRunSlack, 0);
    for (const std::uint64_t columns : {1200u, 80u}) {
        grid::GridHandler fast = make_grid(30, columns);
        grid::GridHandler single = make_grid(30, columns);
        static_cast<GridOperations&>(fast).input_text(TextRun{std::span<const char32_t>(chars.data(), length), widths.data()});
        for (std::size_t k = 0; k < length; ++k) static_cast<GridOperations&>(single).input(chars[k]);
        expect_same_grid(fast, single, "a long run at " + std::to_string(columns) + " columns");
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

// Runs of up to 64 characters that fit what is left of the row are written in one step from bit
// masks of their widths. Given to the grid at once and as their characters one by one: at that
// length and past it, filling the row exactly or by one column more once VS16 widens their bases,
// with VS16 the last mark a cell keeps or the first it drops, after a pending wrap, and with
// joining selectors in the slack after the run.
TEST(TextRuns, ShortRunsAtTheirLimitsMatchTheirCharacters) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    const auto repeat = [](std::initializer_list<char32_t> unit, std::size_t times) {
        std::vector<char32_t> out;
        for (std::size_t i = 0; i < times; ++i) out.insert(out.end(), unit);
        return out;
    };
    // ✔ with `marks` acute accents and then VS16: the cell keeps sixteen marks.
    const auto check_with_marks = [](std::size_t marks) {
        std::vector<char32_t> out = {U'\u2714'};
        out.insert(out.end(), marks, U'\u0301');
        out.push_back(U'\uFE0F');
        out.push_back(U'x');
        return out;
    };
    struct Case {
        const char* name;
        std::vector<char32_t> chars;
        std::vector<std::uint64_t> columns;
        // Columns printed before the run, so that it starts there or after a pending wrap.
        std::uint64_t before = 0;
    };
    const std::vector<Case> cases = {
        {"63 characters", repeat({U'e', U'\u0301'}, 31), {31, 32, 80}},
        {"64 characters", repeat({U'e', U'\u0301'}, 32), {31, 32, 33, 80}},
        {"65 characters", [&] { auto c = repeat({U'e', U'\u0301'}, 32); c.push_back(U'z'); return c; }(), {32, 33, 80}},
        {"widened bases filling the row", repeat({U'\u2764', U'\uFE0F'}, 32), {63, 64, 65, 130}},
        {"widened bases after a pending wrap", repeat({U'\u2764', U'\uFE0F', U' '}, 5), {15, 16}, 16},
        {"wide bases with joiners", repeat({U'\U0001F469', U'\u200D', U'\U0001F4BB', U' '}, 16), {79, 80, 81}},
        {"VS16 as the sixteenth mark", check_with_marks(15), {2, 3, 80}},
        {"VS16 as the seventeenth mark", check_with_marks(16), {2, 3, 80}},
        {"a run of one wide character", {U'\u65E5'}, {2, 3}},
        {"a run that starts with a mark", {U'\u0301', U'\u2764', U'\uFE0F'}, {4, 80}, 1},
    };
    for (const Case& c : cases) {
        std::vector<char32_t> chars = c.chars;
        std::vector<std::uint8_t> widths;
        for (const char32_t ch : chars) widths.push_back(static_cast<std::uint8_t>(char_width(ch)));
        const std::size_t length = chars.size();
        chars.resize(length + kTextRunSlack, U'\uFE0F');
        widths.resize(length + kTextRunSlack, 0);
        for (const std::uint64_t columns : c.columns) {
            grid::GridHandler fast = make_grid(4, columns);
            grid::GridHandler single = make_grid(4, columns);
            for (grid::GridHandler* g : {&fast, &single}) {
                auto& ops = static_cast<GridOperations&>(*g);
                for (std::uint64_t k = 0; k < c.before; ++k) ops.input(U'-');
            }
            static_cast<GridOperations&>(fast).input_text(
                TextRun{std::span<const char32_t>(chars.data(), length), widths.data()});
            for (std::size_t k = 0; k < length; ++k) static_cast<GridOperations&>(single).input(chars[k]);
            expect_same_grid(fast, single, std::string(c.name) + " at " + std::to_string(columns) + " columns");
        }
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

// A run with marks written over a row whose later cells already hold clusters, or wide
// characters, goes to its cells as the bytes one by one put it there.
TEST(TextRuns, ShortRunsBeforeLaterClustersGiveTheGridOfTheBytewisePath) {
    namespace features = kivo_core::features;
    const bool flat = features::is_enabled(features::FeatureFlag::FlatStorage);
    features::set_enabled(features::FeatureFlag::FlatStorage, false);
    // é decomposed, ❤️, 👩‍💻, 日.
    for (const std::string later : {"e\xCC\x81", "\xE2\x9D\xA4\xEF\xB8\x8F", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
                                    "\xE6\x97\xA5"}) {
        for (const std::string run : {"a\xCC\x81\xE2\x9D\xA4\xEF\xB8\x8F", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"}) {
            // Later cells written first, then the run from the row's start, short of them or over them.
            for (const char* at : {"\x1b[9G", "\x1b[3G", "\x1b[2G"}) {
                expect_grid_of_the_bytewise_feed(std::string(at) + later + "\r" + run + "\r\n", 3, 12);
            }
        }
    }
    features::set_enabled(features::FeatureFlag::FlatStorage, flat);
}

}  // namespace
}  // namespace kivo::terminal::model::ansi
