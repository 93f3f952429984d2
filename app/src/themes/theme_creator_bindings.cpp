/*
 * Ties the Escape key to the given cancel action through a context predicate, which limits it to
 * the theme creator's context.
 */
#include "themes/theme_creator_bindings.h"

#include "keymap/context.h"

namespace kivo::themes {

kivoui::keymap::FixedBinding theme_creator_cancel_binding(kivoui::SharedAction cancel) {
  return kivoui::keymap::FixedBinding::make("escape", std::move(cancel),
                                            kivoui::keymap::ContextPredicate::identifier(theme_creator_context));
}

}  // namespace kivo::themes
