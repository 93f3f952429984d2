/*
 * Offers the ranges of a session that can be shared, disables those above the size limit, and
 * emits the user's choice. A refresh copies scopes, labels and blocks under the terminal's lock,
 * lists the options, and then measures the copy without the terminal. Measuring runs either at
 * once or through a spawned task; in the second case measuring_ withholds any choice until the
 * result is in, and generation_ drops results of earlier refreshes. Clicks arrive as typed
 * actions, so register_type must have run for the buttons to work.
 */
#include "terminal/shared_session/share_dialog.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "core/app_context.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/size_elements.h"
#include "elements/text_button.h"
#include "core/app_context_impl.h"
#include "fatal.h"
#include "log.h"
#include "ui_components/text.h"

namespace kivo::terminal::shared_session {
namespace {

namespace builder = kivo_core::ui::builder;
using kivoui::elements::ElementPtr;

template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Stays at the maximum instead of wrapping, since a wrapped sum would look small and pass the
// limit. With a five below the maximum and b = 10, the test 10 > 5 holds and the maximum is
// returned.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Unlocked: the caller holds the terminal's lock.
std::uint64_t measure(const sharer::SharedTerminal& terminal, const ShareScope& scope) {
  // An empty terminal has size 0; returning here also avoids asking for a first shared block where
  // there is none.
  if (terminal.block_count() == 0) return 0;
  std::uint64_t total = 0;
  for (std::size_t i = sharer::first_shared_block(terminal, scrollback_start_of(scope)); i < terminal.block_count(); ++i)
    total = saturating_add(total, terminal.serialized_block(i).size());
  return total;
}

ElementPtr space(float width, float height) {
  return std::make_unique<kivoui::elements::Spacer>(kivoui::Vec2{width, height});
}

// The action type is given explicitly by the caller and created anew on each click, so it must be
// default constructible.
template <class Action>
ElementPtr button(const builder::UiBuilder& appearance, builder::ButtonVariant variant, std::string label,
                  const kivoui::elements::MouseStateHandle& mouse, bool enabled) {
  kivo_core::ui::style::UiComponentStyles sized;
  sized.height = 40;
  sized.font_size = 14;
  const auto styles = builder::button_styles(appearance, variant, sized);
  if (!enabled) {
    // Drawn without hover or press looks, and nothing to click.
    auto look = styles.disabled.value_or(styles.default_style);
    // A variant without a disabled style of its own gets its default look with the text alpha
    // halved: 255 becomes 127 by integer division.
    if (!styles.disabled && look.font_color) look.font_color = look.font_color->with_alpha(look.font_color->a / 2);
    kivoui::elements::TextButton face{look, std::nullopt, std::nullopt, false, std::move(label), mouse, nullptr};
    // No click handler is attached, so a disabled button cannot dispatch its action.
    return face.build().finish();
  }
  kivoui::elements::TextButton face{styles.default_style, styles.hovered, styles.pressed, false, std::move(label),
                                    mouse, nullptr};
  return face.build()
      .on_click([](kivoui::presenter::EventContext& ctx, const kivoui::core::AppContext&, kivoui::Vec2) {
        ctx.dispatch_typed_action(Action{});
      })
      .finish();
}

}  // namespace

sharer::ScrollbackStart scrollback_start_of(const ShareScope& scope) {
  return std::visit(Overloaded{
                        [](const share_scope::ActiveBlock&) -> sharer::ScrollbackStart {
                          return sharer::scrollback_start::LastBlockOnly{};
                        },
                        [](const share_scope::FromBlock& s) -> sharer::ScrollbackStart {
                          return sharer::scrollback_start::FromBlock{s.block_index};
                        },
                        [](const share_scope::StartOfSession&) -> sharer::ScrollbackStart {
                          return sharer::scrollback_start::FromBeginning{};
                        },
                    },
                    scope);
}

// Takes no lock itself, so the condition stated at measure passes on to whoever calls this.
std::uint64_t scope_size(const sharer::SharedTerminal& terminal, const ShareScope& scope) {
  return measure(terminal, scope);
}

ScopeCopy copy_scopes(std::optional<std::size_t> selected_block, sharer::SharedTerminal& terminal) {
  ScopeCopy copy;
  // Held until the function returns, so labels, start positions and copied blocks all describe the
  // same moment of the terminal.
  std::lock_guard guard(terminal.lock());
  const bool alt_screen = terminal.alt_screen_active();
  // Only the alternate screen may come without blocks; on the normal screen an empty list means a
  // broken terminal state.
  if (!alt_screen && terminal.block_count() == 0) kivo::fatal("at least one block should exist");
  std::string active_label(kShareFromCurrentScreen);
  if (!alt_screen) active_label = terminal.last_block_long_running() ? kShareFromCurrentBlock : kShareWithoutScrollback;
  if (selected_block) {
    // Scopes and labels are pushed in pairs because they are matched by index later. With a
    // selected block there are three options, otherwise two.
    copy.scopes.push_back(share_scope::FromBlock{*selected_block});
    copy.labels.emplace_back(kShareFromSelectedBlock);
  }
  copy.scopes.push_back(share_scope::ActiveBlock{});
  copy.labels.push_back(std::move(active_label));
  copy.scopes.push_back(share_scope::StartOfSession{});
  copy.labels.emplace_back(kShareFromStartOfSession);
  if (terminal.block_count() == 0) {
    // With no blocks there is no position to measure from. Each scope still gets an empty entry,
    // which disabled_scopes reads as not disabled.
    copy.starts.assign(copy.scopes.size(), std::nullopt);
    return copy;
  }
  // The whole session's start is the earliest any option has.
  const std::size_t first = sharer::first_shared_block(terminal, scrollback_start_of(share_scope::StartOfSession{}));
  for (const auto& scope : copy.scopes)
    copy.starts.push_back(sharer::first_shared_block(terminal, scrollback_start_of(scope)) - first);
  // Copies from the session's first block to the last. The entries are callables that are
  // serialised when disabled_scopes calls them, which keeps that work out of the locked section.
  for (std::size_t i = first; i < terminal.block_count(); ++i) copy.blocks.push_back(terminal.copy_block(i));
  return copy;
}

std::vector<bool> disabled_scopes(const ScopeCopy& copy, std::uint64_t limit) {
  // The size from each block to the end, from the last block back.
  std::vector<std::uint64_t> from(copy.blocks.size() + 1, 0);
  // Running totals make each option a single lookup. Blocks of 10, 20 and 30 bytes give 60, 50, 30
  // and a closing 0; with limit 40 a start of 0 is disabled and a start of 2 is not. A size equal
  // to the limit is still allowed.
  for (std::size_t i = copy.blocks.size(); i-- > 0;) from[i] = saturating_add(from[i + 1], copy.blocks[i]().size());
  std::vector<bool> disabled;
  // Each block is serialised once: a selected block's history is part of the whole session's.
  for (const auto& start : copy.starts) disabled.push_back(start && from[*start] > limit);
  return disabled;
}

// Keeps the order of the copy, because apply_sizes later matches the disabled flags to the options
// by position.
void ShareSessionModalBody::list_options(const ScopeCopy& copy) {
  std::vector<ShareScopeOption> options;
  for (std::size_t i = 0; i < copy.scopes.size(); ++i) {
    ShareScopeOption option;
    option.scope = copy.scopes[i];
    option.label = copy.labels[i];
    options.push_back(std::move(option));
  }
  // The list is replaced as a whole, after it has been completely built.
  options_ = std::move(options);
}

void ShareSessionModalBody::apply_sizes(const std::vector<bool>& disabled) {
  // Stops at the shorter of the two lists, so a length mismatch leaves the remaining options as
  // they were.
  for (std::size_t i = 0; i < options_.size() && i < disabled.size(); ++i) options_[i].disabled = disabled[i];
  measuring_ = false;
}

void ShareSessionModalBody::refresh_options(std::optional<std::size_t> selected_block, sharer::SharedTerminal& terminal,
                                            std::uint64_t limit) {
  // This version measures before it returns, but it still advances the counter so that a spawned
  // measurement under way cannot overwrite its result.
  ++generation_;
  const ScopeCopy copy = copy_scopes(selected_block, terminal);
  list_options(copy);
  apply_sizes(disabled_scopes(copy, limit));
}

void ShareSessionModalBody::refresh_options(std::optional<std::size_t> selected_block, sharer::SharedTerminal& terminal,
                                            std::uint64_t limit, kivoui::core::ViewContext& cx) {
  const std::uint64_t generation = ++generation_;
  // Shared ownership lets the spawned work use the copy after this function has returned, and
  // without touching the terminal or its lock.
  auto copy = std::make_shared<const ScopeCopy>(copy_scopes(selected_block, terminal));
  list_options(*copy);
  // Must be set before the final notify: the options are shown at once, but none counts as default
  // or chosen until the sizes arrive.
  measuring_ = true;
  cx.spawn<ShareSessionModalBody>([copy, limit] { return disabled_scopes(*copy, limit); },
                                  [generation](ShareSessionModalBody& body, std::vector<bool> disabled,
                                               kivoui::core::ViewContext& bcx) {
                                    // If this task captured 4 and another refresh has since made
                                    // the counter 5, its flags belong to an older list and are
                                    // dropped. measuring_ then stays set for the newer task to
                                    // clear.
                                    if (generation != body.generation_) return;
                                    body.apply_sizes(disabled);
                                    std::string offered;
                                    for (const auto& option : body.options_) {
                                      if (!offered.empty()) offered += "; ";
                                      offered += option.label + (option.disabled ? " (disabled)" : "");
                                    }
                                    kivo::log::get("kivo::terminal::shared_session::share_modal")
                                        ->info("Share dialog offers: {}", offered);
                                    bcx.notify();
                                  });
  cx.notify();
}

// The first option that is not disabled, or nothing while sizes are pending or when every option
// is too large.
std::optional<std::size_t> ShareSessionModalBody::default_index() const {
  if (measuring_) return std::nullopt;
  const auto first = std::find_if(options_.begin(), options_.end(), [](const auto& o) { return !o.disabled; });
  if (first == options_.end()) return std::nullopt;
  return static_cast<std::size_t>(first - options_.begin());
}

std::optional<ShareScope> ShareSessionModalBody::chosen_scope() const {
  if (measuring_) return std::nullopt;
  const auto picked = selection_.get();
  // The user's pick comes first, then the default stored in the selection, and last the default
  // computed from the present options.
  std::optional<std::size_t> index = picked.current ? picked.current : picked.default_selection;
  if (!index) index = default_index();
  // The index may come from the selection rather than from options_, so it is checked again: index
  // 2 of a three-option list lies outside a two-option one, and an option can be disabled after it
  // was picked.
  if (!index || *index >= options_.size() || options_[*index].disabled) return std::nullopt;
  return options_[*index].scope;
}

void ShareSessionModalBody::start(kivoui::core::ViewContext& cx) {
  // Checks the choice again at the time of the click; if nothing can be chosen, no event is
  // emitted.
  if (auto scope = chosen_scope()) cx.emit(ShareSessionModalBodyEvent(share_dialog_event::Share{*scope}));
}

void ShareSessionModalBody::cancel(kivoui::core::ViewContext& cx) {
  cx.emit(ShareSessionModalBodyEvent(share_dialog_event::Cancel{}));
}

ElementPtr ShareSessionModalBody::render(const kivoui::core::AppContext&) const {
  const auto& theme = appearance_.theme;
  std::vector<kivoui::elements::MouseStateHandle> mice;
  std::vector<kivoui::ui_components::RadioOption> rows;
  bool any_disabled = false;
  for (const auto& option : options_) {
    // Handles and rows are filled in the same pass so that both lists keep the order of options_,
    // which is also the order default_index counts in.
    mice.push_back(option.mouse_state);
    rows.push_back({option.label, option.disabled});
    any_disabled = any_disabled || option.disabled;
  }
  kivo_core::ui::style::UiComponentStyles plain;
  plain.font_family = appearance_.ui_font_family;
  plain.font_size = 14;
  plain.font_color = theme.foreground;
  plain.border_color = kivo_core::ui::style::PaintFill::solid(theme.foreground.with_alpha(153));
  kivo_core::ui::style::UiComponentStyles picked = plain;
  picked.border_color = builder::paint_fill(theme.accent);
  picked.background = builder::paint_fill(theme.accent);
  kivo_core::ui::style::UiComponentStyles disabled = plain;
  disabled.font_color = theme.foreground.with_alpha(90);
  disabled.border_color = kivo_core::ui::style::PaintFill::solid(theme.foreground.with_alpha(60));

  auto column = kivoui::elements::Flex::column();
  if (!rows.empty()) {
    // While sizes are pending default_index() is empty, so no row is marked by default yet.
    column.child(kivoui::ui_components::RadioButtons(std::move(mice), std::move(rows), selection_, default_index(), plain,
                                                     picked, disabled, true)
                     .build());
  }
  // One disabled option is enough to show the notice, and it appears once however many there are.
  if (any_disabled) {
    // Truncated and clamped so that the cast to a byte is in range: a theme alpha of 101 gives
    // 60.6 and becomes 60.
    const auto alpha = static_cast<std::uint8_t>(
        std::clamp(std::trunc(static_cast<float>(theme.foreground.a) * 0.6f), 0.0f, 255.0f));
    column.child(space(0, 8));
    column.child(kivoui::ui_components::Text{std::string(kSizeLimitNotice), appearance_.ui_font_family,
                                             appearance_.ui_font_size, theme.foreground.with_alpha(alpha),
                                             appearance_.line_height_ratio}
                     .build());
  }
  column.child(space(0, 24));
  auto buttons = kivoui::elements::Flex::row();
  buttons.child(button<share_dialog_action::Cancel>(appearance_, builder::ButtonVariant::Outlined, "Cancel",
                                                    cancel_button_, true));
  buttons.child(space(8, 0));
  // The enabled state is fixed when the element is built, so a change in the choice reaches this
  // button with the next render.
  buttons.child(button<share_dialog_action::Start>(appearance_, builder::ButtonVariant::Accent, "Start sharing",
                                                   start_button_, start_enabled()));
  column.child(buttons.finish());
  return column.finish();
}

// Ties both button actions to the type rather than to one dialog, so each handler receives the
// body it should act on.
void ShareSessionModalBody::register_type(kivoui::core::AppContext& app) {
  app.add_action<ShareSessionModalBody, share_dialog_action::Start>(
      [](ShareSessionModalBody& body, const share_dialog_action::Start&, kivoui::core::ViewContext& cx) {
        body.start(cx);
      });
  app.add_action<ShareSessionModalBody, share_dialog_action::Cancel>(
      [](ShareSessionModalBody& body, const share_dialog_action::Cancel&, kivoui::core::ViewContext& cx) {
        body.cancel(cx);
      });
}

}  // namespace kivo::terminal::shared_session
