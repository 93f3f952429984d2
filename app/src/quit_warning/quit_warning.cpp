/*
 * Words the question asked before something closes, shows it in a dialog and hands the user's one
 * answer to the host. The summary's counts decide whether to ask and are turned into title and
 * body once, in the constructor, so an open dialog keeps its text. Clicks and keys travel as typed
 * actions to `answer` or `toggle_dont_show_again`, so `register_actions` has to run before a
 * dialog can react. The tick follows the setting through a subscription and is written back only
 * from `answer`.
 */
#include "quit_warning/quit_warning.h"

#include "appearance/terminal_font.h"
#include "elements/align.h"
#include "elements/container.h"
#include "elements/event_handler.h"
#include "elements/flex/flex.h"
#include "elements/rect.h"
#include "elements/size_elements.h"
#include "elements/text/text.h"
#include "log.h"
#include "settings/declare.h"
#include "settings/general_settings.h"
#include "settings/session_settings.h"
#include "dialogs/dialog_colours.h"

namespace kivo::quit_warning {
namespace {

using dialogs::dialog_background;
using dialogs::dialog_border;
using dialogs::text_colour;
using dialogs::button_background;

using kivoui::core::AppContext;
using kivoui::core::ViewContext;
namespace el = kivoui::elements;

// Fills the confirm button and also the ticked "Don't show again." square, so a change here shows
// in both places.
constexpr kivoui::Color confirm_background{176, 48, 48, 255};
// An alpha of 96 out of 255 is about 38 %, so what lies under the dialog is dimmed but stays
// visible.
constexpr kivoui::Color scrim_colour{0, 0, 0, 96};

// Only exactly 1 takes the singular: 1 gives "1 process", 3 gives "3 processes". Zero would give
// "0 processes", but `body` leaves out a line whose count is zero.
std::string plural(std::uint32_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Ends a sentence of `body`, so each result brings its own full stop, and its leading space where
// words follow. A Tab scope that closes several tabs gets the bare stop, since "in this tab" would
// then be untrue.
std::string_view scope_words(const QuitWarningSummary& s) {
  switch (s.scope) {
    case QuitWarningScope::Pane: return " in this pane.";
    case QuitWarningScope::Tab: return s.tabs_closing == 1 ? " in this tab." : ".";
    case QuitWarningScope::Window: return " in this window.";
    case QuitWarningScope::App: return ".";
  }
  // Reached only by a value outside the enumerators, as each of them returns above.
  return ".";
}

// The handler captures the answer by value and dispatches an action instead of calling the dialog,
// so the element holds no pointer to it. The margin puts 8 to the left of each button, the first
// one included.
el::ElementPtr button(const std::string& label, QuitWarningAnswer answer, kivoui::Color background,
                      kivoui::fonts::FamilyId font) {
  auto text = std::make_unique<el::Text>(label, font, 13);
  text->with_color(text_colour);
  auto box = std::make_unique<el::Container>(std::move(text));
  box->with_padding({6, 12, 6, 12}).with_corner_radius(kivoui::scene::CornerRadius::points(4)).with_background(background);
  auto margin = std::make_unique<el::Container>(std::move(box));
  margin->with_margin({0, 8, 0, 0});
  auto handler = std::make_unique<el::EventHandler>(std::move(margin));
  handler->on_left_mouse_down = [answer](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    ctx.dispatch_typed_action(QuitWarningAction(answer));
    return true;
  };
  return handler;
}

}  // namespace

// A setting that is off wins over everything. The window and tab counts don't matter here: they
// only help to word the body.
bool should_warn(const QuitWarningSummary& summary, bool show_warning_setting) {
  return show_warning_setting &&
         (summary.running_processes > 0 || summary.shared_sessions > 0 || summary.unsaved_changes);
}

std::string title(const QuitWarningSummary& s) {
  switch (s.scope) {
    case QuitWarningScope::Pane: return "Close pane?";
    case QuitWarningScope::Tab: return s.tabs_closing == 1 ? "Close tab?" : "Close tabs?";
    case QuitWarningScope::Window: return "Close window?";
    case QuitWarningScope::App: return "Quit Kivo?";
  }
  return "Close?";
}

// The lines come in a fixed order: processes, shared sessions, unsaved changes. With nothing at
// stake the result is an empty string. A Window scope with 3 processes in one window and 2 tabs
// reads "You have 3 processes running in 2 tabs in this window."
std::string body(const QuitWarningSummary& s) {
  std::vector<std::string> lines;
  if (s.running_processes > 0) {
    std::string line = "You have " + plural(s.running_processes, "process", "processes") + " running";
    // Windows take precedence over tabs: 2 windows and 5 tabs give only "in 2 windows". A count of
    // 0 or 1 adds nothing and leaves the place to the scope words.
    if (s.windows > 1) {
      line += " in " + std::to_string(s.windows) + " windows";
    } else if (s.tabs > 1) {
      line += " in " + std::to_string(s.tabs) + " tabs";
    }
    lines.push_back(line + std::string(scope_words(s)));
  }
  if (s.shared_sessions > 0)
    lines.push_back("You are sharing " + plural(s.shared_sessions, "session", "sessions") +
                    std::string(scope_words(s)));
  if (s.unsaved_changes) lines.push_back("You have unsaved file changes" + std::string(scope_words(s)));
  std::string out;
  // The newline goes before every line but the first, told by `out` still being empty; this works
  // because no collected line is empty.
  for (const auto& line : lines) out += (out.empty() ? "" : "\n") + line;
  return out;
}

namespace {

using terminal::general_settings::GeneralSettings;
using terminal::general_settings::ShowWarningBeforeQuitting;

using settings::SessionSettings;
using settings::ShouldConfirmCloseSession;

// A settings group that is not registered counts as "warn", so a missing model never silences the
// question. The presence test has to come first, before the model is fetched.
bool warnings_on(const AppContext& app, QuitWarningSetting setting) {
  if (setting == QuitWarningSetting::ShouldConfirmCloseSession)
    return !app.has_singleton_model<SessionSettings>() ||
           app.read_model(app.get_singleton_model<SessionSettings>()).get<ShouldConfirmCloseSession>();
  return !app.has_singleton_model<GeneralSettings>() ||
         app.read_model(app.get_singleton_model<GeneralSettings>()).get<ShowWarningBeforeQuitting>();
}

// Turns the warning's setting off; the error, when the settings could not be written.
std::optional<std::string> turn_off(AppContext& app, QuitWarningSetting setting) {
  if (setting == QuitWarningSetting::ShouldConfirmCloseSession) {
    // With no group there is nothing to write, which counts as success: the caller logs no error.
    if (!app.has_singleton_model<SessionSettings>()) return std::nullopt;
    auto written = kivo_core::settings::set_setting<SessionSettings, ShouldConfirmCloseSession>(app, false);
    return written ? std::nullopt : std::optional(written.error().display());
  }
  if (!app.has_singleton_model<GeneralSettings>()) return std::nullopt;
  auto written = kivo_core::settings::set_setting<GeneralSettings, ShowWarningBeforeQuitting>(app, false);
  return written ? std::nullopt : std::optional(written.error().display());
}

}  // namespace

// `warning` is moved into `warning_` first, so the other initialisers must read the member, never
// the parameter. `warning_` must therefore stay declared before `title_` and `body_`. The box
// starts ticked when the setting is already off.
QuitWarningDialog::QuitWarningDialog(QuitWarning warning, ViewContext& cx)
    : warning_(std::move(warning)),
      title_(title(warning_.summary)),
      body_(body(warning_.summary)),
      font_(appearance::terminal_font_family(cx.app)),
      dont_show_again_(!warnings_on(cx.app, warning_.setting)) {
  // The box follows the setting while the question stands.
  if (warning_.setting == QuitWarningSetting::ShouldConfirmCloseSession) {
    follow_setting<SessionSettings, ShouldConfirmCloseSession>(cx);
  } else {
    follow_setting<GeneralSettings, ShowWarningBeforeQuitting>(cx);
  }
}

template <class Group, class Setting>
void QuitWarningDialog::follow_setting(ViewContext& cx) {
  // Without the group the dialog still works; its box then changes only by the user's click.
  if (!cx.app.has_singleton_model<Group>()) return;
  cx.subscribe<QuitWarningDialog, typename Group::Event>(
      cx.app.get_singleton_model<Group>(),
      [](QuitWarningDialog& dialog, const typename Group::Event& event, ViewContext& vcx) {
        // One event type serves the whole group, so changes to its other settings are dropped
        // here.
        if (!event.template is<Setting>()) return;
        // The value is read anew rather than flipped, so the setting wins over a tick not yet
        // answered: a box ticked by hand clears when the setting is changed and turns out to be
        // on.
        dialog.dont_show_again_ = !warnings_on(vcx.app, dialog.warning_.setting);
        vcx.notify();
      });
}

void QuitWarningDialog::toggle_dont_show_again(ViewContext& cx) {
  // Only the box changes: the setting is written when the question is answered.
  dont_show_again_ = !dont_show_again_;
  cx.notify();
}

// `render` relies on this shape: confirm is first, "Cancel" is last, and a size of 3 means the
// middle label is the process list. Another optional button would need a change there too.
std::vector<std::string> button_labels(const QuitWarning& warning) {
  std::vector<std::string> labels{warning.summary.scope == QuitWarningScope::App ? "Yes, quit" : "Yes, close"};
  // Only where something can list them: a button that does nothing would read as broken.
  if (warning.summary.running_processes > 0 && warning.on_show_running_processes)
    labels.emplace_back("Show running processes");
  labels.emplace_back("Cancel");
  return labels;
}

// The qualified name is needed: inside the class, the member hides the free function of the same
// name.
std::vector<std::string> QuitWarningDialog::button_labels() const { return quit_warning::button_labels(warning_); }

void QuitWarningDialog::answer(QuitWarningAnswer answer, ViewContext& cx) {
  // A second click or key press before the host drops the dialog ends here; otherwise it would
  // emit again, with callbacks already moved out.
  if (answered_) return;
  // Set before the setting is written and the event emitted, so a call that comes back in from
  // either one is stopped above.
  answered_ = true;
  // A ticked box turns the warnings off, whatever the answer; it never turns them back on.
  if (dont_show_again_ && warnings_on(cx.app, warning_.setting)) {
    // A failed write is only logged and the answer still goes through, so the user can close or
    // cancel regardless. The warning then simply appears again next time.
    if (auto error = turn_off(cx.app, warning_.setting))
      kivo::log::get("kivo::quit_warning")->error("Could not turn the close warnings off: {}", *error);
  }
  // The host drops the dialog, then runs the callback: it may close the dialog's window.
  auto callback = answer == QuitWarningAnswer::Confirm                ? std::move(warning_.on_confirm)
                  : answer == QuitWarningAnswer::ShowRunningProcesses ? std::move(warning_.on_show_running_processes)
                                                                       : std::move(warning_.on_cancel);
  // Has to stay the last statement, as the host may drop the dialog in response. The callback
  // travels inside the event for the same reason and does not depend on `warning_` living on.
  cx.emit(QuitWarningDialogEvent{answer, std::move(callback)});
}

// Draws from stored members alone, so a changed tick shows only after a `notify`.
el::ElementPtr QuitWarningDialog::render(const AppContext&) const {
  auto column = el::Flex::column();
  auto heading = std::make_unique<el::Text>(title_, font_, 16);
  heading->with_color(text_colour);
  column.child(std::move(heading));
  auto text = std::make_unique<el::Text>(body_, font_, 13);
  text->with_color(text_colour).soft_wrap();
  auto spaced = std::make_unique<el::Container>(std::move(text));
  spaced->with_margin({10, 0, 14, 0});
  column.child(std::move(spaced));
  // The box: an outlined square, filled while ticked.
  auto square = std::make_unique<el::rect::Rect>();
  square->with_border(kivoui::scene::Border::all(1, kivoui::scene::Fill(text_colour)));
  // Only the fill depends on the tick; the border is there in both states, so an empty box remains
  // visible.
  if (dont_show_again_) square->with_background(kivoui::scene::Fill(confirm_background));
  auto label = std::make_unique<el::Text>("Don't show again.", font_, 13);
  label->with_color(text_colour);
  auto spaced_label = std::make_unique<el::Container>(std::move(label));
  spaced_label->with_margin({0, 8, 0, 0});
  auto check_row = el::Flex::row();
  check_row.cross_axis_alignment(el::CrossAxisAlignment::Center);
  // Equal lower and upper bounds pin the square to 12 by 12, since it has no content to take a
  // size from.
  check_row.child(std::make_unique<el::ConstrainedBox>(std::move(square), el::SizeConstraint{{12, 12}, {12, 12}}));
  check_row.child(std::move(spaced_label));
  auto box_row = std::make_unique<el::Container>(check_row.finish());
  box_row->with_padding({0, 0, 14, 0});
  // The handler wraps square and label together, so a click on the words toggles the box as well.
  auto box_click = std::make_unique<el::EventHandler>(std::move(box_row));
  box_click->on_left_mouse_down = [](kivoui::presenter::EventContext& ctx, const AppContext&, kivoui::Vec2) {
    ctx.dispatch_typed_action(QuitWarningDontShowAgainAction());
    return true;
  };
  column.child(std::move(box_click));
  auto row = el::Flex::row();
  auto labels = button_labels();
  row.child(button(labels.front(), QuitWarningAnswer::Confirm, confirm_background, font_));
  // Three labels can only mean that the process list is on offer, so `labels[1]` is its text. With
  // two labels that index would be "Cancel".
  if (labels.size() == 3)
    row.child(button(labels[1], QuitWarningAnswer::ShowRunningProcesses, button_background, font_));
  row.child(button(labels.back(), QuitWarningAnswer::Cancel, button_background, font_));
  column.child(row.finish());
  auto box = std::make_unique<el::Container>(column.finish());
  box->with_padding(el::Edges::all(16))
      .with_corner_radius(kivoui::scene::CornerRadius::points(6))
      .with_background(dialog_background)
      .with_border(kivoui::scene::Border::all(1, dialog_border));
  // A dimming layer over the whole tab: the panes under it are covered while the question stands.
  auto scrim = std::make_unique<el::Container>(std::make_unique<el::Align>(std::move(box), kivoui::Vec2{0, 0}));
  scrim->with_background(scrim_colour);
  return scrim;
}

// Buttons and keys share `QuitWarningAction`, so both end in `answer` and its guard against a
// second answer.
void QuitWarningDialog::register_actions(AppContext& app) {
  app.add_action<QuitWarningDialog, QuitWarningAction>(
      [](QuitWarningDialog& dialog, const QuitWarningAction& action, ViewContext& cx) {
        dialog.answer(action.answer, cx);
      });
  app.add_action<QuitWarningDialog, QuitWarningDontShowAgainAction>(
      [](QuitWarningDialog& dialog, const QuitWarningDontShowAgainAction&, ViewContext& cx) {
        dialog.toggle_dont_show_again(cx);
      });
  using kivoui::keymap::ContextPredicate;
  using kivoui::keymap::FixedBinding;
  // The predicates use the same text that `ui_name` returns; keep the two alike, so that Enter and
  // Escape stay bound to this dialog and don't act elsewhere.
  app.keymap().add_fixed_bindings({
      FixedBinding::make("enter", std::make_shared<QuitWarningAction>(QuitWarningAnswer::Confirm),
                         ContextPredicate::identifier("QuitWarningDialog")),
      FixedBinding::make("escape", std::make_shared<QuitWarningAction>(QuitWarningAnswer::Cancel),
                         ContextPredicate::identifier("QuitWarningDialog")),
  });
}

}  // namespace kivo::quit_warning
