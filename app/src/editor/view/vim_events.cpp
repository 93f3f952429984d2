/*
 * Carries out one parsed vim event. Motions and edits go straight to the editor model, pastes
 * first fetch their text from the registers, and searches, ex commands and Escape come back as a
 * request for the host. An empty result means the host has nothing to do, whether the event was
 * applied or had no effect.
 */
#include "editor/view/vim_events.h"

#include "channel/state.h"
#include "core/app_context.h"
#include "editor/view/model/buffer/word_boundaries.h"
#include "log.h"

namespace kivo::editor::view {

namespace {

using namespace vim;
using kivo_core::channel::Channel;

auto logger() { return kivo::log::get("kivo::vim"); }

// The keys typed are shown only where the build is ours.
bool logs_event_content() {
  const Channel channel = kivo_core::channel::ChannelState::channel();
  return channel == Channel::Dev || channel == Channel::Integration || channel == Channel::Local;
}

// Joins the part of the word before the caret to the part after it. In "foo bar" with the caret at
// 5 and a word start of 4, the scan runs to the end at 7 and yields "bar". Several carets, a
// selection or an empty span give no word.
std::optional<std::string> word_at_single_caret(const EditorModel& model, const kivoui::core::AppContext& app) {
  if (!model.has_single_caret(app)) return std::nullopt;
  const auto offset = model.single_cursor_offset(app);
  if (!offset) return std::nullopt;
  const Buffer& buffer = model.active_buffer(app);
  const std::uint64_t start = buffer::previous_word_start(buffer, *offset);
  std::uint64_t end = *offset;
  // Offsets count characters, so `end` advances by one for each character read, however many bytes
  // it takes; the loop also stops when the buffer runs out.
  for (auto chars = buffer.chars_at(end); auto c = chars.next_char(); ++end) {
    if (buffer::is_word_separator(*c)) break;
  }
  if (end <= start) return std::nullopt;
  return buffer.text_in_range(start, end);
}

}  // namespace

std::optional<VimRequest> handle_vim_event(EditorModel& model, EditorContext& cx, VimRegisters& registers,
                                           VimMode mode, const CountedVimEvent& counted) {
  // What was typed stays out of information-level logs; builds of our own show it at debug level.
  logger()->info("Handling vim event, count {}", counted.count);
  // The level is tested first so that the event's text isn't built when it would not be logged.
  if (logs_event_content() && logger()->should_log(spdlog::level::debug)) {
    logger()->debug("Handling vim event type {}, count {}", debug_text(counted.event), counted.count);
  }
  const std::uint32_t count = counted.count;
  // The chain has no final else: an event type not named here compiles, changes nothing and yields
  // no request. A new event that needs handling must be added by hand.
  return std::visit(
      [&](const auto& e) -> std::optional<VimRequest> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, event::Navigate>) {
          model.vim_navigate(e.motion, count, is_visual(mode), cx);
        } else if constexpr (std::is_same_v<E, event::ReplaceChar>) {
          // Without a replacement character the event does nothing.
          if (e.c) model.vim_replace_chars(count, *e.c, cx);
        } else if constexpr (std::is_same_v<E, event::ToggleCase>) {
          model.vim_toggle_case(count, cx);
        } else if constexpr (std::is_same_v<E, event::Search>) {
          return VimRequest{VimRequest::Kind::Search, e.direction, std::nullopt};
        } else if constexpr (std::is_same_v<E, event::SearchWordAtCursor>) {
          auto word = word_at_single_caret(model, cx.app);
          // Without a word under the caret no request is made, so the host doesn't start a search
          // with an empty query.
          if (word) return VimRequest{VimRequest::Kind::Search, e.direction, std::move(word)};
        } else if constexpr (std::is_same_v<E, event::ExCommand>) {
          return VimRequest{VimRequest::Kind::ExCommand, VimDirection::Forward, std::nullopt};
        } else if constexpr (std::is_same_v<E, event::Paste>) {
          // A register with no entry leaves the text untouched.
          if (auto entry = registers.read(e.register_name)) model.vim_paste(e.direction, count, *entry, cx);
        } else if constexpr (std::is_same_v<E, event::JoinLine>) {
          model.vim_join_lines(count, cx);
        } else if constexpr (std::is_same_v<E, event::ChangeMode>) {
          model.vim_change_mode(e, cx);
        } else if constexpr (std::is_same_v<E, event::Undo>) {
          // The count isn't used: one event is one undo call.
          model.undo(cx);
        } else if constexpr (std::is_same_v<E, event::Escape>) {
          return VimRequest{VimRequest::Kind::Escape, VimDirection::Forward, std::nullopt};
        } else if constexpr (std::is_same_v<E, event::Operation>) {
          model.vim_operate(e, count, registers, cx);
        } else if constexpr (std::is_same_v<E, event::InsertText>) {
          model.vim_insert_text(e.text, e.position, count, cx);
        } else if constexpr (std::is_same_v<E, event::VisualOperator>) {
          model.vim_visual_operate(e, registers, cx);
        } else if constexpr (std::is_same_v<E, event::VisualPaste>) {
          // The register is read before the delete, which is given a register of its own to write;
          // if both names are the same, a later read could find the deleted text instead. Reading
          // first also means that a register with no entry leaves the selection in place.
          if (auto entry = registers.read(e.read_register_name)) {
            model.vim_visual_operate(event::VisualOperator{VimOperator::Delete, e.motion_type, e.write_register_name},
                                     registers, cx);
            // Pastes once whatever count was typed, backward from where the delete leaves the
            // caret.
            model.vim_paste(VimDirection::Backward, 1, *entry, cx);
          }
        } else if constexpr (std::is_same_v<E, event::VisualTextObject>) {
          model.vim_select_text_object(e.object, cx);
        }
        return std::nullopt;
      },
      counted.event);
}

}  // namespace kivo::editor::view
