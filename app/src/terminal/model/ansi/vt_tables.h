// Transition table of the VT parser, built at compile time from the range rules of the DEC ANSI
// parser diagram. One byte per (state, input byte): the action in the high four bits, the next
// state in the low four (0 = stay). Row 0 is the "anywhere" row, consulted first.
#pragma once

#include <array>
#include <cstdint>

namespace kivo::terminal::model::ansi {

enum class VtState : std::uint8_t {
    Anywhere = 0,  // row 0 of the table; as a next state it means "stay"
    Ground,
    Escape,
    EscapeIntermediate,
    CsiEntry,
    CsiParam,
    CsiIntermediate,
    CsiIgnore,
    DcsEntry,
    DcsParam,
    DcsIntermediate,
    DcsPassthrough,
    DcsIgnore,
    OscString,
    SosPmApcString,
    Utf8,
};

// Actions carried by table entries. The entry and exit actions of states (Clear, Hook, Unhook,
// OscStart, OscEnd, SosPmApcStart, SosPmApcEnd) are implied by the states themselves.
enum class VtAction : std::uint8_t {
    None = 0,
    Collect,
    CsiDispatch,
    EscDispatch,
    Execute,
    Ignore,
    OscPut,
    Param,
    Print,
    Put,
    BeginUtf8,
    SosPmApcPut,
};

using VtTable = std::array<std::array<std::uint8_t, 256>, 16>;

namespace detail {

constexpr std::uint8_t pack(VtAction action, VtState next) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(action) << 4) | static_cast<unsigned>(next));
}

struct TableBuilder {
    VtTable table{};
    constexpr void set(VtState state, unsigned from, unsigned to, VtAction action,
                       VtState next = VtState::Anywhere) {
        for (unsigned b = from; b <= to; ++b) table[static_cast<unsigned>(state)][b] = pack(action, next);
    }
    // C0 controls other than CAN, SUB and ESC (which the anywhere row takes).
    constexpr void c0(VtState state, VtAction action) {
        set(state, 0x00, 0x17, action);
        set(state, 0x19, 0x19, action);
        set(state, 0x1C, 0x1F, action);
    }
};

constexpr VtTable build_vt_table() {
    using A = VtAction;
    using S = VtState;
    TableBuilder t;
    t.set(S::Anywhere, 0x18, 0x18, A::Execute, S::Ground);
    t.set(S::Anywhere, 0x1A, 0x1A, A::Execute, S::Ground);
    t.set(S::Anywhere, 0x1B, 0x1B, A::None, S::Escape);

    t.c0(S::Ground, A::Execute);
    t.set(S::Ground, 0x20, 0x7F, A::Print);
    t.set(S::Ground, 0x80, 0x8F, A::Execute);
    t.set(S::Ground, 0x91, 0x9A, A::Execute);
    t.set(S::Ground, 0x9C, 0x9C, A::Execute);
    t.set(S::Ground, 0xC2, 0xF4, A::BeginUtf8, S::Utf8);

    t.c0(S::Escape, A::Execute);
    t.set(S::Escape, 0x20, 0x2F, A::Collect, S::EscapeIntermediate);
    t.set(S::Escape, 0x30, 0x4F, A::EscDispatch, S::Ground);
    t.set(S::Escape, 0x51, 0x57, A::EscDispatch, S::Ground);
    t.set(S::Escape, 0x59, 0x5A, A::EscDispatch, S::Ground);
    t.set(S::Escape, 0x5C, 0x5C, A::EscDispatch, S::Ground);
    t.set(S::Escape, 0x60, 0x7E, A::EscDispatch, S::Ground);
    t.set(S::Escape, 0x50, 0x50, A::None, S::DcsEntry);
    t.set(S::Escape, 0x58, 0x58, A::None, S::SosPmApcString);
    t.set(S::Escape, 0x5E, 0x5F, A::None, S::SosPmApcString);
    t.set(S::Escape, 0x5B, 0x5B, A::None, S::CsiEntry);
    t.set(S::Escape, 0x5D, 0x5D, A::None, S::OscString);
    t.set(S::Escape, 0x7F, 0x7F, A::Ignore);

    t.c0(S::EscapeIntermediate, A::Execute);
    t.set(S::EscapeIntermediate, 0x20, 0x2F, A::Collect);
    t.set(S::EscapeIntermediate, 0x30, 0x7E, A::EscDispatch, S::Ground);
    t.set(S::EscapeIntermediate, 0x7F, 0x7F, A::Ignore);

    t.c0(S::CsiEntry, A::Execute);
    t.set(S::CsiEntry, 0x20, 0x2F, A::Collect, S::CsiIntermediate);
    t.set(S::CsiEntry, 0x30, 0x3B, A::Param, S::CsiParam);
    t.set(S::CsiEntry, 0x3C, 0x3F, A::Collect, S::CsiParam);
    t.set(S::CsiEntry, 0x40, 0x7E, A::CsiDispatch, S::Ground);
    t.set(S::CsiEntry, 0x7F, 0x7F, A::Ignore);

    t.c0(S::CsiParam, A::Execute);
    t.set(S::CsiParam, 0x20, 0x2F, A::Collect, S::CsiIntermediate);
    t.set(S::CsiParam, 0x30, 0x3B, A::Param);
    t.set(S::CsiParam, 0x3C, 0x3F, A::None, S::CsiIgnore);
    t.set(S::CsiParam, 0x40, 0x7E, A::CsiDispatch, S::Ground);
    t.set(S::CsiParam, 0x7F, 0x7F, A::Ignore);

    t.c0(S::CsiIntermediate, A::Execute);
    t.set(S::CsiIntermediate, 0x20, 0x2F, A::Collect);
    t.set(S::CsiIntermediate, 0x30, 0x3F, A::None, S::CsiIgnore);
    t.set(S::CsiIntermediate, 0x40, 0x7E, A::CsiDispatch, S::Ground);
    t.set(S::CsiIntermediate, 0x7F, 0x7F, A::Ignore);

    t.c0(S::CsiIgnore, A::Execute);
    t.set(S::CsiIgnore, 0x20, 0x3F, A::Ignore);
    t.set(S::CsiIgnore, 0x7F, 0x7F, A::Ignore);
    t.set(S::CsiIgnore, 0x40, 0x7E, A::None, S::Ground);

    t.c0(S::DcsEntry, A::Ignore);
    t.set(S::DcsEntry, 0x7F, 0x7F, A::Ignore);
    t.set(S::DcsEntry, 0x20, 0x2F, A::Collect, S::DcsIntermediate);
    t.set(S::DcsEntry, 0x30, 0x3B, A::Param, S::DcsParam);
    t.set(S::DcsEntry, 0x3C, 0x3F, A::Collect, S::DcsParam);
    t.set(S::DcsEntry, 0x40, 0x7E, A::None, S::DcsPassthrough);

    t.c0(S::DcsParam, A::Ignore);
    t.set(S::DcsParam, 0x7F, 0x7F, A::Ignore);
    t.set(S::DcsParam, 0x20, 0x2F, A::Collect, S::DcsIntermediate);
    t.set(S::DcsParam, 0x30, 0x3B, A::Param);
    t.set(S::DcsParam, 0x3C, 0x3F, A::None, S::DcsIgnore);
    t.set(S::DcsParam, 0x40, 0x7E, A::None, S::DcsPassthrough);

    t.c0(S::DcsIntermediate, A::Ignore);
    t.set(S::DcsIntermediate, 0x7F, 0x7F, A::Ignore);
    t.set(S::DcsIntermediate, 0x20, 0x2F, A::Collect);
    t.set(S::DcsIntermediate, 0x30, 0x3F, A::None, S::DcsIgnore);
    t.set(S::DcsIntermediate, 0x40, 0x7E, A::None, S::DcsPassthrough);

    t.c0(S::DcsPassthrough, A::Put);
    t.set(S::DcsPassthrough, 0x20, 0x7E, A::Put);
    t.set(S::DcsPassthrough, 0x7F, 0x7F, A::Ignore);
    t.set(S::DcsPassthrough, 0x9C, 0x9C, A::None, S::Ground);

    t.c0(S::DcsIgnore, A::Ignore);
    t.set(S::DcsIgnore, 0x20, 0x7F, A::Ignore);
    t.set(S::DcsIgnore, 0x9C, 0x9C, A::None, S::Ground);

    t.set(S::OscString, 0x00, 0x06, A::Ignore);
    t.set(S::OscString, 0x08, 0x17, A::Ignore);
    t.set(S::OscString, 0x19, 0x19, A::Ignore);
    t.set(S::OscString, 0x1C, 0x1F, A::Ignore);
    t.set(S::OscString, 0x07, 0x07, A::None, S::Ground);
    t.set(S::OscString, 0x20, 0xFF, A::OscPut);

    t.c0(S::SosPmApcString, A::Ignore);
    t.set(S::SosPmApcString, 0x20, 0x7F, A::SosPmApcPut);
    t.set(S::SosPmApcString, 0x9C, 0x9C, A::None, S::Ground);
    return t.table;
}

}  // namespace detail

inline constexpr VtTable kVtTable = detail::build_vt_table();

// The table entry for `byte` in `state`: the anywhere row's when it has one, else the state's own;
// 0 when neither has one (the byte is dropped).
constexpr std::uint8_t vt_entry(VtState state, std::uint8_t byte) {
    std::uint8_t entry = kVtTable[0][byte];
    if (entry == 0) entry = kVtTable[static_cast<std::size_t>(state)][byte];
    return entry;
}
constexpr VtAction vt_action(std::uint8_t entry) { return static_cast<VtAction>(entry >> 4); }
// Anywhere means "stay".
constexpr VtState vt_next(std::uint8_t entry) { return static_cast<VtState>(entry & 0x0F); }

}  // namespace kivo::terminal::model::ansi
