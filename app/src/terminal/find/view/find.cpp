/*
 * Builds the find bar and turns what the user does in it into events for its subscriber. Typing
 * reaches on_editor_event through the editor subscription, while clicks and the bound keys travel
 * as a FindAction to handle_action; Enter and shift-Enter join that path by calling handle_action
 * directly. The bar never searches or moves the focused match itself: it emits a FindEvent and
 * reads the counter and announcement text back from the shared TerminalFindModel. The toggle flags
 * live here and are flipped before their event goes out. register_type has to run on the
 * application for clicks and keys to find their handler.
 */
#include "terminal/find/view/find.h"

#include <cmath>

#include "elements/align.h"
#include "elements/container.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "keymap/binding.h"
#include "terminal/view/element_parts.h"
#include "presenter/contexts.h"
#include "presenter/presenter.h"
#include "settings/input_mode.h"
#include "ui/builder/ui_builder.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/hover_tooltip.h"
#include "ui_components/text.h"

namespace kivo::terminal::find {

namespace {

using element_parts::scaled;
using element_parts::icon;
using element_parts::padded;
using element_parts::row;

namespace elements = kivoui::elements;
using editor::view::EditorEvent;
using editor::view::EditorView;
using elements::ElementPtr;
using kivoui::Color;
using kivoui::Vec2;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using K = FindAction::Kind;

constexpr float bar_width = 500;
// Added to the height of one text line to give the bar's fixed height: at font size 12 and ratio
// 1.2 the line is 14.4, so the bar is 34.4 high.
constexpr float bar_vertical_room = 20;
constexpr std::uint8_t result_role = 14;
constexpr std::uint8_t focus_role = 11;

// The input pinned to the top turns "next" downwards; read anew for every action.
void dispatch(kivoui::presenter::EventContext& ctx, K kind) { ctx.dispatch_typed_action(FindAction(kind)); }

// The hover fill of the bar's buttons: the foreground at 30 % (or the custom theme's share).
Color hover_fill(const kivo_core::ui::theme::KivoTheme& theme) {
  // get_if yields null when the theme's details hold another alternative, and the share then falls
  // back to 30. Both values are percentages, so 30 becomes 0.3.
  const auto* custom = std::get_if<kivo_core::ui::theme::CustomDetails>(&theme.details.value);
  const float share = static_cast<float>(custom ? custom->button_hover_opacity : 30) / 100.0f;
  return kivo_core::ui::theme::tint_over_background(theme, scaled(theme.foreground, share));
}

}  // namespace

// The enum value is used directly as an index into the table, so the names must stay in the order
// of FindAction::Kind. A kind added without a name here would print the wrong text or read past
// the end.
std::string FindAction::debug() const {
  static constexpr const char* names[] = {"Up",          "Down",     "Close", "ToggleFindInBlock", "ToggleCaseSensitivity",
                                          "ToggleRegexSearch", "CmdG", "CmdShiftG"};
  return std::string("FindAction::") + names[static_cast<std::size_t>(kind)];
}

Find::Find(kivoui::core::ModelHandle<TerminalFindModel> find_model, FindStyle style, FindTelemetry telemetry,
           ViewContext& cx)
    : find_model_(std::move(find_model)), style_(std::move(style)), telemetry_(std::move(telemetry)) {
  // The parameters style and telemetry have been moved from by now, so the body reads the members
  // instead. editor_ starts empty and is assigned here because its options depend on style_.
  editor::view::EditorViewOptions options;
  options.font_family = style_.font_family;
  options.font_size = style_.font_size;
  options.line_height_ratio = style_.line_height_ratio;
  options.single_line = true;
  options.navigation_mode = 0;
  options.select_all_on_focus = true;
  // The query comes back selected; one Escape still closes the bar.
  options.escape_to_host = true;
  options.replace_line_breaks_on_paste = true;
  editor_ = cx.app.add_view<EditorView>(cx.window_id(), [&](ViewContext& ecx) { return EditorView(options, ecx); });
  editor::view::EditorStyle editor_style;
  editor_style.text = style_.theme.foreground;
  editor_style.cursor = style_.theme.accent.to_color();
  editor_style.hint_text = scaled(style_.theme.foreground, 0.6f);
  cx.app.update_view(editor_, [&](EditorView& e, ViewContext& ecx) {
    e.set_style(editor_style, ecx);
    e.set_placeholder_text("Find", ecx);
  });
  // Connects the child editor to the bar. Without this subscription neither edits nor Enter and
  // Escape in the field would reach on_editor_event.
  cx.subscribe_to<Find, EditorEvent>(
      editor_.id(), [](Find& find, const EditorEvent& event, ViewContext& vcx) { find.on_editor_event(event, vcx); });
}

void Find::register_type(AppContext& app) {
  app.add_action<Find, FindAction>(
      [](Find& find, const FindAction& action, ViewContext& cx) { find.handle_action(action, cx); });
  using kivoui::keymap::BindingDescription;
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::EditableBinding;
  using kivoui::keymap::Trigger;
  // The predicate names the same "Find" identifier that keymap_context adds, which limits f3 and
  // shift-f3 to a focused find bar; change the two strings together. The keys carry CmdG and
  // CmdShiftG, so they follow the same direction rule as Enter and shift-Enter.
  app.keymap().add_editable_bindings({
      EditableBinding("find:find_next_occurrence",
                      BindingDescription{"Find the next occurrence of your search query", std::nullopt},
                      Trigger::keys("f3"), ContextPredicate::identifier("Find"),
                      std::make_shared<FindAction>(K::CmdG)),
      EditableBinding("find:find_prev_occurrence",
                      BindingDescription{"Find the previous occurrence of your search query", std::nullopt},
                      Trigger::keys("shift-f3"), ContextPredicate::identifier("Find"),
                      std::make_shared<FindAction>(K::CmdShiftG)),
  });
}

// Find keeps no copy of the query; the editor's buffer is the single source, so set_query writes
// there as well.
std::string Find::query(const AppContext& app) const { return app.read_view(editor_).buffer_text(app); }

void Find::set_query(std::string_view text, ViewContext& cx) {
  cx.app.update_view(editor_, [&](EditorView& e, ViewContext& ecx) { e.set_buffer_text(text, ecx); });
}

void Find::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  // An empty value means the bar itself received focus, which is then handed to the editor so that
  // typing works at once. Returning early for a set value keeps the bar from requesting focus
  // again in answer to its own request.
  if (focused) return;  // focus reaching the editor inside
  cx.focus(editor_.id());
  cx.notify();
  // Stored as the latest announcement until the next edit or match move replaces it with a result
  // text through announce.
  announced_ = kivoui::accessibility::AccessibilityContent(
      "Type searched phrase.", "Press escape to quit, use enter and shift-enter to navigate between matches",
      focus_role);
}

void Find::on_editor_event(const EditorEvent& event, ViewContext& cx) {
  switch (event.kind) {
    case EditorEvent::Kind::Edited: {
      std::string text = query(cx.app);
      // An empty buffer is sent as an absent query rather than an empty string. The condition is
      // evaluated before the move, so testing and moving text in one expression is well defined.
      cx.emit(FindEvent{find_event::Update{text.empty() ? std::nullopt : std::optional(std::move(text))}});
      // The event goes out first because the announcement is built from the model as it stands at
      // this call, not from the text just typed.
      announce(cx);
      cx.notify();
      break;
    }
    // Going through handle_action rather than emitting FocusMatch here keeps the choice of
    // direction in one place.
    case EditorEvent::Kind::Enter: handle_action(FindAction(K::CmdG), cx); break;
    case EditorEvent::Kind::ShiftEnter: handle_action(FindAction(K::CmdShiftG), cx); break;
    case EditorEvent::Kind::Escape: cx.emit(FindEvent{find_event::Close{}}); break;
    default: break;
  }
}

void Find::report_toggle(std::string_view option, bool enabled) const {
  // telemetry_ may be unset, and calling an empty std::function throws std::bad_function_call.
  if (telemetry_) telemetry_(option, enabled);
}

void Find::handle_action(const FindAction& action, ViewContext& cx) {
  // Shared by the four match-moving kinds: emit the direction, rebuild the announcement from the
  // model, then request a redraw so the counter is read again.
  const auto focus = [&](bool down) {
    cx.emit(FindEvent{find_event::FocusMatch{down}});
    announce(cx);
    cx.notify();
  };
  switch (action.kind) {
    case K::Up: focus(false); break;
    case K::Down: focus(true); break;
    case K::Close: cx.emit(FindEvent{find_event::Close{}}); break;
    case K::ToggleFindInBlock: {
      // With no block to search in, the action is dropped without an event or telemetry. Otherwise
      // the state flips between On and Off and can never become Unavailable from here.
      if (find_in_block_ == FindInBlockState::Unavailable) return;
      find_in_block_ = find_in_block_ == FindInBlockState::On ? FindInBlockState::Off : FindInBlockState::On;
      const bool on = find_in_block_ == FindInBlockState::On;
      report_toggle("FindInBlock", on);
      cx.emit(FindEvent{find_event::FindInBlockToggled{on}});
      break;
    }
    case K::ToggleCaseSensitivity:
      // The flag flips before it is reported and emitted, so telemetry and subscribers both
      // receive the new state, not the old one.
      case_sensitive_ = !case_sensitive_;
      report_toggle("CaseSensitive", case_sensitive_);
      cx.emit(FindEvent{find_event::CaseSensitivityToggled{case_sensitive_}});
      break;
    case K::ToggleRegexSearch:
      regex_ = !regex_;
      report_toggle("Regex", regex_);
      cx.emit(FindEvent{find_event::RegexToggled{regex_}});
      break;
    // The next occurrence moves away from the input: up the screen unless the input is on top.
    case K::CmdG: focus(settings::input_mode::is_pinned_to_top(cx.app)); break;
    // The mirror of CmdG. With the input on top CmdG moves down and this moves up; otherwise CmdG
    // moves up and this moves down. The Up and Down kinds ignore the input's place.
    case K::CmdShiftG: focus(!settings::input_mode::is_pinned_to_top(cx.app)); break;
  }
}

kivoui::accessibility::AccessibilityContent Find::announce_result(const AppContext& app) {
  const TerminalFindModel& model = app.read_model(find_model_);
  // The model's position counts from zero: position 2 with 12 visible matches reads "Result 3 of
  // 12." The focused position alone decides between this text and "No results."
  if (const auto position = model.focused_match_position()) {
    const std::string text = "Result " + std::to_string(*position + 1) + " of " +
                             std::to_string(model.visible_match_count()) + ".";
    return {text, std::string("Use enter and shift-enter to navigate between matches. Escape to quit."), result_role};
  }
  return {"No results.", std::nullopt, result_role};
}

void Find::announce(ViewContext& cx) { announced_ = announce_result(cx.app); }

std::string Find::counter_text(std::optional<std::size_t> position, std::size_t count) {
  return std::to_string(position ? *position + 1 : 0) + "/" + std::to_string(count);
}

// The mouse handle belongs to the view and outlives each element tree, which is how the hover
// state read here carries over from one render to the next. The same handle goes to the Hoverable
// and to the tooltip, so colour, click area and tooltip follow one state.
ElementPtr Find::render_toggle(std::string_view path, bool active, const elements::MouseStateHandle& mouse, K action,
                               std::string_view tooltip, float spacing, float icon_size) const {
  const auto& theme = style_.theme;
  const bool hovered = mouse.with([](const elements::MouseState& s) { return s.is_mouse_over; });
  // Being active wins over hovering: an active toggle keeps the accent colour, while an inactive
  // one goes from 0.6 to 0.9 of the foreground under the mouse.
  const Color color = active ? theme.accent.to_color() : scaled(theme.foreground, hovered ? 0.9f : 0.6f);
  elements::Container face(icon(path, color, icon_size));
  face.with_padding(elements::Edges::all(2)).with_corner_radius(kivoui::scene::CornerRadius::points(3));
  if (active || hovered) face.with_background(hover_fill(theme));
  elements::Hoverable button(face.finish(), mouse);
  // action is captured by value because the handler runs after this method has returned. The click
  // comes back to the view as a typed action, since render is const and cannot change the flags
  // itself.
  button.on_click([action](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) { dispatch(ctx, action); });
  const kivo_core::ui::builder::UiBuilder ui{theme, style_.font_family, 12.0f, 14.0f, style_.line_height_ratio};
  auto with_tooltip = kivoui::ui_components::with_hover_tooltip(
      ui, mouse, button.finish(), std::string(tooltip), std::nullopt, kivoui::ui_components::TooltipPlacement::CenterStart,
      kivoui::ui_components::TooltipPlacement::CenterStart, {0, 28});
  return padded(std::move(with_tooltip), {0, spacing, 0, 0});
}

ElementPtr Find::render_arrow_button(const elements::MouseStateHandle& mouse, bool down, float icon_size,
                                     std::size_t visible) const {
  const auto& theme = style_.theme;
  const bool hovered = mouse.with([](const elements::MouseState& s) { return s.is_mouse_over; });
  // With no visible matches the arrow is drawn at 0.6 and gets no hover fill below. The click
  // handler is attached in either case.
  elements::Container face(icon(down ? "bundled/svg/arrow-narrow-down.svg" : "bundled/svg/arrow-narrow-up.svg",
                                scaled(theme.foreground, visible > 0 ? 0.9f : 0.6f), icon_size));
  face.with_padding(elements::Edges::all(2)).with_corner_radius(kivoui::scene::CornerRadius::points(3));
  if (visible > 0 && hovered) face.with_background(hover_fill(theme));
  elements::Hoverable button(face.finish(), mouse);
  button.on_click([down](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
    dispatch(ctx, down ? K::Down : K::Up);
  });
  return padded(button.finish(), {0, 4, 0, 0});
}

// Has no disabled look, unlike the arrows, because closing does not depend on there being matches.
ElementPtr Find::render_close_button(float icon_size) const {
  const auto& theme = style_.theme;
  const bool hovered = close_button_.with([](const elements::MouseState& s) { return s.is_mouse_over; });
  elements::Container face(icon("bundled/svg/x-close.svg", scaled(theme.foreground, 0.9f), icon_size));
  face.with_padding(elements::Edges::all(2)).with_corner_radius(kivoui::scene::CornerRadius::points(3));
  if (hovered) face.with_background(hover_fill(theme));
  elements::Hoverable button(face.finish(), close_button_);
  button.on_click([](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) { dispatch(ctx, K::Close); });
  return padded(button.finish(), {0, 4, 0, 0});
}

ElementPtr Find::render(const AppContext& app) const {
  const auto& theme = style_.theme;
  const float line = style_.font_size * style_.line_height_ratio;
  const TerminalFindModel& model = app.read_model(find_model_);
  // Read once, so that the counter and both arrows agree on the number of matches within one
  // render.
  const std::size_t visible = model.visible_match_count();

  auto field_row = row();
  // The flex factor lets the query editor take the width the toggles leave over; the field does
  // the same in the outer row beside the counter and buttons.
  field_row.child(std::make_unique<elements::FlexItem>(std::make_unique<kivoui::presenter::ChildView>(editor_.id()), 1.0f));
  field_row.child(render_toggle("bundled/svg/regex.svg", regex_, regex_toggle_, K::ToggleRegexSearch, "Regex toggle",
                                4, line));
  field_row.child(std::make_unique<elements::SavePosition>(
      render_toggle("bundled/svg/case-sensitive.svg", case_sensitive_, case_sensitive_toggle_,
                    K::ToggleCaseSensitivity, "Case sensitive search", 4, line),
      "case_sensitive_button"));
  // Leaving the toggle out mirrors handle_action, which ignores ToggleFindInBlock in this state.
  if (find_in_block_ != FindInBlockState::Unavailable) {
    field_row.child(std::make_unique<elements::SavePosition>(
        render_toggle("bundled/svg/corners-of-box.svg", find_in_block_ == FindInBlockState::On, find_in_block_toggle_,
                      K::ToggleFindInBlock, "Find in selected block", 0, line),
        "find_in_block_button"));
  }
  elements::Container field(field_row.finish());
  field.with_padding({2, 6, 2, 4})
      .with_corner_radius(kivoui::scene::CornerRadius::points(4))
      .with_background(kivo_core::ui::theme::foreground_overlay_5(theme))
      .with_border(kivoui::scene::Border::all(1, kivo_core::ui::theme::foreground_overlay_15(theme)));

  auto bar_row = row();
  bar_row.child(std::make_unique<elements::FlexItem>(field.finish(), 1.0f));
  bar_row.child(padded(kivoui::ui_components::Text{counter_text(model.focused_match_position(), visible),
                                                   style_.font_family, 12.0f, scaled(theme.foreground, 0.6f), 1.2f}
                           .build(),
                       {0, 8, 0, 4}));
  bar_row.child(render_arrow_button(down_button_, true, line * 0.8f, visible));
  bar_row.child(render_arrow_button(up_button_, false, line * 0.8f, visible));
  bar_row.child(render_close_button(line * 0.8f));

  elements::Container bar(bar_row.finish());
  bar.with_padding({6, 8, 6, 8})
      .with_background(theme.background.to_color())
      .with_border(kivoui::scene::Border::all(1, kivo_core::ui::theme::foreground_overlay_15(theme)))
      .with_corner_radius(kivoui::scene::CornerRadius::points(4));
  // The strict constraint fixes both dimensions, so the bar keeps its size however long the query
  // or counter grows.
  auto sized = std::make_unique<elements::ConstrainedBox>(
      bar.finish(), elements::SizeConstraint::strict({bar_width, line + bar_vertical_room}));
  return std::make_unique<elements::Align>(std::move(sized), Vec2{1, -1});
}

}  // namespace kivo::terminal::find
