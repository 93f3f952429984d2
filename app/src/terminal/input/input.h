// The command input under the block list, in its least form until the command editor hosts it:
// one line of text with the cursor at its end. Typed text is appended, Backspace removes the last
// character, and Enter hands the text to the terminal view as a command to run; the view empties
// the input once the session took the command. UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_context.h"
#include "core/color.h"
#include "context_chips/prompt_line.h"
#include "core/view.h"
#include "fonts/types.h"

namespace kivo::terminal::input {

namespace input_event {
// Enter on a command that is not blank.
struct ExecuteCommand {
  std::string command;
};
// The events the terminal view only passes on to its handlers.
struct Passed {
  std::uint32_t kind = 0;
};
}  // namespace input_event
using InputEvent = std::variant<input_event::Passed, input_event::ExecuteCommand>;

// How the input draws its line: the terminal's font and colours.
struct InputStyle {
  kivoui::fonts::FamilyId font_family = 0;
  float font_size = 13;
  float line_height_ratio = 1.2f;
  float horizontal_padding = 20;
  kivoui::Color text = kivoui::Color::white();
  kivoui::Color cursor = kivoui::Color::white();
  kivoui::Color border = kivoui::Color::transparent();
  kivoui::Color prompt = kivoui::Color::white();
};

// The prompt line as one text in the input's font, each run in its own colour and weight.
kivoui::elements::ElementPtr prompt_element(const context_chips::PromptLine& line, const InputStyle& style);

class Input final : public kivoui::core::View {
 public:
  using Event = InputEvent;
  explicit Input(std::string name) : name_(std::move(name)) {}
  std::string_view ui_name() const override { return name_; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;

  void set_style(InputStyle style, kivoui::core::ViewContext& cx);
  // The height of its lines with the paddings and the border.
  float height() const;
  // The program's own prompt above the typed line, while the shell's prompt is not shown: asked
  // for at each render. An empty line still takes its row, so the input keeps its height.
  using PromptSource = std::function<context_chips::PromptLine(const kivoui::core::AppContext&)>;
  void set_prompt(PromptSource prompt, kivoui::core::ViewContext& cx);
  // Told of every change of the typed text (the prompt's chips depend on it).
  using TextObserver = std::function<void(const std::string& text, kivoui::core::AppContext& app)>;
  void set_text_observer(TextObserver observer) { text_observer_ = std::move(observer); }
  bool editable() const { return editable_; }
  void set_editable(bool on, kivoui::core::ViewContext& cx);
  const std::string& buffer_text() const { return buffer_; }
  void set_buffer_text(std::string text, kivoui::core::ViewContext& cx);
  // Lines of the text, separated by line feeds.
  std::size_t line_count() const;

  // Typing. A read-only input ignores them.
  void insert(std::string_view text, kivoui::core::ViewContext& cx);
  void backspace(kivoui::core::ViewContext& cx);
  // What the shell held in its own line editor when its prompt came back (keys typed while the
  // last command ended) goes to the front, in place of the `replaced` characters an earlier
  // report of the same prompt put there; what was typed here since stays after it.
  void apply_typeahead(std::size_t replaced, std::string_view typeahead, kivoui::core::ViewContext& cx);
  // A command that is not blank leaves as `ExecuteCommand`; the text stays until the view clears it.
  void enter(kivoui::core::ViewContext& cx);
  void emit(const InputEvent& event, kivoui::core::ViewContext& cx);

 private:
  std::string name_;
  std::string buffer_;
  InputStyle style_;
  void text_changed(kivoui::core::ViewContext& cx);

  PromptSource prompt_;
  TextObserver text_observer_;
  bool editable_ = true;
};

}  // namespace kivo::terminal::input
