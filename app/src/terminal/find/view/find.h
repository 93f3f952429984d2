// The find bar of a terminal view: a one-line query editor, the regex, case and find-in-block
// toggles, the current/total counter, the down and up buttons and the close button. It turns
// typing, keys and clicks into `FindEvent`s that the terminal view answers by driving its
// `TerminalFindModel`, and reads that model back for its counter and announcements.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "accessibility/content.h"
#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "editor/view/editor_view.h"
#include "elements/hoverable.h"
#include "fonts/types.h"
#include "terminal/find/model/terminal_find_model.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::find {

enum class FindInBlockState : std::uint8_t { On, Off, Unavailable };

struct FindAction : kivoui::ActionBase<FindAction> {
  enum class Kind : std::uint8_t {
    Up, Down, Close, ToggleFindInBlock, ToggleCaseSensitivity, ToggleRegexSearch, CmdG, CmdShiftG,
  };
  explicit FindAction(Kind k) : kind(k) {}
  std::string debug() const override;
  Kind kind;
};

namespace find_event {
struct Close {};
struct Update {
  std::optional<std::string> query;  // absent: the editor is empty
};
struct FocusMatch {
  bool down = false;  // false moves the focus up the screen
};
struct FindInBlockToggled {
  bool on = false;
};
struct CaseSensitivityToggled {
  bool on = false;
};
struct RegexToggled {
  bool on = false;
};
}  // namespace find_event

using FindEvent = std::variant<find_event::Close, find_event::Update, find_event::FocusMatch,
                               find_event::FindInBlockToggled, find_event::CaseSensitivityToggled,
                               find_event::RegexToggled>;

struct FindStyle {
  kivo_core::ui::theme::KivoTheme theme;
  kivoui::fonts::FamilyId font_family = 0;  // the query's and the counter's
  float font_size = 12;
  float line_height_ratio = 1.2f;
};

// "Find Option Toggled" with its option name and new state; unset: telemetry is off.
using FindTelemetry = std::function<void(std::string_view option, bool enabled)>;

class Find final : public kivoui::core::View {
 public:
  using Event = FindEvent;

  Find(kivoui::core::ModelHandle<TerminalFindModel> find_model, FindStyle style, FindTelemetry telemetry,
       kivoui::core::ViewContext& cx);
  // The action handler and the "Find" key bindings, once per application.
  static void register_type(kivoui::core::AppContext& app);

  std::string_view ui_name() const override { return "Find"; }
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext&) const override {
    return kivoui::keymap::KeymapContext().add("Find");
  }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;

  void handle_action(const FindAction& action, kivoui::core::ViewContext& cx);
  // The screen-reader text of the current result, from the model as it stands.
  kivoui::accessibility::AccessibilityContent announce_result(const kivoui::core::AppContext& app);

  // ---- What the terminal view sets when it shows the bar ----
  void set_find_in_block(FindInBlockState state) { find_in_block_ = state; }
  // Replaces the query (the text selection when the bar opens); emits `Update` as an edit would.
  void set_query(std::string_view text, kivoui::core::ViewContext& cx);

  FindInBlockState find_in_block() const { return find_in_block_; }
  bool case_sensitive() const { return case_sensitive_; }
  bool regex() const { return regex_; }
  const kivoui::core::ViewHandle<editor::view::EditorView>& editor() const { return editor_; }
  std::string query(const kivoui::core::AppContext& app) const;
  // The last announcement made, for whoever speaks it.
  const std::optional<kivoui::accessibility::AccessibilityContent>& last_announcement() const { return announced_; }
  // "3/12": the focused position plus one (0 without focus), then the visible match count.
  static std::string counter_text(std::optional<std::size_t> position, std::size_t count);

 private:
  void on_editor_event(const editor::view::EditorEvent& event, kivoui::core::ViewContext& cx);
  void announce(kivoui::core::ViewContext& cx);
  void report_toggle(std::string_view option, bool enabled) const;
  kivoui::elements::ElementPtr render_toggle(std::string_view icon, bool active,
                                             const kivoui::elements::MouseStateHandle& mouse, FindAction::Kind action,
                                             std::string_view tooltip, float spacing, float icon_size) const;
  kivoui::elements::ElementPtr render_arrow_button(const kivoui::elements::MouseStateHandle& mouse, bool down,
                                                   float icon_size, std::size_t visible) const;
  kivoui::elements::ElementPtr render_close_button(float icon_size) const;

  kivoui::elements::MouseStateHandle up_button_, down_button_, close_button_;
  kivoui::elements::MouseStateHandle find_in_block_toggle_, case_sensitive_toggle_, regex_toggle_;
  kivoui::core::ModelHandle<TerminalFindModel> find_model_;
  kivoui::core::ViewHandle<editor::view::EditorView> editor_;
  FindInBlockState find_in_block_ = FindInBlockState::Off;
  bool case_sensitive_ = false;
  bool regex_ = false;
  FindStyle style_;
  FindTelemetry telemetry_;
  std::optional<kivoui::accessibility::AccessibilityContent> announced_;
};

}  // namespace kivo::terminal::find
