// The view-tree debugger: a small window beside an application window that lists that window's
// view tree as it was laid out when the debugger opened. Clicking a row highlights its view in
// the inspected window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/action.h"
#include "core/handles.h"
#include "core/view.h"
#include "elements/hoverable.h"
#include "elements/scroll/scroll_state.h"
#include "elements/uniform_list.h"
#include "fonts/types.h"

namespace kivoui::debug {

using core::AppContext;
using core::View;
using core::ViewContext;
using core::ViewHandle;

struct ViewTreeRow {
  std::size_t depth = 0;
  EntityId view;
  std::string name;  // the view's ui name when the debugger opened
  elements::MouseStateHandle mouse_state;
};

// Highlights `view` in `window`.
struct HighlightView : ActionBase<HighlightView> {
  HighlightView(WindowId w, EntityId v) : window(w), view(v) {}
  std::string debug() const override { return "HighlightView(" + window.debug() + ", " + view.debug() + ")"; }
  WindowId window;
  EntityId view;
};

class ViewTreeDebugView : public View {
 public:
  // Rows are drawn in `row_font` when given, else as blank rows of the same height.
  ViewTreeDebugView(std::vector<ViewTreeRow> rows, ViewKey inspected, std::optional<fonts::FamilyId> row_font)
      : rows_(std::move(rows)), inspected_(inspected), row_font_(row_font) {}

  static void register_type(AppContext& app);
  // The rows of a window's laid-out view tree, depth first from its root; none while the
  // window has no presenter or root view.
  static std::optional<std::vector<ViewTreeRow>> read_rows(const AppContext& app, WindowId window);

  std::string_view ui_name() const override { return "ViewTreeDebugView"; }
  keymap::KeymapContext keymap_context(const AppContext&) const override {
    return keymap::KeymapContext().add("ViewTreeDebugView");
  }
  elements::ElementPtr render(const AppContext& app) const override;

  const std::vector<ViewTreeRow>& rows() const { return rows_; }
  // "  Pane (EntityId(4))": two blanks per level.
  static std::string row_label(const ViewTreeRow& row);

 private:
  std::vector<ViewTreeRow> rows_;
  ViewKey inspected_;  // the inspected window and its root view
  std::optional<fonts::FamilyId> row_font_;
  elements::UniformListState list_state_;
  elements::ScrollbarState scrollbar_;
};

// The debugger window's root: hosts (and keeps) the list view; key bindings can be scoped to its
// context.
class DebugRootView : public View {
 public:
  explicit DebugRootView(ViewHandle<ViewTreeDebugView> hosted) : hosted_(std::move(hosted)) {}

  std::string_view ui_name() const override { return "DebugRootView"; }
  elements::ElementPtr render(const AppContext& app) const override;
  keymap::KeymapContext keymap_context(const AppContext&) const override {
    return keymap::KeymapContext().add("DebugRootView");
  }
  const ViewHandle<ViewTreeDebugView>& hosted() const { return hosted_; }

 private:
  ViewHandle<ViewTreeDebugView> hosted_;
};

}  // namespace kivoui::debug
