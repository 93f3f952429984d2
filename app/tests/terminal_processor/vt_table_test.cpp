// Single entries of the parser's transition table, read as the parser reads them (the anywhere row
// first), against the DEC ANSI parser diagram and this parser's own choices for 8-bit bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "terminal/model/ansi/vt_parser.h"
#include "terminal/model/ansi/vt_tables.h"

namespace kivo::terminal::model::ansi {
namespace {

using A = VtAction;
using S = VtState;

// One lookup and its expected result. No row starts from S::Anywhere: the anywhere row is reached
// through a real state, as when 0x18 is looked up in CsiParam and must still give Execute and
// Ground.
struct Entry {
    const char* what;
    S state;
    // Bytes from 0x80 up are written as hex numbers, not character literals: where char is signed,
    // '\x9C' is negative, and the braces of a row would reject it as a narrowing conversion.
    std::uint8_t byte;
    A action;
    // Staying is spelled S::Anywhere even when the state is known: 'a' in Ground expects Anywhere,
    // not Ground. Naming a state here means that the entry itself carries that state.
    S next;  // Anywhere: stay
};

// Rows can be chained by hand to follow a sequence: ESC [ 1 H goes from Ground to Escape, CsiEntry
// and CsiParam, then back to Ground with CsiDispatch. The same byte may need a row for several
// states: 0x9C is executed in Ground and ends DCS and SOS/PM/APC strings, but is data in an OSC,
// where it can be part of a UTF-8 character such as 日本's second one, E6 9C AC. A row that expects
// A::None checks the state change alone, so the hook at a DCS final is not tested here.
constexpr Entry kEntries[] = {
    // The anywhere row wins in every state.
    {"CAN cancels a sequence", S::CsiParam, 0x18, A::Execute, S::Ground},
    {"SUB cancels a string", S::OscString, 0x1A, A::Execute, S::Ground},
    {"ESC interrupts passthrough", S::DcsPassthrough, 0x1B, A::None, S::Escape},
    {"ESC starts a sequence from ground", S::Ground, 0x1B, A::None, S::Escape},

    {"ground executes C0", S::Ground, 0x0A, A::Execute, S::Anywhere},
    {"ground prints ASCII", S::Ground, 'a', A::Print, S::Anywhere},
    {"ground executes C1 controls", S::Ground, 0x85, A::Execute, S::Anywhere},
    {"ground executes ST alone", S::Ground, 0x9C, A::Execute, S::Anywhere},
    {"a UTF-8 lead byte begins a character", S::Ground, 0xC3, A::BeginUtf8, S::Utf8},
    {"the last UTF-8 lead byte", S::Ground, 0xF4, A::BeginUtf8, S::Utf8},

    {"ESC [ enters CSI", S::Escape, '[', A::None, S::CsiEntry},
    {"ESC ] enters OSC", S::Escape, ']', A::None, S::OscString},
    {"ESC P enters DCS", S::Escape, 'P', A::None, S::DcsEntry},
    {"ESC X enters SOS", S::Escape, 'X', A::None, S::SosPmApcString},
    {"ESC ^ enters PM", S::Escape, '^', A::None, S::SosPmApcString},
    {"ESC _ enters APC", S::Escape, '_', A::None, S::SosPmApcString},
    {"ESC 7 dispatches", S::Escape, '7', A::EscDispatch, S::Ground},
    {"ESC \\ dispatches (ST)", S::Escape, '\\', A::EscDispatch, S::Ground},
    {"an escape intermediate", S::Escape, '(', A::Collect, S::EscapeIntermediate},
    {"C0 inside an escape executes", S::Escape, 0x0D, A::Execute, S::Anywhere},
    {"DEL inside an escape is ignored", S::Escape, 0x7F, A::Ignore, S::Anywhere},
    {"a second escape intermediate", S::EscapeIntermediate, '#', A::Collect, S::Anywhere},
    {"an escape final after intermediates", S::EscapeIntermediate, 'B', A::EscDispatch, S::Ground},

    {"a CSI private marker", S::CsiEntry, '?', A::Collect, S::CsiParam},
    {"a CSI digit", S::CsiEntry, '1', A::Param, S::CsiParam},
    {"a CSI separator first", S::CsiEntry, ';', A::Param, S::CsiParam},
    {"a CSI final without parameters", S::CsiEntry, 'm', A::CsiDispatch, S::Ground},
    {"a CSI intermediate first", S::CsiEntry, ' ', A::Collect, S::CsiIntermediate},
    {"C0 inside a CSI executes", S::CsiEntry, 0x08, A::Execute, S::Anywhere},
    {"a sub-parameter colon", S::CsiParam, ':', A::Param, S::Anywhere},
    {"a marker after parameters spoils the CSI", S::CsiParam, '>', A::None, S::CsiIgnore},
    {"a CSI final after parameters", S::CsiParam, 'H', A::CsiDispatch, S::Ground},
    {"a CSI intermediate after parameters", S::CsiParam, '$', A::Collect, S::CsiIntermediate},
    {"DEL inside a CSI is ignored", S::CsiParam, 0x7F, A::Ignore, S::Anywhere},
    {"a digit after an intermediate spoils the CSI", S::CsiIntermediate, '1', A::None, S::CsiIgnore},
    {"a CSI final after an intermediate", S::CsiIntermediate, 'p', A::CsiDispatch, S::Ground},
    {"a spoilt CSI swallows parameters", S::CsiIgnore, '5', A::Ignore, S::Anywhere},
    {"a spoilt CSI ends at its final", S::CsiIgnore, 'm', A::None, S::Ground},

    {"a DCS final hooks", S::DcsEntry, 'q', A::None, S::DcsPassthrough},
    {"a DCS digit", S::DcsEntry, '1', A::Param, S::DcsParam},
    {"C0 in a DCS header is ignored", S::DcsEntry, 0x0A, A::Ignore, S::Anywhere},
    {"a DCS intermediate after parameters", S::DcsParam, '$', A::Collect, S::DcsIntermediate},
    {"a marker after DCS parameters spoils it", S::DcsParam, '<', A::None, S::DcsIgnore},
    {"a DCS final after an intermediate", S::DcsIntermediate, 'q', A::None, S::DcsPassthrough},
    {"passthrough puts text", S::DcsPassthrough, 'a', A::Put, S::Anywhere},
    {"passthrough puts C0", S::DcsPassthrough, 0x0A, A::Put, S::Anywhere},
    {"passthrough drops DEL", S::DcsPassthrough, 0x7F, A::Ignore, S::Anywhere},
    {"8-bit ST ends passthrough", S::DcsPassthrough, 0x9C, A::None, S::Ground},
    {"8-bit ST ends a spoilt DCS", S::DcsIgnore, 0x9C, A::None, S::Ground},

    {"BEL ends an OSC", S::OscString, 0x07, A::None, S::Ground},
    {"OSC text", S::OscString, 'a', A::OscPut, S::Anywhere},
    {"0x9C is data inside an OSC", S::OscString, 0x9C, A::OscPut, S::Anywhere},
    {"UTF-8 bytes are OSC data", S::OscString, 0xE9, A::OscPut, S::Anywhere},
    {"C0 inside an OSC is ignored", S::OscString, 0x0A, A::Ignore, S::Anywhere},
    {"SOS/PM/APC text", S::SosPmApcString, 'a', A::SosPmApcPut, S::Anywhere},
    {"8-bit ST ends SOS/PM/APC", S::SosPmApcString, 0x9C, A::None, S::Ground},
    {"C0 inside SOS/PM/APC is ignored", S::SosPmApcString, 0x0A, A::Ignore, S::Anywhere},
};

// No parser runs, so the rows don't depend on each other or on their order. The checks are EXPECT,
// which lets one run report each wrong row by its text.
TEST(VtTable, SingleEntries) {
    for (const Entry& e : kEntries) {
        // Action and next state share this one byte. They are unpacked and compared apart, so a
        // failure shows which half is wrong.
        const std::uint8_t entry = vt_entry(e.state, e.byte);
        EXPECT_EQ(vt_action(entry), e.action) << e.what;
        EXPECT_EQ(vt_next(entry), e.next) << e.what;
    }
}

// Bytes with no entry are dropped where they stand: the 8-bit C1 introducers start nothing, and
// bytes that cannot begin UTF-8 print nothing.
TEST(VtTable, DroppedBytes) {
    struct Dropped {
        const char* what;
        S state;
        std::uint8_t byte;
    };
    // C0 and C1 could lead only overlong forms: C1 BF would decode to 0x7F, which is a single byte
    // in UTF-8. F5 would start at U+140000, past the last code point.
    constexpr Dropped kDropped[] = {
        {"8-bit CSI", S::Ground, 0x9B},   {"8-bit DCS", S::Ground, 0x90},
        {"8-bit OSC", S::Ground, 0x9D},   {"8-bit APC", S::Ground, 0x9F},
        {"overlong lead C0", S::Ground, 0xC0}, {"overlong lead C1", S::Ground, 0xC1},
        {"lead beyond U+10FFFF", S::Ground, 0xF5}, {"a stray continuation", S::Ground, 0xBF},
        {"8-bit bytes in a CSI", S::CsiParam, 0xE9},
    };
    // Comparing the whole packed entry with 0 covers action and next state together, so a byte
    // that does nothing but change state would fail too.
    for (const Dropped& d : kDropped) EXPECT_EQ(vt_entry(d.state, d.byte), 0) << d.what;
}

#if defined(__x86_64__)
// CTest runs these tests a second time with KIVO_PARSER_SCALAR=1: that run must really take the
// one-token-at-a-time paths, and the usual one the scan wherever the CPU has AVX2.
TEST(VtParserPath, ScanFollowsTheCpuAndTheScalarSwitch) {
    const char* scalar = std::getenv("KIVO_PARSER_SCALAR");
    // The null test has to come first, since building a string_view from a null pointer is
    // undefined. Only the exact value 1 counts as forced.
    const bool forced = scalar != nullptr && std::string_view(scalar) == "1";
    __builtin_cpu_init();
    // The builtin returns an int that is nonzero, not necessarily 1, when the feature is present,
    // hence the comparison with 0. With the switch set, the expected value is false on every CPU.
    EXPECT_EQ(detail::kAvx2Scan, !forced && __builtin_cpu_supports("avx2") != 0);
}
#endif

}  // namespace
}  // namespace kivo::terminal::model::ansi
