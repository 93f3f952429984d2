// The small floating editor that filters the output of one block: a query line, the regex,
// case and invert toggles, a clear button and the number of context lines around each match.
// It never touches blocks: it holds the filter's inputs, draws them and announces every change;
// the terminal view applies the filter to the block it opened the editor for. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "accessibility/content.h"
#include "core/action.h"
#include "core/app_context.h"
#include "core/view.h"
#include "editor/view/editor_view.h"
#include "elements/hoverable.h"
#include "fonts/types.h"
#include "ui/theme/kivo_theme.h"

namespace kivo::terminal::view {

struct BlockFilterEditorAction : kivoui::ActionBase<BlockFilterEditorAction> {
  enum class Kind : std::uint8_t { Close, ToggleRegex, ToggleCaseSensitivity, ToggleInvertFilter, ClearQuery };
  explicit BlockFilterEditorAction(Kind k) : kind(k) {}
  std::string debug() const override;
  Kind kind;
};

// The filter as the editor announces it; the view keeps it with its block.
struct BlockFilterQuery {
  std::string query;
  std::uint16_t context_lines = 0;
  bool is_regex = false;
  bool is_case_sensitive = false;
  bool is_inverted = false;
  bool is_active = false;
  bool operator==(const BlockFilterQuery&) const = default;
};

namespace block_filter_editor_event {
struct FilterUpdated {
  BlockFilterQuery filter;
};
struct Closed {};
}  // namespace block_filter_editor_event
using BlockFilterEditorEvent =
    std::variant<block_filter_editor_event::FilterUpdated, block_filter_editor_event::Closed>;

struct BlockFilterEditorStyle {
  kivo_core::ui::theme::KivoTheme theme;
  kivoui::fonts::FamilyId font_family = 0;  // the query's, the count's and the tooltips'
  float font_size = 13;
  float line_height_ratio = 1.2f;
};

// The context-line field's text as a count: an optional leading "+" and decimal digits up to
// 65535; anything else counts as 0.
std::uint16_t parse_context_lines(std::string_view text);

class BlockFilterEditor final : public kivoui::core::View {
 public:
  using Event = BlockFilterEditorEvent;

  BlockFilterEditor(BlockFilterEditorStyle style, kivoui::core::ViewContext& cx);
  // The action handler, once per application.
  static void register_type(kivoui::core::AppContext& app);

  std::string_view ui_name() const override { return "BlockFilterEditor"; }
  kivoui::keymap::KeymapContext keymap_context(const kivoui::core::AppContext&) const override {
    return kivoui::keymap::KeymapContext().add("BlockFilterEditor");
  }
  kivoui::elements::ElementPtr render(const kivoui::core::AppContext& app) const override;
  // The focus goes on to the query field.
  void on_focus(std::optional<kivoui::EntityId> focused, kivoui::core::ViewContext& cx) override;

  void handle_action(const BlockFilterEditorAction& action, kivoui::core::ViewContext& cx);
  // Opened for a block: `count` is shown beside the query; an active `filter` of the block fills
  // the fields, otherwise the toggles are off and the context lines 0.
  void open(std::optional<std::size_t> count, const std::optional<BlockFilterQuery>& filter,
            kivoui::core::ViewContext& cx);
  // Empties the query field, which announces the filter as any edit does.
  void clear_query(kivoui::core::ViewContext& cx);

  bool is_regex() const { return is_regex_; }
  bool is_case_sensitive() const { return is_case_sensitive_; }
  bool is_inverted() const { return is_inverted_; }
  const std::optional<std::size_t>& count() const { return count_; }
  const kivoui::core::ViewHandle<editor::view::EditorView>& query_editor() const { return query_editor_; }
  const kivoui::core::ViewHandle<editor::view::EditorView>& context_lines_editor() const {
    return context_lines_editor_;
  }
  // The filter the fields hold now.
  BlockFilterQuery current_filter(const kivoui::core::AppContext& app) const;
  const std::optional<kivoui::accessibility::AccessibilityContent>& last_announcement() const { return announced_; }

 private:
  void announce(kivoui::core::ViewContext& cx);
  // The fields' texts as last announced: an edit event that finds them unchanged (the echo of a
  // text the editor set itself) announces nothing again.
  std::pair<std::string, std::string> field_texts(const kivoui::core::AppContext& app) const;
  std::pair<std::string, std::string> announced_texts_;
  void on_field_event(bool query_field, const editor::view::EditorEvent& event, kivoui::core::ViewContext& cx);
  void step_context_lines(int delta, kivoui::core::ViewContext& cx);
  kivoui::elements::ElementPtr render_toggle(std::string_view icon, bool on, const kivoui::elements::MouseStateHandle& mouse,
                                             BlockFilterEditorAction::Kind action,
                                             std::optional<std::string_view> tooltip, float h) const;
  kivoui::elements::ElementPtr render_context_lines_icon(float h) const;

  BlockFilterEditorStyle style_;
  std::optional<std::size_t> count_;
  kivoui::core::ViewHandle<editor::view::EditorView> query_editor_;
  kivoui::core::ViewHandle<editor::view::EditorView> context_lines_editor_;
  kivoui::elements::MouseStateHandle regex_toggle_, case_toggle_, context_lines_icon_, clear_button_, invert_toggle_;
  bool is_regex_ = false;
  bool is_case_sensitive_ = false;
  bool is_inverted_ = false;
  std::optional<kivoui::accessibility::AccessibilityContent> announced_;
};

}  // namespace kivo::terminal::view
