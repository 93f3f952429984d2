// A Handler that records every call as text, merging printed characters into one "text" entry
// so that a stream split anywhere records the same calls. Operations record as
// "name(arguments)", or as the bare name when they carry none worth showing.
#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <fmt/format.h>

#include "terminal/model/ansi/char_width.h"
#include "terminal/model/ansi/handler.h"

namespace kivo::terminal::model::ansi::testing {

// The text of one argument; none for those a record leaves out (the reply writer).
inline std::optional<std::string> describe(ReplyWriter&) { return std::nullopt; }
inline std::optional<std::string> describe(std::string_view text) { return std::string(text); }
inline std::optional<std::string> describe(char c) { return std::string(1, c); }
// Enums are recorded by number, so reordering an enum's values changes the expected strings in the
// tests. A bool comes out as true or false.
template <class T>
    requires std::integral<T> || std::is_enum_v<T>
std::optional<std::string> describe(T value) {
    if constexpr (std::is_enum_v<T>) {
        return std::to_string(static_cast<int>(value));
    } else {
        return fmt::format("{}", value);
    }
}
template <class Kind>
std::optional<std::string> describe(kivo_terminal::model::Index<Kind> index) {
    return fmt::format("{}", index.value);
}
// An empty optional is recorded as "none", not left out, so set_scrolling_region(4,none) still
// shows both arguments. The inner describe is looked up from here: an overload for a built-in or
// standard type must be declared above this template to be found.
template <class T>
std::optional<std::string> describe(const std::optional<T>& value) {
    return value ? describe(*value) : std::optional<std::string>("none");
}
// Preferred to the optional template because it is no template, which turns an absent style into
// "default" where the general form would say "none".
inline std::optional<std::string> describe(const std::optional<CursorStyle>& style) {
    if (!style) return "default";
    return fmt::format("{},{}", static_cast<int>(style->shape), style->blinking);
}
inline std::optional<std::string> describe(const Mode& mode) { return kivo_terminal::model::ansi::to_string(mode); }
// Two digits for each part, zeros included, so 0, 255, 0 reads 00ff00 as in the OSC input.
inline std::optional<std::string> describe(Rgb color) {
    return fmt::format("{:02x}{:02x}{:02x}", color.r, color.g, color.b);
}
inline std::optional<std::string> describe(const ImageArguments& a) {
    return fmt::format("{},{}:{},{}:{},{}", a.name, static_cast<int>(a.width.kind), a.width.value,
                       static_cast<int>(a.height.kind), a.height.value, a.inline_display);
}
inline std::optional<std::string> describe(const Attr& a) {
    // Indexed by the numeric value of Attr::Kind, so the order must follow that enum. A new kind
    // needs its name at the same position; one beyond the last name would read past the array.
    static constexpr const char* kNames[] = {
        "Reset", "Bold", "Dim", "Italic", "Underline", "DoubleUnderline", "BlinkSlow", "BlinkFast", "Reverse",
        "Hidden", "Strike", "CancelBold", "CancelBoldDim", "CancelItalic", "CancelUnderline", "CancelBlink",
        "CancelReverse", "CancelHidden", "CancelStrike", "Foreground", "Background"};
    const char* name = kNames[static_cast<int>(a.kind)];
    // Only these two kinds carry a colour worth recording.
    if (a.kind != Attr::Kind::Foreground && a.kind != Attr::Kind::Background) return name;
    using Tag = kivo_terminal::model::grid::Color::Tag;
    switch (a.color.tag) {
        case Tag::Named: return fmt::format("{},named {}", name, a.color.b0);
        case Tag::Indexed: return fmt::format("{},indexed {}", name, a.color.b0);
        case Tag::Rgb: return fmt::format("{},rgb {},{},{}", name, a.color.b0, a.color.b1, a.color.b2);
    }
    return name;
}
inline std::optional<std::string> describe(char32_t c) {
    return fmt::format("U+{:04X}", static_cast<std::uint32_t>(c));
}
// Pairs each character with its width by index, in the form "U+0041/1 U+0042/1"; widths must be as
// long as chars.
inline std::optional<std::string> describe(const TextRun& run) {
    std::string text;
    for (std::size_t k = 0; k < run.chars.size(); ++k) {
        text += fmt::format("{}U+{:04X}/{}", k ? " " : "", static_cast<std::uint32_t>(run.chars[k]), run.widths[k]);
    }
    return text;
}
// The dereference relies on the Attr overload returning a value on each of its paths.
inline std::optional<std::string> describe(std::span<const Attr> attrs) {
    std::string text;
    for (const Attr& attr : attrs) text += (text.empty() ? "" : ";") + *describe(attr);
    return text;
}
// A string terminator as its name.
inline std::string terminator_name(std::string_view terminator) { return terminator == "\x07" ? "BEL" : "ST"; }

// Records every operation of both lists.
class OperationRecorder : public Handler {
public:
    std::vector<std::string> calls;

// Writes one override for each entry of an operation list. The arguments come with their
// parentheses, so placed behind Record{...} they become the call to its operator(). The entry's
// default body goes unused: a recorded operation does nothing else unless a derived class
// overrides it again.
#define KIVO_RECORD_OPERATION(default_, name, parameters, arguments) \
    void name parameters override { Record{*this, #name} arguments; }
    KIVO_GRID_OPERATIONS(KIVO_RECORD_OPERATION)
    KIVO_SESSION_OPERATIONS(KIVO_RECORD_OPERATION)
#undef KIVO_RECORD_OPERATION

protected:
    struct Record {
        OperationRecorder& recorder;
        const char* name;
        template <class... A>
        void operator()(A&&... arguments) const {
            std::string text;
            // For an operation without arguments the fold below is empty and add is never called,
            // hence maybe_unused.
            [[maybe_unused]] const auto add = [&](std::optional<std::string> argument) {
                if (!argument) return;
                // The comma depends on the text so far, not on the argument's position: ("k", "")
                // gives "k,", but an empty first argument leaves no trace.
                text += text.empty() ? "" : ",";
                text += *argument;
            };
            (add(describe(arguments)), ...);
            recorder.calls.push_back(text.empty() ? std::string(name) : fmt::format("{}({})", name, text));
        }
    };
};

// Overrides the operations whose plain record would depend on how the stream was cut or would hold
// raw terminator bytes.
class RecordingHandler : public OperationRecorder {
public:
    // Kept apart from calls, because after_bytes_processed follows the chunks and would make the
    // lists differ between splits.
    std::string processed_bytes;

    void input(char32_t c) override { append_text(c); }
    void input_ascii(std::string_view run) override {
        // Through unsigned char, so that a byte of 0x80 or more isn't sign-extended into a huge
        // code point where char is signed.
        for (const char c : run) append_text(static_cast<unsigned char>(c));
    }
    // Each character must have the width the grid would give it alone.
    void input_text(const TextRun& run) override {
        for (std::size_t k = 0; k < run.chars.size(); ++k) {
            append_text(run.chars[k]);
            // An extra entry makes the comparison with the expected list fail and shows the whole
            // run with its widths.
            if (run.widths[k] != char_width(run.chars[k])) calls.push_back("wrong width:" + *describe(run));
        }
    }
    // Recorded attribute by attribute, as the default applies them.
    void terminal_attributes(std::span<const Attr> attrs) override { GridOperations::terminal_attributes(attrs); }
    void dynamic_color_sequence(ReplyWriter&, std::uint8_t prefix, std::size_t i, std::string_view t) override {
        calls.push_back(fmt::format("dynamic_color_sequence({},{},{})", prefix, i, terminator_name(t)));
    }
    void clipboard_load(ClipboardSelector s, std::string_view t) override {
        calls.push_back(fmt::format("clipboard_load({},{})", s, terminator_name(t)));
    }
    void end_synchronized_update() override {
        calls.emplace_back("end_synchronized_update");
        // The generated override would only record; here the base version must run as well, after
        // the entry is written.
        Handler::end_synchronized_update();
    }
    void after_bytes_processed(std::string_view bytes) override { processed_bytes.append(bytes); }

private:
    void append_text(char32_t c) {
        // Goes on with the last entry if that is text, otherwise opens a new one: "a", a bell and
        // "b" give text:a, bell, text:b.
        if (calls.empty() || !calls.back().starts_with("text:")) calls.emplace_back("text:");
        // Taken after the emplace_back, which may move the entries and would leave an earlier
        // reference dangling.
        std::string& s = calls.back();
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else {
            s += fmt::format("<U+{:04X}>", static_cast<std::uint32_t>(c));
        }
    }
};

}  // namespace kivo::terminal::model::ansi::testing
