/*
 * Builds the prompt dialog's elements from an editing state and feeds the user's input back into
 * that state. Controls send a PromptEditorAction rather than touching the modal; handle_action
 * applies it and asks for a new render, so data runs from state to elements to action and back.
 * save picks the write that fits the state's choice. open must come first: it fills the lists and
 * sets open_source_, without which render yields an empty element. Rectangles recorded under ids
 * shared with the state code let a drag find its target.
 */
#include "prompt_editor/prompt_editor_modal.h"

#include "appearance/terminal_font.h"
#include "context_chips/prompt.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/empty.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/flex/wrap.h"
#include "elements/rect.h"
#include "elements/save_position.h"
#include "elements/size_elements.h"
#include "elements/stack/stack.h"
#include "elements/text/text.h"
#include "errors/report_error.h"
#include "keymap/binding.h"
#include "log.h"
#include "presenter/contexts.h"
#include "presenter/presenter.h"
#include "prompt_editor/prompt_choices.h"
#include "settings/declare.h"
#include "settings/session_settings.h"
#include "dialogs/dialog_colours.h"

namespace kivo::prompt_editor {
namespace {

using dialogs::dialog_background;
using dialogs::dialog_border;
using dialogs::text_colour;
using dialogs::button_background;

namespace el = kivoui::elements;
namespace act = editor_action;
using kivoui::core::AppContext;
using kivoui::core::ViewContext;
using settings::HonorPS1;
using settings::SavedPrompt;
using settings::SessionSettings;

// The state code logs under this same name, so errors and drag warnings of the editor appear
// together.
constexpr std::string_view module = "kivo::prompt::editor_modal";

constexpr kivoui::Color dim_text{150, 150, 160, 255};
constexpr kivoui::Color accent{0x3a, 0x7b, 0xd5, 255};
constexpr kivoui::Color unused_chip_fill{56, 56, 66, 255};
constexpr kivoui::Color used_chip_fill = accent.with_alpha(26);  // 10 % of the accent
constexpr kivoui::Color scrim_colour{0, 0, 0, 96};
constexpr float dialog_width = 700;
constexpr float dialog_padding = 16;
// Also taken off the chip rows' width, which comes to 700 - 2 * 16 - 22 = 646; a larger indent
// narrows the rows by the same amount.
constexpr float choice_indent = 22;
// The chip rows span the dialog: a chip let go past the end of a row is still inside it.
constexpr float row_width = dialog_width - 2 * dialog_padding - choice_indent;
constexpr float font_size = 13;

// The enumerator's number is the array index, so the labels must stand in the order in which
// PromptSeparator declares its values; an enumerator without a label would read past the end.
std::string_view separator_label(PromptSeparator s) {
  constexpr std::string_view labels[] = {"None", "%", "$", ">"};
  return labels[static_cast<std::size_t>(s)];
}

// The click and drag handlers built below go through here. They capture plain values and no
// pointer to the modal, so an element that outlives a state change cannot write to old data.
void dispatch(el::EventContext& ctx, PromptEditorAction action) { ctx.dispatch_typed_action(std::move(action)); }

// The view is copied into a string of the element's own, so a caller may pass a temporary, as the
// separator button does with its joined label.
el::ElementPtr text(std::string_view value, kivoui::fonts::FamilyId font, float size, kivoui::Color colour) {
  auto t = std::make_unique<el::Text>(std::string(value), font, size);
  t->with_color(colour);
  return t;
}

// The margin goes on a new container around the child, which keeps it outside the child's own
// padding, border and background.
el::ElementPtr margin(el::ElementPtr child, el::Edges edges) {
  auto box = std::make_unique<el::Container>(std::move(child));
  box->with_margin(edges);
  return box;
}

// A clickable text button; a disabled one does not send its action.
el::ElementPtr button(std::string_view label, float size, kivoui::Color fill, kivoui::fonts::FamilyId font,
                      el::MouseStateHandle state, std::optional<PromptEditorAction> action) {
  // The action doubles as the enabled flag: without one the label is dimmed, the hoverable is
  // disabled and no click handler is attached.
  const bool enabled = action.has_value();
  auto box = std::make_unique<el::Container>(text(label, font, size, enabled ? text_colour : dim_text));
  box->with_padding({6, 12, 6, 12}).with_corner_radius(kivoui::scene::CornerRadius::points(4)).with_background(fill);
  el::Hoverable hoverable(std::move(box), std::move(state));
  hoverable.disabled(!enabled);
  if (action) {
    hoverable.with_cursor(kivoui::CursorShape::PointingHand)
        .on_click([a = std::move(*action)](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) { dispatch(ctx, a); });
  }
  return hoverable.finish();
}

// A radio choice: its mark and label, clickable, over its body.
el::ElementPtr choice(std::string_view label, bool selected, PromptEditorAction action, el::MouseStateHandle state,
                      kivoui::fonts::FamilyId font, el::ElementPtr body) {
  auto row = el::Flex::row();
  row.cross_axis_alignment(el::CrossAxisAlignment::Center);
  row.child(text(selected ? "\u25C9" : "\u25CB", font, 14, selected ? accent : text_colour));
  row.child(margin(text(label, font, 14, text_colour), {0, 8, 0, 0}));
  el::Hoverable header(row.finish(), std::move(state));
  header.with_cursor(kivoui::CursorShape::PointingHand)
      .on_click([action](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) { dispatch(ctx, action); });
  // The body is placed beside the clickable header, not inside it, so a click on a chip or button
  // in the body does not also send the choice's action.
  auto column = el::Flex::column();
  column.child(header.finish());
  column.child(margin(std::move(body), {8, choice_indent, 0, 0}));
  return margin(column.finish(), {12, 0, 0, 0});
}

// Finds the rectangle that a SavePosition element recorded under this id. The answer describes
// what was last painted, not the lists as they stand after later edits, and is empty when the
// window has no presenter.
std::optional<kivoui::Rect> painted(const AppContext& app, kivoui::WindowId window, std::string_view id) {
  auto presenter = app.presenter(window);
  if (!presenter) return std::nullopt;
  return presenter->borrow()->position_cache().get(std::string(id));
}

// Hands out a reference, not a copy, so callers read what they need before anything writes the
// settings.
const settings::PromptChipSelection& saved_prompt(const AppContext& app) {
  return app.read_model(app.get_singleton_model<SessionSettings>()).get<SavedPrompt>();
}

// HonorPS1 is tested first and wins over a saved chip prompt: with the flag on and custom chips
// saved, the result is ShellPrompt, and the chips are still loaded into the lists by open.
PromptChoice choice_from_settings(const AppContext& app) {
  const SessionSettings& group = app.read_model(app.get_singleton_model<SessionSettings>());
  if (group.get<HonorPS1>()) return PromptChoice::ShellPrompt;
  return group.get<SavedPrompt>().is_default() ? PromptChoice::DefaultChips : PromptChoice::CustomChips;
}

// Success is silent. A failure goes to the error report and has no effect on the dialog.
void report(const std::expected<void, std::string>& written) {
  if (!written) kivo_core::errors::report_error({written.error(), {}}, module);
}

// Joins several lambdas into one visitor whose call operators overload on the argument type.
// std::visit needs a match for each alternative, so a new action without a handler does not
// compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace

// Indexed by the variant's alternative number, so the names must keep the order of
// PromptEditorAction::Value: DropChip is the fifth alternative, has index 4 and finds the fifth
// name. Adding or moving an alternative means changing both.
std::string PromptEditorAction::debug() const {
  static constexpr const char* names[] = {"Cancel",         "Save",          "StartDraggingChip",    "DragChip",
                                          "DropChip",       "UsePS1",        "UseKivoPrompt",        "ResetKivoPrompt",
                                          "RemoveFromUsed", "ToggleSameLinePrompt", "SetKivoPromptSeparator",
                                          "ToggleSeparatorMenu"};
  return names[value.index()];
}

// Gives state() the saved choice, same-line flag and separator before the first opening. The chip
// lists stay empty until open builds them.
PromptEditorModal::PromptEditorModal(ViewContext& cx) : font_(appearance::terminal_font_family(cx.app)) {
  state_.choice = choice_from_settings(cx.app);
  if (const auto& saved = saved_prompt(cx.app); saved.custom) {
    state_.same_line = saved.custom->same_line_prompt_enabled;
    state_.separator = saved.custom->separator;
  }
}

// Resets first, so opening again without a cancel in between does not carry over chips, a running
// drag or the dirty flag.
void PromptEditorModal::open(std::optional<std::string> ps1_preview, PromptEditorOpenSource source, ViewContext& cx) {
  state_.close_reset();
  separator_menu_open_ = false;
  ps1_preview_ = std::move(ps1_preview);
  // This value has two uses: while it is set the dialog counts as open, and on closing it tells
  // the event whether the appearance page asked for the editor.
  open_source_ = source;
  const auto& prompt = cx.app.read_model(context_chips::prompt_model(cx.app));
  state_.build_lists(prompt.chips);
  state_.choice = choice_from_settings(cx.app);
  // The separator is read again with the rest: after a cancelled change the editor shows what
  // is saved, not what was thrown away.
  const auto& saved = saved_prompt(cx.app);
  // Both values need a fallback here because the state object is reused between openings; without
  // it, settings with no custom prompt would show the flag and separator of the previous session.
  state_.same_line = saved.custom && saved.custom->same_line_prompt_enabled;
  state_.separator = saved.custom ? saved.custom->separator : PromptSeparator::None;
  cx.notify();
}

void PromptEditorModal::cancel(ViewContext& cx) {
  // Read before open_source_ is reset below, or the event would report false for each cancel.
  const bool from_appearance = open_source_ == PromptEditorOpenSource::AppearancePage;
  state_.close_reset();
  ps1_preview_.reset();
  open_source_.reset();
  separator_menu_open_ = false;
  cx.emit(PromptEditorModalEvent{from_appearance});
}

void PromptEditorModal::save(ViewContext& cx) {
  // The button is disabled then; a save that would store a prompt without chips stores nothing.
  if (state_.can_save()) {
    auto prompt = context_chips::prompt_model(cx.app);
    switch (state_.choice) {
      case PromptChoice::ShellPrompt: {
        // This branch writes no chips, so unsaved edits to the lists are dropped when the shell
        // prompt is saved.
        auto written = kivo_core::settings::set_setting<SessionSettings, HonorPS1>(cx.app, true);
        // The setting's error has a type of its own; its display text is repacked into the string
        // form that report takes.
        if (!written) report(std::unexpected(written.error().display()));
        break;
      }
      case PromptChoice::CustomChips:
        // Goes through the prompt model instead of writing the setting directly. The kinds are
        // passed in the order of the used row, which is how a drag's result reaches the saved
        // prompt.
        report(cx.app.update_model(prompt, [&](context_chips::Prompt& p, auto&) {
          return p.set_configuration(state_.used_kinds(), state_.same_line, state_.separator, cx.app);
        }));
        break;
      case PromptChoice::DefaultChips:
        report(cx.app.update_model(prompt, [&](context_chips::Prompt& p, auto&) { return p.use_default_prompt(cx.app); }));
        break;
    }
  }
  separator_menu_open_ = false;
  // Sent even when nothing was written or a write failed, so a failed store does not hold the
  // dialog open.
  cx.emit(PromptEditorModalEvent{open_source_ == PromptEditorOpenSource::AppearancePage});
}

void PromptEditorModal::handle_action(const PromptEditorAction& action, ViewContext& cx) {
  // Binds the app and window, so the state code can ask for a rectangle by id alone and needs no
  // knowledge of the presenter.
  const auto positions = [&](std::string_view id) { return painted(cx.app, cx.window_id(), id); };
  std::visit(Overloaded{
                 [&](const act::Cancel&) { cancel(cx); },
                 [&](const act::Save&) { save(cx); },
                 [&](const act::StartDraggingChip& a) { state_.start_drag(a.location); },
                 [&](const act::DragChip& a) { state_.drag(a.location, a.current_position, positions); },
                 [&](const act::DropChip& a) { state_.drop(a.position, positions); },
                 [&](const act::UsePS1&) { state_.use_shell_prompt(); },
                 [&](const act::UseKivoPrompt&) { state_.use_chip_prompt(saved_prompt(cx.app).is_default()); },
                 [&](const act::ResetKivoPrompt&) {
                   // The defaults are worked out from the current settings and from whether
                   // agent-mode chips are enabled, then loaded into the editing state. They are
                   // not stored until the user saves.
                   const SessionSettings& group = cx.app.read_model(cx.app.get_singleton_model<SessionSettings>());
                   const auto defaults =
                       context_chips::Prompt::default_prompt(group, context_chips::agent_mode_chips_enabled());
                   state_.restore_default(defaults.chips, defaults.same_line_prompt_enabled, defaults.separator);
                 },
                 [&](const act::RemoveFromUsed& a) { state_.remove_from_used(a.index); },
                 [&](const act::ToggleSameLinePrompt&) { state_.toggle_same_line(); },
                 [&](const act::SetKivoPromptSeparator& a) {
                   state_.set_separator(a.separator);
                   separator_menu_open_ = false;
                 },
                 [&](const act::ToggleSeparatorMenu&) {
                   // Opens a closed list only if the separator is enabled and closes an open one
                   // in either case.
                   separator_menu_open_ = state_.separator_enabled() && !separator_menu_open_;
                 },
             },
             action.value);
  // An action other than the menu's own can leave the separator disabled while its list is open.
  // render_separator_dropdown draws the list by the flag alone, so the flag has to be cleared
  // here.
  if (!state_.separator_enabled()) separator_menu_open_ = false;
  // Drag steps pass through here too, which is what makes chips change places on screen while the
  // pointer still moves.
  cx.notify();
}

// Draws one of the two chip rows. Used chips get a remove mark and accent colours; both kinds can
// be dragged, and both rows record their rectangles for hit testing.
el::ElementPtr PromptEditorModal::render_chips(bool used_list) const {
  const auto& chips = used_list ? state_.used : state_.unused;
  const auto list = used_list ? ChipLocation::List::Used : ChipLocation::List::Unused;
  auto wrap = el::Wrap::row();
  wrap.run_spacing(8).fill_main_axis().cross_axis_alignment(el::CrossAxisAlignment::Center);
  for (std::size_t i = 0; i < chips.size(); ++i) {
    const EditorChip& chip = chips[i];
    // The index counts chips that are not drawn as well: with a hidden chip at 0, the next one
    // still has location 1, as in the state's list. The handlers below copy this location, so it
    // is as old as the render that made it.
    const ChipLocation location{list, i};
    // The agent-mode hint needs agent mode: it keeps its place but is not drawn.
    if (chip.kind.kind == context_chips::ChipKind::AgentModeHint && !context_chips::agent_mode_chips_enabled()) {
      wrap.child(std::make_unique<el::Empty>());
      continue;
    }
    auto row = el::Flex::row();
    row.cross_axis_alignment(el::CrossAxisAlignment::Center);
    row.child(text(context_chips::chip_text(chip.kind, chip.sample), font_, font_size, text_colour));
    if (used_list) {
      auto remove = std::make_unique<el::Container>(text("\u00D7", font_, font_size, dim_text));
      remove->with_margin({0, 6, 0, 0});
      el::Hoverable remove_button(std::move(remove), chip.remove_state);
      remove_button.with_cursor(kivoui::CursorShape::PointingHand)
          .on_click([i](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
            dispatch(ctx, act::RemoveFromUsed{i});
          });
      row.child(remove_button.finish());
    }
    auto body = std::make_unique<el::Container>(row.finish());
    body->with_padding({4, 8, 4, 8})
        .with_corner_radius(kivoui::scene::CornerRadius::points(font_size / 2))
        .with_background(kivoui::scene::Fill(used_list ? used_chip_fill : unused_chip_fill))
        .with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(used_list ? accent : dialog_border)));
    el::Hoverable hoverable(std::move(body), chip.body_state);
    hoverable.with_cursor(kivoui::CursorShape::OpenHand);
    // The drag state belongs to the chip and moves with it between the lists. The elements are
    // built anew on each render, and this handle is what ties the new element to the drag already
    // running.
    el::Draggable drag(hoverable.finish(), chip.drag_state);
    drag.with_threshold(4)
        .on_drag_start([location](el::EventContext& ctx, const el::AppContext&, kivoui::Rect) {
          dispatch(ctx, act::StartDraggingChip{location});
        })
        .on_drag([location](el::EventContext& ctx, const el::AppContext&, kivoui::Rect at, el::Draggable::DropTarget) {
          dispatch(ctx, act::DragChip{location, at});
        })
        .on_drop([](el::EventContext& ctx, const el::AppContext&, kivoui::Rect at, el::Draggable::DropTarget) {
          dispatch(ctx, act::DropChip{at});
        });
    // The id names a list and an index, not a chip kind, and must be built by the same function
    // that drop_target uses. The gap to the next chip is added outside, so the recorded rectangle
    // covers the chip alone.
    auto saved = std::make_unique<el::SavePosition>(drag.finish(), chip_position_id(location));
    wrap.child(margin(std::move(saved), {0, 0, 0, 8}));
  }
  if (chips.empty()) wrap.child(std::make_unique<el::Empty>());
  auto box = std::make_unique<el::Container>(wrap.finish());
  box->with_padding(el::Edges::all(10))
      .with_corner_radius(kivoui::scene::CornerRadius::points(6))
      .with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(dialog_border)));
  // An emptied used row keeps a height of at least 2.5 * 13 = 32.5, which leaves an area to drop
  // the first chip on. The unused row has no such minimum and takes its height from its content
  // and padding.
  const float min_height = used_list ? 2.5f * font_size : 0;
  auto sized = std::make_unique<el::ConstrainedBox>(
      std::move(box), el::SizeConstraint{{row_width, min_height}, {row_width, kivoui::infinity}});
  // The whole row is recorded too: drop_target needs it when the list has no chips, and drop uses
  // it to tell whether a chip was let go outside.
  return std::make_unique<el::SavePosition>(std::move(sized), std::string(used_list ? used_chips_position_id
                                                                                    : unused_chips_position_id));
}

// The button is drawn in both states, and the open list follows it in the same column, so opening
// the list makes the column taller instead of laying it over other elements.
el::ElementPtr PromptEditorModal::render_separator_dropdown() const {
  const bool enabled = state_.separator_enabled();
  auto column = el::Flex::column();
  column.child(button(std::string(separator_label(state_.separator)) + " \u25BE", font_size, button_background, font_,
                      separator_state_,
                      enabled ? std::optional<PromptEditorAction>(act::ToggleSeparatorMenu{}) : std::nullopt));
  if (!separator_menu_open_) return column.finish();
  auto items = el::Flex::column();
  for (const auto s : {PromptSeparator::None, PromptSeparator::PercentSign, PromptSeparator::DollarSign,
                       PromptSeparator::ChevronSymbol}) {
    auto item = std::make_unique<el::Container>(text(separator_label(s), font_, font_size, text_colour));
    item->with_padding({4, 12, 4, 12});
    if (s == state_.separator) item->with_background(kivoui::scene::Fill(accent.with_alpha(80)));
    auto click = std::make_unique<el::EventHandler>(std::move(item));
    // Captures the separator by value, since the loop variable is gone by the time the press
    // arrives.
    click->on_left_mouse_down = [s](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
      dispatch(ctx, act::SetKivoPromptSeparator{s});
      return true;
    };
    items.child(std::move(click));
  }
  auto list = std::make_unique<el::Container>(items.finish());
  list->with_background(kivoui::scene::Fill(button_background))
      .with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(dialog_border)));
  column.child(std::move(list));
  return column.finish();
}

el::ElementPtr PromptEditorModal::render(const AppContext&) const {
  if (!open_source_) return std::make_unique<el::Empty>();
  // DefaultChips and CustomChips share one radio button; the difference shows only in the
  // highlight of the restore button.
  const bool chip_prompt = state_.choice != PromptChoice::ShellPrompt;
  auto column = el::Flex::column();
  column.child(text("Edit prompt", font_, 16, text_colour));

  auto chips = el::Flex::column();
  chips.child(render_chips(false));
  chips.child(margin(render_chips(true), {8, 0, 0, 0}));
  // True just after opening on a saved default. Any edit ends it, and pressing the restore button
  // itself counts as an edit.
  const bool untouched_default = state_.choice == PromptChoice::DefaultChips && !state_.dirty;
  chips.child(margin(button("Restore default", 14, untouched_default ? accent.with_alpha(90) : button_background, font_,
                            restore_state_, act::ResetKivoPrompt{}),
                     {8, 0, 0, 0}));
  // Aligned at the start because the separator list can grow downwards; centred, the checkbox and
  // label would slide down as it opens. Their top margin of 6 equals the button's top padding,
  // which keeps the texts level.
  auto same_line_row = el::Flex::row();
  same_line_row.cross_axis_alignment(el::CrossAxisAlignment::Start);
  {
    auto square = std::make_unique<el::rect::Rect>();
    square->with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(chip_prompt ? text_colour : dim_text)));
    // Follows the flag even under the shell prompt, so the user can see the value while the box is
    // disabled.
    if (state_.same_line) square->with_background(kivoui::scene::Fill(accent));
    auto box_row = el::Flex::row();
    box_row.cross_axis_alignment(el::CrossAxisAlignment::Center);
    box_row.child(std::make_unique<el::ConstrainedBox>(std::move(square), el::SizeConstraint::strict({16, 16})));
    box_row.child(margin(text("Same line prompt", font_, font_size, chip_prompt ? text_colour : dim_text), {0, 8, 0, 0}));
    el::Hoverable checkbox(box_row.finish(), same_line_state_);
    // toggle_same_line also sets the choice to CustomChips, so a click let through here would
    // switch away from the shell prompt.
    checkbox.disabled(!chip_prompt);
    if (chip_prompt) {
      checkbox.with_cursor(kivoui::CursorShape::PointingHand)
          .on_click([](el::EventContext& ctx, const el::AppContext&, kivoui::Vec2) {
            dispatch(ctx, act::ToggleSameLinePrompt{});
          });
    }
    same_line_row.child(margin(checkbox.finish(), {6, 0, 0, 0}));
  }
  same_line_row.child(margin(text("Separator", font_, font_size, state_.separator_enabled() ? text_colour : dim_text),
                             {6, 24, 0, 8}));
  same_line_row.child(render_separator_dropdown());
  chips.child(margin(same_line_row.finish(), {10, 0, 0, 0}));
  // The chip rows stay active while the shell prompt is selected; dropping or removing a chip then
  // selects the chip prompt by itself.
  column.child(choice(kivo_prompt_label, chip_prompt, act::UseKivoPrompt{}, chip_choice_state_, font_, chips.finish()));

  // Without a captured prompt the choice can still be selected, just with nothing shown beneath
  // it.
  el::ElementPtr preview = ps1_preview_ ? render_shell_prompt(*ps1_preview_, font_, font_size, text_colour)
                                        : std::make_unique<el::Empty>();
  column.child(choice(shell_prompt_label, !chip_prompt, act::UsePS1{}, ps1_choice_state_, font_, std::move(preview)));

  auto buttons = el::Flex::row();
  buttons.child(button("Cancel", font_size, button_background, font_, cancel_state_, act::Cancel{}));
  buttons.child(margin(button("Save changes", font_size, accent, font_, save_state_,
                              state_.can_save() ? std::optional<PromptEditorAction>(act::Save{}) : std::nullopt),
                       {0, 8, 0, 0}));
  column.child(margin(buttons.finish(), {16, 0, 0, 0}));

  auto dialog = std::make_unique<el::Container>(column.finish());
  dialog->with_padding(el::Edges::all(dialog_padding))
      .with_corner_radius(kivoui::scene::CornerRadius::points(6))
      .with_background(dialog_background)
      .with_border(kivoui::scene::Border::all(1, dialog_border));
  // Equal minimum and maximum fix the width at 700, while the height is left open so that wrapped
  // chip rows can make the dialog taller.
  auto sized = std::make_unique<el::ConstrainedBox>(std::move(dialog),
                                                    el::SizeConstraint{{dialog_width, 0}, {dialog_width, kivoui::infinity}});
  // The panes under the dialog are covered while it is open.
  auto scrim = std::make_unique<el::Container>(std::make_unique<el::Align>(std::move(sized), kivoui::Vec2{0, 0}));
  scrim->with_background(scrim_colour);
  return scrim;
}

// Connects the actions sent by the elements to handle_action; until this has run, dispatched
// actions have no handler from this class.
void PromptEditorModal::register_actions(AppContext& app) {
  app.add_action<PromptEditorModal, PromptEditorAction>(
      [](PromptEditorModal& modal, const PromptEditorAction& action, ViewContext& cx) { modal.handle_action(action, cx); });
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::FixedBinding;
  // Escape sends the same action as the Cancel button, so both take the one path through cancel.
  // The context limits the key to this modal.
  app.keymap().add_fixed_bindings({FixedBinding::make("escape", std::make_shared<PromptEditorAction>(act::Cancel{}),
                                                      ContextPredicate::identifier("PromptEditorModal"))});
}

}  // namespace kivo::prompt_editor
