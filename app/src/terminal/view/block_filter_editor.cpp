#include "terminal/view/block_filter_editor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "elements/align.h"
#include "elements/container.h"
#include "elements/dismiss.h"
#include "elements/empty.h"
#include "elements/flex/flex.h"
#include "elements/image.h"
#include "elements/size_elements.h"
#include "terminal/view/element_parts.h"
#include "presenter/contexts.h"
#include "presenter/presenter.h"
#include "ui/builder/ui_builder.h"
#include "ui/theme/theme_colors.h"
#include "ui_components/hover_tooltip.h"
#include "ui_components/styles.h"
#include "ui_components/text.h"

namespace kivo::terminal::view {

namespace {

using element_parts::scaled;
using element_parts::icon;
using element_parts::row;

namespace elements = kivoui::elements;
namespace theme_colors = kivo_core::ui::theme;
using editor::view::EditorEvent;
using editor::view::EditorView;
using elements::ElementPtr;
using kivoui::Color;
using kivoui::Vec2;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using K = BlockFilterEditorAction::Kind;

constexpr float editor_width = 380;
// The groups' vertical padding (12), the outer padding (8) and the borders (2).
constexpr float editor_vertical_room = 22;
constexpr float context_lines_field_width = 24;
constexpr std::uint16_t most_context_lines_by_step = 99;
constexpr std::uint8_t focus_role = 11;

ElementPtr with_margin(ElementPtr child, elements::Edges margin) {
  elements::Container box(std::move(child));
  box.with_margin(margin);
  return box.finish();
}

ElementPtr field(const kivoui::core::ViewHandle<EditorView>& editor, std::optional<float> width, float h) {
  auto child = std::make_unique<kivoui::presenter::ChildView>(editor.id());
  if (!width) {
    const elements::SizeConstraint height{{0, h}, {std::numeric_limits<float>::infinity(), h}};
    return std::make_unique<elements::ConstrainedBox>(std::move(child), height);
  }
  return std::make_unique<elements::ConstrainedBox>(std::move(child), elements::SizeConstraint::strict({*width, h}));
}

// The foreground at the theme's hover opacity (30 % when it sets none) over the background.
Color hover_fill(const kivo_core::ui::theme::KivoTheme& theme) {
  const auto* custom = std::get_if<kivo_core::ui::theme::CustomDetails>(&theme.details.value);
  const float share = static_cast<float>(custom ? custom->button_hover_opacity : 30) / 100.0f;
  return theme_colors::tint_over_background(theme, scaled(theme.foreground, share));
}

kivoui::scene::Fill fill_of(const kivo_core::ui::color::Fill& fill) {
  return kivoui::ui_components::scene_fill(kivo_core::ui::builder::paint_fill(fill));
}

bool hovered(const elements::MouseStateHandle& mouse) {
  return mouse.with([](const elements::MouseState& s) { return s.is_mouse_over; });
}

}  // namespace

std::string BlockFilterEditorAction::debug() const {
  static constexpr const char* names[] = {"Close", "ToggleRegex", "ToggleCaseSensitivity", "ToggleInvertFilter",
                                          "ClearQuery"};
  return names[static_cast<std::size_t>(kind)];
}

std::uint16_t parse_context_lines(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  std::uint16_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return 0;
  return value;
}

BlockFilterEditor::BlockFilterEditor(BlockFilterEditorStyle style, ViewContext& cx) : style_(std::move(style)) {
  editor::view::EditorViewOptions options;
  options.font_family = style_.font_family;
  options.font_size = style_.font_size;
  options.line_height_ratio = style_.line_height_ratio;
  options.single_line = true;
  options.navigation_mode = 0;  // Tab, Up and Down come to the editor
  options.size_to_content = false;
  options.replace_line_breaks_on_paste = true;
  query_editor_ = cx.app.add_view<EditorView>(cx.window_id(), [&](ViewContext& ecx) { return EditorView(options, ecx); });
  options.font_size = 12;
  options.input_filter = editor::InputFilter::UnsignedShort;
  context_lines_editor_ =
      cx.app.add_view<EditorView>(cx.window_id(), [&](ViewContext& ecx) { return EditorView(options, ecx); });

  editor::view::EditorStyle editor_style;
  editor_style.text = style_.theme.foreground;
  editor_style.cursor = style_.theme.accent.to_color();
  editor_style.hint_text = scaled(style_.theme.foreground, 0.6f);
  cx.app.update_view(query_editor_, [&](EditorView& e, ViewContext& ecx) {
    e.set_style(editor_style, ecx);
    e.set_placeholder_text("Filter block output", ecx);
  });
  cx.app.update_view(context_lines_editor_, [&](EditorView& e, ViewContext& ecx) {
    e.set_style(editor_style, ecx);
    e.set_buffer_text("0", ecx);
  });
  announced_texts_ = {"", "0"};
  cx.subscribe_to<BlockFilterEditor, EditorEvent>(
      query_editor_.id(), [](BlockFilterEditor& editor, const EditorEvent& event, ViewContext& vcx) {
        editor.on_field_event(true, event, vcx);
      });
  cx.subscribe_to<BlockFilterEditor, EditorEvent>(
      context_lines_editor_.id(), [](BlockFilterEditor& editor, const EditorEvent& event, ViewContext& vcx) {
        editor.on_field_event(false, event, vcx);
      });
}

void BlockFilterEditor::register_type(AppContext& app) {
  app.add_action<BlockFilterEditor, BlockFilterEditorAction>(
      [](BlockFilterEditor& editor, const BlockFilterEditorAction& action, ViewContext& cx) {
        editor.handle_action(action, cx);
      });
}

void BlockFilterEditor::on_focus(std::optional<kivoui::EntityId> focused, ViewContext& cx) {
  if (focused) return;  // the focus reached one of the fields inside
  cx.focus(query_editor_.id());
  announced_ = kivoui::accessibility::AccessibilityContent("Type searched phrase.", "Press escape to quit", focus_role);
  cx.notify();
}

std::pair<std::string, std::string> BlockFilterEditor::field_texts(const AppContext& app) const {
  return {app.read_view(query_editor_).buffer_text(app), app.read_view(context_lines_editor_).buffer_text(app)};
}

BlockFilterQuery BlockFilterEditor::current_filter(const AppContext& app) const {
  auto [query, context_lines] = field_texts(app);
  return {std::move(query), parse_context_lines(context_lines), is_regex_, is_case_sensitive_, is_inverted_, true};
}

void BlockFilterEditor::announce(ViewContext& cx) {
  announced_texts_ = field_texts(cx.app);
  cx.emit(BlockFilterEditorEvent{block_filter_editor_event::FilterUpdated{current_filter(cx.app)}});
  cx.notify();
}

void BlockFilterEditor::on_field_event(bool query_field, const EditorEvent& event, ViewContext& cx) {
  switch (event.kind) {
    case EditorEvent::Kind::Edited:
      if (field_texts(cx.app) != announced_texts_) announce(cx);
      break;
    case EditorEvent::Kind::Escape: cx.emit(BlockFilterEditorEvent{block_filter_editor_event::Closed{}}); break;
    case EditorEvent::Kind::Navigate:
      switch (event.navigation) {
        case editor::NavigationKey::Next:
          cx.focus(query_field ? context_lines_editor_.id() : query_editor_.id());
          break;
        case editor::NavigationKey::Up:
          if (!query_field) step_context_lines(1, cx);
          break;
        case editor::NavigationKey::Down:
          if (!query_field) step_context_lines(-1, cx);
          break;
        default: break;
      }
      break;
    default: break;
  }
}

void BlockFilterEditor::step_context_lines(int delta, ViewContext& cx) {
  const int now = parse_context_lines(cx.app.read_view(context_lines_editor_).buffer_text(cx.app));
  const int next = std::clamp(now + delta, 0, static_cast<int>(most_context_lines_by_step));
  cx.app.update_view(context_lines_editor_,
                     [&](EditorView& e, ViewContext& ecx) { e.set_buffer_text(std::to_string(next), ecx); });
  announce(cx);
}

void BlockFilterEditor::handle_action(const BlockFilterEditorAction& action, ViewContext& cx) {
  switch (action.kind) {
    case K::Close: cx.emit(BlockFilterEditorEvent{block_filter_editor_event::Closed{}}); break;
    case K::ToggleRegex:
      is_regex_ = !is_regex_;
      announce(cx);
      break;
    case K::ToggleCaseSensitivity:
      is_case_sensitive_ = !is_case_sensitive_;
      announce(cx);
      break;
    case K::ToggleInvertFilter:
      is_inverted_ = !is_inverted_;
      announce(cx);
      break;
    case K::ClearQuery:
      clear_query(cx);
      cx.focus(query_editor_.id());
      break;
  }
}

void BlockFilterEditor::clear_query(ViewContext& cx) {
  cx.app.update_view(query_editor_, [](EditorView& e, ViewContext& ecx) { e.set_buffer_text("", ecx); });
  announce(cx);
}

void BlockFilterEditor::open(std::optional<std::size_t> count, const std::optional<BlockFilterQuery>& filter,
                             ViewContext& cx) {
  count_ = count;
  is_regex_ = filter && filter->is_regex;
  is_case_sensitive_ = filter && filter->is_case_sensitive;
  is_inverted_ = filter && filter->is_inverted;
  const std::string context_lines = filter ? std::to_string(filter->context_lines) : "0";
  cx.app.update_view(context_lines_editor_, [&](EditorView& e, ViewContext& ecx) { e.set_buffer_text_with_options(context_lines, ecx); });
  if (filter) {
    cx.app.update_view(query_editor_, [&](EditorView& e, ViewContext& ecx) { e.set_buffer_text_with_options(filter->query, ecx); });
  }
  // Filling the fields is no edit of the user's: the block keeps the filter it has.
  announced_texts_ = field_texts(cx.app);
  cx.notify();
}

ElementPtr BlockFilterEditor::render_toggle(std::string_view path, bool on, const elements::MouseStateHandle& mouse, K action,
                                            std::optional<std::string_view> tooltip, float h) const {
  const auto& theme = style_.theme;
  const Color tint = scaled(theme_colors::main_text_color(theme, kivo_core::ui::color::Fill::solid(theme_colors::foreground_overlay_10(theme))), 0.9f);
  elements::Container face(icon(path, tint, h));
  face.with_padding(elements::Edges::all(2)).with_corner_radius(kivoui::scene::CornerRadius::points(4));
  if (on) {
    face.with_border(kivoui::scene::Border::all(1, fill_of(theme.accent)))
        .with_background(fill_of(theme_colors::accent_overlay_25(theme)));
  } else if (hovered(mouse)) {
    face.with_border(kivoui::scene::Border::all(1, hover_fill(theme))).with_background(hover_fill(theme));
  }
  elements::Hoverable button(face.finish(), mouse);
  button.on_click([action](kivoui::presenter::EventContext& ctx, const AppContext&, Vec2) {
    ctx.dispatch_typed_action(BlockFilterEditorAction(action));
  });
  ElementPtr shown = button.finish();
  if (tooltip) {
    const kivo_core::ui::builder::UiBuilder ui{theme, style_.font_family, 12.0f, 14.0f, style_.line_height_ratio};
    // Above the button, 5 up.
    shown = kivoui::ui_components::with_hover_tooltip(ui, mouse, std::move(shown), std::string(*tooltip), std::nullopt,
                                                      kivoui::ui_components::TooltipPlacement::CenterStart,
                                                      kivoui::ui_components::TooltipPlacement::CenterStart,
                                                      {0, -(h + 4 + 5 + 14)});
  }
  return with_margin(std::move(shown), {0, 0, 0, 4});
}

ElementPtr BlockFilterEditor::render_context_lines_icon(float h) const {
  const auto& theme = style_.theme;
  const Color tint = scaled(theme_colors::main_text_color(theme, theme.background), 0.9f);
  const float side = std::max(h - 4, 1.0f);
  elements::Hoverable area(icon("bundled/svg/distribute-spacing-vertical.svg", tint, side), context_lines_icon_);
  const kivo_core::ui::builder::UiBuilder ui{theme, style_.font_family, 12.0f, 14.0f, style_.line_height_ratio};
  return kivoui::ui_components::with_hover_tooltip(ui, context_lines_icon_, area.finish(),
                                                   "Show context lines around matches", std::nullopt,
                                                   kivoui::ui_components::TooltipPlacement::CenterStart,
                                                   kivoui::ui_components::TooltipPlacement::CenterStart,
                                                   {0, -(side + 5 + 14)});
}

ElementPtr BlockFilterEditor::render(const AppContext&) const {
  const auto& theme = style_.theme;
  const float h = style_.font_size * style_.line_height_ratio;
  const Color fg5 = theme_colors::foreground_overlay_5(theme);
  const Color fg10 = theme_colors::foreground_overlay_10(theme);
  const Color fg15 = theme_colors::foreground_overlay_15(theme);

  auto filter_row = row();
  filter_row.child(std::make_unique<elements::FlexItem>(field(query_editor_, std::nullopt, h), 1.0f));
  if (count_ && !is_inverted_) {
    const Color faint = scaled(theme_colors::main_text_color(theme, kivo_core::ui::color::Fill::solid(fg10)), 0.4f);
    filter_row.child(with_margin(
        kivoui::ui_components::Text{std::to_string(*count_), style_.font_family, style_.font_size, faint, 1.2f}.build(),
        {0, 0, 0, 8}));
  }
  filter_row.child(render_toggle("bundled/svg/x-circle.svg", false, clear_button_, K::ClearQuery, std::nullopt, h));
  elements::Container divider(std::make_unique<elements::ConstrainedBox>(std::make_unique<elements::Empty>(),
                                                                        elements::SizeConstraint::strict({1, h})));
  divider.with_background(scaled(theme.foreground, 0.15f)).with_margin({0, 0, 0, 8});
  filter_row.child(divider.finish());
  filter_row.child(render_toggle("bundled/svg/regex.svg", is_regex_, regex_toggle_, K::ToggleRegex, "Regex toggle", h));
  filter_row.child(render_toggle("bundled/svg/case-sensitive.svg", is_case_sensitive_, case_toggle_,
                                 K::ToggleCaseSensitivity, "Case sensitive search", h));
  filter_row.child(render_toggle("bundled/svg/repeat-01.svg", is_inverted_, invert_toggle_, K::ToggleInvertFilter,
                                 "Invert filter", h));
  elements::Container filter_group(filter_row.finish());
  filter_group.with_padding({6, 6, 6, 0})
      .with_background(fg5)
      .with_border(kivoui::scene::Border::all(1, fg15))
      .with_corner_radius(kivoui::scene::CornerRadius::points(4));

  auto context_row = row();
  context_row.child(with_margin(render_context_lines_icon(h), {0, 0, 0, 4}));
  context_row.child(with_margin(field(context_lines_editor_, context_lines_field_width, h), {0, 8, 0, 0}));
  elements::Container context_group(context_row.finish());
  context_group.with_padding({6, 8, 6, 4})
      .with_margin({0, 4, 0, 0})
      .with_background(fg5)
      .with_border(kivoui::scene::Border::all(1, fg15))
      .with_corner_radius(kivoui::scene::CornerRadius::points(4));

  auto outer_row = row();
  outer_row.child(std::make_unique<elements::FlexItem>(filter_group.finish(), 1.0f));
  outer_row.child(context_group.finish());
  elements::Container outer(outer_row.finish());
  outer.with_background(fg10);
  auto sized = std::make_unique<elements::ConstrainedBox>(
      outer.finish(), elements::SizeConstraint::strict({editor_width, h + editor_vertical_room}));

  elements::Container frame(std::move(sized));
  frame.with_padding(elements::Edges::all(4))
      .with_background(fg10)
      .with_corner_radius(kivoui::scene::CornerRadius::points(4))
      .with_drop_shadow({{0, 10}, Color{0, 0, 0, 0x20}, 10, 30});
  // A press anywhere beside the editor closes it, as Escape does.
  auto dismiss = std::make_unique<elements::Dismiss>(frame.finish(), [](kivoui::presenter::EventContext& ctx, const AppContext&) {
    ctx.dispatch_typed_action(BlockFilterEditorAction(K::Close));
  });
  return std::make_unique<elements::Align>(std::move(dismiss), Vec2{1, -1});
}

}  // namespace kivo::terminal::view
