// The dialog in which the user picks the terminal's prompt: the shell's own ("Shell prompt
// (PS1)") or the chip prompt, whose chips are dragged between the unused and the used row,
// removed, put on the command's line with a separator, or set back to the default. Nothing is
// stored before "Save changes"; "Cancel" and Escape throw the edits away.
//
// The workspace owns one instance, opens it with `open` and hides it on `PromptEditorModalEvent`.
// UI thread only. Needs the `SessionSettings` singleton.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "prompt_editor/prompt_editor_state.h"

namespace kivo::prompt_editor {

// Asks the workspace to open the editor.
struct OpenPromptEditor : kivoui::ActionBase<OpenPromptEditor> {
  explicit OpenPromptEditor(PromptEditorOpenSource s = PromptEditorOpenSource::InputContextMenu) : source(s) {}
  PromptEditorOpenSource source;
  std::string debug() const override { return "OpenPromptEditor"; }
};

namespace editor_action {
struct Cancel {};
struct Save {};
struct StartDraggingChip {
  ChipLocation location;
};
struct DragChip {
  ChipLocation location;
  kivoui::Rect current_position;
};
struct DropChip {
  kivoui::Rect position;
};
struct UsePS1 {};
struct UseKivoPrompt {};
struct ResetKivoPrompt {};
struct RemoveFromUsed {
  std::size_t index = 0;
};
struct ToggleSameLinePrompt {};
struct SetKivoPromptSeparator {
  PromptSeparator separator = PromptSeparator::None;
};
// Opens or closes the separator's list.
struct ToggleSeparatorMenu {};
}  // namespace editor_action

struct PromptEditorAction : kivoui::ActionBase<PromptEditorAction> {
  using Value = std::variant<editor_action::Cancel, editor_action::Save, editor_action::StartDraggingChip,
                             editor_action::DragChip, editor_action::DropChip, editor_action::UsePS1,
                             editor_action::UseKivoPrompt, editor_action::ResetKivoPrompt,
                             editor_action::RemoveFromUsed, editor_action::ToggleSameLinePrompt,
                             editor_action::SetKivoPromptSeparator, editor_action::ToggleSeparatorMenu>;
  template <class T>
  PromptEditorAction(T v) : value(std::move(v)) {}
  Value value;
  std::string debug() const override;
};

struct PromptEditorModalEvent {
  bool from_appearance_page = false;
};

class PromptEditorModal final : public kivoui::core::View {
 public:
  using Event = PromptEditorModalEvent;

  explicit PromptEditorModal(kivoui::core::ViewContext& cx);
  std::string_view ui_name() const override { return "PromptEditorModal"; }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  static void register_actions(kivoui::core::AppContext& app);

  // Loads the saved prompt; `ps1_preview` is the session's last shell prompt, when known.
  void open(std::optional<std::string> ps1_preview, PromptEditorOpenSource source, kivoui::core::ViewContext& cx);
  void handle_action(const PromptEditorAction& action, kivoui::core::ViewContext& cx);

  const PromptEditorState& state() const { return state_; }
  bool is_open() const { return open_source_.has_value(); }
  bool separator_menu_open() const { return separator_menu_open_; }

 private:
  void save(kivoui::core::ViewContext& cx);
  void cancel(kivoui::core::ViewContext& cx);
  kivoui::elements::ElementPtr render_chips(bool used_list) const;
  kivoui::elements::ElementPtr render_separator_dropdown() const;

  std::optional<std::string> ps1_preview_;
  PromptEditorState state_;
  kivoui::elements::MouseStateHandle cancel_state_, save_state_, restore_state_, chip_choice_state_,
      ps1_choice_state_, same_line_state_, separator_state_;
  std::optional<PromptEditorOpenSource> open_source_;
  bool separator_menu_open_ = false;
  kivoui::fonts::FamilyId font_ = 0;
};

}  // namespace kivo::prompt_editor
