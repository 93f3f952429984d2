// The grid's modes, scroll region, replies to queries, OSC 52 clipboard and the bell.
#include <array>
#include <optional>

#include <fmt/format.h>

#include "fatal.h"
#include "terminal/model/grid/grid_handler.h"
#include "terminal/model/grid/grid_log.h"

namespace kivo::terminal::model::grid {

using MK = ansi::Mode::Kind;
namespace tm = term_mode;

namespace {

// A character's position is its six-bit value: decoding searches this string, encoding indexes it.
constexpr std::string_view base64_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Strict: the length must be a multiple of four, and line breaks or spaces are refused. Empty
// input decodes to an empty string. "TWE=" collects the values 19, 22, 4 and 0 into 0x4D6100 and,
// with one padding character, yields the two bytes "Ma".
std::optional<std::string> base64_decode(std::string_view in) {
  if (in.size() % 4 != 0) return std::nullopt;
  std::string out;
  out.reserve(in.size() / 4 * 3);
  for (std::size_t i = 0; i < in.size(); i += 4) {
    std::uint32_t v = 0;
    int pad = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const char ch = in[i + k];
      std::uint32_t d = 0;
      if (ch == '=') {
        // Padding only at the end of the last quantum.
        if (i + 4 != in.size() || k < 2) return std::nullopt;
        ++pad;
      } else {
        // Nothing but padding may follow padding, so "TQ=A" is refused.
        if (pad > 0) return std::nullopt;
        const auto pos = base64_alphabet.find(ch);
        if (pos == std::string_view::npos) return std::nullopt;
        d = static_cast<std::uint32_t>(pos);
      }
      v = (v << 6) | d;
    }
    out.push_back(static_cast<char>(v >> 16));
    if (pad < 2) out.push_back(static_cast<char>(v >> 8));
    if (pad < 1) out.push_back(static_cast<char>(v));
  }
  return out;
}

std::string base64_encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < in.size(); i += 3) {
    // A last group of n bytes gives n + 1 characters, and the rest is padding: "M" becomes
    // 0x4D0000 and is written "TQ==".
    const std::size_t n = std::min<std::size_t>(3, in.size() - i);
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      // Without the unsigned cast, a byte from 0x80 up could be sign-extended and overwrite the
      // bytes already in `v`.
      v = (v << 8) | (k < n ? static_cast<unsigned char>(in[i + k]) : 0u);
    }
    for (std::size_t k = 0; k < 4; ++k) {
      out.push_back(k <= n ? base64_alphabet[(v >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return out;
}

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte gives the sequence length; 0 marks a byte that cannot start one, such as a
    // stray continuation byte.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Smallest code point that needs each length, indexed by length. It refuses overlong forms: C0
    // AF decodes to 0x2F, below the 0x80 that two bytes require. Surrogates and values above
    // 0x10FFFF are refused too.
    constexpr std::array<char32_t, 5> min_for_len = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < min_for_len[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// Both "p" and "s" mean the selection, so the letter cannot be recovered from the type;
// clipboard_load keeps the letter for its reply.
std::optional<ClipboardType> clipboard_type(char letter) {
  if (letter == 'c') return ClipboardType::Clipboard;
  if (letter == 'p' || letter == 's') return ClipboardType::Selection;
  return std::nullopt;
}

}  // namespace

void GridHandler::set_mode(const ansi::Mode& mode) {
  grid_log()->trace("Setting mode: {}", kivo_terminal::model::ansi::to_string(mode));
  // The mouse reporting modes exclude one another: all their bits are cleared before the new one
  // is set. `events_` may be empty, so it is tested before each use.
  auto mouse = [&](std::uint32_t bit) {
    mode_ = (mode_ & ~tm::MOUSE_MODES) | bit;
    if (events_) events_(MouseCursorDirtyEvent{});
  };
  switch (mode.kind) {
    case MK::CursorKeys: mode_ |= tm::APP_CURSOR; break;
    // Setting and unsetting do the same: the region goes back to the full screen and the screen is
    // blanked. The number of columns is not changed here.
    case MK::DECCOLM:
      set_scrolling_region(VisibleRow{0}, std::nullopt);
      blank_screen();
      break;
    case MK::Insert: mode_ |= tm::INSERT; break;
    case MK::Origin:  // DECOM homes the cursor, to the region's top once set (DEC STD 070)
      mode_ |= tm::ORIGIN;
      goto_point(VisibleRow{0}, Column{0});
      break;
    case MK::LineWrap: mode_ |= tm::LINE_WRAP; break;
    case MK::BlinkingCursor:
      cursor_style_.blinking = true;
      if (events_) events_(CursorBlinkingEvent{true});
      break;
    case MK::LineFeedNewLine: mode_ |= tm::LINE_FEED_NEW_LINE; break;
    case MK::ShowCursor: mode_ |= tm::SHOW_CURSOR; break;
    case MK::ReportMouseClicks: mouse(tm::MOUSE_REPORT_CLICK); break;
    case MK::ReportCellMouseMotion: mouse(tm::MOUSE_DRAG); break;
    case MK::ReportAllMouseMotion: mouse(tm::MOUSE_MOTION); break;
    case MK::ReportFocusInOut: mode_ |= tm::FOCUS_IN_OUT; break;
    // The two mouse encodings exclude each other, so setting one clears the other.
    case MK::Utf8Mouse: mode_ = (mode_ & ~tm::SGR_MOUSE) | tm::UTF8_MOUSE; break;
    case MK::SgrMouse: mode_ = (mode_ & ~tm::UTF8_MOUSE) | tm::SGR_MOUSE; break;
    case MK::AlternateScroll: mode_ |= tm::ALTERNATE_SCROLL; break;
    case MK::UrgencyHints: mode_ |= tm::URGENCY_HINTS; break;
    // The model layer has to take this mode before it gets here, both when setting and unsetting;
    // arriving is a fatal error.
    case MK::SwapScreen: kivo::fatal("internal error: entered unreachable code: Handled in model layer");
    case MK::BracketedPaste: mode_ |= tm::BRACKETED_PASTE; break;
    // Accepted, but it changes nothing in the grid.
    case MK::SyncOutput: break;
  }
}

void GridHandler::unset_mode(const ansi::Mode& mode) {
  grid_log()->trace("Unsetting mode: {}", kivo_terminal::model::ansi::to_string(mode));
  // Clears just the given bit, so unsetting one reporting mode leaves another that is active in
  // place.
  auto mouse_off = [&](std::uint32_t bit) {
    mode_ &= ~bit;
    if (events_) events_(MouseCursorDirtyEvent{});
  };
  switch (mode.kind) {
    case MK::CursorKeys: mode_ &= ~tm::APP_CURSOR; break;
    case MK::DECCOLM:
      set_scrolling_region(VisibleRow{0}, std::nullopt);
      blank_screen();
      break;
    case MK::Insert: mode_ &= ~tm::INSERT; break;
    case MK::Origin:
      // The bit has to go before the move, because goto_point reads it: the cursor then goes to
      // the first line of the screen, not of the region.
      mode_ &= ~tm::ORIGIN;
      goto_point(VisibleRow{0}, Column{0});
      break;
    case MK::LineWrap: mode_ &= ~tm::LINE_WRAP; break;
    case MK::BlinkingCursor:
      cursor_style_.blinking = false;
      if (events_) events_(CursorBlinkingEvent{false});
      break;
    case MK::LineFeedNewLine: mode_ &= ~tm::LINE_FEED_NEW_LINE; break;
    case MK::ShowCursor: mode_ &= ~tm::SHOW_CURSOR; break;
    case MK::ReportMouseClicks: mouse_off(tm::MOUSE_REPORT_CLICK); break;
    case MK::ReportCellMouseMotion: mouse_off(tm::MOUSE_DRAG); break;
    case MK::ReportAllMouseMotion: mouse_off(tm::MOUSE_MOTION); break;
    case MK::ReportFocusInOut: mode_ &= ~tm::FOCUS_IN_OUT; break;
    case MK::Utf8Mouse: mode_ &= ~tm::UTF8_MOUSE; break;
    case MK::SgrMouse: mode_ &= ~tm::SGR_MOUSE; break;
    case MK::AlternateScroll: mode_ &= ~tm::ALTERNATE_SCROLL; break;
    case MK::UrgencyHints: mode_ &= ~tm::URGENCY_HINTS; break;
    case MK::SwapScreen: kivo::fatal("internal error: entered unreachable code: Handled in model layer");
    case MK::BracketedPaste: mode_ &= ~tm::BRACKETED_PASTE; break;
    case MK::SyncOutput: break;
  }
}

void GridHandler::set_scrolling_region(VisibleRow top, std::optional<VisibleRow> bottom) {
  // The region is [start, end): one past its bottom line.
  const std::uint64_t end = bottom ? bottom->value + 1 : visible_rows();
  // A region needs at least two lines: top 5 with bottom 5 compares 6 < 6 and is ignored, leaving
  // the old region and the cursor as they were.
  if (!(top.value + 1 < end)) {
    grid_log()->debug("Invalid scrolling region: ({};{})", top.value, end);
    return;
  }
  grid_log()->trace("Setting scrolling region: ({};{})", top.value, end);
  scroll_region_.start = std::min<std::uint64_t>(top.value, visible_rows());
  scroll_region_.end = std::min<std::uint64_t>(end, visible_rows());
  // Comes after the new bounds are stored, since in origin mode the move is measured from the
  // region's start.
  goto_point(VisibleRow{0}, Column{0});
}

// Without an intermediate the primary attributes are sent, with ">" the secondary ones; any other
// gets no reply.
void GridHandler::identify_terminal(ansi::ReplyWriter& writer, std::optional<char> intermediate) {
  if (!intermediate) {
    grid_log()->trace("Reporting primary device attributes");
    writer.write("\x1b[?62c");
  } else if (*intermediate == '>') {
    grid_log()->trace("Reporting secondary device attributes");
    writer.write(fmt::format("\x1b[>{}c", "0;95;0"));
  } else {
    grid_log()->debug("Unsupported device attributes intermediate");
  }
}

void GridHandler::device_status(ansi::ReplyWriter& writer, std::size_t code) {
  grid_log()->trace("Reporting device status: {}", code);
  if (code == 5) {
    writer.write("\x1b[0n");
  } else if (code == 6) {
    const ScreenPoint p = storage_.cursor.point;
    // The cursor counts from zero, the report from one: the top left cell is reported as 1;1.
    writer.write(fmt::format("\x1b[{};{}R", p.line + 1, p.col + 1));
  } else {
    grid_log()->debug("unknown device status query: {}", code);
  }
}

void GridHandler::text_area_size_pixels(ansi::ReplyWriter& writer) {
  // Height goes first. 24 rows of 20 pixels and 80 columns of 10 give 4;480;800.
  writer.write(fmt::format("\x1b[4;{};{}t", visible_rows() * cell_height_px_, columns() * cell_width_px_));
}

void GridHandler::text_area_size_chars(ansi::ReplyWriter& writer) {
  writer.write(fmt::format("\x1b[8;{};{}t", visible_rows(), columns()));
}

// An unknown selector, malformed base64 or text that is not UTF-8 is dropped without a reply or a
// log entry. An empty payload passes and stores empty text.
void GridHandler::clipboard_store(ansi::ClipboardSelector selector, std::string_view base64) {
  const auto type = clipboard_type(selector);
  if (!type) return;
  auto text = base64_decode(base64);
  if (!text || !valid_utf8(*text)) return;
  if (events_) events_(ClipboardStoreEvent{*type, std::move(*text)});
}

void GridHandler::clipboard_load(ansi::ClipboardSelector selector, std::string_view terminator) {
  const auto type = clipboard_type(selector);
  if (!type || !events_) return;
  // The clipboard is not read here. The event carries a function that turns the text into the
  // reply once the receiver has it. The terminator is copied into a string because that function
  // may run after the view's storage is gone; the reply so ends the way the query did.
  events_(ClipboardLoadEvent{*type, [letter = selector, end = std::string(terminator)](std::string_view text) {
                               return fmt::format("\x1b]52;{};{}{}", letter, base64_encode(text), end);
                             }});
}

void GridHandler::bell() {
  grid_log()->trace("Bell");
  if (events_) events_(BellEvent{});
}

}  // namespace kivo::terminal::model::grid
