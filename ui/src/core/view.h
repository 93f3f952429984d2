// The type-erased view interface. A view is an entity of one window: it renders an element tree
// and hears about focus, handled input and the window closing. Views derive from `View`; the
// application context owns them and hands out counted `ViewHandle`s.
#pragma once

#include <optional>
#include <string_view>

#include "core/ids.h"
#include "elements/element.h"
#include "keymap/context.h"
#include "platform/window.h"

namespace kivoui::core {

class AppContext;
class ViewContext;

class View {
 public:
  virtual ~View() = default;

  virtual std::string_view ui_name() const = 0;
  // Renders the view's element tree; the view stays in its window while it renders.
  virtual elements::ElementPtr render(const AppContext& app) const = 0;
  // `focused` is absent when this view itself gains (loses) the focus, else the descendant that did.
  virtual void on_focus(std::optional<EntityId> /*focused*/, ViewContext& /*cx*/) {}
  virtual void on_blur(std::optional<EntityId> /*blurred*/, ViewContext& /*cx*/) {}
  // Key bindings name a view by its ui name unless the view offers more identifiers.
  virtual keymap::KeymapContext keymap_context(const AppContext& /*app*/) const {
    return keymap::KeymapContext().add(ui_name());
  }
  virtual std::optional<platform::CaretPosition> caret_position(ViewContext& /*cx*/) { return std::nullopt; }
  // After an input event (other than wheel and mouse moves) that the keymap or the elements handled.
  virtual void on_user_interaction(ViewContext& /*cx*/) {}
  virtual void on_window_closing(ViewContext& /*cx*/) {}
};

}  // namespace kivoui::core
