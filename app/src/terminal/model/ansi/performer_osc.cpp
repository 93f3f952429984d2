// OSC strings: titles, colours, clipboard, cursor shape, prompt marks, inline images, and the
// program's own commands (9277 in-band output, 9278 hooks, 9279 grid reset, 9280 completions).
#include <string>

#include "log.h"
#include "terminal/model/ansi/color_spec.h"
#include "terminal/model/ansi/image_arguments.h"
#include "terminal/model/ansi/performer.h"
#include "terminal/model/ansi/utf8_text.h"

namespace kivo::terminal::model::ansi {
namespace {

// Turns completed OSC strings, already split at semicolons, into Handler calls. osc_dispatch
// compares params[0] as text to choose a branch and sends the program's own numbers through
// own_osc, which passes hooks, in-band output and completions to a method each. osc_colors and
// osc_inline_image index params without testing the length again, so the checks in osc_dispatch
// are their preconditions. Titles, hook payloads and completion text go through utf8_lossy first,
// while clipboard and image data are handed on as received. Nothing is kept here between strings,
// so sequences sent in several parts rely on the handler to remember what was started.
spdlog::logger& logger() {
    static const auto instance = kivo::log::get("kivo::terminal::model::ansi");
    return *instance;
}

using OscParams = std::span<const std::string_view>;

// Wraps each parameter in brackets with a trailing comma, so empty ones stay visible in the log:
// "4" and "" give "[4],[],".
std::string format_osc_params(OscParams params) {
    std::string out;
    for (const auto p : params) {
        out += '[';
        out += p;
        out += "],";
    }
    return out;
}

void log_unhandled_osc(OscParams params) {
    // Checked before formatting, so that a stream of unknown sequences builds no strings while
    // debug logging is off.
    if (!logger().should_log(spdlog::level::debug)) return;
    logger().debug("[unhandled osc_dispatch]: [{}] at line 760", format_osc_params(params));
}

// A palette index: decimal digits only, 0..255.
std::optional<std::size_t> palette_index(std::string_view text) {
    // Without this, an empty parameter would skip the loop and come back as index 0.
    if (text.empty()) return std::nullopt;
    std::size_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::size_t>(c - '0');
        // Tested after each digit, so value cannot overflow however long the text is. "256" fails
        // at its last digit (25 * 10 + 6), while "007" passes as 7.
        if (value > 255) return std::nullopt;
    }
    return value;
}

// Undoes the split at semicolons for values that may contain them: "0;a;b" joined from 1 gives
// "a;b". When first is past the last parameter the result is empty, which osc_pending_hook relies
// on for a key without a value.
std::string join_from(OscParams params, std::size_t first) {
    std::string out;
    for (std::size_t i = first; i < params.size(); ++i) {
        if (i > first) out += ';';
        out += params[i];
    }
    return out;
}

}  // namespace

void Performer::osc_dispatch(OscParams params, bool bell_terminated) {
    if (params.empty() || params[0].empty()) return;
    // Queries hand this to the handler along with the request, so a reply can end the same way the
    // request did.
    const std::string_view terminator = bell_terminated ? "\x07" : "\x1b\\";
    const std::string_view command = params[0];
    // OSC commands are xterm's unless marked.
    if (command == "0" || command == "2") {  // icon name and title, title
        if (params.size() < 2) return log_unhandled_osc(params);
        const std::string title = utf8_lossy(join_from(params, 1));
        handler_.set_title(title);
        return;
    }
    if (command == "4") {  // palette colour
        // The command plus whole index and colour pairs makes an odd count, at least 3: "4;1;red"
        // has 3 parameters, while "4;1;red;2" has 4 and is refused before anything is applied.
        if (params.size() < 3 || params.size() % 2 == 0) return log_unhandled_osc(params);
        for (std::size_t i = 1; i + 1 < params.size(); i += 2) {
            const auto index = palette_index(params[i]);
            const auto color = parse_color_spec(params[i + 1]);
            if (index && color) {
                handler_.set_color(*index, *color);
                return;
            }
        }
        return log_unhandled_osc(params);
    }
    if (command == "10" || command == "11" || command == "12") {  // foreground, background, cursor colour
        if (params.size() < 2) return log_unhandled_osc(params);
        return osc_colors(params, terminator);
    }
    if (command == "50") {  // Konsole's cursor shape, which iTerm2 takes too
        const std::string_view arg = params.size() > 1 ? params[1] : std::string_view{};
        // "CursorShape=" is 12 characters, so 13 guarantees that arg[12] exists. Only that one
        // character is read; whatever follows it is ignored.
        if (arg.size() < 13 || !arg.starts_with("CursorShape=")) return log_unhandled_osc(params);
        switch (arg[12]) {
            case '0': return handler_.set_cursor_shape(TerminalCursorShape::Block);
            case '1': return handler_.set_cursor_shape(TerminalCursorShape::Beam);
            case '2': return handler_.set_cursor_shape(TerminalCursorShape::Underline);
            default: return log_unhandled_osc(params);
        }
    }
    if (command == "52") {  // clipboard
        if (params.size() < 3) return log_unhandled_osc(params);
        // An empty selector means 'c'. Of a longer one only the first character counts, so "ps"
        // selects 'p'.
        const ClipboardSelector selector = params[1].empty() ? 'c' : params[1][0];
        if (params[2] == "?") {
            handler_.clipboard_load(selector, terminator);
        } else {
            // The payload is passed on undecoded; the view points into params, not into a copy.
            handler_.clipboard_store(selector, params[2]);
        }
        return;
    }
    if (command == "104") {  // palette reset
        // Only a bare "104" resets all 256 palette entries. An empty parameter after it is not an
        // index, so it is logged instead of being taken as "all".
        if (params.size() == 1) {
            for (std::size_t i = 0; i < 256; ++i) handler_.reset_color(i);
            return;
        }
        for (std::size_t i = 1; i < params.size(); ++i) {
            if (const auto index = palette_index(params[i])) {
                handler_.reset_color(*index);
            } else {
                // A bad index is logged and the loop goes on, so valid ones after it are still
                // reset.
                log_unhandled_osc(params);
            }
        }
        return;
    }
    if (command == "110" || command == "111" || command == "112") {  // resets of 10, 11 and 12
        // The last digit is the offset from the foreground slot: "110" resets kForeground itself,
        // "112" the slot two after it.
        handler_.reset_color(color_index::kForeground + static_cast<std::size_t>(command[2] - '0'));
        return;
    }
    if (command == "133") {  // FinalTerm's prompt marks, as shells emit them
        if (params.size() < 2 || params[1].size() != 1) return log_unhandled_osc(params);
        // subspan(1) drops the command number, so the parser sees the marker letter first and its
        // options after it.
        const auto marker = kivo_terminal::model::ansi::parse_prompt_marker(params.subspan(1));
        if (!marker) return log_unhandled_osc(params);
        handler_.prompt_marker(*marker);
        return;
    }
    if (command == "1337") {  // iTerm2's inline images
        if (params.size() < 2) return log_unhandled_osc(params);
        return osc_inline_image(params);
    }
    // Our own, for the shell integration.
    if (command == "9277" || command == "9278" || command == "9279" || command == "9280" || command == "781378") {
        return own_osc(params);
    }
    log_unhandled_osc(params);
}

void Performer::osc_colors(OscParams params, std::string_view terminator) {
    // The second digit picks the starting slot: "10" gives kForeground and "11" the next one. This
    // holds because osc_dispatch lets only 10, 11 and 12 through.
    std::size_t index = color_index::kForeground + static_cast<std::size_t>(params[0][1] - '0');
    // Further values go to the following slots, so "10;a;b" addresses the foreground and then the
    // background. A value that does not parse is logged but still uses up its slot, keeping later
    // ones aligned.
    for (std::size_t i = 1; i < params.size(); ++i, ++index) {
        // Values beyond the cursor slot end the loop; those before them have already been applied.
        if (index > color_index::kCursor) return log_unhandled_osc(params);
        if (params[i] == "?") {
            handler_.dynamic_color_sequence(writer_, static_cast<std::uint8_t>(index - 246), index, terminator);
        } else if (const auto color = parse_color_spec(params[i])) {
            handler_.set_color(index, *color);
        } else {
            log_unhandled_osc(params);
        }
    }
}

void Performer::osc_inline_image(OscParams params) {
    const std::string_view p = params[1];
    if (p.starts_with("File=")) {
        // Arguments are separated by semicolons and the data follows a colon, so the colon is
        // looked for in the last parameter. "File=name=x;size=3:QUJD" ends in "size=3:QUJD", and
        // the chunk is "QUJD". Without a colon nothing is started.
        const std::size_t colon = params.back().find(':');
        if (colon == std::string_view::npos) return log_unhandled_osc(params);
        handler_.start_iterm_image_receiving(parse_image_arguments(params));
        handler_.receive_iterm_image_chunk(params.back().substr(colon + 1));
        handler_.end_iterm_image_receiving();
    } else if (p.starts_with("MultipartFile=")) {
        // The multipart form spreads the same start, chunk and end calls over separate OSC
        // strings, so this one carries arguments but no data.
        handler_.start_iterm_image_receiving(parse_image_arguments(params));
    } else if (p.starts_with("FilePart=")) {
        // Cuts at the first '=', which the prefix guarantees, so any '=' padding at the end of the
        // data is kept.
        handler_.receive_iterm_image_chunk(p.substr(p.find('=') + 1));
    } else if (p.starts_with("FileEnd")) {
        handler_.end_iterm_image_receiving();
    } else {
        log_unhandled_osc(params);
    }
}

void Performer::own_osc(OscParams params) {
    const std::string_view command = params[0];
    if (command == "9277") return osc_in_band_output(params);
    if (command == "9278") return osc_hook(params);
    if (command == "9279") {
        logger().debug("Received Kivo OSC string for reset grid");
        handler_.reset_grid();
        return;
    }
    if (command == "9280") return osc_completions(params);
    // Reached only by 781378, since osc_dispatch sends four other numbers here and each has
    // returned above.
    logger().error("Received unexpected OSC identifier (781378) with parameters: [{}]", format_osc_params(params));
}

void Performer::osc_in_band_output(OscParams params) {
    if (params.size() >= 2 && params[1].size() == 1) {
        if (params[1] == "A") {
            logger().info("Received a Kivo OSC marker for starting in-band command output.");
            handler_.start_in_band_command_output();
            return;
        }
        if (params[1] == "B") {
            handler_.end_in_band_command_output();
            return;
        }
    }
    // Also reached when the marker is present but is neither "A" nor "B".
    logger().warn("Received a Kivo OSC marker missing required param.");
}

void Performer::osc_hook(OscParams params) {
    if (params.size() < 2 || params[1].empty()) {
        logger().error("Could not retrieve OSC JSON marker");
        return;
    }
    // Only the first byte decides the kind, and params[1] is known not to be empty here.
    const char marker = params[1][0];
    if (marker == 'd' || marker == 'f') {
        if (params.size() < 3) {
            logger().error("Kivo OSC marker did not contain payload");
            return;
        }
        const std::string payload = utf8_lossy(params[2]);
        // The payload text is written to the log on the development channel only; elsewhere just
        // its arrival is noted.
        if (is_development_channel()) {
            logger().debug("Received Kivo OSC string for shell hook with JSON payload: {}", payload);
        } else {
            logger().debug("Received Kivo OSC string for shell hook");
        }
        if (marker == 'd') {
            // The hex text is not decoded here; both kinds differ only in which handler method
            // receives them.
            handler_.receive_hex_hook(payload);
        } else {
            handler_.receive_plain_hook(payload);
        }
        return;
    }
    if (marker == 'k') return osc_pending_hook(params);
    // A single byte may be a fragment of a longer UTF-8 character, hence the lossy conversion
    // before logging.
    logger().error("Invalid OSC JSON marker found: {}", utf8_lossy(params[1].substr(0, 1)));
}

// Handles "9278;k;<kind>;...": A starts a hook with its name in params[3], B adds a key and value,
// C ends it. The kind must be exactly one character.
void Performer::osc_pending_hook(OscParams params) {
    const std::string_view kind = params.size() > 2 ? params[2] : std::string_view{};
    if (params.size() >= 3 && kind.size() == 1) {
        switch (kind[0]) {
            case 'A':
                if (params.size() < 4) {
                    logger().error("Start pending hook OSC did not contain shell hook");
                } else {
                    handler_.start_pending_hook(utf8_lossy(params[3]));
                }
                return;
            case 'B':
                if (params.size() < 4) {
                    logger().error("Pending hook update OSC did not contain key");
                } else {
                    // The value is everything after the key, joined again: "9278;k;B;cwd;a;b"
                    // gives key "cwd" and value "a;b". A missing value is sent as an empty string,
                    // so only a missing key is an error.
                    handler_.update_pending_hook(utf8_lossy(params[3]), utf8_lossy(join_from(params, 4)));
                }
                return;
            case 'C': handler_.end_pending_hook(); return;
            default: break;
        }
    }
    logger().error("Invalid marker {} received for pending shell hook OSC",
                   params.size() > 2 ? fmt::format("\"{}\"", utf8_lossy(kind)) : std::string("(none)"));
}

// A opens a capture in a named format, C pushes a result, "D?description" amends the last result,
// B closes, and P asks for the prompt. The order is not checked here.
void Performer::osc_completions(OscParams params) {
    if (params.size() < 2) {
        logger().warn("Received a Kivo OSC completions marker missing required param.");
        return;
    }
    const std::string_view marker = params[1];
    if (marker.size() == 1) {
        switch (marker[0]) {
            case 'A': {
                // A missing format becomes an empty string, which matches neither name and ends in
                // the warning below.
                const std::string format = params.size() > 2 ? utf8_lossy(params[2]) : std::string();
                if (format == "raw") return handler_.start_completions_output(CompletionsCaptureFormat::Raw);
                if (format == "incrementally_typed")
                    return handler_.start_completions_output(CompletionsCaptureFormat::IncrementallyTyped);
                logger().warn("Kivo start completions OSC marker contained invalid format.");
                return;
            }
            case 'B': return handler_.end_completions_output();
            case 'C':
                if (params.size() < 3) {
                    logger().warn("Kivo completions match result OSC marker did not contain payload");
                    return;
                }
                return handler_.push_completion_result(utf8_lossy(params[2]));
            case 'P': return handler_.send_completions_prompt();
            default: break;
        }
    } else if (marker.starts_with("D?")) {
        // Ensures that the marker can be logged as it stands further down.
        if (!is_valid_utf8(marker)) {
            logger().warn("Unable to convert update completions match parameter into a string");
            return;
        }
        if (params.size() < 3) {
            logger().warn("Kivo completions match metadata OSC marker did not contain payload");
            return;
        }
        if (marker == "D?description") return handler_.update_last_completion_result(utf8_lossy(params[2]));
        logger().warn("Invalid Kivo OSC marker parameter for completions match metadata: {}", marker);
        return;
    }
    logger().warn("Received a Kivo OSC completions marker missing required param.");
}

}  // namespace kivo::terminal::model::ansi
