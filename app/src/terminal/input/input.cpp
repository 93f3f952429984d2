#include "terminal/input/input.h"

#include <algorithm>
#include <limits>

#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "text/utf8.h"

namespace kivo::terminal::input {

using kivoui::core::ViewContext;
namespace elements = kivoui::elements;

namespace {

constexpr float cursor_width = 2;
constexpr float vertical_padding = 8;
constexpr float border_width = 1;

bool is_blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

elements::ElementPtr prompt_element(const context_chips::PromptLine& line, const InputStyle& style) {
  std::string text;
  std::vector<elements::TextHighlight> highlights;
  std::size_t chars = 0;
  for (const auto& run : line) {
    const std::size_t n = kivo::text::code_point_count(run.text);
    text += run.text;
    if (n == 0) continue;
    elements::TextHighlight highlight;
    for (std::size_t k = 0; k < n; ++k) highlight.char_indices.push_back(chars + k);
    kivoui::text_layout::TextStyle colour;
    colour.foreground_color = run.color;
    highlight.style = colour;
    highlight.properties.weight = run.weight;
    highlights.push_back(std::move(highlight));
    chars += n;
  }
  return elements::Text(std::move(text), style.font_family, style.font_size)
      .with_color(style.prompt)
      .with_line_height_ratio(style.line_height_ratio)
      .with_highlights(std::move(highlights))
      .finish();
}

elements::ElementPtr Input::render(const kivoui::core::AppContext& app) const {
  const float line_height = style_.font_size * style_.line_height_ratio;
  auto line = elements::Flex::row();
  line.cross_axis_alignment(elements::CrossAxisAlignment::Center);
  if (!buffer_.empty()) {
    line.child(elements::Text(buffer_, style_.font_family, style_.font_size)
                   .with_color(style_.text)
                   .with_line_height_ratio(style_.line_height_ratio)
                   .finish());
  }
  if (editable_) {
    auto cursor = std::make_unique<elements::rect::Rect>();
    cursor->with_background(style_.cursor);
    line.child(std::make_unique<elements::ConstrainedBox>(
        std::move(cursor), elements::SizeConstraint::strict({cursor_width, line_height})));
  }
  const auto one_line = [&](elements::ElementPtr content) {
    return std::make_unique<elements::ConstrainedBox>(
        std::move(content),
        elements::SizeConstraint{{0, line_height}, {std::numeric_limits<float>::infinity(), line_height}});
  };
  elements::ElementPtr lines = one_line(std::make_unique<elements::Flex>(std::move(line)));
  if (prompt_) {
    auto column = elements::Flex::column();
    column.child(one_line(prompt_element(prompt_(app), style_))).child(std::move(lines));
    lines = std::make_unique<elements::Flex>(std::move(column));
  }
  auto container = std::make_unique<elements::Container>(std::move(lines));
  container->with_padding({vertical_padding, style_.horizontal_padding, vertical_padding, style_.horizontal_padding});
  container->with_border(kivoui::scene::Border{style_.border, border_width, {}, true, false, false, false});
  return container;
}

void Input::set_style(InputStyle style, ViewContext& cx) {
  style_ = style;
  cx.notify();
}

float Input::height() const {
  const float lines = prompt_ ? 2 : 1;
  return lines * style_.font_size * style_.line_height_ratio + 2 * vertical_padding + border_width;
}

void Input::set_prompt(PromptSource prompt, ViewContext& cx) {
  prompt_ = std::move(prompt);
  cx.notify();
}

void Input::set_editable(bool on, ViewContext& cx) {
  editable_ = on;
  cx.notify();
}

void Input::set_buffer_text(std::string text, ViewContext& cx) {
  buffer_ = std::move(text);
  text_changed(cx);
}

std::size_t Input::line_count() const { return 1 + static_cast<std::size_t>(std::count(buffer_.begin(), buffer_.end(), '\n')); }

void Input::insert(std::string_view text, ViewContext& cx) {
  if (!editable_ || text.empty()) return;
  buffer_.append(text);
  text_changed(cx);
}

void Input::backspace(ViewContext& cx) {
  if (!editable_ || buffer_.empty()) return;
  // One code point: its continuation bytes, then its lead byte.
  std::size_t end = buffer_.size() - 1;
  while (end > 0 && (static_cast<unsigned char>(buffer_[end]) & 0xC0) == 0x80) --end;
  buffer_.erase(end);
  text_changed(cx);
}

void Input::apply_typeahead(std::size_t replaced, std::string_view typeahead, ViewContext& cx) {
  buffer_.replace(0, kivo::text::code_point_offset(buffer_, replaced), typeahead);
  text_changed(cx);
}

void Input::text_changed(ViewContext& cx) {
  if (text_observer_) text_observer_(buffer_, cx.app);
  cx.notify();
}

void Input::emit(const InputEvent& event, ViewContext& cx) { cx.emit(event); }

void Input::enter(ViewContext& cx) {
  if (!editable_ || is_blank(buffer_)) return;
  cx.emit(InputEvent{input_event::ExecuteCommand{buffer_}});
}

}  // namespace kivo::terminal::input
