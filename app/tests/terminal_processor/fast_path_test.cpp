// The parser's whole-sequence paths against its byte-by-byte path: the same bytes, fed whole, split
// at every offset, or one byte at a time, must give the same handler calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "split_feeds.h"
#include "terminal/model/ansi/processor.h"

namespace kivo::terminal::model::ansi {
namespace {

using testing::RecordingHandler;
using testing::Calls;
using testing::Rng;
using testing::calls_in_chunks;
using testing::calls_split;

// A CSI-like sequence: parameter bytes, separators, markers, intermediates and finals mixed so
// that well-formed, malformed and boundary shapes (long numbers, many parameters, long
// sequences) all occur.
std::string random_csi(Rng& rng) {
    static const std::vector<std::string> numbers = {"",     "0",     "1",      "7",        "38",       "48",
                                                     "2",    "5",     "255",    "256",      "999",      "1000",
                                                     "9999", "10000", "65535",  "65536",    "00001",    "123456789",
                                                     "2026", "0000",  "000000000000000000001"};
    static const std::vector<std::string> finals = {"m", "H", "K", "J", "A", "h", "l", "r", "@", "~", "b", "t", "p"};
    std::string s = "\x1b[";
    if (rng(4) == 0) s += "<=>?"[rng(4)];
    const std::uint32_t count = rng(8) == 0 ? 20 + rng(20) : rng(7);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i) s += rng(6) == 0 ? ':' : ';';
        s += numbers[rng(static_cast<std::uint32_t>(numbers.size()))];
    }
    switch (rng(24)) {
        case 0: s += ' '; break;
        case 1: s += "$"; break;
        case 2: s += "!\""; break;
        case 3: s += "?"; break;  // marker in the middle
        case 4: s += '\r'; break;  // C0 inside
        case 5: s += '\x7f'; break;
        case 6: s += "\xc3"; break;  // a byte >= 0x80 inside
        case 7: s += "\x1b"; break;  // a new sequence
        case 8: s += " 1"; break;    // a parameter after an intermediate
        default: break;
    }
    s += finals[rng(static_cast<std::uint32_t>(finals.size()))];
    return s;
}

std::string random_stream(Rng& rng, std::size_t pieces) {
    static const std::vector<std::string> texts = {"a", "word ", "\r\n", "\xc3\xa9", "\t", "\x1b" "7", "\x1b]0;t\x07", ""};
    std::string out;
    for (std::size_t i = 0; i < pieces; ++i) {
        out += random_csi(rng);
        out += texts[rng(static_cast<std::uint32_t>(texts.size()))];
    }
    return out;
}

TEST(FastPath, RandomSequencesMatchTheByteWisePath) {
    Rng rng{12345};
    for (int round = 0; round < 40; ++round) {
        const std::string bytes = random_stream(rng, 60);
        const Calls bytewise = calls_in_chunks(bytes, 1);
        EXPECT_EQ(calls_in_chunks(bytes, bytes.size()), bytewise) << ::testing::PrintToString(bytes);
        EXPECT_EQ(calls_in_chunks(bytes, 37), bytewise) << ::testing::PrintToString(bytes);
        EXPECT_EQ(calls_in_chunks(bytes, 64), bytewise) << ::testing::PrintToString(bytes);
    }
}

TEST(FastPath, EverySplitOfMixedSequencesMatches) {
    Rng rng{12345};
    const std::string bytes = random_stream(rng, 25) + std::string(48, 'x');
    const Calls bytewise = calls_in_chunks(bytes, 1);
    for (std::size_t at = 0; at <= bytes.size(); ++at) {
        ASSERT_EQ(calls_split(bytes, at), bytewise) << "split at " << at << " of " << ::testing::PrintToString(bytes);
    }
}

// A synchronized update replays its held bytes from a padded buffer: the same calls as the bytes
// given directly, whatever sequence the held bytes end in.
TEST(FastPath, HeldUpdatesReplayAsTheirBytes) {
    Rng rng{12345};
    for (int round = 0; round < 40; ++round) {
        const std::string body = random_stream(rng, 1 + rng(12));
        if (body.find("\x1b[?2026") != std::string::npos) continue;
        Calls expected = {"set_mode(SyncOutput)"};
        for (const std::string& call : calls_in_chunks(body, body.size())) expected.push_back(call);
        expected.push_back("end_synchronized_update");
        expected.push_back("unset_mode(SyncOutput)");
        const std::string held = "\x1b[?2026h" + body + "\x1b[?2026l";
        EXPECT_EQ(calls_in_chunks(held, held.size()), expected) << ::testing::PrintToString(held);
    }
}

// Each shape with enough bytes after it for the window paths (38 and 80 bytes), and with fewer.
TEST(FastPath, ShapesMatchNearAndFarFromTheEnd) {
    const std::vector<std::string> shapes = {
        "\x1b[m",           "\x1b[0m",          "\x1b[1;31m",          "\x1b[38;5;196m",     "\x1b[38;2;255;255;255m",
        "\x1b[38:2:1:2:3m", "\x1b[4:3m",        "\x1b[:5m",            "\x1b[1;:2m",         "\x1b[?2026h",
        "\x1b[?1049l",      "\x1b[10;20H",      "\x1b[K",              "\x1b[2 q",           "\x1b[?$p",
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32m",
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22;23;24;25;26;27;28;29;30;31;32;33m",
        "\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;m", "\x1b[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;m",
        "\x1b[1111111111111111111111111111111m", "\x1b[12345m", "\x1b[01234m", "\x1b[5b",
        "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15m", "\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20;21;22m",
        "\x1b[0K",         "\x1b[00m",        "\x1b[0m\x1b[K\x1b[m", "\x1b[0;1m",
        "\x1b[48;5;1H",    "\x1b[38;5;12345m", "\x1b[28;5;1m",      "\x1b[58;2;1;2;3m",  "\x1b[48;2;1;2;99999m",
        "\r\n",             "\x1b[1m\r\n\x1b[0m", "\x07\x08\t\x0e\x0f\x18\x1a\x1c\x7f", "\r\x1b" "7\n", "\r\xc3\xa9\n",
    };
    for (const std::string& shape : shapes) {
        for (const std::size_t pad : {0u, 1u, 20u, 36u, 64u, 100u}) {
            const std::string bytes = "x" + shape + std::string(pad, 'y');
            EXPECT_EQ(calls_in_chunks(bytes, bytes.size()), calls_in_chunks(bytes, 1)) << ::testing::PrintToString(bytes);
        }
    }
}

}  // namespace
}  // namespace kivo::terminal::model::ansi
