/*
 * Builds the debug text of the mouse selection payload. A visitor picks the form by the
 * alternative held, and its fields are rendered by the float and vector helpers, so numbers look
 * alike throughout.
 */
#include "editor/view/select_action.h"

#include <fmt/format.h>

#include "util/debug_form.h"

namespace kivo::editor::view {
namespace {

namespace form = util::debug_form;

// A float as its shortest round-trip text, with ".0" kept on whole numbers.
std::string number(float value) {
  std::string text = fmt::format("{}", value);
  // These characters mark a fraction, an exponent, "inf" or "nan", which stay as they are; 2
  // becomes "2.0" and 0.5 is unchanged.
  if (text.find_first_of(".einfa") == std::string::npos) text += ".0";
  return text;
}

std::string vec2(kivoui::Vec2 v) { return form::Record("Vec2").field("x", number(v.x)).field("y", number(v.y)).finish(); }

// Has one overload per alternative of the variant; a new alternative without its own overload
// stops std::visit from compiling.
struct Printer {
  std::string operator()(const select_action::Begin& b) const {
    return form::Record("Begin").field("position", vec2(b.position)).field("add", b.add ? "true" : "false").finish();
  }
  std::string operator()(const select_action::Update& u) const {
    return form::Record("Update").field("position", vec2(u.position)).field("scroll_position", vec2(u.scroll_position)).finish();
  }
  std::string operator()(const select_action::Extend& e) const {
    return form::Record("Extend").field("position", vec2(e.position)).field("scroll_position", vec2(e.scroll_position)).finish();
  }
  std::string operator()(const select_action::End&) const { return "End"; }
};

}  // namespace

std::string debug_text(const SelectAction& action) { return std::visit(Printer{}, action); }

std::string debug_text(const Select& select) { return form::tuple("Select", debug_text(select.action)); }

}  // namespace kivo::editor::view
