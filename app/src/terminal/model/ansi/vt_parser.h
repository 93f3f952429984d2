// Byte-level VT parser: the DEC ANSI parser state diagram with a UTF-8 decoder in front of
// printing. 8-bit C1 introducers (0x90, 0x9B, 0x9D-0x9F) start nothing; 0x9C ends DCS and
// SOS/PM/APC strings but is data inside an OSC string.
//
// The parser is a template over its listener (no virtual call per byte); runs of printable ASCII
// in the ground state are found with a vector scan and handed over whole, and runs of other text
// are decoded from UTF-8 in one pass, their widths looked up in char_width's table, and handed
// over as decoded runs.
//
// Contract: single-threaded; state persists across advance() calls, so a sequence, string or
// UTF-8 character split over two chunks continues where it stopped. Never fails: malformed input
// prints U+FFFD or is dropped. OSC text is capped (kMaxOscBytes); a longer string is dropped
// whole at its end and logged.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <optional>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "terminal/model/ansi/char_width.h"
#include "terminal/model/ansi/handler_types.h"
#include "terminal/model/ansi/vt_tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kivo::terminal::model::ansi {

inline constexpr std::size_t kMaxParams = 32;
inline constexpr std::size_t kMaxIntermediates = 2;
inline constexpr std::size_t kMaxOscParams = 16;
// A CSI's parameters are looked for in the 32 bytes after ESC "[".
inline constexpr std::size_t kCsiWindow = 32;
// Bytes that must follow the ground scan's position: its 64-byte window and the four-byte read
// of a number at the window's end.
inline constexpr std::size_t kScanReadable = 64 + 4;
// What a buffer may be padded with after its bytes: neither text, a parameter, nor a control.
inline constexpr std::uint8_t kPaddingByte = 0xFF;
// OSC 1337 carries whole inline images in one string; 8 MiB of base64 is a 6 MiB image, far
// beyond what a terminal shows inline, and bounds what a hostile stream can make us hold.
inline constexpr std::size_t kMaxOscBytes = 8 * 1024 * 1024;
// The most characters of a decoded text run handed over at once (a longer run is several).
inline constexpr std::size_t kTextRunChars = 256;

namespace detail {
struct CsiLayout;
#if defined(__x86_64__)
// The ground scan takes its window 32 bytes at a time with AVX2, where the CPU has it (checked
// once at load); elsewhere the ground state takes the paths that look at one token at a time.
// KIVO_PARSER_SCALAR=1 in the environment (read once at load as well) forces those paths on any
// CPU, so that tests run them too and a fault can be pinned on the scan.
inline const bool kAvx2Scan = [] {
    if (const char* scalar = std::getenv("KIVO_PARSER_SCALAR"); scalar != nullptr && std::strcmp(scalar, "1") == 0) {
        return false;
    }
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif
}  // namespace detail

// Logs (once per string) an OSC string dropped for its size.
void log_dropped_osc(std::size_t size);

// Parameter list of a CSI or DCS: up to 32 values in groups (a parameter with its ":"-separated
// sub-parameters). A sequence without parameters has one group holding 0.
class Params {
public:
    std::size_t group_count() const { return groups_; }
    std::span<const std::uint16_t> group(std::size_t index) const {
        if (!grouped_) return {values_.data() + index, 1};
        return {values_.data() + group_start_[index], group_len_[index]};
    }
    // Reads the first value of group `index`; missing or 0 gives `fallback`. Without ":" groups
    // the value is read directly, which lets a dispatch inlined after the parse use the register.
    std::uint16_t value_or(std::size_t index, std::uint16_t fallback) const {
        if (index >= groups_) return fallback;
        const std::uint16_t v = values_[grouped_ ? group_start_[index] : index];
        return v == 0 ? fallback : v;
    }
    // A position parameter (1-based; missing or 0 means 1) as a 0-based index.
    std::uint16_t position_or_first(std::size_t index) const {
        const std::uint16_t v = index < groups_ ? values_[grouped_ ? group_start_[index] : index] : 0;
        return static_cast<std::uint16_t>(v - (v != 0));
    }
    std::span<const std::uint16_t> values() const { return {values_.data(), len_}; }
    std::string to_string() const;

private:
    friend class VtParser;
    void clear() { len_ = 0; groups_ = 0; }
    // Back to "group k is value k alone", which a list without ":" needs and then never writes.
    void reset_groups() {
        group_start_ = kIdentity;
        group_len_.fill(1);
        grouped_ = false;
    }
    static constexpr std::array<std::uint8_t, kMaxParams> kIdentity = [] {
        std::array<std::uint8_t, kMaxParams> a{};
        for (std::size_t k = 0; k < kMaxParams; ++k) a[k] = static_cast<std::uint8_t>(k);
        return a;
    }();
    std::array<std::uint16_t, kMaxParams> values_{};
    std::array<std::uint8_t, kMaxParams> group_start_ = kIdentity;
    std::array<std::uint8_t, kMaxParams> group_len_ = [] {
        std::array<std::uint8_t, kMaxParams> a{};
        a.fill(1);
        return a;
    }();
    std::uint8_t len_ = 0;
    std::uint8_t groups_ = 0;
    // The group tables may differ from the identity (a ":" group was stored since the last reset).
    bool grouped_ = false;
};

struct Intermediates {
    std::array<std::uint8_t, kMaxIntermediates> bytes{};
    std::uint8_t len = 0;
    std::string_view view() const { return {reinterpret_cast<const char*>(bytes.data()), len}; }
    std::optional<char> first() const {
        return len ? std::optional<char>(static_cast<char>(bytes[0])) : std::nullopt;
    }
    bool empty() const { return len == 0; }
};

// The callbacks the parser hands completed actions to.
template <class L>
concept VtListener = requires(L& l, char32_t c, std::string_view run, const TextRun& text, std::uint8_t byte,
                              const Params& params, const Intermediates& ints, bool flag,
                              std::span<const std::string_view> fields) {
    l.print(c);
    l.print_ascii(run);
    l.print_text(text);
    l.execute(byte);
    l.csi_dispatch(params, ints, flag, byte);
    l.esc_dispatch(ints, flag, byte);
    l.hook(params, ints, flag, byte);
    l.put(byte);
    l.unhook();
    l.osc_dispatch(fields, flag);
    l.sos_pm_apc_start(byte);
    l.sos_pm_apc_put(byte);
    l.sos_pm_apc_end();
    // After a CSI or DCS dispatch: stop feeding bytes (a synchronized update or tmux control mode
    // just began, and the rest of the chunk goes elsewhere).
    { l.interrupted() } -> std::convertible_to<bool>;
};

class VtParser {
public:
    VtState state() const { return state_; }

    // Feeds bytes until they end or the listener reports interrupted() after a dispatch.
    // Returns the number of bytes consumed. `padding` bytes of kPaddingByte may follow the bytes
    // in memory: the scans read them and take none, so a buffer with kScanReadable of them is
    // scanned fast to its very end.
    template <VtListener L>
    std::size_t advance(L& listener, std::span<const std::uint8_t> bytes, std::size_t padding = 0);

private:
    static std::size_t printable_prefix(const std::uint8_t* p, std::size_t n);
#if defined(__x86_64__)
    // printable_prefix for CPUs with AVX2, 32 bytes at a time: the ground scan's long lines.
    static std::size_t printable_prefix_wide(const std::uint8_t* p, std::size_t n);
    static std::size_t held_ascii(const std::uint8_t* at, std::size_t run, std::size_t left);
#endif
    // Text from p[i] on, up to p[n]: valid UTF-8 of printable characters (ASCII among them),
    // decoded and handed over in runs. Stops before a control (C0, DEL, C1) or an invalid or
    // incomplete sequence, all of which the byte path takes. Returns where it stopped.
    template <VtListener L>
    static std::size_t text_run(L& listener, const std::uint8_t* p, std::size_t i, std::size_t n);
#if defined(__x86_64__)
    // text_run for CPUs with AVX2, for text whose first character beyond ASCII is a Latin letter
    // or a combining mark (U+00C0 to U+033F), as are most of the others: 16 bytes at a time.
    // From the first other character on, and for the last bytes, text_run goes on.
    template <VtListener L>
    static std::size_t latin_run(L& listener, const std::uint8_t* p, std::size_t i, std::size_t n);
#endif
    // A whole CSI at p (which starts with ESC "["), parsed in one pass when it is complete in the
    // buffer and uses only parameters, one leading private marker and up to two intermediates.
    // Returns its length, or 0 to take the table path (which gives the same result byte by byte).
    template <VtListener L>
    std::size_t fast_csi(L& listener, const std::uint8_t* p, std::size_t n);
    // The parameters of a CSI at q (just after ESC "[") laid out by detail::csi_layout, read and
    // dispatched: any count and colons, or exactly N plain numbers. False (with nothing
    // dispatched) leaves the sequence to the other paths.
    template <VtListener L>
    bool csi_general(L& listener, const std::uint8_t* q, std::uint32_t marker, detail::CsiLayout csi);
    template <unsigned N, VtListener L>
    bool csi_counted(L& listener, const std::uint8_t* q, detail::CsiLayout csi);
    // Values First to N - 1 of a plain CSI, read from `start` at the stops in `rest`, and the list
    // made N values long; false when one is too long for the mask path.
    template <unsigned First, unsigned N>
    bool read_counted(const std::uint8_t* q, const detail::CsiLayout& csi, std::uint64_t rest, std::uint32_t start);
    // Dispatches a plain CSI whose parameter list is empty or "0".
    template <VtListener L>
    void csi_zero(L& listener, std::uint8_t final_byte);
    // fast_csi near the end of the bytes, where the 32-byte window does not fit: one number at a time.
    template <VtListener L>
    std::size_t csi_tail(L& listener, const std::uint8_t* p, std::size_t n);
    // Ends a fast CSI at q[at] (intermediates, then the final byte) and dispatches it; 0 when the
    // bytes there are not that.
    template <VtListener L>
    std::size_t csi_finish(L& listener, const std::uint8_t* q, std::size_t at, std::size_t avail,
                           std::uint8_t len, std::uint8_t groups);
    // Ground state over long input: text runs, C0 controls and plain CSIs (no marker, no
    // intermediates) found from bit masks of the bytes ahead. Returns where it stopped: at a byte
    // it leaves to the other paths, near the end of the bytes, or after an interrupting dispatch.
    template <VtListener L>
    std::size_t scan_ground(L& listener, const std::uint8_t* p, std::size_t i, std::size_t n, std::size_t padding);
    // The groups of a fast CSI whose separators include ":"; `stops` marks every separator.
    void group_colons(const std::uint8_t* q, std::uint64_t stops, std::uint32_t len);
    static std::size_t short_number(const std::uint8_t* p, std::uint32_t* value);

    template <VtListener L>
    void step(L& listener, std::uint8_t byte);
    template <VtListener L>
    void perform(L& listener, VtAction action, std::uint8_t byte);
    template <VtListener L>
    void utf8_step(L& listener, std::uint8_t byte);
    template <VtListener L>
    void osc_end(L& listener, std::uint8_t byte);

    void clear();
    void collect(std::uint8_t byte);
    void param(std::uint8_t byte);
    void finish_params();
    void close_group();
    void osc_put(std::uint8_t byte);
    void osc_close_field();

    enum class Utf8State : std::uint8_t { Idle, Tail1, Tail2, Tail3, AfterE0, AfterED, AfterF0, AfterF4 };

    std::string osc_raw_;
    std::array<std::uint32_t, kMaxOscParams> osc_ends_{};
    std::uint8_t osc_count_ = 0;
    bool osc_overflow_ = false;
    Params params_;
    std::uint8_t current_subparams_ = 0;
    std::uint16_t param_ = 0;
    Intermediates intermediates_;
    bool ignoring_ = false;
    VtState state_ = VtState::Ground;
    Utf8State utf8_state_ = Utf8State::Idle;
    std::uint32_t code_point_ = 0;
};

// ---------------------------------------------------------------------------------------------

inline std::size_t VtParser::printable_prefix(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi8(0x1F);
    const __m128i high = _mm_set1_epi8(0x7F);
    while (i + 16 <= n) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        // Signed compares: bytes >= 0x80 are negative, so they fail the first test.
        const __m128i ok = _mm_and_si128(_mm_cmpgt_epi8(v, low), _mm_cmplt_epi8(v, high));
        const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(ok));
        if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
        i += 16;
    }
#endif
    while (i < n && p[i] >= 0x20 && p[i] < 0x7F) ++i;
    return i;
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] inline std::size_t VtParser::printable_prefix_wide(const std::uint8_t* p, std::size_t n) {
    std::size_t i = 0;
    const __m256i low = _mm256_set1_epi8(0x1F);
    const __m256i high = _mm256_set1_epi8(0x7F);
    while (i + 32 <= n) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
        // Signed compares, as in printable_prefix.
        const __m256i ok = _mm256_and_si256(_mm256_cmpgt_epi8(v, low), _mm256_cmpgt_epi8(high, v));
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(ok));
        if (mask != 0xFFFFFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask));
        i += 32;
    }
    return i + printable_prefix(p + i, n - i);
}
#endif

namespace detail {
struct Utf8Char {
    char32_t c;
    std::uint32_t len;
    bool ok;
};

// The character whose UTF-8 starts in the low byte of `word` (the next four bytes, in memory
// order, little-endian); `ok` when it is well-formed by the byte path's rules exactly (no
// overlong form, no surrogate, nothing past U+10FFFF). A branch on the length: text keeps to one
// script for a while, and a predicted length lets the next character's decoding start before
// this one's is done.
inline Utf8Char decode_utf8(std::uint32_t word) {
    const std::uint32_t b0 = word & 0xFF;
    if (b0 < 0xE0) {
        const std::uint32_t c = (b0 & 0x1F) << 6 | (word >> 8 & 0x3F);
        // Below C2: a continuation byte, or the lead of an overlong form.
        return {c, 2, b0 >= 0xC2 && (word & 0xC000) == 0x8000};
    }
    if (b0 < 0xF0) {
        const std::uint32_t c = (b0 & 0x0F) << 12 | (word >> 8 & 0x3F) << 6 | (word >> 16 & 0x3F);
        return {c, 3, (word & 0xC0C000) == 0x808000 && c >= 0x800 && c - 0xD800 >= 0x800};
    }
    const std::uint32_t c = (b0 & 0x07) << 18 | (word >> 8 & 0x3F) << 12 | (word >> 16 & 0x3F) << 6 | (word >> 24 & 0x3F);
    return {c, 4, (word & 0xC0C0C000) == 0x80808000 && b0 < 0xF8 && c >= 0x10000 && c <= 0x10FFFF};
}

// How many of the eight bytes of `x` (little-endian) lead as printable ASCII, 0x20..0x7E.
inline unsigned printable_ascii_prefix(std::uint64_t x) {
    constexpr std::uint64_t k01 = 0x0101010101010101, k80 = 0x8080808080808080, kDel = 0x7F * k01;
    // Exact for the lowest byte each finds, which is all that is asked: a borrow reaches only
    // the bytes above the one that caused it.
    const std::uint64_t below_space = (x - 0x20 * k01) & ~x;
    const std::uint64_t del = ((x ^ kDel) - k01) & ~(x ^ kDel);
    const std::uint64_t stop = (x | below_space | del) & k80;
    return stop == 0 ? 8 : static_cast<unsigned>(__builtin_ctzll(stop)) / 8;
}

// The eight bytes of `x` as eight characters at `out`.
inline void widen_eight(std::uint64_t x, char32_t* out) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i halves = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(x)), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(halves, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(halves, zero));
#else
    for (unsigned k = 0; k < 8; ++k) out[k] = static_cast<char32_t>(x >> (8 * k) & 0xFF);
#endif
}

#if defined(__x86_64__)
// Bytes text_run's vector blocks need readable from where one starts.
inline constexpr std::size_t kBlockReadable = 33;
// Text from `s` on decoded sixteen bytes at a time into chars[k...] and widths[k...], while at
// least kBlockReadable bytes are left before `end` and kTextRunChars has room for a block; k
// moves past what is taken. Stops after the last whole character before anything text_run's
// steps would stop at or judge (a control, an invalid or cut sequence). Returns the bytes taken.
// For CPUs with AVX2 only.
[[gnu::target("avx2,bmi,popcnt")]] inline std::size_t utf8_blocks(const std::uint8_t* s, const std::uint8_t* end,
                                                             char32_t* chars, std::uint8_t* widths, std::size_t& k);
#endif
}  // namespace detail

template <VtListener L>
inline std::size_t VtParser::text_run(L& listener, const std::uint8_t* p, std::size_t i, std::size_t n) {
    // Nine slots beyond the run's limit: printable ASCII is stored eight characters at a time,
    // after a decoded one or not; and the run's slack after those.
    std::array<char32_t, kTextRunChars + 9 + kTextRunSlack> chars;
    std::array<std::uint8_t, kTextRunChars + 9 + kTextRunSlack> widths;
    const std::uint8_t* s = p + i;
    const std::uint8_t* const end = p + n;
    std::size_t k = 0;
    while (s < end) {
        if (k >= kTextRunChars) [[unlikely]] {
            listener.print_text(TextRun{std::span<const char32_t>(chars.data(), k), widths.data()});
            k = 0;
        }
        // The last bytes are read zero-padded: NUL is a control and no continuation byte, so a
        // run stops at the end, and a character cut short there is left to the byte path.
        std::uint64_t eight = 0;
        if (end - s >= 8) [[likely]] {
            std::memcpy(&eight, s, 8);
        } else {
            std::memcpy(&eight, s, static_cast<std::size_t>(end - s));
        }
        if constexpr (std::endian::native == std::endian::big) eight = __builtin_bswap64(eight);
        if ((eight & 0x80) == 0) {
            const unsigned ascii = detail::printable_ascii_prefix(eight);
            if (ascii == 0) break;
            detail::widen_eight(eight, chars.data() + k);
            std::memset(widths.data() + k, 1, 8);
            s += ascii;
            k += ascii;
            continue;
        }
#if defined(__x86_64__)
        // From a four-byte character on (emoji, with their modifiers, joiners and selectors mixed
        // with three-byte symbols and ASCII), the lengths change at random: blocks decode every
        // position at once instead of a step per character whose length is a guess.
        if ((eight & 0xF0) == 0xF0 && detail::kAvx2Scan &&
            end - s >= static_cast<std::ptrdiff_t>(detail::kBlockReadable) && k + 16 <= kTextRunChars) {
            const std::size_t taken = detail::utf8_blocks(s, end, chars.data(), widths.data(), k);
            if (taken != 0) {
                s += taken;
                continue;
            }
        }
#endif
        const detail::Utf8Char d = detail::decode_utf8(static_cast<std::uint32_t>(eight));
        const CharKind kind = char_kind(d.c);
        if (!d.ok || kind == CharKind::Control) break;
        chars[k] = d.c;
        widths[k] = static_cast<std::uint8_t>(static_cast<unsigned>(kind) - 1);
        if (d.len == 2) {
            // Accented Latin and marks on letters: up to eight printable ASCII characters after
            // the character (the rest of the word, often the next word) are taken with it,
            // without a branch. They are read afresh from just after it: the predicted length
            // gives that address at once, so the step takes no longer, and fewer steps start
            // with ASCII, which is the branch that words mispredict. Past the bytes they read
            // as NUL, which ends them.
            std::uint64_t rest = 0;
            if (end - s >= 10) [[likely]] {
                std::memcpy(&rest, s + 2, 8);
            } else {
                std::memcpy(&rest, s + 2, static_cast<std::size_t>(end - s - 2));
            }
            if constexpr (std::endian::native == std::endian::big) rest = __builtin_bswap64(rest);
            const unsigned ascii = detail::printable_ascii_prefix(rest);
            detail::widen_eight(rest, chars.data() + k + 1);
            std::memset(widths.data() + k + 1, 1, 8);
            s += 2 + ascii;
            k += 1 + ascii;
            continue;
        }
        unsigned used = d.len;
        ++k;
        if (d.len == 3) {
            // A second three-byte character in the same eight bytes is taken with the first,
            // decoded without a branch: CJK words end at random.
            const auto next = static_cast<std::uint32_t>(eight >> 24);
            const char32_t c2 = (next & 0x0F) << 12 | (next >> 8 & 0x3F) << 6 | (next >> 16 & 0x3F);
            const CharKind kind2 = char_kind(c2);
            const bool take = (next & 0xC0C0F0) == 0x8080E0 && c2 >= 0x800 && c2 - 0xD800 >= 0x800;
            // A control is left to the next step by a branch: were it part of the step's length,
            // the next eight bytes would wait for the table lookup.
            if (take && kind2 == CharKind::Control) [[unlikely]] {
                s += 3;
                continue;
            }
            chars[k] = c2;
            widths[k] = static_cast<std::uint8_t>(static_cast<unsigned>(kind2) - 1);
            k += take;
            used += 3 * take;
        } else {
            // After a four-byte character, what follows in the same eight bytes is mostly a
            // four-byte modifier (skin tone, regional indicator, base after a ZWJ) or a
            // three-byte ZWJ or VS16: either is decoded without a branch on its length and
            // taken with the first. Both take the four-byte form, a three-byte character moved up
            // a byte so that its lead stands where a first continuation would: its bits then
            // count six instead of four, and the one of them every three-byte lead has set
            // (0x20) comes out as 0x20000, which is taken off again.
            const auto next = static_cast<std::uint32_t>(eight >> 32);
            const bool four = (next & 0xF8) == 0xF0;
            const std::uint32_t w = four ? next : next << 8;
            const char32_t c2 =
                ((w & 0x07) << 18 | (w >> 8 & 0x3F) << 12 | (w >> 16 & 0x3F) << 6 | (w >> 24 & 0x3F)) ^
                (four ? 0u : 0x20000u);
            // The last two bytes are continuations in both forms; the second is one too after a
            // four-byte lead (checked above), or is the lead, E0 to EF. Overlong forms are below
            // 0x800 or 0x10000, which is 0x800 moved five bits.
            const std::uint32_t form_mask = four ? 0xC0C0C000u : 0xC0C0F000u;
            const std::uint32_t form = four ? 0x80808000u : 0x8080E000u;
            const bool take = (w & form_mask) == form && c2 >= (0x800u << (5 * four)) && c2 <= 0x10FFFF &&
                              c2 - 0xD800 >= 0x800;
            const CharKind kind2 = char_kind(c2);
            if (take && kind2 == CharKind::Control) [[unlikely]] {
                s += 4;
                continue;
            }
            chars[k] = c2;
            widths[k] = static_cast<std::uint8_t>(static_cast<unsigned>(kind2) - 1);
            k += take;
            used += take ? 3u + four : 0u;
        }
        // A space after the character is taken with it, without a branch: words of other
        // scripts are mostly separated by one, and a branch to the ASCII path and back for it
        // would be mispredicted twice per word. (Two four-byte characters use all eight bytes.)
        const bool space = used < 8 && (eight >> (8 * (used & 7)) & 0xFF) == 0x20;
        chars[k] = U' ';
        widths[k] = 1;
        s += used + space;
        k += space;
    }
    if (k != 0) listener.print_text(TextRun{std::span<const char32_t>(chars.data(), k), widths.data()});
    return static_cast<std::size_t>(s - p);
}

#if defined(__x86_64__)
namespace detail {
// Two-byte characters led by C3 to CC: U+00C0 to U+02FF are letters and modifiers one column
// wide, U+0300 to U+033F combining marks; latin_run gives them those widths without the table.
inline constexpr std::uint8_t kLatinLeadFirst = 0xC3, kLatinLeadLast = 0xCC, kMarkLead = 0xCC;
// The longest run of printable ASCII that the ground scan hands over with the text after it,
// decoded: a call of the handler costs more than a few characters decoded.
inline constexpr unsigned kAsciiBeforeText = 16;
static_assert([] {
    for (char32_t c = 0xC0; c < 0x340; ++c) {
        if (char_kind(c) != (c < 0x300 ? CharKind::Narrow : CharKind::ZeroWidth)) return false;
    }
    return true;
}());
// For each 8-bit mask, the positions of its set bits in order: the lanes a compress keeps, as
// byte indices, and as the two byte indices of each 16-bit lane.
inline constexpr auto kKeptLanes = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b) {
            if ((m >> b & 1) != 0) t[m][k++] = static_cast<std::uint8_t>(b);
        }
    }
    return t;
}();
inline constexpr auto kKeptLanePairs = [] {
    std::array<std::array<std::uint8_t, 16>, 256> t{};
    for (unsigned m = 0; m < 256; ++m) {
        t[m].fill(0x80);
        unsigned k = 0;
        for (unsigned b = 0; b < 8; ++b) {
            if ((m >> b & 1) != 0) {
                t[m][2 * k] = static_cast<std::uint8_t>(2 * b);
                t[m][2 * k + 1] = static_cast<std::uint8_t>(2 * b + 1);
                ++k;
            }
        }
    }
    return t;
}();

// The vectors of one byte or word repeated that a block's decoding uses. They are defined in a
// unit of their own, so that the compiler reads them from memory as operands: were their values
// known here, each would be built again from an immediate in every block (three instructions),
// as the block needs more vectors than there are registers.
struct alignas(32) Vec32 {
    std::array<std::uint8_t, 32> bytes;
};
struct BlockConstants {
    // Bytes compared with: v > gt_xx or v == eq_xx, signed, as the byte path's ranges need them.
    Vec32 gt_1f, lt_7f, gt_c1, gt_df, gt_ef, gt_f4, gt_bf, gt_9f, gt_8f, eq_e0, eq_ed, eq_f0, eq_f4, gt_f3, lt_90;
    Vec32 nibble, low_byte, tail_bits, pair_weights, quad_weights, table_limit;
};
extern const BlockConstants kBlockConstants;
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i vec(const Vec32& v) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(v.bytes.data()));
}

// Eight positions of a block, from the sixteen bytes at `bytes` that hold them and the three
// after, each decoded as the character it would lead.
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline __m256i decode_utf8_positions(__m128i bytes,
                                                                                          const BlockConstants& c) {
    // Lane j holds bytes j to j + 3.
    const __m256i w = _mm256_shuffle_epi8(_mm256_broadcastsi128_si256(bytes),
                                          _mm256_setr_epi8(0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5, 3, 4, 5, 6, 4, 5, 6, 7, 5,
                                                           6, 7, 8, 6, 7, 8, 9, 7, 8, 9, 10));
    // By the lead's high nibble: the bits of it that the character keeps, and how far the four
    // bytes' bits, put together as for a four-byte character, move down for its length.
    const __m256i nibble = _mm256_and_si256(_mm256_srli_epi16(w, 4), vec(c.nibble));
    const __m256i lead_bits = _mm256_shuffle_epi8(
        _mm256_setr_epi8(0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0, 0x1F, 0x1F, 0x0F, 0x07, 0x7F, 0x7F,
                         0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0, 0, 0, 0, 0x1F, 0x1F, 0x0F, 0x07),
        nibble);
    const __m256i shift = _mm256_shuffle_epi8(
        _mm256_setr_epi8(18, 18, 18, 18, 18, 18, 18, 18, 0, 0, 0, 0, 12, 12, 6, 0, 18, 18, 18, 18, 18, 18, 18, 18, 0, 0,
                         0, 0, 12, 12, 6, 0),
        nibble);
    const __m256i keep = _mm256_or_si256(_mm256_and_si256(lead_bits, vec(c.low_byte)), vec(c.tail_bits));
    // Bytes b0 b1 b2 b3 to b0 << 18 | b1 << 12 | b2 << 6 | b3: pairs first, then the pairs.
    const __m256i pairs = _mm256_maddubs_epi16(_mm256_and_si256(w, keep), vec(c.pair_weights));
    const __m256i bits = _mm256_madd_epi16(pairs, vec(c.quad_weights));
    return _mm256_srlv_epi32(bits, _mm256_and_si256(shift, vec(c.low_byte)));
}

// The characters of one half of a block (`keep` marks those that start in it), compressed to
// chars[k...]; k moves past them. Eight slots from k are written.
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline void store_utf8_half(__m256i cp, std::uint32_t keep,
                                                                                  char32_t* chars, std::size_t& k) {
    const __m256i lanes =
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptLanes[keep].data())));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(chars + k), _mm256_permutevar8x32_epi32(cp, lanes));
    k += static_cast<std::size_t>(__builtin_popcount(keep));
}

// For each 8-bit mask, each position's rank among its set bits, or 8 for a position not set:
// the byte a shuffle takes a position's width from, among widths gathered for the set ones.
inline constexpr auto kRankOrRest = [] {
    std::array<std::array<std::uint8_t, 8>, 256> t{};
    for (unsigned m = 0; m < 256; ++m) {
        unsigned rank = 0;
        for (unsigned b = 0; b < 8; ++b) t[m][b] = static_cast<std::uint8_t>((m >> b & 1) != 0 ? rank++ : 8);
    }
    return t;
}();

[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline __m256i kept_lanes(std::uint32_t mask) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptLanes[mask].data())));
}
// Rows `low` and `high` of a table of eight bytes a mask, side by side.
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline __m128i mask_rows(
    const std::array<std::array<std::uint8_t, 8>, 256>& t, std::uint32_t low, std::uint32_t high) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(t[low].data())),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t[high].data())));
}

// The widths of a block's characters, in the order store_utf8_half keeps them (`keep` marks
// where they start, `ascii` which of those are ASCII), at widths[first...] and, for the second
// half, widths[middle...]. ASCII is one column; the others, at most four to a half as each takes
// two bytes at least, are gathered from the table of planes 0 and 1 in one gather for the block.
// The gather takes every lead beyond ASCII in the block (`others`, of which `keep` has a prefix):
// those are known before where the block stops, so the gather starts that much sooner.
// Sixteen slots from `first` may be written. Answers whether a character taken is one the table
// cannot give (planes 2 on) or a control.
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline bool store_widths(
    __m256i low_cp, __m256i high_cp, std::uint32_t others, std::uint32_t keep, std::uint32_t ascii,
    std::uint8_t* widths, std::size_t first, std::size_t middle, const BlockConstants& c) {
    using char_width_detail::kNearPlanes;
    using char_width_detail::kNearWidths;
    const std::uint32_t other = others;
    // The low half's others in lanes 0 to 3, the high half's in lanes 4 to 7.
    const __m256i cp = _mm256_permute2x128_si256(_mm256_permutevar8x32_epi32(low_cp, kept_lanes(other & 0xFF)),
                                                 _mm256_permutevar8x32_epi32(high_cp, kept_lanes(other >> 8)), 0x20);
    // A lane beyond a half's others holds anything: clamped, each four-byte read stays inside the table.
    const __m256i index = _mm256_min_epu32(cp, vec(c.table_limit));
    const __m256i width = _mm256_and_si256(
        _mm256_i32gather_epi32(reinterpret_cast<const int*>(kNearWidths.data()), index, 1), vec(c.low_byte));
    const __m256i odd = _mm256_or_si256(_mm256_cmpeq_epi32(index, vec(c.table_limit)),
                                        _mm256_cmpeq_epi32(width, vec(c.low_byte)));
    // The others taken are the first of each half's lanes.
    const std::uint32_t taken = keep & ~ascii;
    const auto low_count = static_cast<unsigned>(__builtin_popcount(taken & 0xFF));
    const auto high_count = static_cast<unsigned>(__builtin_popcount(taken >> 8));
    const std::uint32_t used_lanes = ((1u << low_count) - 1) | ((1u << high_count) - 1) << 4;
    // Bytes 0 to 7 the gathered widths, 8 to 15 the one column of ASCII.
    const __m256i packed = _mm256_shuffle_epi8(
        width, _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1,
                                -1, -1, -1, -1, -1, -1, -1, -1, -1));
    const __m128i source =
        _mm_or_si128(_mm_unpacklo_epi32(_mm256_castsi256_si128(packed), _mm256_extracti128_si256(packed, 1)),
                     _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1));
    // Each position's width, then those of the positions kept, in order, half by half.
    const __m128i by_position = _mm_shuffle_epi8(
        source, _mm_add_epi8(mask_rows(kRankOrRest, other & 0xFF, other >> 8),
                             _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4)));
    const __m128i kept = _mm_shuffle_epi8(
        by_position, _mm_add_epi8(mask_rows(kKeptLanes, keep & 0xFF, keep >> 8),
                                  _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(widths + first), kept);
    _mm_storeh_pd(reinterpret_cast<double*>(widths + middle), _mm_castsi128_pd(kept));
    return (static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(odd))) & used_lanes) != 0;
}

// The characters that start in the 16 bytes at s (kBlockReadable readable), up to the first that
// text_run's steps would stop at or judge, decoded to chars[k...] with their widths; k moves past
// them. Returns the bytes taken: below 16 when the block stops early, else 16 to 19 (a character
// begun in its last bytes ends in the next block's first).
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline unsigned decode_utf8_block(
    const std::uint8_t* s, char32_t* chars, std::uint8_t* widths, std::size_t& k, const BlockConstants& c) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    // Signed compares: bytes from 0x80 on are negative and in order, below ASCII, so each lower
    // bound on them holds for ASCII too, which the bit of 0x80 then leaves out.
#define KIVO_VT_MASK(m) static_cast<std::uint32_t>(_mm256_movemask_epi8(m))
#define KIVO_VT_GT(bound) KIVO_VT_MASK(_mm256_cmpgt_epi8(v, vec(c.bound)))
#define KIVO_VT_IS(byte) KIVO_VT_MASK(_mm256_cmpeq_epi8(v, vec(c.byte)))
    constexpr std::uint32_t kLeads = 0xFFFF;
    const std::uint32_t ascii =
        KIVO_VT_MASK(_mm256_and_si256(_mm256_cmpgt_epi8(v, vec(c.gt_1f)), _mm256_cmpgt_epi8(vec(c.lt_7f), v))) & kLeads;
    const std::uint32_t high = KIVO_VT_MASK(v);
    const std::uint32_t from_c2 = KIVO_VT_GT(gt_c1), from_e0 = KIVO_VT_GT(gt_df), from_f0 = KIVO_VT_GT(gt_ef);
    const std::uint32_t two = from_c2 & ~from_e0 & kLeads;
    const std::uint32_t three = from_e0 & ~from_f0 & kLeads;
    const std::uint32_t cont_all = high & ~KIVO_VT_GT(gt_bf);
    // The leads whose second byte may rule them out (E0, ED, F4, an F0 before 80..8F) and those
    // beyond F4 are rare, even in emoji, whose leads are F0 before 9F: one test finds that the
    // block has none, and the second bytes are looked at only when it has.
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 1));
    const __m256i rare = _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(v, vec(c.eq_e0)), _mm256_cmpeq_epi8(v, vec(c.eq_ed))),
        _mm256_and_si256(_mm256_cmpeq_epi8(v, vec(c.eq_f0)), _mm256_cmpgt_epi8(vec(c.lt_90), next)));
    std::uint32_t four = from_f0 & high & kLeads;
    std::uint32_t second = 0;
    if (((KIVO_VT_MASK(rare) | (KIVO_VT_GT(gt_f3) & high)) & kLeads) != 0) [[unlikely]] {
        four &= ~KIVO_VT_GT(gt_f4);
        const std::uint32_t below_a0 = high & ~KIVO_VT_GT(gt_9f);  // 80..9F
        const std::uint32_t below_90 = high & ~KIVO_VT_GT(gt_8f);  // 80..8F
        // The second bytes the leads E0, ED, F0 and F4 rule out: overlong forms, surrogates,
        // and beyond U+10FFFF.
        second = ((KIVO_VT_IS(eq_e0) & kLeads) << 1 & below_a0) | ((KIVO_VT_IS(eq_ed) & kLeads) << 1 & ~below_a0) |
                 ((KIVO_VT_IS(eq_f0) & kLeads) << 1 & below_90) | ((KIVO_VT_IS(eq_f4) & kLeads) << 1 & ~below_90);
    }
#undef KIVO_VT_IS
#undef KIVO_VT_GT
#undef KIVO_VT_MASK
    const std::uint32_t leads = ascii | two | three | four;
    // The continuation bytes the leads ask for, up to byte 18.
    const std::uint32_t need = (two | three | four) << 1 | (three | four) << 2 | four << 3;
    const std::uint32_t cont = cont_all & 0x7FFFF;
    // A byte that is no character's (a control, a bad lead, a continuation no lead asks for)
    // stops the block there; a continuation missing or ruled out, at the lead that asked for it.
    unsigned stop = static_cast<unsigned>(__builtin_ctz(((~(leads | cont) | (cont & ~need)) & kLeads) | 0x10000));
    if (const std::uint32_t broken = (need & ~cont) | second; broken != 0) [[unlikely]] {
        const std::uint32_t before = leads & ((1u << __builtin_ctz(broken)) - 1);
        stop = std::min(stop, 31u - static_cast<unsigned>(__builtin_clz(before)));
    }
    const std::uint32_t keep = leads & ((1u << stop) - 1);
    const std::size_t first = k;
    const __m128i low_half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i high_half = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 8));
    const __m256i low_cp = decode_utf8_positions(low_half, c), high_cp = decode_utf8_positions(high_half, c);
    store_utf8_half(low_cp, keep & 0xFF, chars, k);
    const std::size_t middle = k;
    store_utf8_half(high_cp, keep >> 8, chars, k);
    const bool odd = store_widths(low_cp, high_cp, (two | three | four) & kLeads, keep, ascii, widths, first, middle, c);
    // A control among the characters (which the table knows, C1 among them) is not taken, nor
    // anything after it; a character beyond the table takes its width from char_width.
    bool control = false;
    if (odd) [[unlikely]] {
        using namespace char_width_detail;
        for (std::size_t j = first; j < k; ++j) {
            const char32_t c = chars[j];
            const std::uint8_t width = c < kNearPlanes ? kNearWidths[c] : static_cast<std::uint8_t>(char_width(c));
            widths[j] = width;
            control |= width == 0xFF;
        }
    }
    if (control) [[unlikely]] {
        std::size_t j = first;
        while (widths[j] != 0xFF) ++j;
        k = j;
        // The byte where the (j - first)-th character taken starts.
        std::uint32_t starts = keep;
        for (std::size_t n = j - first; n != 0; --n) starts &= starts - 1;
        return static_cast<unsigned>(__builtin_ctz(starts));
    }
    if (stop < 16) return stop;
    // The continuations of a character begun in the last bytes.
    return 16 + static_cast<unsigned>(__builtin_ctz(~(need >> 16)));
}

[[gnu::target("avx2,bmi,popcnt")]] inline std::size_t utf8_blocks(const std::uint8_t* s, const std::uint8_t* end,
                                                                    char32_t* chars, std::uint8_t* widths,
                                                                    std::size_t& k) {
    const std::uint8_t* const start = s;
    // A local count: the width stores could be to any object, the caller's count among them.
    std::size_t at = k;
    const BlockConstants& c = kBlockConstants;
    while (end - s >= static_cast<std::ptrdiff_t>(kBlockReadable) && at + 16 <= kTextRunChars) {
        const unsigned used = decode_utf8_block(s, chars, widths, at, c);
        s += used;
        if (used < 16) break;
    }
    k = at;
    return static_cast<std::size_t>(s - start);
}

// Eight positions of a block, each decoded as a character of one or two bytes, compressed to
// those in `keep` and stored at chars and widths (eight slots written).
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline void store_latin_half(
    __m128i cp, __m128i width, std::uint32_t keep, char32_t* chars, std::uint8_t* widths) {
    const __m128i pairs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeptLanePairs[keep].data()));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(chars), _mm256_cvtepu16_epi32(_mm_shuffle_epi8(cp, pairs)));
    const __m128i lanes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kKeptLanes[keep].data()));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(widths), _mm_shuffle_epi8(width, lanes));
}

// The characters that start in the 16 bytes at s, up to the first byte that is neither printable
// ASCII nor part of a whole character led by C3 to CC, decoded to chars[k...] with their widths;
// k moves past them. Returns the bytes taken. Every position is decoded at once and the
// characters' starts kept, so the mix of ASCII, letters and marks costs no branch. Eight slots
// past the new k may be written.
[[gnu::target("avx2,bmi,popcnt"), gnu::always_inline]] inline unsigned decode_latin_block(
    const std::uint8_t* s, char32_t* chars, std::uint8_t* widths, std::size_t& k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Signed compares: bytes from 0x80 on are negative.
    const __m128i ascii = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(0x1F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x7F)));
    const __m128i cont = _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(0xC0)));
    const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(kLatinLeadFirst - 1))),
                                       _mm_cmplt_epi8(v, _mm_set1_epi8(static_cast<char>(kLatinLeadLast + 1))));
    const auto ma = static_cast<std::uint32_t>(_mm_movemask_epi8(ascii));
    const auto mc = static_cast<std::uint32_t>(_mm_movemask_epi8(cont));
    const auto ml = static_cast<std::uint32_t>(_mm_movemask_epi8(lead));
    // Any other byte, a continuation byte no lead asks for, and a lead without its continuation
    // (a lead in the last byte among them) stop the block.
    const std::uint32_t stop = (~(ma | mc | ml) & 0xFFFF) | (mc & ~(ml << 1)) | (ml & ~(mc >> 1));
    const auto used = static_cast<unsigned>(__builtin_ctz(stop | 0x10000));
    const std::uint32_t keep = ~mc & ((1u << used) - 1);
    const __m128i zero = _mm_setzero_si128();
    const __m128i next = _mm_srli_si128(v, 1);
    const __m128i low5 = _mm_set1_epi16(0x1F), low6 = _mm_set1_epi16(0x3F);
    const __m128i a_low = _mm_unpacklo_epi8(v, zero), a_high = _mm_unpackhi_epi8(v, zero);
    const __m128i b_low = _mm_unpacklo_epi8(next, zero), b_high = _mm_unpackhi_epi8(next, zero);
    const __m128i two_low = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a_low, low5), 6), _mm_and_si128(b_low, low6));
    const __m128i two_high = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a_high, low5), 6), _mm_and_si128(b_high, low6));
    const __m128i cp_low = _mm_blendv_epi8(a_low, two_low, _mm_unpacklo_epi8(lead, lead));
    const __m128i cp_high = _mm_blendv_epi8(a_high, two_high, _mm_unpackhi_epi8(lead, lead));
    // One column, but none for a mark; only the widths of leads and ASCII are kept.
    const __m128i width = _mm_add_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(kMarkLead))), _mm_set1_epi8(1));
    store_latin_half(cp_low, width, keep & 0xFF, chars + k, widths + k);
    k += static_cast<std::size_t>(__builtin_popcount(keep & 0xFF));
    store_latin_half(cp_high, _mm_srli_si128(width, 8), keep >> 8, chars + k, widths + k);
    k += static_cast<std::size_t>(__builtin_popcount(keep >> 8));
    // 16 + 15 for a lead in the last byte, which the next block takes; below 16, the block's
    // text stops there.
    return used == 15 && (ml >> 15 & 1) != 0 ? 16 + 15 : used;
}
}  // namespace detail

template <VtListener L>
[[gnu::target("avx2,bmi,popcnt")]] inline std::size_t VtParser::latin_run(L& listener, const std::uint8_t* p,
                                                                         std::size_t i, std::size_t n) {
    // The run's slack past its limit.
    std::array<char32_t, kTextRunChars + kTextRunSlack> chars;
    std::array<std::uint8_t, kTextRunChars + kTextRunSlack> widths;
    const std::uint8_t* s = p + i;
    const std::uint8_t* const end = p + n;
    std::size_t k = 0;
    bool stopped = false;
    while (end - s >= 16) {
        if (k + 16 > kTextRunChars) [[unlikely]] {
            listener.print_text(TextRun{std::span<const char32_t>(chars.data(), k), widths.data()});
            k = 0;
        }
        const unsigned used = detail::decode_latin_block(s, chars.data(), widths.data(), k);
        if (used >= 16) {
            s += used == 16 ? 16 : used - 16;
            continue;
        }
        s += used;
        stopped = true;
        break;
    }
    if (k != 0) listener.print_text(TextRun{std::span<const char32_t>(chars.data(), k), widths.data()});
    // A control or escape ends the text; anything else beyond ASCII is text_run's to judge.
    if (s == end || (stopped && *s < 0x80)) return static_cast<std::size_t>(s - p);
    return text_run(listener, p, static_cast<std::size_t>(s - p), n);
}
#endif

// The byte loop is compiled twice, for the baseline and for CPUs with AVX2 and BMI2 (three-operand
// vector forms, shifts by a register without moves), and the loader picks one once.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__SSE2__)
#define KIVO_VT_CLONES [[gnu::target_clones("arch=x86-64-v3", "default")]]
#else
#define KIVO_VT_CLONES
#endif

template <VtListener L>
KIVO_VT_CLONES std::size_t VtParser::advance(L& listener, std::span<const std::uint8_t> bytes, std::size_t padding) {
    const std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Ground: text runs and whole CSIs follow one another without a table step between them.
        while (state_ == VtState::Ground) {
#if defined(__x86_64__)
            if (detail::kAvx2Scan && n - i + padding >= kScanReadable) {
                i = scan_ground(listener, p, i, n, padding);
                if (listener.interrupted() || i == n) return i;
            }
#endif
            const std::uint8_t b = p[i];
            if (static_cast<std::uint8_t>(b - 0x20) < 0x5F) {
                const std::size_t run = printable_prefix(p + i, n - i);
                listener.print_ascii({reinterpret_cast<const char*>(p + i), run});
                i += run;
                if (i == n) return i;
                continue;
            }
            if (b >= 0xC2 && b <= 0xF4) {
                const std::size_t end = text_run(listener, p, i, n);
                if (end == i) break;
                i = end;
                if (i == n) return i;
                continue;
            }
            if (b != 0x1B || i + 2 >= n || p[i + 1] != '[') break;
            const std::size_t len = fast_csi(listener, p + i, n - i);
            if (len == 0) break;
            i += len;
            if (listener.interrupted() || i == n) return i;
        }
        const VtState before = state_;
        step(listener, p[i++]);
        // Only a CSI dispatch (mode 2026) or a DCS hook (tmux) can interrupt; both leave
        // CsiEntry/CsiParam/CsiIntermediate or the DCS header states.
        if (before != state_ && (before == VtState::CsiEntry || before == VtState::CsiParam ||
                                 before == VtState::CsiIntermediate || state_ == VtState::DcsPassthrough)) {
            if (listener.interrupted()) break;
        }
    }
    return i;
}

// Reads a number of at most three digits at p (four bytes readable) into *value and answers its
// digit count, without a branch per digit: a CSI's numbers have random lengths, and a byte loop
// mispredicts at the end of nearly every one. Answers 4 when a fourth digit follows (the caller
// then reads the number byte by byte).
inline std::size_t VtParser::short_number(const std::uint8_t* p, std::uint32_t* value) {
    const unsigned d0 = p[0] - 0x30u, d1 = p[1] - 0x30u, d2 = p[2] - 0x30u, d3 = p[3] - 0x30u;
    const bool one = d0 <= 9;
    const bool two = one & (d1 <= 9);
    const bool three = two & (d2 <= 9);
    if (three & (d3 <= 9)) return 4;
    const unsigned v2 = d0 * 10 + d1;
    *value = three ? v2 * 10 + d2 : two ? v2 : one ? d0 : 0;
    return static_cast<std::size_t>(one) + two + three;
}

template <VtListener L>
[[gnu::noinline]] std::size_t VtParser::csi_tail(L& listener, const std::uint8_t* p, std::size_t n) {
    clear();
    std::size_t i = 2;
    if (p[i] >= 0x3C && p[i] <= 0x3F) intermediates_.bytes[intermediates_.len++] = p[i++];
    // Values, group starts and lengths accumulate in locals; the table path's saturation and
    // grouping rules are kept exactly (see param() and close_group()). Parameters come first, as
    // digit runs between separators; intermediates may only follow them.
    std::uint8_t len = 0, groups = 0, sub = 0;
    for (;;) {
        std::uint32_t value = 0;
        const std::size_t digits = i + 4 <= n ? short_number(p + i, &value) : 4;
        if (digits < 4) {
            i += digits;
        } else {
            unsigned digit;
            while (i < n && (digit = static_cast<unsigned>(p[i] - '0')) <= 9) {
                value = value * 10 + digit;
                if (value > 0xFFFF) value = 0xFFFF;
                ++i;
            }
        }
        if (i >= n || len == kMaxParams) return 0;
        if (sub == 0) {
            params_.group_start_[groups] = len;
            params_.group_len_[groups] = 1;
            ++groups;
        } else {
            params_.group_len_[groups - 1] = static_cast<std::uint8_t>(sub + 1);
            params_.grouped_ = true;
        }
        params_.values_[len++] = static_cast<std::uint16_t>(value);
        const std::uint8_t b = p[i++];
        if (b == ';') {
            sub = 0;
            continue;
        }
        if (b == ':') {
            ++sub;
            continue;
        }
        const std::size_t used = csi_finish(listener, p, i - 1, n, len, groups);
        return used == 0 ? 0 : i - 1 + used;
    }
}

template <VtListener L>
std::size_t VtParser::csi_finish(L& listener, const std::uint8_t* q, std::size_t at, std::size_t avail,
                                 std::uint8_t len, std::uint8_t groups) {
    std::size_t i = at;
    std::uint8_t final_byte = q[i++];
    while (final_byte >= 0x20 && final_byte <= 0x2F) {
        if (intermediates_.len == kMaxIntermediates || i >= avail) return 0;
        intermediates_.bytes[intermediates_.len++] = final_byte;
        final_byte = q[i++];
    }
    if (final_byte < 0x40 || final_byte > 0x7E) return 0;
    params_.len_ = len;
    params_.groups_ = groups;
    listener.csi_dispatch(params_, intermediates_, false, final_byte);
    return i - at;
}

#if defined(__SSE2__)
namespace detail {

// Parameter bytes (digits, ":" and ";"), separators and colons among 16 bytes, as bit masks.
struct ParamMasks {
    std::uint32_t param;
    std::uint32_t sep;
    std::uint32_t colon;
};

[[gnu::always_inline]] inline ParamMasks param_masks16(const std::uint8_t* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    // Offsets from "0": digits are 0-9, ":" 10 and ";" 11; unsigned minimums keep the compares exact.
    const __m128i t = _mm_sub_epi8(v, _mm_set1_epi8(0x30));
    const __m128i param = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(11)), t);
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(t, _mm_set1_epi8(9)), t);
    const auto p = static_cast<std::uint32_t>(_mm_movemask_epi8(param));
    return {p, p & ~static_cast<std::uint32_t>(_mm_movemask_epi8(digit)),
            static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(t, _mm_set1_epi8(10))))};
}

// Where a CSI's parameter bytes at q end, and where their separators are.
struct CsiLayout {
    std::uint32_t end;     // index of the final byte
    std::uint64_t stops;   // the separators before `end`, and `end`
    std::uint64_t colons;  // the colons before `end`
};

// The layout of a CSI at q (just after ESC "[", kCsiWindow + 4 bytes readable) whose parameters
// end within the window in a final byte; false for anything else. `marker` is 1 when q[0] is a
// private marker.
[[gnu::always_inline]] inline bool csi_layout(const std::uint8_t* q, std::uint32_t marker, CsiLayout* out) {
    ParamMasks m = param_masks16(q);
    m.param |= marker;
    if (m.param == 0xFFFF) [[unlikely]] {
        const ParamMasks hi = param_masks16(q + 16);
        m.param |= hi.param << 16;
        m.sep |= hi.sep << 16;
        m.colon |= hi.colon << 16;
    }
    // The first byte that is neither a parameter byte nor the leading marker.
    const auto end = static_cast<std::uint32_t>(__builtin_ctzll(~static_cast<std::uint64_t>(m.param)));
    if (end >= kCsiWindow) [[unlikely]] return false;
    // Intermediates and everything else unusual take the byte-wise form.
    if (static_cast<std::uint8_t>(q[end] - 0x40) > 0x3E) [[unlikely]] return false;
    const std::uint32_t below_end = (std::uint32_t{1} << end) - 1;
    *out = {end, (m.sep & below_end) | (std::uint32_t{1} << end), m.colon & below_end};
    return true;
}

// ESC "[m", ESC "[0m" and ESC "[K" as the little-endian words of their bytes.
inline constexpr std::uint32_t kCsiReset3 = 0x1B | '[' << 8 | 'm' << 16;
inline constexpr std::uint32_t kCsiReset4 = 0x1B | '[' << 8 | '0' << 16 | std::uint32_t{'m'} << 24;
inline constexpr std::uint32_t kCsiEraseRight3 = 0x1B | '[' << 8 | 'K' << 16;

// The number in q[start, stop): at most four digits, four bytes at q + start readable. The digits
// are right-aligned in four bytes (zeros before them), then combined pairwise.
[[gnu::always_inline]] inline std::uint16_t read_number(const std::uint8_t* q, std::uint32_t start, std::uint32_t stop) {
    std::uint32_t w;
    std::memcpy(&w, q + start, sizeof w);
    w = static_cast<std::uint32_t>(std::uint64_t{w ^ 0x30303030u} << (8 * (start - stop) + 32));
    return static_cast<std::uint16_t>(((w * 10 + (w >> 8)) & 0x00FF00FFu) * 0x640001u >> 16);
}

}  // namespace detail

template <VtListener L>
bool VtParser::csi_general(L& listener, const std::uint8_t* q, std::uint32_t marker, detail::CsiLayout csi) {
    // One number per separator, plus the last one before the end.
    std::uint16_t* values = params_.values_.data();
    std::uint32_t len = 0;
    std::uint32_t start = marker;
    for (std::uint64_t rest = csi.stops; rest != 0; rest &= rest - 1) {
        const auto stop = static_cast<std::uint32_t>(__builtin_ctzll(rest));
        // Longer lists are saturated by the byte-wise form.
        if (stop - start > 4 || len == kMaxParams) [[unlikely]] return false;
        values[len++] = detail::read_number(q, start, stop);
        start = stop + 1;
    }
    intermediates_.bytes[0] = q[0];
    intermediates_.len = static_cast<std::uint8_t>(marker);
    params_.len_ = static_cast<std::uint8_t>(len);
    if (csi.colons != 0) [[unlikely]] {
        group_colons(q, csi.stops, len);
    } else {
        if (params_.grouped_) [[unlikely]] params_.reset_groups();
        params_.groups_ = static_cast<std::uint8_t>(len);
    }
    listener.csi_dispatch(params_, intermediates_, false, q[csi.end]);
    return true;
}

template <VtListener L>
[[gnu::always_inline]] inline void VtParser::csi_zero(L& listener, std::uint8_t final_byte) {
    // Constant lists: nothing is stored, and the inlined dispatch folds them.
    static constexpr Params kZero = [] {
        Params zero;
        zero.len_ = 1;
        zero.groups_ = 1;
        return zero;
    }();
    static constexpr Intermediates kNone{};
    listener.csi_dispatch(kZero, kNone, false, final_byte);
}

template <unsigned First, unsigned N>
[[gnu::always_inline]] inline bool VtParser::read_counted(const std::uint8_t* q, const detail::CsiLayout& csi,
                                                          std::uint64_t rest, std::uint32_t start) {
    std::uint16_t* values = params_.values_.data();
#pragma GCC unroll 8
    for (unsigned k = First; k < N; ++k) {
        const std::uint32_t stop = k + 1 == N ? csi.end : static_cast<std::uint32_t>(__builtin_ctzll(rest));
        rest &= rest - 1;
        if (stop - start > 4) [[unlikely]] return false;
        values[k] = detail::read_number(q, start, stop);
        start = stop + 1;
    }
    intermediates_.len = 0;
    if (params_.grouped_) [[unlikely]] params_.reset_groups();
    // Stored again so that the inlined dispatch knows it and reads the values it just got.
    params_.grouped_ = false;
    params_.len_ = N;
    params_.groups_ = N;
    return true;
}

template <unsigned N, VtListener L>
[[gnu::always_inline]] inline bool VtParser::csi_counted(L& listener, const std::uint8_t* q, detail::CsiLayout csi) {
    // Read before the values are stored, which the compiler cannot tell from the input's bytes.
    const std::uint8_t final_byte = q[csi.end];
    if constexpr (N == 3 || N == 5) {
        // Three or five values are nearly always an extended colour, "38;5;n" or "38;2;r;g;b" or
        // their background forms "48;...": the first two are then known from their bytes.
        constexpr std::uint32_t kForm = '8' | ';' << 8 | (N == 3 ? '5' : '2') << 16 | std::uint32_t{';'} << 24;
        std::uint32_t form;
        std::memcpy(&form, q + 1, sizeof form);
        const unsigned ground = q[0] - '3';
        if (form == kForm && ground <= 1) {
            params_.values_[0] = static_cast<std::uint16_t>(38 + 10 * ground);
            params_.values_[1] = N == 3 ? 5 : 2;
            const std::uint64_t rest = csi.stops & (csi.stops - 1);
            if (!read_counted<2, N>(q, csi, rest & (rest - 1), 5)) [[unlikely]] return false;
            listener.csi_dispatch(params_, intermediates_, false, final_byte);
            return true;
        }
    }
    if (!read_counted<0, N>(q, csi, csi.stops, 0)) [[unlikely]] return false;
    listener.csi_dispatch(params_, intermediates_, false, final_byte);
    return true;
}
#endif

template <VtListener L>
[[gnu::always_inline]] inline std::size_t VtParser::fast_csi(L& listener, const std::uint8_t* p, std::size_t n) {
#if defined(__SSE2__)
    if (n < 2 + kCsiWindow + 4) [[unlikely]] return csi_tail(listener, p, n);
    // A private marker ("<" to "?") may lead.
    const std::uint32_t marker = static_cast<std::uint8_t>(p[2] - 0x3C) <= 3;
    detail::CsiLayout csi;
    if (!detail::csi_layout(p + 2, marker, &csi) || !csi_general(listener, p + 2, marker, csi)) {
        return csi_tail(listener, p, n);
    }
    return 2 + csi.end + 1;
#else
    return csi_tail(listener, p, n);
#endif
}

#if defined(__x86_64__)
namespace detail {

// Byte classes of 64 bytes as bit masks: bit k of `unprintable` for byte k not 0x20-0x7E. The
// masks for CSIs are read from the byte after ESC "[", so their bit k is for byte k + 2: not a
// parameter byte (digits, ":" and ";"), a separator, a colon.
struct ScanWindow {
    std::uint64_t unprintable = 0;
    std::uint64_t not_param = 0;
    std::uint64_t sep = 0;
    std::uint64_t colon = 0;
};

[[gnu::target("avx2")]] inline ScanWindow scan_window(const std::uint8_t* at) {
    std::uint64_t printable = 0, param = 0, sep = 0, colon = 0;
#pragma GCC unroll 2
    for (unsigned k = 0; k < 2; ++k) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32 * k));
        const __m256i ok = _mm256_cmpgt_epi8(_mm256_sub_epi8(v, _mm256_set1_epi8(-1)), _mm256_set1_epi8(0x20));
        const __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8(0x30));
        const __m256i is_param = _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(11)), t);
        const __m256i is_digit = _mm256_cmpeq_epi8(_mm256_min_epu8(t, _mm256_set1_epi8(9)), t);
        // (A lambda would not inherit the target.)
#define KIVO_VT_BITS(m) (static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m))) << (32 * k))
        printable |= KIVO_VT_BITS(ok);
        param |= KIVO_VT_BITS(is_param);
        sep |= KIVO_VT_BITS(_mm256_andnot_si256(is_digit, is_param));
        colon |= KIVO_VT_BITS(_mm256_cmpeq_epi8(t, _mm256_set1_epi8(10)));
#undef KIVO_VT_BITS
    }
    return {~printable, ~param >> 2, sep >> 2, colon >> 2};
}

}  // namespace detail

#if defined(__x86_64__)
// A run of `run` printable ASCII bytes at `at` (`left` bytes there), less its last byte when a
// combining mark follows it: that byte is the mark's base, which the scan hands over with it.
inline std::size_t VtParser::held_ascii(const std::uint8_t* at, std::size_t run, std::size_t left) {
    return run < left && at[run] == detail::kMarkLead ? run - 1 : run;
}
#endif

template <VtListener L>
[[gnu::always_inline]] inline std::size_t VtParser::scan_ground(L& listener, const std::uint8_t* p, std::size_t i,
                                                                std::size_t n, std::size_t padding) {
    const std::uint8_t* at = p + i;
    // The last position a window may start at, with its bytes and the number reads at its end in
    // bounds. Padding is no byte a token takes, so tokens still end within the bytes.
    const std::uint8_t* const last = p + n + padding - kScanReadable;
    // A first run of text is found directly: masks pay off only between sequences.
    if (static_cast<std::uint8_t>(*at - 0x20) < 0x5F) {
        const std::size_t run = held_ascii(at, printable_prefix_wide(at, n - i), n - i);
        if (run != 0) listener.print_ascii({reinterpret_cast<const char*>(at), run});
        at += run;
    }
    while (at <= last) {
        const std::uint8_t* const base = at;
        const detail::ScanWindow w = detail::scan_window(base);
        // Tokens are taken from the window while at least 8 bytes of it lie ahead; a sequence
        // that runs past its end is looked at again from a new window.
        for (auto o = 0u; o < 56;) {
            const std::uint64_t stop = w.unprintable >> o;
            // The byte that stops the run, or that leads the text the run goes with.
            std::uint8_t b;
            if ((stop & 1) == 0) {
                if (stop == 0) [[unlikely]] {
                    // The run reaches the window's end: a long line, found whole.
                    const auto left = static_cast<std::size_t>(p + n - at);
                    const std::size_t run = held_ascii(at, printable_prefix_wide(at, left), left);
                    if (run != 0) listener.print_ascii({reinterpret_cast<const char*>(at), run});
                    at += run;
                    break;
                }
                const auto found = static_cast<unsigned>(__builtin_ctzll(stop));
                b = at[found];
                // Text beyond ASCII after a short run takes the run with it, so that the handler
                // gets one call where it got two (mostly a space between a colour reset and the
                // next word). A combining mark after a longer run takes its last character, the
                // mark's base: the grid then writes the cluster whole, rather than the character
                // alone and the mark after it into a cell already written.
                const bool short_run = found <= detail::kAsciiBeforeText;
                const bool with_text =
                    static_cast<std::uint8_t>(b - 0xC2) <= 0xF4 - 0xC2 && (short_run || b == detail::kMarkLead);
                const unsigned run = !with_text ? found : short_run ? 0 : found - 1;
                // Moved past before the call, so that the run need not live across it.
                const auto* text = reinterpret_cast<const char*>(at);
                at += run;
                o += run;
                if (run != 0) listener.print_ascii({text, run});
            } else {
                b = *at;
            }
            if (b == 0x1B) {
                // The commonest sequences of all, SGR reset and erase to the end of the line, are
                // matched whole; they carry the one zero parameter of an empty list.
                std::uint32_t head;
                std::memcpy(&head, at, sizeof head);
                const std::uint32_t head3 = head & 0xFFFFFF;
                if (head3 == detail::kCsiReset3 || head == detail::kCsiReset4 || head3 == detail::kCsiEraseRight3) {
                    const bool reset = head3 != detail::kCsiEraseRight3;
                    const unsigned used = head == detail::kCsiReset4 ? 4 : 3;
                    at += used;
                    o += used;
                    csi_zero(listener, reset ? 'm' : 'K');
                    if (listener.interrupted()) return static_cast<std::size_t>(at - p);
                    continue;
                }
                // Plain CSIs only; a marker, an intermediate or anything else goes to the other paths.
                if (at[1] != '[') return static_cast<std::size_t>(at - p);
                const std::uint64_t ahead = w.not_param >> o;
                if (ahead == 0) [[unlikely]] {
                    if (o == 0) return static_cast<std::size_t>(at - p);
                    break;
                }
                const auto end = static_cast<std::size_t>(__builtin_ctzll(ahead));
                const std::uint8_t* q = at + 2;
                if (static_cast<std::uint8_t>(q[end] - 0x40) > 0x3E) [[unlikely]] return static_cast<std::size_t>(at - p);
                // Bits 0 to `end`: the lowest set bit of `ahead` and all below it.
                const std::uint64_t through_end = ahead ^ (ahead - 1);
                const detail::CsiLayout csi{static_cast<std::uint32_t>(end), ((w.sep >> o) | ahead) & through_end,
                                            (w.colon >> o) & through_end};
                // Moved past before the dispatch, so that nothing else has to live across its call.
                at = q + end + 1;
                o += end + 3;
                // Specialised on the parameter count, so the dispatch that follows knows it too.
                // Colons take the general form. Compares, not a jump table: coloured output mixes
                // the counts at random, and a mispredicted indirect jump costs more.
                const auto count = csi.colons != 0 ? 0u : static_cast<unsigned>(__builtin_popcountll(csi.stops));
                bool taken;
                if (count == 2) taken = csi_counted<2>(listener, q, csi);
                else if (count == 1) taken = csi_counted<1>(listener, q, csi);
                else if (count == 3) taken = csi_counted<3>(listener, q, csi);
                else if (count == 5) taken = csi_counted<5>(listener, q, csi);
                else if (count == 4) taken = csi_counted<4>(listener, q, csi);
                else taken = csi_general(listener, q, 0, csi);
                if (!taken) [[unlikely]] return static_cast<std::size_t>(q - 2 - p);
                if (listener.interrupted()) return static_cast<std::size_t>(at - p);
                continue;
            }
            // Text with characters beyond ASCII continues in the same window, from `at` (where
            // the ASCII it takes along starts, if any).
            if (b >= 0xC2 && b <= 0xF4) {
                const auto from = static_cast<std::size_t>(at - p);
                // Text whose first character beyond ASCII is a Latin letter or a mark goes 16
                // bytes at a time.
                const std::size_t end = b >= detail::kLatinLeadFirst && b <= detail::kLatinLeadLast
                                            ? latin_run(listener, p, from, n)
                                            : text_run(listener, p, from, n);
                if (end == from) return from;
                at = p + end;
                o += static_cast<unsigned>(end - from);
                continue;
            }
            // In the ground state every C0 control but ESC is executed, and none interrupts: line
            // ends stay in the scan. DEL and bytes that are not text go to the table path.
            if (b >= 0x20) return static_cast<std::size_t>(at - p);
            listener.execute(b);
            ++at;
            ++o;
        }
    }
    return static_cast<std::size_t>(at - p);
}
#endif

inline void VtParser::group_colons(const std::uint8_t* q, std::uint64_t stops, std::uint32_t len) {
    // A value after ":" belongs to the group before it.
    std::uint8_t groups = 0;
    for (std::uint32_t v = 0; v < len; ++v) {
        const bool joins = v != 0 && q[__builtin_ctzll(stops)] == ':';
        if (v != 0) stops &= stops - 1;
        if (joins) {
            ++params_.group_len_[groups - 1];
        } else {
            params_.group_start_[groups] = static_cast<std::uint8_t>(v);
            params_.group_len_[groups] = 1;
            ++groups;
        }
    }
    params_.groups_ = groups;
    params_.grouped_ = true;
}

template <VtListener L>
void VtParser::step(L& listener, std::uint8_t byte) {
    if (state_ == VtState::Utf8) {
        utf8_step(listener, byte);
        return;
    }
    const std::uint8_t entry = vt_entry(state_, byte);
    if (entry == 0) return;  // no transition: dropped
    const VtAction action = vt_action(entry);
    const VtState next = vt_next(entry);
    if (next == VtState::Anywhere) {  // 0 means stay
        perform(listener, action, byte);
        return;
    }
    switch (state_) {
        case VtState::DcsPassthrough: listener.unhook(); break;
        case VtState::OscString: osc_end(listener, byte); break;
        case VtState::SosPmApcString: listener.sos_pm_apc_end(); break;
        default: break;
    }
    if (action != VtAction::None) perform(listener, action, byte);
    switch (next) {
        case VtState::CsiEntry:
        case VtState::DcsEntry:
        case VtState::Escape: clear(); break;
        case VtState::DcsPassthrough:
            finish_params();
            listener.hook(params_, intermediates_, ignoring_, byte);
            break;
        case VtState::OscString:
            osc_raw_.clear();
            osc_count_ = 0;
            osc_overflow_ = false;
            break;
        case VtState::SosPmApcString: listener.sos_pm_apc_start(byte); break;
        default: break;
    }
    // BeginUtf8 has already moved the state to Utf8 (or completed nothing yet).
    if (action != VtAction::BeginUtf8) state_ = next;
}

template <VtListener L>
void VtParser::perform(L& listener, VtAction action, std::uint8_t byte) {
    switch (action) {
        case VtAction::Print: listener.print(static_cast<char32_t>(byte)); break;
        case VtAction::Execute: listener.execute(byte); break;
        case VtAction::Collect: collect(byte); break;
        case VtAction::Param: param(byte); break;
        case VtAction::CsiDispatch:
            finish_params();
            listener.csi_dispatch(params_, intermediates_, ignoring_, byte);
            break;
        case VtAction::EscDispatch: listener.esc_dispatch(intermediates_, ignoring_, byte); break;
        case VtAction::Put: listener.put(byte); break;
        case VtAction::OscPut: osc_put(byte); break;
        case VtAction::SosPmApcPut: listener.sos_pm_apc_put(byte); break;
        case VtAction::BeginUtf8:
            state_ = VtState::Utf8;
            utf8_state_ = Utf8State::Idle;
            utf8_step(listener, byte);
            break;
        case VtAction::Ignore:
        case VtAction::None: break;
    }
}

template <VtListener L>
void VtParser::utf8_step(L& listener, std::uint8_t b) {
    auto done = [&](char32_t c) {
        listener.print(c);
        code_point_ = 0;
        utf8_state_ = Utf8State::Idle;
        state_ = VtState::Ground;
    };
    auto tail = [&](std::uint8_t lo, std::uint8_t hi, unsigned shift, Utf8State next) {
        if (b < lo || b > hi) return done(U'\uFFFD');
        code_point_ |= static_cast<std::uint32_t>(b & 0x3F) << shift;
        if (next == Utf8State::Idle) return done(static_cast<char32_t>(code_point_));
        utf8_state_ = next;
    };
    switch (utf8_state_) {
        case Utf8State::Idle:
            if (b < 0x80) return done(b);
            if (b >= 0xC2 && b <= 0xDF) { code_point_ = (b & 0x1Fu) << 6; utf8_state_ = Utf8State::Tail1; return; }
            if (b == 0xE0) { code_point_ = (b & 0x0Fu) << 12; utf8_state_ = Utf8State::AfterE0; return; }
            if (b == 0xED) { code_point_ = (b & 0x0Fu) << 12; utf8_state_ = Utf8State::AfterED; return; }
            if (b >= 0xE1 && b <= 0xEF) { code_point_ = (b & 0x0Fu) << 12; utf8_state_ = Utf8State::Tail2; return; }
            if (b == 0xF0) { code_point_ = (b & 0x07u) << 18; utf8_state_ = Utf8State::AfterF0; return; }
            if (b >= 0xF1 && b <= 0xF3) { code_point_ = (b & 0x07u) << 18; utf8_state_ = Utf8State::Tail3; return; }
            if (b == 0xF4) { code_point_ = (b & 0x07u) << 18; utf8_state_ = Utf8State::AfterF4; return; }
            return done(U'\uFFFD');
        case Utf8State::AfterE0: return tail(0xA0, 0xBF, 6, Utf8State::Tail1);
        case Utf8State::AfterED: return tail(0x80, 0x9F, 6, Utf8State::Tail1);
        case Utf8State::AfterF0: return tail(0x90, 0xBF, 12, Utf8State::Tail2);
        case Utf8State::AfterF4: return tail(0x80, 0x8F, 12, Utf8State::Tail2);
        case Utf8State::Tail3: return tail(0x80, 0xBF, 12, Utf8State::Tail2);
        case Utf8State::Tail2: return tail(0x80, 0xBF, 6, Utf8State::Tail1);
        case Utf8State::Tail1: return tail(0x80, 0xBF, 0, Utf8State::Idle);
    }
}

template <VtListener L>
void VtParser::osc_end(L& listener, std::uint8_t byte) {
    if (osc_overflow_) {
        log_dropped_osc(osc_raw_.size());
        osc_raw_.clear();
        osc_raw_.shrink_to_fit();
        return;
    }
    if (osc_count_ < kMaxOscParams) osc_close_field();
    std::array<std::string_view, kMaxOscParams> fields;
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < osc_count_; ++i) {
        fields[i] = std::string_view(osc_raw_).substr(start, osc_ends_[i] - start);
        start = osc_ends_[i];
    }
    listener.osc_dispatch(std::span<const std::string_view>(fields.data(), osc_count_), byte == 0x07);
}

inline void VtParser::clear() {
    intermediates_.len = 0;
    ignoring_ = false;
    param_ = 0;
    current_subparams_ = 0;
    params_.clear();
}

inline void VtParser::collect(std::uint8_t byte) {
    if (intermediates_.len == kMaxIntermediates) {
        ignoring_ = true;
        return;
    }
    intermediates_.bytes[intermediates_.len++] = byte;
}

inline void VtParser::close_group() {
    const std::uint8_t start = static_cast<std::uint8_t>(params_.len_ - current_subparams_);
    if (current_subparams_ == 0) {
        params_.group_start_[params_.groups_] = start;
        params_.group_len_[params_.groups_] = 1;
        ++params_.groups_;
    } else {
        params_.group_len_[params_.groups_ - 1] = static_cast<std::uint8_t>(current_subparams_ + 1);
        params_.grouped_ = true;
    }
    params_.values_[params_.len_++] = param_;
}

inline void VtParser::param(std::uint8_t byte) {
    if (params_.len_ == kMaxParams) {
        ignoring_ = true;
        return;
    }
    if (byte == ':') {
        close_group();
        ++current_subparams_;
        param_ = 0;
    } else if (byte == ';') {
        close_group();
        current_subparams_ = 0;
        param_ = 0;
    } else {
        const unsigned digit = static_cast<unsigned>(byte - '0');
        const unsigned next = static_cast<unsigned>(param_) * 10u + digit;
        param_ = next > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(next);
    }
}

inline void VtParser::finish_params() {
    if (params_.len_ == kMaxParams) {
        ignoring_ = true;
        return;
    }
    close_group();
}

inline void VtParser::osc_close_field() {
    osc_ends_[osc_count_++] = static_cast<std::uint32_t>(osc_raw_.size());
}

inline void VtParser::osc_put(std::uint8_t byte) {
    if (byte == ';') {
        if (osc_count_ < kMaxOscParams) osc_close_field();
        return;
    }
    if (osc_raw_.size() >= kMaxOscBytes) [[unlikely]] {
        osc_overflow_ = true;
        return;
    }
    osc_raw_.push_back(static_cast<char>(byte));
}

}  // namespace kivo::terminal::model::ansi
